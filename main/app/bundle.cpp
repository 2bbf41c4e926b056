// The current image bundle and its getters.
#include "main/app/bundle.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "main/app/debuglog.h"
#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/app/zeffopen.h"
#include "share/readbin.h"

uint8_t* current_bundle;
uint32_t current_bundle_size;

namespace {

// The path of the current bundle, for its data errors.
char bundle_path[PATH_SIZE];

const uint8_t* entry_at(const uint8_t* bundle, uint32_t i) {
    return bundle + 4 + size_t(i) * sizeof(BniEntry);
}

typedef uint32_t (*BlobReader)(const char* name, void** out, BinAllocator alloc);

void load_with(BlobReader reader, const char* path) {
    void* p = nullptr;
    uint32_t n = reader(path, &p, alloc_level_mem);
    use_bundle(static_cast<uint8_t*>(p), n, path);
}

}  // namespace

bool check_bundle(const uint8_t* bytes, uint32_t size) {
    if (!bytes || size < 4) return false;
    uint32_t count = blob_u32(bytes);
    if (count > (size - 4) / sizeof(BniEntry)) return false;
    // A lookup compares the name with every entry before the one it finds,
    // so every name must end in its field; only the first entry of a name is
    // ever found, so only its item must lie inside the bytes.
    for (uint32_t i = 0; i < count; i++)
        if (!memchr(entry_at(bytes, i), 0, sizeof BniEntry::name)) return false;
    std::vector<uint8_t> first;
    mark_first_names(entry_at(bytes, 0), count, sizeof(BniEntry), sizeof BniEntry::name, true, &first);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t offset = blob_u32(entry_at(bytes, i) + offsetof(BniEntry, offset));
        if (first[i] && uint64_t(offset) + BNI_ITEM_HEADER > size) return false;
    }
    return true;
}

void use_bundle(uint8_t* bytes, uint32_t size, const char* path) {
    if (!check_bundle(bytes, size)) fatal_data_error(path);
    snprintf(bundle_path, sizeof bundle_path, "%s", path ? path : "");
    current_bundle = bytes;
    current_bundle_size = size;
    set_rle_source(RLE_IN_BUNDLE, bytes, size, bundle_path);
}

void load_bundle(const char* path) { load_with(read_bin, path); }
void load_bundle_hd(const char* path) { load_with(read_bin_hd, path); }
void load_bundle_scratch(const char* path) { load_with(read_bin_scratch, path); }

void forget_bundle() {
    current_bundle = nullptr;
    current_bundle_size = 0;
    set_rle_source(RLE_IN_BUNDLE, nullptr, 0, nullptr);
}

uint8_t* find_bundle_item(const char* name) {
    if (!current_bundle || !name) return nullptr;
    uint32_t count = blob_u32(current_bundle);
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* entry = entry_at(current_bundle, i);
        if (match_name(name, reinterpret_cast<const char*>(entry)))
            return current_bundle + blob_u32(entry + offsetof(BniEntry, offset));
    }
    return nullptr;
}

uint32_t bundle_item_room(const uint8_t* item) {
    if (!current_bundle || item < current_bundle || item >= current_bundle + current_bundle_size) return 0;
    uint32_t at = uint32_t(item - current_bundle), end = current_bundle_size;
    uint32_t count = blob_u32(current_bundle);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t offset = blob_u32(entry_at(current_bundle, i) + offsetof(BniEntry, offset));
        if (offset > at && offset < end) end = offset;
    }
    return end - at;
}

uint8_t* get_bundle_item(const char* name) {
    uint8_t* item = find_bundle_item(name);
    if (!item) fatal_find_error(name);
    return item;
}

uint8_t* get_bundle_item_ptr(const char* name, uint8_t** out) {
    *out = get_bundle_item(name);
    return *out;
}

void get_bundle_payload(const char* name, uint8_t** out) {
    *out = get_bundle_item(name) + BNI_ITEM_HEADER;
}

// Word tables are read as words in place: one at an address that is not a
// multiple of 4 is damage, not something to read unaligned.
uint32_t* get_bundle_words(const char* name, uint32_t** out) {
    uint8_t* words = get_bundle_item(name) + BNI_ITEM_HEADER;
    if (reinterpret_cast<uintptr_t>(words) % alignof(uint32_t)) fatal_data_error(bundle_path);
    *out = reinterpret_cast<uint32_t*>(words);
    return *out;
}

void get_bundle_image(const char* name, int* width, int* height, int* count, uint8_t** pixels) {
    uint8_t* item = get_bundle_item(name);
    int w = item[0] | item[1] << 8;
    int h = item[2] | item[3] << 8;
    uint64_t end = uint64_t(item - current_bundle) + BNI_ITEM_HEADER + uint64_t(w) * uint64_t(h);
    if (end > current_bundle_size) fatal_data_error(bundle_path);
    *width = w;
    *height = h;
    *count = w * h;
    *pixels = item + BNI_ITEM_HEADER;
}
