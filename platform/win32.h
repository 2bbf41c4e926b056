// Stand-in for the Win32 services the game uses: files by the game's own path
// names, directory search, file times, the environment and the millisecond
// clock. Window and message functions live in win32_window.h.
//
// Game paths use '\' and may start with a drive letter. "C:\" is the user's
// configuration directory ($XDG_CONFIG_HOME/zef, default ~/.config/zef); other
// paths are relative to the current directory or absolute. Every component is
// matched without case against what exists, on open and on create alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The host folder that "C:\" maps to; null or empty restores the default.
void win_set_config_dir(const char* host_dir);

// Host path for a game path; false when it does not fit into n bytes.
// Missing components keep their spelling; folders are not created.
bool win_map_path(const char* game_path, char* out, size_t n);

// fopen with the C library's modes ("rb", "rt", "wb", "at", ...). Opening for
// writing creates the missing folders of the path first.
FILE* win_fopen(const char* game_path, const char* mode);
int win_remove(const char* game_path);
// Replaces `to` by `from` in one step (the host's rename).
int win_rename(const char* from, const char* to);
// fwrite of n bytes, and the flush with the file's data synced to the disk:
// the calls through which files the game must not lose are written, so that
// a test can make them fail (platform/testing.h).
size_t win_fwrite(const void* data, size_t n, FILE* f);
bool win_fsync(FILE* f);
bool win_mkdir(const char* game_path);

struct WinFileInfo {
    bool is_regular;   // a plain file (not a folder, link or device)
    bool is_dir;
    bool is_link;
    uint64_t size;
    int64_t mtime;     // seconds since 1970
    int64_t atime;
};
// false when the path does not exist. Links are reported, not followed.
bool win_stat(const char* game_path, WinFileInfo* info);
// The same for what the path names: links are followed.
bool win_stat_target(const char* game_path, WinFileInfo* info);
bool win_set_file_times(const char* game_path, int64_t atime, int64_t mtime);

// Directory search with a "*.*"-style pattern in the last component, matched
// without case ('*' any run, '?' one character; a trailing ".*" also takes
// names without an extension). Names come sorted; "." and ".." are left out.
// win_find_first returns null when nothing matches.
struct WinFindData {
    char name[260];
    bool is_dir;
    bool is_regular;
    uint64_t size;
};
struct WinFind;  // opaque search handle
WinFind* win_find_first(const char* game_pattern, WinFindData* out);
bool win_find_next(WinFind* h, WinFindData* out);
void win_find_close(WinFind* h);
bool win_pattern_match(const char* pattern, const char* name);

// The environment; names compare without case (the exact spelling first).
const char* win_getenv(const char* name);

// ---- clock ----
// Milliseconds; never 0 (0 means "not started" to the game). With
// ZEF_CLOCK=virtual it advances only through platform_wait and the frame step.
// ZEF_CLOCK_START sets the first value of either clock.
uint32_t timeGetTime();
// Every busy wait of the game goes through here: sleeps on the real clock,
// jumps on the virtual one (by at least 1 ms, so a wait of 0 still moves).
void platform_wait(uint32_t ms);
// Called once per frame wait when the frame hold is off: the virtual clock
// moves by its fixed step so no wait loop spins for ever.
void platform_frame_step();
constexpr uint32_t VIRTUAL_FRAME_STEP_MS = 34;
bool platform_clock_is_virtual();
// The C library's time(): seconds since 1970. On the virtual clock a fixed
// date moved on by the virtual milliseconds, so a run repeats.
int64_t win_time();

// ---- libraries ----
// Libraries loaded at run time, by the game's names: "NAME.DLL" is the host's
// "NAME.so". A bare name is looked for in the program's own folder, then on
// the system's library path (never in the current folder); a name with a
// folder is taken as a host path. Handles are above 32; 0 is failure. A
// library is never unloaded.
using WinModule = uintptr_t;
WinModule LoadLibraryA(const char* name);
// A library of that name (without its folder, any case) already loaded.
WinModule GetModuleHandleA(const char* name);
void* GetProcAddress(WinModule module, const char* name);
// Deletes a file by its game path; false when it was not there.
bool DeleteFileA(const char* game_path);
// Text for a debugger: standard error in development mode (zef_development).
void OutputDebugStringA(const char* text);
