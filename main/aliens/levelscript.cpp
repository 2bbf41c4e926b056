// Directory walks over the level script blob, bounded by its length.
#include "main/aliens/levelscript.h"

#include <cstring>

#include "main/app/debuglog.h"
#include "main/app/zeffopen.h"
#include "share/readbin.h"

uint8_t* ScriptBlob;
uint32_t script_blob_size;
char script_blob_name[PATH_SIZE];

namespace {

[[noreturn]] void bad_script() { fatal_data_error(script_blob_name); }

// Bytes of the blob from p on; a position outside it stops the program.
uint32_t left_at(const uint8_t* p) {
    if (!ScriptBlob || p < ScriptBlob || p > ScriptBlob + script_blob_size) bad_script();
    return uint32_t(ScriptBlob + script_blob_size - p);
}

uint32_t read_count(const uint8_t* dir) {
    if (left_at(dir) < 4) bad_script();
    return blob_u32(dir);
}

// The entry after this one: u8 L, L name bytes, u32 offset.
const uint8_t* next_entry(const uint8_t* e) {
    uint32_t left = left_at(e);
    if (left < 1 || left - 1 < uint32_t(e[0]) + 4u) bad_script();
    return e + 1 + e[0] + 4;
}

// Past the count and every entry of the directory.
const uint8_t* skip_directory(const uint8_t* dir) {
    uint32_t count = read_count(dir);
    const uint8_t* e = dir + 4;
    for (uint32_t i = 0; i < count; i++) e = next_entry(e);
    return e;
}

const uint8_t* directory(int k) {
    const uint8_t* d = ScriptBlob + SCRIPT_DIRECTORY_1;
    left_at(d);
    for (int i = 1; i < k; i++) d = skip_directory(d);
    return d;
}

// The name of an entry equals the key when it ends within its L bytes
// where the key does.
bool entry_is(const uint8_t* e, const char* key) {
    const char* name = reinterpret_cast<const char*>(e + 1);
    size_t n = strnlen(name, e[0]);
    return n == strlen(key) && memcmp(name, key, n) == 0;
}

// The offset of the first entry keyed so, or -1.
int64_t lookup(const uint8_t* dir, const char* key) {
    uint32_t count = read_count(dir);
    const uint8_t* e = dir + 4;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* next = next_entry(e);
        if (entry_is(e, key)) return blob_u32(next - 4);
        e = next;
    }
    return -1;
}

// One name of an arena record into a receiver of SCRIPT_MUSIC_NAME bytes
// (none: passed over).
const uint8_t* copy_record_name(const uint8_t* p, char* out) {
    uint32_t left = left_at(p);
    if (left < 1 || left - 1 < p[0]) bad_script();
    if (!out) return p + 1 + p[0];
    const char* name = reinterpret_cast<const char*>(p + 1);
    size_t n = strnlen(name, p[0]);
    if (n >= size_t(SCRIPT_MUSIC_NAME)) {
        log_debug_errorf("Sound name %.*s cut to %d characters", int(n), name, SCRIPT_MUSIC_NAME - 1);
        n = SCRIPT_MUSIC_NAME - 1;
    }
    memcpy(out, name, n);
    out[n] = 0;
    return p + 1 + p[0];
}

// The arena record keyed name, or null.
const uint8_t* arena_record(const char* name) {
    int64_t offset = lookup(directory(4), name);
    if (offset < 0) return nullptr;
    if (uint64_t(offset) >= script_blob_size) bad_script();
    return ScriptBlob + offset;
}

}  // namespace

uint8_t* get_enemy_type_dir() { return const_cast<uint8_t*>(directory(2)); }

uint8_t* find_arena_script(const char* name) {
    const uint8_t* rec = arena_record(name);
    if (!rec) return nullptr;
    const uint8_t* p = copy_record_name(copy_record_name(rec, nullptr), nullptr);
    if (left_at(p) < 4) bad_script();
    uint32_t offset = blob_u32(p);
    if (offset == 0) return nullptr;
    if (offset >= script_blob_size) bad_script();
    return ScriptBlob + offset;
}

void get_arena_sounds(const char* name, char* first, char* second) {
    first[0] = second[0] = 0;
    const uint8_t* rec = arena_record(name);
    if (!rec) return;
    copy_record_name(copy_record_name(rec, first), second);
}
