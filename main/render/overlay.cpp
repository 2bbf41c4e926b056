// The overlay archive reader and the block it streams into the overlay area.
#include "main/render/overlay.h"

#include <cstdio>
#include <cstring>

#include "main/app/debuglog.h"
#include "main/app/memblock.h"
#include "main/app/soundset.h"
#include "main/app/zeffopen.h"
#include "main/render/mesh.h"
#include "share/bytes.h"

namespace {

#pragma pack(push, 1)
// A directory record exactly as it lies in the file. An eight-character name fills its field with
// no terminator, so it has to be compared with a length limit.
struct OverlayEntry {
    char name[8];
    uint32_t offset;
};
#pragma pack(pop)
// The directory is read straight into an array of these, so any padding would shift every entry
// after the first.
static_assert(sizeof(OverlayEntry) == 12);

// The state of the one open archive. The calls go open_overlay, reserve_overlay_area, then for
// each arena select_overlay and stream_overlay until it returns 0; only then do the block
// accessors give data. The file position is part of this state: each piece is read from where the
// last one ended, so nothing else may seek in the file between them.
struct OverlayState {
    FILE* file;
    char path[PATH_SIZE];
    uint64_t file_size;
    uint32_t count;
    // Lies in level memory, as the buffer lies in the MTO area; close_overlay drops both pointers
    // without freeing the memory.
    OverlayEntry* directory;
    uint8_t* buffer;
    uint32_t capacity;
    uint8_t* write;
    uint32_t left;
    uint32_t last_size;       // of the last block record read
    char name[9];             // the selected arena
    // Set only after block_ok has passed, and the gate that the block accessors test before they
    // touch the buffer.
    uint32_t complete;        // size of the checked block in the buffer, 0 none
    uint32_t second;          // T
    MeshInfo mesh;
    // Guards the relocation, which overwrites offsets with references and so must not run twice on
    // the same bytes.
    bool mesh_unpacked;
};

OverlayState overlay;

// Reads the size of the block record at a file offset.
bool read_block_size(uint32_t offset, uint32_t* size) {
    uint8_t b[4];
    // Success leaves the file position on the block's first byte, where stream_overlay starts
    // reading after a selection.
    if (fseek(overlay.file, long(offset), SEEK_SET) != 0 || fread(b, 1, 4, overlay.file) != 4) return false;
    *size = blob_u32(b);
    return true;
}

// The second section's entry tables lie inside the block and every entry
// points inside it; sound names are terminated as sound sets' are.
bool second_section_ok(uint8_t* block, uint32_t size, uint32_t t) {
    // The caller has made sure that t + 12 is within size, so the three counts can be read.
    uint32_t room = size - t;
    uint8_t* s = block + t;
    // Held in 64 bits because the products can pass 32: 357913942 entries of 12 bytes would wrap
    // to 8 and seem to fit.
    uint64_t anims = blob_u32(s), models = blob_u32(s + 4), sounds = blob_u32(s + 8);
    if (12 + 12 * (anims + models) + uint64_t(sizeof(SoundSetEntry)) * sounds > room) return false;
    // Animations and models share one table, with the offset after the 8-byte name.
    // find_overlay_entry relies on this check when it turns an offset into a pointer.
    for (uint64_t i = 0; i < anims + models; i++)
        if (blob_u32(s + 12 + 12 * i + 8) >= room) return false;
    SoundSetEntry* e = reinterpret_cast<SoundSetEntry*>(s + 12 + 12 * (anims + models));
    for (uint64_t i = 0; i < sounds; i++) e[i].name[sizeof e[i].name - 1] = 0;
    return true;
}

// Each test makes the next read possible: the size test covers the header words, and the test of T
// covers the second section's counts.
bool block_ok(uint8_t* block, uint32_t size, uint32_t* second, MeshInfo* mesh_info) {
    if (size < OVERLAY_MATERIALS) return false;
    // L counts from byte 4, so L = 100 puts the second section at 104. The sum is 64-bit because
    // an L near the 32-bit limit would wrap to a small T.
    uint64_t t = 4 + uint64_t(blob_u32(block));
    if (t < OVERLAY_MATERIALS || t + 12 > size) return false;
    uint32_t palette = blob_u32(block + 4), mesh = blob_u32(block + 8);
    // A palette offset equal to size passes, as a palette of no colours needs no bytes; the mesh
    // needs at least one, and size - mesh below cannot go under zero.
    if (palette > size || mesh >= size) return false;
    if (!second_section_ok(block, size, uint32_t(t))) return false;
    *second = uint32_t(t);
    return check_mesh(block + mesh, size - mesh, mesh_info);
}

// The bytes stay in the buffer, but with complete at 0 the block accessors refuse them, and with
// left at 0 stream_overlay reads nothing.
void forget_block() {
    overlay.complete = 0;
    overlay.mesh_unpacked = false;
    overlay.left = 0;
}

}  // namespace

