// Files by the game's own path names. A game path ("SAVES\GAME1.SAV",
// "C:\ZEF.CFG", "D:\DATA\LEVEL1\LEVEL1.DTI") becomes a host path: '\' turns
// into '/', "C:" is the configuration directory, any other drive letter is
// dropped (data copied from a disc lives below the current directory), and
// every component is matched without case against what exists, so data
// copied from any medium is found and a name written in one case replaces the
// file spelled in another.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "platform/failure.h"
#include "platform/testing.h"
#include "platform/win32.h"

static char config_override[PATH_MAX];

void win_set_config_dir(const char* host_dir) {
    config_override[0] = 0;
    if (host_dir && strlen(host_dir) < sizeof config_override)
        strcpy(config_override, host_dir);
}

// Appends s to the path in out (length *len); false when it does not fit.
static bool path_append(char* out, size_t n, size_t* len, const char* s, size_t slen) {
    if (*len + slen + 1 > n) return false;
    memcpy(out + *len, s, slen);
    *len += slen;
    out[*len] = 0;
    return true;
}

static bool path_append_sep(char* out, size_t n, size_t* len) {
    if (*len == 0 || out[*len - 1] == '/') return true;
    return path_append(out, n, len, "/", 1);
}

// $XDG_CONFIG_HOME/zef; a relative or empty XDG_CONFIG_HOME is ignored, as
// the base directory rules ask, and ~/.config/zef is used.
static bool config_dir(char* out, size_t n, size_t* len) {
    *len = 0;
    if (config_override[0]) return path_append(out, n, len, config_override, strlen(config_override));
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        if (!path_append(out, n, len, xdg, strlen(xdg))) return false;
    } else {
        const char* home = getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = getpwuid(getuid());
            home = pw && pw->pw_dir ? pw->pw_dir : "/";
        }
        if (!path_append(out, n, len, home, strlen(home))) return false;
        if (!path_append_sep(out, n, len) || !path_append(out, n, len, ".config", 7)) return false;
    }
    return path_append_sep(out, n, len) && path_append(out, n, len, "zef", 3);
}

// The spelling of name that exists in dir when only its case differs; the
// smallest such name when there are several, so the choice is stable.
static bool find_case(const char* dir, const char* name, char* found, size_t n) {
    DIR* d = opendir(*dir ? dir : ".");
    if (!d) return false;
    bool any = false;
    while (const dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name) != 0 || strlen(e->d_name) >= n) continue;
        if (!any || strcmp(e->d_name, found) < 0) strcpy(found, e->d_name);
        any = true;
    }
    closedir(d);
    return any;
}

bool win_map_path(const char* game_path, char* out, size_t n) {
    if (!game_path || n == 0) return false;
    size_t len = 0;
    out[0] = 0;
    const char* rest = game_path;
    bool drive = isalpha(uint8_t(rest[0])) && rest[1] == ':';
    if (drive) {
        if (tolower(uint8_t(rest[0])) == 'c' && !config_dir(out, n, &len)) return false;
        rest += 2;
    } else if (rest[0] == '/' || rest[0] == '\\') {
        if (!path_append(out, n, &len, "/", 1)) return false;
    }
    bool missing = false;   // once a folder is missing, later names keep their spelling
    bool trailing = false;
    while (*rest) {
        while (*rest == '/' || *rest == '\\') rest++;
        if (!*rest) {
            trailing = true;
            break;
        }
        size_t clen = strcspn(rest, "/\\");
        char comp[NAME_MAX + 1];
        if (clen > NAME_MAX) return false;
        memcpy(comp, rest, clen);
        comp[clen] = 0;
        rest += clen;
        trailing = false;
        size_t dir_len = len;
        if (!path_append_sep(out, n, &len) || !path_append(out, n, &len, comp, clen)) return false;
        struct stat st;
        if (missing || lstat(out, &st) == 0 || !strcmp(comp, ".") || !strcmp(comp, "..")) continue;
        char found[NAME_MAX + 1];
        out[dir_len] = 0;
        bool ok = find_case(out, comp, found, sizeof found);
        len = dir_len;
        if (!path_append_sep(out, n, &len) || !path_append(out, n, &len, ok ? found : comp, strlen(ok ? found : comp)))
            return false;
        missing = !ok;
    }
    if (len == 0 && drive) return path_append(out, n, &len, ".", 1);
    if (trailing && len > 0) return path_append_sep(out, n, &len);
    return true;
}

