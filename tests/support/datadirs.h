// A data world in temporary folders for the file tests: a CD folder and a
// hard-disk folder named by the configuration, the current directory and
// the folder "C:\" maps to, all fresh. Files are written with zefdata.
#pragma once
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "main/app/config.h"
#include "main/app/winmain.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tools/zefdata/bytes.h"

struct DataDirs {
    std::string root, cd, hd, cwd, cfg;
    int old_dev;

    explicit DataDirs(const char* tag, int mode = 1)
        : root(testing_temp_dir(tag)), cd(root + "/cd"), hd(root + "/hd"), cwd(root + "/cwd"),
          cfg(root + "/cfg"), old_dev(game_state.development_mode) {
        for (const std::string* d : {&cd, &hd, &cwd, &cfg}) mkdir(d->c_str(), 0755);
        testing_use_dirs(cwd, cfg);
        config = ConfigDefaults;
        snprintf(config.cddata, sizeof config.cddata, "%s", cd.c_str());
        snprintf(config.hddata, sizeof config.hddata, "%s", hd.c_str());
        config.hduse = mode;
        game_state.development_mode = 0;
    }
    ~DataDirs() {
        game_state.development_mode = old_dev;
        config = ConfigDefaults;
    }

    // Host path of a game-relative name under a folder.
    static std::string at(const std::string& dir, const char* name) { return data_file_path(dir, name); }
    std::string scratch(const char* name) const { return hd + "/SCRATCH/" + name; }

    static void put(const std::string& path, const Bytes& b, int64_t mtime = 0) {
        if (!write_file(path, b)) {
            fprintf(stderr, "DataDirs: cannot write %s\n", path.c_str());
            abort();
        }
        if (mtime) set_time(path, mtime);
    }
    static void set_time(const std::string& path, int64_t mtime) {
        win_set_file_times(path.c_str(), mtime, mtime);
    }
    static int64_t mtime_of(const std::string& path) {
        WinFileInfo i;
        return win_stat(path.c_str(), &i) ? i.mtime : -1;
    }
    static bool exists(const std::string& path) {
        WinFileInfo i;
        return win_stat(path.c_str(), &i);
    }
    static Bytes contents(const std::string& path) {
        Bytes b;
        read_file(path, &b);
        return b;
    }
    // The names in a host folder, sorted.
    static std::vector<std::string> names_in(const std::string& dir) {
        std::vector<std::string> out;
        WinFindData f;
        WinFind* h = win_find_first((dir + "/*.*").c_str(), &f);
        if (!h) return out;
        do out.push_back(f.name);
        while (win_find_next(h, &f));
        win_find_close(h);
        return out;
    }
};

// What is left in a stream from its position.
inline Bytes rest_of(FILE* f) {
    Bytes b;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    return b;
}
