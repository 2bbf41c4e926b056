// Length-prefixed binary files ("blobs": a u32 length n, then n bytes) read
// whole into memory the caller chooses, and the .LBB loading pictures.
//
// Readers check only the file's own framing (the length against the bytes
// the file holds); what lies inside a blob is its owner's to check, against
// the length every reader returns.
#pragma once
#include <cstdint>
#include <cstdio>

#include "share/bytes.h"

// The blobs of .MTI, .SNI, .DTI, .CMI and .MTO files begin with a 16-byte
// field holding the file's own base name and extension (zero-padded; a name
// of 16 characters has no terminator). In the file it sits after the length.
constexpr int BIN_NAME_SIZE = 16;
constexpr int BIN_NAME_OFFSET = 4;   // file offset of the name field

constexpr int LBB_PALETTE_SIZE = 768;
constexpr int LBB_HEADER_SIZE = 772;  // palette, u16 width, u16 height

// An allocator of level or game memory (alloc_level_mem, alloc_game_mem).
typedef void* (*BinAllocator)(uint32_t n);

// Set to 1 by the start-up once the font and text table is in memory. Until
// then no error screen can be shown, so a blob that cannot be opened by
// read_bin_alloc, read_bin or read_bin_hd ends the program with
// "Error opening %s - check manual" on standard error and exit code 1;
// afterwards it is "Error opening/accessing %s" and exit code 999.
extern int text_table_loaded;

// Each reader opens the name through its opener, stores the blob's address in
// *out and returns its length. Every failure ends the program; a reader never
// returns a partial blob. A length beyond the bytes in the file is
// "Error in data in %s" before anything is allocated.
uint32_t read_bin_alloc(const char* name, void** out);                   // heap block "bin"
uint32_t read_bin(const char* name, void** out, BinAllocator alloc);     // data path
uint32_t read_bin_hd(const char* name, void** out, BinAllocator alloc);  // hard disk first
uint32_t read_bin_scratch(const char* name, void** out, BinAllocator alloc);
uint32_t read_bin_slot(const char* name, const char* slot, void** out, BinAllocator alloc);
uint32_t read_bin_slot_size(const char* name, const char* slot, void** out, uint32_t* size,
                            BinAllocator alloc);

// A .LBB picture through the data path: the palette into the caller's 768
// bytes, the pixels into a heap block ("bm") the caller frees with MemFree.
// A width or height of 0 is "Error in data in %s".
void read_lbb(const char* name, int* width, int* height, uint8_t** bitmap, uint8_t* palette);

// The same reads from an open stream's position, with the checks of the
// readers above but no report: false when the bytes are short or
// inconsistent, and then nothing is left allocated. The stream stays open.
// alloc null: a heap block from the debug heap ("bin").
bool read_bin_stream(FILE* f, void** out, uint32_t* size, BinAllocator alloc);
bool read_lbb_stream(FILE* f, int* width, int* height, uint8_t** bitmap, uint8_t* palette);
