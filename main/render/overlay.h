// The arena overlay archive (.MTO): one block per arena with extra resources
// (materials, sounds, models, animations, palette colours and mesh), streamed
// from the open archive into the overlay area a piece per call, so that the
// level frame goes on while an arena's resources arrive. Only the block most
// recently selected is in memory.
//
// Archive: u32 (the file's length, not read), 16-byte own name, u32 directory
// count D at file offset 20, D entries of an 8-byte arena name and the u32
// file offset of its block record (u32 size S, then S bytes of block).
//
// Block (offsets from its first byte): u32 L, the second section starting at
// T = 4 + L; u32 offset of the palette colours; u32 offset of the mesh block;
// u32 not read; at 16 the material section in the .MTI image layout. Second
// section (offsets from T): u32 animation count A, model count M, sound count
// N; A and M entries of an 8-byte name and a u32 offset from T; N
// SoundSetEntry records whose item offsets count from T.
#pragma once
#include <cstdint>
#include "platform/ref32.h"

struct MeshInfo;
struct SoundSample;

constexpr uint32_t OVERLAY_PIECE = 32768;        // bytes read by one stream_overlay
constexpr int OVERLAY_MAX_SOUNDS = 16;
constexpr uint32_t OVERLAY_MATERIALS = 16;        // block offset of the material section

// Opens the archive through its staging slot and reads the directory into
// level memory. A missing archive is "Error opening/accessing %s", a short
// or inconsistent directory "Error in data in %s" (the path).
void open_overlay(const char* path, const char* slot);
// Reserves the overlay area for the largest block; the area is the buffer.
void reserve_overlay_area();
void close_overlay();

// Selects the arena's block (name compared on 8 characters) and returns its
// size. A name that is not in the directory logs "No overlay data for %s"
// and returns 0: then nothing is selected and the buffer holds no block
// (what it held before is no longer offered). A block larger than the area
// is "Error in data in %s" with the name.
uint32_t select_overlay(const char* name);
uint32_t overlay_bytes_left();
// Reads the next min(bytes left, OVERLAY_PIECE) bytes: 1 while bytes remain,
// 0 when the block is complete (also when nothing is selected). A short read
// is "Error in data in %s" (the archive). A block is checked once, when its
// last piece has arrived: sections, entries, palette and mesh inside the
// block ("Error in data in %s" with the arena name).
int stream_overlay();
// The buffer (null before reserve_overlay_area) and its size.
uint8_t* get_overlay_data();
uint32_t overlay_area_size();
// The check stream_overlay makes of a complete block: the second section and
// its entry tables inside the block, every animation and model entry
// pointing inside it, the palette and mesh offsets inside it and the mesh
// consistent (check_mesh). Sound names that fill their 12 bytes get a
// terminator in their last byte, as in sound sets.
bool check_overlay_block(uint8_t* block, uint32_t size);

// ---- the complete block in the buffer ----
// Its size; 0 while none is complete (nothing selected, a failed selection,
// or still streaming). The functions below need a complete block.
uint32_t overlay_block_size();
// The material section (block offset 16 up to the second section).
uint8_t* overlay_materials(uint32_t* size);
// The palette colours, checked to hold `colours` RGB triples.
uint8_t* overlay_palette(int32_t colours);
// The block's mesh, unpacked on the first call after the block arrived;
// later calls give the same values without relocating again. False when no
// block is complete.
bool unpack_overlay_mesh(MeshInfo* out);
// The data of the animation (kind 0) or model (kind 1) entry of that name
// (8 characters), null when there is none.
uint8_t* find_overlay_entry(int kind, const char* name);
// Registers the block's sounds into out (OVERLAY_MAX_SOUNDS slots) and
// returns their count; more than 16 logs "Too many overlay sounds",
// registers none and returns -1.
int register_overlay_sounds(ref32<SoundSample>* out);
