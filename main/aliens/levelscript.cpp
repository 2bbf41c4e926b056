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

// A blob and the walks over it; a step outside it gives null.
struct Walk {
    const uint8_t* blob;
    uint32_t size;

    uint32_t left(const uint8_t* p) const { return p && p >= blob && p <= blob + size ? uint32_t(blob + size - p) : 0; }
    bool has(const uint8_t* p, uint32_t n) const { return p && p >= blob && p <= blob + size && n <= left(p); }

    // The entry after this one: u8 L, L name bytes, u32 offset.
    const uint8_t* next_entry(const uint8_t* e) const {
        if (!has(e, 1) || !has(e + 1, uint32_t(e[0]) + 4u)) return nullptr;
        return e + 1 + e[0] + 4;
    }
    const uint8_t* skip_directory(const uint8_t* dir) const {
        if (!has(dir, 4)) return nullptr;
        uint32_t count = blob_u32(dir);
        const uint8_t* e = dir + 4;
        for (uint32_t i = 0; i < count && e; i++) e = next_entry(e);
        return e;
    }
    const uint8_t* directory(int k) const {
        const uint8_t* d = has(blob, SCRIPT_DIRECTORY_1) ? blob + SCRIPT_DIRECTORY_1 : nullptr;
        for (int i = 1; i < k && d; i++) d = skip_directory(d);
        return d && has(d, 4) ? d : nullptr;
    }
    // The offset of the first entry keyed so; -1 missing, -2 a directory
    // that leaves the blob.
    int64_t lookup(const uint8_t* dir, const char* key) const {
        if (!dir) return -2;
        uint32_t count = blob_u32(dir);
        const uint8_t* e = dir + 4;
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t* next = next_entry(e);
            if (!next) return -2;
            const char* name = reinterpret_cast<const char*>(e + 1);
            size_t n = strnlen(name, e[0]);
            if (n == strlen(key) && memcmp(name, key, n) == 0) return blob_u32(next - 4);
            e = next;
        }
        return -1;
    }
    // The name field of an arena record and what follows it.
    const uint8_t* record_name(const uint8_t* p) const {
        if (!has(p, 1) || !has(p + 1, p[0])) return nullptr;
        return p + 1 + p[0];
    }
    // The record's script field, null when the record leaves the blob.
    const uint8_t* record_script_field(const uint8_t* rec) const {
        const uint8_t* p = record_name(record_name(rec));
        return p && has(p, 4) ? p : nullptr;
    }
};

Walk level_walk() { return Walk{ScriptBlob, ScriptBlob ? script_blob_size : 0}; }

[[noreturn]] void bad_script() { fatal_data_error(script_blob_name); }

// The arena record keyed name (its script field checked), or null.
const uint8_t* arena_record(const char* name) {
    Walk w = level_walk();
    int64_t offset = w.lookup(w.directory(4), name);
    if (offset == -1) return nullptr;
    if (offset < 0 || !w.record_script_field(ScriptBlob + offset)) bad_script();
    return ScriptBlob + offset;
}

// One name of an arena record into a receiver of SCRIPT_MUSIC_NAME bytes,
// zeros to its end: the receivers are copied whole into the saved records.
const uint8_t* copy_record_name(const uint8_t* p, char* out) {
    const char* name = reinterpret_cast<const char*>(p + 1);
    size_t n = strnlen(name, p[0]);
    if (n >= size_t(SCRIPT_MUSIC_NAME)) {
        log_debug_errorf("Sound name %.*s cut to %d characters", int(n), name, SCRIPT_MUSIC_NAME - 1);
        n = SCRIPT_MUSIC_NAME - 1;
    }
    memcpy(out, name, n);
    memset(out + n, 0, size_t(SCRIPT_MUSIC_NAME) - n);
    return p + 1 + p[0];
}

// The load check of one entry: L of at least 1 with its zero inside and the
// offset below the blob's end. Returns the entry after it, or null.
const uint8_t* checked_entry(const Walk& w, const uint8_t* e, uint32_t* offset) {
    const uint8_t* next = w.next_entry(e);
    if (!next || e[0] < 1 || !memchr(e + 1, 0, e[0])) return nullptr;
    *offset = blob_u32(next - 4);
    return *offset < w.size ? next : nullptr;
}

// An arena record: two names, each with L of at least 1, its zero inside and
// at most SCRIPT_MUSIC_NAME - 1 characters, then a script offset inside.
bool checked_arena_record(const Walk& w, const uint8_t* rec) {
    const uint8_t* p = rec;
    for (int i = 0; i < 2; i++) {
        const uint8_t* next = w.record_name(p);
        if (!next || p[0] < 1) return false;
        const void* zero = memchr(p + 1, 0, p[0]);
        if (!zero || static_cast<const uint8_t*>(zero) - (p + 1) >= SCRIPT_MUSIC_NAME) return false;
        p = next;
    }
    return w.has(p, 4) && blob_u32(p) < w.size;
}

}  // namespace

bool check_script_blob(const uint8_t* blob, uint32_t size) {
    Walk w{blob, size};
    const uint8_t* d = w.directory(1);
    for (int k = 1; k <= 4; k++) {
        if (!w.has(d, 4)) return false;
        uint32_t count = blob_u32(d);
        d += 4;
        for (uint32_t i = 0; i < count; i++) {
            uint32_t offset;
            d = checked_entry(w, d, &offset);
            if (!d) return false;
            if (k == 2 && offset != 0 && !w.has(blob + offset, 4)) return false;
            if (k == 4 && !checked_arena_record(w, blob + offset)) return false;
        }
    }
    return true;
}

uint8_t* find_script_entry(int dir, const char* key) {
    // No script file (a level without one, or a test's bare world): no entry.
    if (!ScriptBlob) return nullptr;
    Walk w = level_walk();
    int64_t offset = w.lookup(w.directory(dir), key);
    if (offset == -1) return nullptr;
    if (offset < 0 || uint64_t(offset) >= script_blob_size) bad_script();
    return ScriptBlob + offset;
}

uint8_t* get_enemy_type_dir() {
    const uint8_t* d = level_walk().directory(2);
    if (!d) bad_script();
    return const_cast<uint8_t*>(d);
}

uint8_t* find_arena_script(const char* name) {
    const uint8_t* rec = arena_record(name);
    if (!rec) return nullptr;
    uint32_t offset = blob_u32(level_walk().record_script_field(rec));
    if (offset == 0) return nullptr;
    if (offset >= script_blob_size) bad_script();
    return ScriptBlob + offset;
}

void get_arena_sounds(const char* name, char* first, char* second) {
    memset(first, 0, SCRIPT_MUSIC_NAME);
    memset(second, 0, SCRIPT_MUSIC_NAME);
    const uint8_t* rec = arena_record(name);
    if (!rec) return;
    copy_record_name(copy_record_name(rec, first), second);
}