void open_overlay(const char* path, const char* slot) {
    // Closes an archive still open from before, so its handle is not lost and none of its state
    // carries over.
    close_overlay();
    snprintf(overlay.path, sizeof overlay.path, "%s", path);
    overlay.file = open_slot_copy(path, slot, "rb");
    if (!overlay.file) fatal_open_error(path);
    if (fseek(overlay.file, 0, SEEK_END) != 0) fatal_data_error(path);
    long end = ftell(overlay.file);
    uint8_t b[4];
    // 24 is the end of the count at offset 20. Reading the count leaves the file position there,
    // which is why the directory is read below without another seek.
    if (end < 24 || fseek(overlay.file, 20, SEEK_SET) != 0 || fread(b, 1, 4, overlay.file) != 4)
        fatal_data_error(path);
    overlay.file_size = uint64_t(end);
    overlay.count = blob_u32(b);
    uint64_t bytes = uint64_t(overlay.count) * sizeof(OverlayEntry);
    // Tested before the allocation, so a damaged count cannot ask for more than the file holds: 3
    // entries take 36 bytes and need a file of at least 60.
    if (bytes > overlay.file_size - 24) fatal_data_error(path);
    overlay.directory = static_cast<OverlayEntry*>(alloc_level_mem(uint32_t(bytes)));
    if (fread(overlay.directory, 1, bytes, overlay.file) != bytes) fatal_data_error(path);
    // Every block record lies inside the file, so that a damaged size is
    // reported here and never becomes the size of the MTO area.
    for (uint32_t i = 0; i < overlay.count; i++) {
        uint32_t offset = overlay.directory[i].offset, size;
        if (!read_block_size(offset, &size) || uint64_t(offset) + 4 + size > overlay.file_size)
            fatal_data_error(path);
    }
}

void reserve_overlay_area() {
    uint32_t largest = 0;
    for (uint32_t i = 0; i < overlay.count; i++) {
        uint32_t size;
        if (!read_block_size(overlay.directory[i].offset, &size)) fatal_data_error(overlay.path);
        overlay.last_size = size;
        if (size > largest) largest = size;
    }
    // One area serves every arena in turn, so it has to hold the largest block.
    overlay.buffer = static_cast<uint8_t*>(reserve_mto_mem(largest));
    overlay.capacity = largest;
    overlay.write = overlay.buffer;
    forget_block();
}

void close_overlay() {
    if (overlay.file) fclose(overlay.file);
    overlay = OverlayState{};
}

uint32_t select_overlay(const char* name) {
    // Comes before the search, so a name that is not found leaves nothing selected instead of the
    // previous arena's block.
    forget_block();
    snprintf(overlay.name, sizeof overlay.name, "%.8s", name);
    overlay.write = overlay.buffer;
    for (uint32_t i = 0; i < overlay.count; i++) {
        if (!match_name_n(overlay.directory[i].name, name, 8)) continue;
        uint32_t size;
        // Also places the file at the block's data for the first stream_overlay call.
        if (!read_block_size(overlay.directory[i].offset, &size) || size > overlay.capacity)
            fatal_data_error(overlay.name);
        overlay.last_size = size;
        overlay.left = size;
        // With nothing left to read, stream_overlay would return 0 without ever checking or
        // completing a block, so an empty one is an error here.
        if (size == 0) fatal_data_error(overlay.name);
        return size;
    }
    log_debug_errorf("No overlay data for %s", name);
    return 0;
}

uint32_t overlay_bytes_left() { return overlay.left; }

