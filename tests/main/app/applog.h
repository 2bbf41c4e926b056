// Helpers of the app tests: a temporary current directory that receives
// debug.err, and capture of what a call writes to a standard stream.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "main/app/winmain.h"
#include "platform/testing.h"

// fatal_exit(999) as a parent on Linux sees it: the low 8 bits of the code.
constexpr int EXIT_999 = 999 & 0xff;

inline std::string read_text_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Development mode on, the current directory a fresh temporary folder. A
// death test's child is a fresh run of the program that runs the test again:
// it takes the folder its parent made last (named in the environment it
// inherits), so that the parent reads what the child logged before it died.
struct AppLogDir {
    static constexpr const char* SHARED = "ZEF_TEST_LOG_DIR";
    static bool in_death_test_child() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }
    static std::string folder(const char* tag) {
        const char* parents = getenv(SHARED);
        return in_death_test_child() && parents ? parents : testing_temp_dir(tag);
    }
    std::string dir;
    std::string kept = getenv(SHARED) ? getenv(SHARED) : "";
    int old_mode;
    explicit AppLogDir(const char* tag) : dir(folder(tag)), old_mode(game_state.development_mode) {
        setenv(SHARED, dir.c_str(), 1);
        testing_use_dirs(dir, "");
        game_state.development_mode = 1;
    }
    ~AppLogDir() {
        if (kept.empty())
            unsetenv(SHARED);
        else
            setenv(SHARED, kept.c_str(), 1);
        game_state.development_mode = old_mode;
    }
    std::string log() const { return read_text_file(dir + "/debug.err"); }
};

// Everything fn writes to the stream fd (1 or 2) while it runs.
template <class Fn>
std::string capture_fd(int fd, Fn fn) {
    FILE* stream = fd == 1 ? stdout : stderr;
    fflush(stream);
    FILE* tmp = tmpfile();
    int saved = dup(fd);
    dup2(fileno(tmp), fd);
    fn();
    fflush(stream);
    dup2(saved, fd);
    close(saved);
    std::string out;
    rewind(tmp);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, tmp)) > 0) out.append(buf, n);
    fclose(tmp);
    return out;
}
