// Whole-program runs for the end-to-end tests: a fresh copy of the sample
// data directory to run in, and a program started there headless on the
// virtual clock, its exit code and its output collected.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing.h"

struct ProgramRun {
    int exit_code = -1;  // the low 8 bits a parent sees (999 is 231); -1 not exited
    std::string out, err;
};

inline std::string program_env(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

inline std::string read_host_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A copy of ZEF_DATA_DIR in a temporary folder, with a configuration folder
// of its own (what "C:\" maps to) beside it.
struct SampleDataCopy {
    std::string root = testing_temp_dir("e2e");
    std::string dir = root + "/data";
    std::string config = root + "/config";
    SampleDataCopy() {
        // Without copy_symlinks a link is copied as what it points to: a
        // linked data folder is never written through.
        std::filesystem::copy(program_env("ZEF_DATA_DIR"), dir, std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(config);
    }
    std::string path(const std::string& relative) const { return dir + "/" + relative; }
    bool exists(const std::string& relative) const { return std::filesystem::exists(path(relative)); }
};

// Runs ZEF_BIN_DIR/program in the folder with the arguments. The platform
// closes the window after close_after passes of the message pump; env adds
// or replaces variables. A time limit (seconds, 0 none) stops a program that
// never ends with SIGALRM: its exit code stays -1.
inline ProgramRun run_program(const char* program, const SampleDataCopy& data, const std::vector<std::string>& args,
                              int close_after, const std::vector<std::pair<std::string, std::string>>& env = {},
                              unsigned time_limit = 0) {
    std::string bin = program_env("ZEF_BIN_DIR") + "/" + program;
    std::string out_path = data.root + "/stdout.txt", err_path = data.root + "/stderr.txt";
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(data.dir.c_str()) != 0) _exit(120);
        if (!freopen(out_path.c_str(), "w", stdout) || !freopen(err_path.c_str(), "w", stderr)) _exit(121);
        setenv("ZEF_HEADLESS", "1", 1);
        setenv("ZEF_CLOCK", "virtual", 1);
        setenv("ZEF_TEST_CLOSE_AFTER", std::to_string(close_after).c_str(), 1);
        setenv("XDG_CONFIG_HOME", data.config.c_str(), 1);
        for (const char* v : {"zef_nodie", "zef_development", "zef_language", "zef_cfg", "ZEF_CPU_ID"}) unsetenv(v);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(bin.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The alarm outlives the exec.
        if (time_limit) alarm(time_limit);
        execv(bin.c_str(), argv.data());
        _exit(122);
    }
    ProgramRun r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    r.out = read_host_file(out_path);
    r.err = read_host_file(err_path);
    // Development mode reports every block still live at the exit: a leak.
    for (const std::string* stream : {&r.out, &r.err})
        if (stream->find("Unfreed memory") != std::string::npos)
            ADD_FAILURE() << program << " left blocks unfreed at its exit:\n" << *stream;
    return r;
}