int stream_overlay() {
    if (!overlay.left) return 0;
    // A block of 70000 bytes arrives as 32768, 32768 and 4464, with the calls returning 1, 1 and
    // 0.
    uint32_t n = overlay.left < OVERLAY_PIECE ? overlay.left : OVERLAY_PIECE;
    if (fread(overlay.write, 1, n, overlay.file) != n) fatal_data_error(overlay.path);
    overlay.write += n;
    overlay.left -= n;
    if (overlay.left) return 1;
    // Waits for the last piece because the offsets may point anywhere in the block. It also fills
    // in second and mesh, which the accessors use later.
    if (!block_ok(overlay.buffer, overlay.last_size, &overlay.second, &overlay.mesh)) fatal_data_error(overlay.name);
    overlay.complete = overlay.last_size;
    return 0;
}

uint8_t* get_overlay_data() { return overlay.buffer; }
uint32_t overlay_area_size() { return overlay.buffer ? overlay.capacity : 0; }

// Works on the caller's block and leaves the streaming state alone, but the block must be writable
// since sound names may be terminated in place.
bool check_overlay_block(uint8_t* block, uint32_t size) {
    uint32_t second;
    MeshInfo mesh;
    return block_ok(block, size, &second, &mesh);
}

uint32_t overlay_block_size() { return overlay.complete; }

uint8_t* overlay_materials(uint32_t* size) {
    // On null, size is left unset. Otherwise block_ok has ensured that second is at least
    // OVERLAY_MATERIALS, so the subtraction cannot wrap.
    if (!overlay.complete) return nullptr;
    *size = overlay.second - OVERLAY_MATERIALS;
    return overlay.buffer + OVERLAY_MATERIALS;
}

uint8_t* overlay_palette(int32_t colours) {
    if (!overlay.complete) return nullptr;
    uint32_t at = blob_u32(overlay.buffer + 4);
    // block_ok checked only the offset, since the number of colours is known only to the caller;
    // 256 colours need 768 bytes from there.
    if (colours < 0 || at + 3 * uint64_t(colours) > overlay.complete) fatal_data_error(overlay.name);
    return overlay.buffer + at;
}

// The pointers given out lead into the overlay buffer, so they hold only until another block is
// streamed over it.
bool unpack_overlay_mesh(MeshInfo* out) {
    if (!overlay.complete) return false;
    if (!overlay.mesh_unpacked) {
        uint32_t at = blob_u32(overlay.buffer + 8);
        unpack_mesh(overlay.buffer + at, overlay.complete - at, overlay.name, &overlay.mesh);
        overlay.mesh_unpacked = true;
    }
    *out = overlay.mesh;
    return true;
}

uint8_t* find_overlay_entry(int kind, const char* name) {
    if (!overlay.complete || (kind != 0 && kind != 1)) return nullptr;
    uint8_t* t = overlay.buffer + overlay.second;
    uint32_t anims = blob_u32(t), models = blob_u32(t + 4);
    // Models follow the animations in the table: with 5 animations and 3 models, kind 1 searches
    // entries 5 to 7.
    uint32_t first = kind ? anims : 0, count = kind ? models : anims;
    for (uint32_t i = first; i < first + count; i++) {
        uint8_t* e = t + 12 + 12 * i;
        if (match_name_n(reinterpret_cast<char*>(e), name, 8)) return t + blob_u32(e + 8);
    }
    return nullptr;
}

int register_overlay_sounds(ref32<SoundSample>* out) {
    if (!overlay.complete) return 0;
    uint8_t* t = overlay.buffer + overlay.second;
    uint32_t sounds = blob_u32(t + 8);
    // Tested before anything is registered, because out has room for only OVERLAY_MAX_SOUNDS
    // entries.
    if (sounds > uint32_t(OVERLAY_MAX_SOUNDS)) {
        log_debug_error("Too many overlay sounds");
        return -1;
    }
    // Cannot wrap in 32 bits, as second_section_ok found that the tables fit in the block.
    uint32_t tables = 12 + 12 * (blob_u32(t) + blob_u32(t + 4));
    load_sound_list(int(sounds), t, overlay.complete - overlay.second,
                    reinterpret_cast<SoundSetEntry*>(t + tables), out);
    return int(sounds);
}
