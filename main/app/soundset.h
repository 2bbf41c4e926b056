// Sound sets (.SNI): named WAV images and data items packed in one blob, read
// whole or through a staging slot and registered with the sound manager; the
// lists of sounds inside arena overlay blocks; and the level sound archive,
// which stays open while a level runs: two of its large samples at a time are
// streamed into a 100,000,000-byte buffer a piece per frame, and corridor
// models are read from it when needed.
//
// A set (offsets from its first byte, which is file offset 4): a 16-byte name
// field, a u32 count, count SoundSetEntry records, then the items. A data
// item has a 4-byte header before its data.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/ref32.h"

struct Arena;
struct SoundSample;

#pragma pack(push, 1)
struct SoundSetEntry {
    char name[12];      // zero-terminated
    uint16_t flags;     // SOUNDSET_DATA: a data item; otherwise the sample flags
    uint16_t volume;    // default volume 0..32767
    uint32_t offset;    // from the set start to the item
    uint32_t size;      // bytes of the item
};
#pragma pack(pop)
static_assert(sizeof(SoundSetEntry) == 24);
static_assert(offsetof(SoundSetEntry, flags) == 12);
static_assert(offsetof(SoundSetEntry, offset) == 16);

constexpr uint16_t SOUNDSET_DATA = 0x8000;
constexpr uint32_t SOUNDSET_HEAD = 20;           // name field and count
constexpr uint32_t SOUND_STREAM_BUFFER = 100000000;
constexpr uint32_t SOUND_STREAM_PIECE = 65536;

// Checks a set of length bytes in memory: the directory lies inside it and so
// does every item's start (a data item's header too); a name that fills its
// 12 bytes gets a terminator in its last byte. false when inconsistent.
bool sound_set_valid(uint8_t* set, uint32_t length);

// A set read whole into a debug-heap block, every entry registered.
void load_sound_set_file(const char* path);
void free_sound_set_file();
void free_sound_set_buffer();
// A set read into level memory through the scratch copy, every entry registered.
void load_level_sound_set(const char* path);
void forget_level_sound_set();
// A set read through its staging slot into level memory; its sounds are
// registered, its data items found by name.
void load_slot_sound_set(const char* path, const char* slot);
// The same for a set already in memory.
void use_slot_sound_set(uint8_t* set, uint32_t length, const char* path);
void forget_slot_sound_set();
// The data of the slot set's data item of that name (4 bytes into the item),
// also stored in *out; null when there is none.
uint8_t* find_sound_set_data(const char* name, uint8_t** out);

// Registers count consecutive entries of a set of set_size bytes; the samples
// go in order into out when it is given. An item is bounded by the set's end.
void load_sound_list(int count, uint8_t* set, uint32_t set_size, const SoundSetEntry* first,
                     ref32<SoundSample>* out);
void free_sound_list(int count, ref32<SoundSample>* list);

// ---- the level sound archive ----
void open_level_archive(const char* path, const char* slot);
void close_level_archive();
// Either name may be null (the empty text): chooses the two samples to stream
// next and positions the file at the first.
void select_stream_pair(const char* name1, const char* name2);
// Reads the next piece of at most 64 KiB: 1 while more remains, 0 when done
// (the finished samples are then registered).
int stream_next_chunk();
uint32_t get_stream_remaining();
void register_streamed_sounds();
// The model block named like the arena, read from the archive into a corridor
// buffer; a stream in progress goes on where it was.
void load_corridor_model(Arena* arena);
void free_corridor_model(Arena* arena);
// Where stream 0 or 1 writes into the streaming buffer.
const uint8_t* get_stream_start(int stream);
// The corridor buffer read for the arena and its size; null when none.
uint8_t* corridor_model_block(const Arena* arena, uint32_t* size);
