// File access by install mode, the scratch folder and name comparison.
#include "main/app/zeffopen.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include "main/app/config.h"
#include "main/app/debuglog.h"
#include "main/app/memheap.h"
#include "main/app/winmain.h"
#include "platform/win32.h"
#include "share/readbin.h"

static const char SCRATCH_DIR[] = "SCRATCH\\";
static const char SAVES_DIR[] = "SAVES\\";
// Appended to a copy's name while it is being written.
static const char COPY_TEMP_SUFFIX[] = ".TMP";
static constexpr int32_t COPY_PIECE = 65536;
static constexpr int SLOT_HEAD = 256;  // bytes a slot copy must yield to be looked at

static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A base ending in one of these is a folder name that still needs its '\'.
static bool needs_separator(char c) {
    return is_letter(c) || is_digit(c) || c == '$' || c == '_' || c == '~';
}

// Names come from data files and typed input: they must stay below the base.
static bool name_stays_inside(const char* name) {
    if (!name) return false;
    if (name[0] == '\\' || name[0] == '/') return false;
    if (is_letter(name[0]) && name[1] == ':') return false;
    const char* c = name;
    for (;;) {
        const char* e = c;
        while (*e && *e != '\\' && *e != '/') e++;
        if (e - c == 2 && c[0] == '.' && c[1] == '.') return false;
        if (!*e) return true;
        c = e + 1;
    }
}

