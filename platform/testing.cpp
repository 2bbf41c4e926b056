// Temporary folders and folder set-up for tests. The clock controls live with
// the clock in win32_clock.cpp.
#include "platform/testing.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <unistd.h>
#include <vector>
#include "platform/win32.h"

// Makes temporary folders and deletes them again, keeping a list of them together with the process
// that owns it. The owner is checked both when a folder is made and when the list is removed,
// since a forked child inherits the list and the exit handler alike.
static std::vector<std::string> temp_dirs;
static pid_t temp_owner;

static int remove_entry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

// Death tests fork: only the process that made the folders removes them.
static void remove_temp_dirs() {
    if (getpid() != temp_owner) return;
    // FTW_DEPTH visits contents before their folder, which must be empty to be removed; FTW_PHYS
    // removes links without following them.
    for (const std::string& d : temp_dirs) nftw(d.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    temp_dirs.clear();
}

void testing_remove_temp_dirs() { remove_temp_dirs(); }

std::string testing_temp_dir(const char* tag) {
    if (temp_owner != getpid()) {
        // Registered once, while no owner is set: a forked child already has the handler and just
        // starts its own empty list.
        if (temp_owner == 0) atexit(remove_temp_dirs);
        temp_owner = getpid();
        temp_dirs.clear();
    }
    const char* tmp = getenv("TMPDIR");
    // A relative TMPDIR is ignored, so the paths still hold after testing_use_dirs changes the
    // current directory.
    std::string templ = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/zef-" + (tag ? tag : "test") + "-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated copy.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        fprintf(stderr, "testing_temp_dir: cannot make %s\n", templ.c_str());
        abort();
    }
    temp_dirs.emplace_back(buf.data());
    return temp_dirs.back();
}

void testing_use_dirs(const std::string& cwd, const std::string& config_dir) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
        fprintf(stderr, "testing_use_dirs: cannot enter %s\n", cwd.c_str());
        abort();
    }
    if (!config_dir.empty()) win_set_config_dir(config_dir.c_str());
}

void testing_use_default_config_dir() { win_set_config_dir(nullptr); }
