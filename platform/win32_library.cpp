// Run-time libraries over the host's dynamic loader.
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/testing.h"
#include "platform/win32.h"

namespace {

// Loads the host's shared objects under the game's DLL names and hands out handles that are table
// indexes plus FIRST_HANDLE. LoadLibraryA first asks GetModuleHandleA for an entry with the same
// file name, and only when there is none does open_library search the disk. GetProcAddress turns a
// handle back into the loader's pointer. The table only grows until testing_unload_libraries
// empties it, so a handle keeps its meaning until then.
constexpr int MAX_MODULES = 8;
constexpr WinModule FIRST_HANDLE = 0x100;  // every handle is above 32
constexpr size_t PATH_MAX_BYTES = 4096;

struct Module {
    char name[64];   // the host's file name, without its folder
    void* dl;
};
Module modules[MAX_MODULES];
int module_count;

const char* base_name(const char* path) {
    const char* b = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') b = p + 1;
    return b;
}

// "NAME.DLL" (any case) becomes "NAME.so" ("NAME.so" stays); false when it
// does not fit.
bool host_name(const char* name, char* out, size_t n) {
    size_t len = strlen(name);
    if (len >= 4 && strcasecmp(name + len - 4, ".dll") == 0) len -= 4;
    if (len >= 3 && strcmp(name + len - 3, ".so") == 0) len -= 3;
    // The 4 counts ".so" and its closing zero: "VIDEO.DLL" is cut to 5 characters and needs 9
    // bytes.
    if (len + 4 > n) return false;
    memcpy(out, name, len);
    memcpy(out + len, ".so", 4);
    return true;
}

bool program_folder(char* out, size_t n) {
    // readlink writes no closing zero, so one byte is kept back for it.
    ssize_t len = readlink("/proc/self/exe", out, n - 1);
    if (len <= 0) return false;
    out[len] = 0;
    char* slash = strrchr(out, '/');
    if (!slash) return false;
    slash[1] = 0;
    return true;
}

void* open_library(const char* name) {
    char file[256];
    // The name is converted with its folder still on it, so folder and file together must fit into
    // these 256 bytes.
    if (!host_name(name, file, sizeof file)) return nullptr;
    if (strchr(name, '/') || strchr(name, '\\')) {
        // A host path: the folder as given, the name turned into the host's.
        char path[PATH_MAX_BYTES];
        size_t folder = size_t(base_name(name) - name);
        if (folder + strlen(base_name(file)) + 1 > sizeof path) return nullptr;
        memcpy(path, name, folder);
        strcpy(path + folder, base_name(file));
        for (char* p = path; *p; p++)
            if (*p == '\\') *p = '/';
        return dlopen(path, RTLD_NOW | RTLD_LOCAL);
    }
    char path[PATH_MAX_BYTES];
    if (program_folder(path, sizeof path) && strlen(path) + strlen(file) < sizeof path) {
        strcat(path, file);
        if (void* dl = dlopen(path, RTLD_NOW | RTLD_LOCAL)) return dl;
    }
    // A name without a folder: only the system's library path.
    return dlopen(file, RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

WinModule GetModuleHandleA(const char* name) {
    char file[64];
    if (!name || !host_name(base_name(name), file, sizeof file)) return 0;
    for (int i = 0; i < module_count; i++)
        if (strcasecmp(modules[i].name, file) == 0) return FIRST_HANDLE + WinModule(i);
    return 0;
}

WinModule LoadLibraryA(const char* name) {
    char file[64];
    if (!name || !*name || !host_name(base_name(name), file, sizeof file)) return 0;
    // The match ignores the folder: once "A\X.DLL" is loaded, "B\X.DLL" gets the same handle and
    // is not opened.
    if (WinModule h = GetModuleHandleA(name)) return h;
    if (module_count == MAX_MODULES) return 0;
    void* dl = open_library(name);
    if (!dl) return 0;
    Module& m = modules[module_count];
    strcpy(m.name, file);
    m.dl = dl;
    // The count grows only after a successful open, so a failed load uses up no entry; the first
    // library gets 0x100.
    return FIRST_HANDLE + WinModule(module_count++);
}

void* GetProcAddress(WinModule module, const char* name) {
    if (module < FIRST_HANDLE || module >= FIRST_HANDLE + WinModule(module_count) || !name) return nullptr;
    return dlsym(modules[module - FIRST_HANDLE].dl, name);
}

// Handles given out before this call become invalid, and the next library loaded gets 0x100 again.
void testing_unload_libraries() {
    for (int i = 0; i < module_count; i++) {
        dlclose(modules[i].dl);
        modules[i] = Module{};
    }
    module_count = 0;
}

bool DeleteFileA(const char* game_path) { return game_path && win_remove(game_path) == 0; }

void OutputDebugStringA(const char* text) {
    if (text && win_getenv("zef_development")) fputs(text, stderr);
}