static bool map_or_fail(const char* game_path, char* out) {
    if (win_map_path(game_path, out, PATH_MAX)) return true;
    errno = ENAMETOOLONG;
    return false;
}

// Creates every missing folder above the file or folder at path.
static void make_parents(const char* path) {
    char tmp[PATH_MAX];
    strcpy(tmp, path);
    for (char* p = tmp + 1; *p; p++) {
        if (*p != '/') continue;
        *p = 0;
        mkdir(tmp, 0777);   // an existing folder just says EEXIST
        *p = '/';
    }
}

FILE* win_fopen(const char* game_path, const char* mode) {
    char path[PATH_MAX];
    if (!game_path || !mode || !map_or_fail(game_path, path)) return nullptr;
    // 't' (text) means nothing here: the readers accept CR LF themselves.
    char host_mode[8];
    size_t m = 0;
    for (const char* c = mode; *c && m + 1 < sizeof host_mode; c++)
        if (*c != 't') host_mode[m++] = *c;
    host_mode[m] = 0;
    if (strchr(host_mode, 'w') || strchr(host_mode, 'a')) make_parents(path);
    return fopen(path, host_mode);
}

int win_remove(const char* game_path) {
    char path[PATH_MAX];
    if (!map_or_fail(game_path, path)) return -1;
    return remove(path);
}

int win_rename(const char* from, const char* to) {
    char a[PATH_MAX], b[PATH_MAX];
    if (!map_or_fail(from, a) || !map_or_fail(to, b)) return -1;
    make_parents(b);
    return rename(a, b);
}

static TestingFailure write_failure, sync_failure;

size_t win_fwrite(const void* data, size_t n, FILE* f) {
    // A failing write stores half of its bytes, as a full disk would.
    if (testing_failure_take(write_failure, 1)) return fwrite(data, 1, n / 2, f) * 0;
    return fwrite(data, 1, n, f);
}

bool win_fsync(FILE* f) {
    if (testing_failure_take(sync_failure, 1)) return false;
    return fflush(f) == 0 && fsync(fileno(f)) == 0;
}

void testing_file_write_fail(int times, int after) { write_failure = TestingFailure{1, times, after}; }
void testing_file_sync_fail(int times, int after) { sync_failure = TestingFailure{1, times, after}; }
void testing_file_fail_none() {
    write_failure = TestingFailure{};
    sync_failure = TestingFailure{};
}