// base [+ '\'] + folder + name into out; false (and out empty) when refused.
static bool join_path(const char* base, const char* folder, const char* name, char* out) {
    out[0] = 0;
    if (!name_stays_inside(name)) return false;
    size_t nb = strlen(base);
    const char* sep = nb > 0 && needs_separator(base[nb - 1]) ? "\\" : "";
    int n = snprintf(out, PATH_SIZE, "%s%s%s%s", base, sep, folder, name);
    if (n < 0 || n >= PATH_SIZE) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool make_data_path(const char* name, char* out) {
    return join_path(config.hduse == 6 ? config.hddata : config.cddata, "", name, out);
}

bool make_hd_path(const char* name, char* out) { return join_path(config.hddata, "", name, out); }

bool make_scratch_path(const char* name, char* out) {
    return join_path(config.hddata, SCRATCH_DIR, name, out);
}

bool make_save_path(const char* name, char* out) {
    return join_path(config.hddata, SAVES_DIR, name, out);
}

void split_file_name(const char* path, const char** base, const char** ext) {
    const char* b = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/') b = p + 1;
    const char* e = strchr(b, '.');
    if (!e) {
        size_t n = strlen(b);
        e = n ? b + n - 1 : b;
    }
    *base = b;
    *ext = e;
}

// ---- opening ----

static bool stages_level_files() { return config.hduse == 4 || config.hduse == 5; }
static bool uses_slots() { return config.hduse >= 2 && config.hduse <= 5; }

FILE* open_plain_file(const char* name, const char* mode) { return win_fopen(name, mode); }

FILE* open_data_file(const char* name, const char* mode) {
    char path[PATH_SIZE];
    FILE* f = make_data_path(name, path) ? win_fopen(path, mode) : nullptr;
    if (!f && config.hduse == 6 && join_path(config.cddata, "", name, path))
        f = win_fopen(path, mode);
    return f;
}

FILE* open_hd_file(const char* name, const char* mode) {
    char path[PATH_SIZE];
    FILE* f = make_hd_path(name, path) ? win_fopen(path, mode) : nullptr;
    return f ? f : open_data_file(name, mode);
}

static bool can_open(const char* path) {
    FILE* f = win_fopen(path, "rb");
    if (!f) return false;
    fclose(f);
    return true;
}

void find_data_file(const char* name, char* out) {
    if (make_data_path(name, out) && can_open(out)) return;
    if (config.hduse == 6 && join_path(config.cddata, "", name, out) && can_open(out)) return;
    out[0] = 0;
}

// An existing copy stands for its source when it is a plain file (never a
// link) of the source's size and modification time: a copy cut short is never
// taken, nor the copy of a file of the same name from the other level folder.
// Sources are often links into a package; what they name is compared. A
// source that cannot be read leaves any copy in use, outside development mode.
static bool copy_is_current(const char* copy, const char* source) {
    WinFileInfo c, s;
    if (!win_stat(copy, &c) || !c.is_regular) return false;
    if (!win_stat_target(source, &s)) return !game_state.development_mode;
    return c.size == s.size && c.mtime == s.mtime;
}

// The name field of a blob (file offset 4) must start with the source's base
// name and its '.', without case: a slot then holds this very file and not
// the same slot of another level.
static bool name_field_matches(const uint8_t* field, const char* name) {
    const char *base, *ext;
    split_file_name(name, &base, &ext);
    if (*ext != '.') return false;
    int n = int(ext - base) + 1;
    if (n > BIN_NAME_SIZE) return false;
    char text[BIN_NAME_SIZE + 1];
    memcpy(text, field, BIN_NAME_SIZE);
    text[BIN_NAME_SIZE] = 0;
    return match_name_nocase_n(base, text, n);
}

// The slot copy opened with the caller's mode and rewound, or null when it
// is missing, stale or holds another file.
static FILE* open_accepted_slot(const char* name, const char* source, const char* slot_path,
                                const char* mode) {
    if (!copy_is_current(slot_path, source)) return nullptr;
    FILE* f = win_fopen(slot_path, mode);
    if (!f) return nullptr;
    uint8_t head[SLOT_HEAD];
    if (fread(head, 1, SLOT_HEAD, f) == SLOT_HEAD && name_field_matches(head + BIN_NAME_OFFSET, name)) {
        rewind(f);
        return f;
    }
    fclose(f);
    return nullptr;
}

// Source and same-name copy paths of a data file.
static bool same_name_paths(const char* name, char* source, char* copy) {
    const char *base, *ext;
    split_file_name(name, &base, &ext);
    return make_data_path(name, source) && make_scratch_path(base, copy);
}

FILE* open_scratch_copy(const char* name, const char* mode) {
    if (!stages_level_files()) return open_data_file(name, mode);
    char source[PATH_SIZE], copy[PATH_SIZE];
    if (!same_name_paths(name, source, copy)) return nullptr;
    if (copy_is_current(copy, source)) {
        FILE* f = win_fopen(copy, mode);
        if (f) return f;
    }
    copy_to_scratch(source, copy, nullptr);
    return win_fopen(copy, mode);
}

FILE* open_slot_copy(const char* name, const char* slot, const char* mode) {
    if (!uses_slots()) return open_data_file(name, mode);
    char source[PATH_SIZE], slot_path[PATH_SIZE];
    if (!make_data_path(name, source) || !make_scratch_path(slot, slot_path)) return nullptr;
    FILE* f = open_accepted_slot(name, source, slot_path, mode);
    if (f) return f;
    copy_to_scratch(source, slot_path, nullptr);
    return win_fopen(slot_path, mode);
}

FILE* open_level_file(const char* name, const char* slot, const char* mode) {
    return stages_level_files() ? open_slot_copy(name, slot, mode) : open_data_file(name, mode);
}

// ---- staging and copying ----

void stage_scratch_copy(const char* name, CopyProgress progress) {
    if (progress) progress(0, 1);
    char source[PATH_SIZE], copy[PATH_SIZE];
    if (!same_name_paths(name, source, copy)) fatal_open_error(name);
    if (copy_is_current(copy, source)) return;
    copy_to_scratch(source, copy, progress);
}

void stage_slot_copy(const char* name, const char* slot, CopyProgress progress) {
    if (progress) progress(0, 1);
    char source[PATH_SIZE], slot_path[PATH_SIZE];
    if (!make_data_path(name, source) || !make_scratch_path(slot, slot_path)) fatal_open_error(name);
    FILE* f = open_accepted_slot(name, source, slot_path, "rb");
    if (f) {
        fclose(f);
        return;
    }
    copy_to_scratch(source, slot_path, progress);
}

// Progress takes 32-bit counts; larger files are reported in coarser units.
static void report_progress(CopyProgress progress, int64_t done, int64_t total) {
    if (!progress) return;
    while (total > INT32_MAX) {
        total >>= 1;
        done >>= 1;
    }
    progress(int32_t(done), int32_t(total));
}

void copy_to_scratch(const char* source, const char* dest, CopyProgress progress) {
    FILE* in = win_fopen(source, "rb");
    if (!in) fatal_open_error(source);
    char temp[PATH_SIZE];
    int tn = snprintf(temp, sizeof temp, "%s%s", dest, COPY_TEMP_SUFFIX);
    if (tn < 0 || tn >= PATH_SIZE) fatal_open_error(dest);
    win_remove(temp);  // a leftover temporary (or a link in its place) goes first
    FILE* out = win_fopen(temp, "wb");
    if (!out) fatal_open_error(dest);

    if (fseek(in, 0, SEEK_END) != 0) fatal_data_error(source);
    int64_t total = ftell(in);
    if (total < 0 || fseek(in, 0, SEEK_SET) != 0) fatal_data_error(source);

    uint8_t* buffer = static_cast<uint8_t*>(MemAllocFatal(COPY_PIECE, "copybuff", "main\\zeffopen", __LINE__));
    for (int64_t done = 0; done < total;) {
        size_t piece = size_t(total - done < COPY_PIECE ? total - done : COPY_PIECE);
        report_progress(progress, done, total);
        if (fread(buffer, 1, piece, in) != piece) fatal_data_error(source);
        if (fwrite(buffer, 1, piece, out) != piece) fatal_data_error(dest);
        done += int64_t(piece);
    }
    MemFree(buffer, "main\\zeffopen", __LINE__);
    fclose(in);
    // A full disk may only show when the last buffer is flushed.
    if (fclose(out) != 0) fatal_data_error(dest);

    WinFileInfo info;
    if (win_stat_target(source, &info)) win_set_file_times(temp, info.atime, info.mtime);
    if (win_rename(temp, dest) != 0) fatal_open_error(dest);
}

bool same_size_and_time(const char* a, const char* b) {
    WinFileInfo ia, ib;
    if (!win_stat_target(a, &ia) || !win_stat_target(b, &ib)) return false;
    return ia.size == ib.size && ia.mtime == ib.mtime;
}

// Extensions of the files that open_scratch_copy keeps under their own names.
static const char* const SAME_NAME_EXTENSIONS[] = {".MTI", ".SNI", ".BNI"};

// True for the names the game itself writes into SCRATCH: "TLEVEL.*", the
// same-name copies, and either of them with the temporary suffix.
static bool is_staged_name(const char* name) {
    if (strchr(name, '\\') || strchr(name, '/')) return false;
    char text[260];
    size_t n = strlen(name);
    if (n >= sizeof text) return false;
    memcpy(text, name, n + 1);
    size_t ns = strlen(COPY_TEMP_SUFFIX);
    if (n > ns && match_name_nocase(text + n - ns, COPY_TEMP_SUFFIX)) text[n - ns] = 0;
    const char *base, *ext;
    split_file_name(text, &base, &ext);
    if (*ext != '.') return false;
    if (ext - base == 6 && match_name_nocase_n(base, "TLEVEL", 6)) return true;
    for (const char* e : SAME_NAME_EXTENSIONS)
        if (match_name_nocase(ext, e)) return true;
    return false;
}

void clear_scratch() {
    if (config.hduse != 3 && config.hduse != 5) return;
    char pattern[PATH_SIZE];
    if (!make_scratch_path("*.*", pattern)) return;
    WinFindData found;
    WinFind* h = win_find_first(pattern, &found);
    if (!h) return;
    do {
        if (!found.is_regular || found.is_dir || !is_staged_name(found.name)) continue;
        char path[PATH_SIZE];
        WinFileInfo info;
        // The search follows links; the file itself must be plain.
        if (make_scratch_path(found.name, path) && win_stat(path, &info) && info.is_regular)
            win_remove(path);
    } while (win_find_next(h, &found));
    win_find_close(h);
}

// ---- name comparison ----

int match_name(const char* a, const char* b) {
    for (;; a++, b++) {
        if (*a != *b) return 0;
        if (!*a) return 1;
    }
}

int match_name_n(const char* a, const char* b, int n) {
    for (int i = 0; i < n; i++) {
        if (a[i] != b[i]) return 0;
        if (!a[i]) return 1;
    }
    return 1;
}

static char fold(char c) { return char(c & ~0x20); }

int match_name_nocase(const char* a, const char* b) {
    for (;; a++, b++) {
        char ca = fold(*a);
        if (ca != fold(*b)) return 0;
        if (!ca) return 1;
    }
}

int match_name_nocase_n(const char* a, const char* b, int n) {
    for (int i = 0; i < n; i++) {
        char ca = fold(a[i]);
        if (ca != fold(b[i])) return 0;
        if (!ca) return 1;
    }
    return 1;
}

void mark_first_names(const uint8_t* entries, uint32_t count, uint32_t entry_size, uint32_t name_size,
                      bool to_zero, std::vector<uint8_t>* first) {
    auto name_of = [&](uint32_t i) {
        const char* p = reinterpret_cast<const char*>(entries) + size_t(i) * entry_size;
        return std::string_view(p, to_zero ? strnlen(p, name_size) : name_size);
    };
    // Sorted by name, equal names keep their directory order: the first of
    // each run is the entry a lookup finds.
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; i++) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return name_of(a) < name_of(b); });
    first->assign(count, 0);
    for (uint32_t k = 0; k < count; k++)
        if (k == 0 || name_of(order[k]) != name_of(order[k - 1])) (*first)[order[k]] = 1;
}
