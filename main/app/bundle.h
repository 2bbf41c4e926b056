// Image bundles (.BNI): the one current bundle of named items (pictures,
// palettes, sprites, animation and word tables, sound images) of a game mode,
// read whole into level memory and used in place. Lookups compare names
// exactly (match_name), in directory order; the first equal entry wins.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct BniEntry {
    char name[12];    // zero-terminated, at most 11 characters
    uint32_t offset;  // from the bundle start
};
#pragma pack(pop)
static_assert(sizeof(BniEntry) == 16);
static_assert(offsetof(BniEntry, offset) == 12);

constexpr int BNI_ITEM_HEADER = 4;  // every item begins with it

// The current bundle (its count), or null; its length in bytes.
extern uint8_t* current_bundle;
extern uint32_t current_bundle_size;

// Each reads the file with its blob reader (read_bin, read_bin_hd,
// read_bin_scratch) into level memory, checks the directory and makes it the
// current bundle. A directory that does not fit the bytes is
// "Error in data in %s" with the path.
void load_bundle(const char* path);
void load_bundle_hd(const char* path);
void load_bundle_scratch(const char* path);
// The same for a bundle already in memory.
void use_bundle(uint8_t* bytes, uint32_t size, const char* path);
// The directory check without a report: true when every entry's name ends
// inside its field and every item's header lies inside the bytes.
bool check_bundle(const uint8_t* bytes, uint32_t size);
// No bundle is current; the bytes go with the next clear_level_mem.
void forget_bundle();

// The item, or null when no entry has exactly that name.
uint8_t* find_bundle_item(const char* name);
// The bytes from an item of the current bundle to the next item's start or
// the bundle's end (the directory keeps no sizes); 0 for an address outside.
uint32_t bundle_item_room(const uint8_t* item);
// The item; a missing name is "Error finding %s" and exit code 999.
uint8_t* get_bundle_item(const char* name);
uint8_t* get_bundle_item_ptr(const char* name, uint8_t** out);
// The item's address past its header.
void get_bundle_payload(const char* name, uint8_t** out);
// The same typed as 32-bit words; a table that does not start on a multiple
// of 4 is "Error in data in %s".
uint32_t* get_bundle_words(const char* name, uint32_t** out);
// An image item: u16 width, u16 height, then the pixels row by row. Pixels
// that would run past the bundle's end are "Error in data in %s".
void get_bundle_image(const char* name, int* width, int* height, int* count, uint8_t** pixels);