bool win_mkdir(const char* game_path) {
    char path[PATH_MAX];
    if (!map_or_fail(game_path, path)) return false;
    make_parents(path);
    mkdir(path, 0777);
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

static void fill_info(const struct stat& st, WinFileInfo* info) {
    info->is_regular = S_ISREG(st.st_mode);
    info->is_dir = S_ISDIR(st.st_mode);
    info->is_link = S_ISLNK(st.st_mode);
    info->size = uint64_t(st.st_size);
    info->mtime = int64_t(st.st_mtim.tv_sec);
    info->atime = int64_t(st.st_atim.tv_sec);
}

static bool stat_with(int (*how)(const char*, struct stat*), const char* game_path, WinFileInfo* info) {
    char path[PATH_MAX];
    struct stat st;
    if (!map_or_fail(game_path, path) || how(path, &st) != 0) return false;
    fill_info(st, info);
    return true;
}

bool win_stat(const char* game_path, WinFileInfo* info) { return stat_with(lstat, game_path, info); }
bool win_stat_target(const char* game_path, WinFileInfo* info) { return stat_with(stat, game_path, info); }

bool win_set_file_times(const char* game_path, int64_t atime, int64_t mtime) {
    char path[PATH_MAX];
    if (!map_or_fail(game_path, path)) return false;
    timespec times[2] = {{time_t(atime), 0}, {time_t(mtime), 0}};
    return utimensat(AT_FDCWD, path, times, 0) == 0;
}

// ---- directory search ----

static bool wild_match(const char* p, const char* s) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*s) {
        if (*p == '*') {
            star = p++;
            resume = s;
        } else if (*p == '?' || (*p && tolower(uint8_t(*p)) == tolower(uint8_t(*s)))) {
            p++;
            s++;
        } else if (star) {
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') p++;
    return *p == 0;
}

// As on the game's own system, a pattern ending in ".*" also takes names
// without an extension: "*.*" is every name, "LEVEL*.*" takes "LEVEL1".
bool win_pattern_match(const char* pattern, const char* name) {
    if (wild_match(pattern, name)) return true;
    size_t n = strlen(pattern);
    if (n < 2 || pattern[n - 2] != '.' || pattern[n - 1] != '*' || strchr(name, '.')) return false;
    char head[NAME_MAX + 1];
    if (n - 2 > NAME_MAX) return false;
    memcpy(head, pattern, n - 2);
    head[n - 2] = 0;
    return wild_match(head, name);
}

struct WinFind {
    std::vector<WinFindData> entries;
    size_t next;
};

// Reads the matching names of one folder, sorted so a search is reproducible.
static void find_collect(const char* dir, const char* pattern, WinFind* h) {
    DIR* d = opendir(dir);
    if (!d) return;
    while (const dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        if (strlen(e->d_name) >= sizeof(WinFindData::name) || !win_pattern_match(pattern, e->d_name)) continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, 0) != 0) continue;
        WinFindData f{};
        strcpy(f.name, e->d_name);
        f.is_dir = S_ISDIR(st.st_mode);
        f.is_regular = S_ISREG(st.st_mode);
        f.size = uint64_t(st.st_size);
        h->entries.push_back(f);
    }
    closedir(d);
    std::sort(h->entries.begin(), h->entries.end(),
              [](const WinFindData& a, const WinFindData& b) { return strcmp(a.name, b.name) < 0; });
}

WinFind* win_find_first(const char* game_pattern, WinFindData* out) {
    if (!game_pattern) return nullptr;
    const char* slash = nullptr;
    for (const char* c = game_pattern; *c; c++)
        if (*c == '\\' || *c == '/' || (c == game_pattern + 1 && *c == ':')) slash = c;
    const char* pattern = slash ? slash + 1 : game_pattern;
    if (!*pattern || strlen(pattern) > NAME_MAX) return nullptr;
    char game_dir[PATH_MAX];
    size_t dlen = size_t(pattern - game_pattern);
    if (dlen >= sizeof game_dir) return nullptr;
    memcpy(game_dir, game_pattern, dlen);
    game_dir[dlen] = 0;
    char dir[PATH_MAX];
    if (dlen == 0)
        strcpy(dir, ".");
    else if (!win_map_path(game_dir, dir, sizeof dir))
        return nullptr;
    WinFind* h = new WinFind{{}, 0};
    find_collect(dir, pattern, h);
    if (h->entries.empty()) {
        delete h;
        return nullptr;
    }
    *out = h->entries[0];
    h->next = 1;
    return h;
}

bool win_find_next(WinFind* h, WinFindData* out) {
    if (!h || h->next >= h->entries.size()) return false;
    *out = h->entries[h->next++];
    return true;
}

void win_find_close(WinFind* h) { delete h; }

// Names compare without case, as they do on the game's own platform: the
// exact spelling first, then any other.
const char* win_getenv(const char* name) {
    if (!name) return nullptr;
    if (const char* v = getenv(name)) return v;
    size_t n = strlen(name);
    for (char** e = environ; *e; e++)
        if (strncasecmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
    return nullptr;
}
