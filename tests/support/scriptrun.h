// Whole-program runs (game_soft unless another is named) driven by a key
// script, with the trace of every pass (game mode, menu screen, level index,
// quit flag), screenshots compared with reference images, and demo sets
// written into the data copy.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/programs.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/demo.h"
#include "tools/zefdata/keyscript.h"

struct TracePass {
    int mode, menu, level, quit;
};

struct TracedRun {
    ProgramRun run;
    std::vector<TracePass> trace;
    bool saw(int mode, int menu) const {
        for (const TracePass& p : trace)
            if (p.mode == mode && p.menu == menu) return true;
        return false;
    }
    // The first game mode after the front end (and the title fire), -1 none.
    int first_game_mode() const {
        for (const TracePass& p : trace)
            if (p.mode > 1) return p.mode;
        return -1;
    }
    bool saw_mode_at_least(int mode) const {
        for (const TracePass& p : trace)
            if (p.mode >= mode) return true;
        return false;
    }
    // The index of the first pass in that mode and menu screen, -1 none.
    int first_pass(int mode, int menu = 0) const {
        for (size_t i = 0; i < trace.size(); i++)
            if (trace[i].mode == mode && trace[i].menu == menu) return int(i);
        return -1;
    }
    // The modes in the order they ran, each once per stretch of passes.
    std::vector<int> mode_runs() const {
        std::vector<int> runs;
        for (const TracePass& p : trace)
            if (runs.empty() || runs.back() != p.mode) runs.push_back(p.mode);
        return runs;
    }
    int passes_in(int mode) const {
        int n = 0;
        for (const TracePass& p : trace) n += p.mode == mode;
        return n;
    }
};

using ProgramEnv = std::vector<std::pair<std::string, std::string>>;

// Runs the program on the data copy with the key script, the trace of every
// pass kept, and the screenshots of the passes listed.
inline TracedRun run_program_script(const char* program, const SampleDataCopy& data, const KeyScript& script,
                                    int close_after, const std::string& shots = "",
                                    const std::vector<std::string>& args = {}, const ProgramEnv& more_env = {}) {
    std::string script_path = data.root + "/keys.txt", trace_path = data.root + "/trace.txt";
    EXPECT_TRUE(write_text_file(script_path, script.text));
    ProgramEnv env = {{"ZEF_TEST_SCRIPT", script_path}, {"ZEF_TEST_TRACE", trace_path}};
    if (!shots.empty()) env.push_back({"ZEF_TEST_SHOTS", shots});
    env.insert(env.end(), more_env.begin(), more_env.end());
    TracedRun r;
    r.run = run_program(program, data, args, close_after, env);
    std::istringstream in(read_host_file(trace_path));
    TracePass p;
    while (in >> p.mode >> p.menu >> p.level >> p.quit) r.trace.push_back(p);
    return r;
}

inline TracedRun run_script(const SampleDataCopy& data, const KeyScript& script, int close_after,
                              const std::string& shots = "", const std::vector<std::string>& args = {},
                              const ProgramEnv& more_env = {}) {
    return run_program_script("game_soft", data, script, close_after, shots, args, more_env);
}

inline std::string reference_path(const char* name) {
    return program_env("ZEF_SOURCE_DIR") + "/tests/e2e/data/" + name;
}

// The screenshot of that pass ("zef_shot_<pass>.ppm", or a tag such as "s3"
// for a show of the screen) against tests/e2e/data/<name>;
// ZEF_REMAKE_REFERENCE=1 writes it there instead (look at it first).
inline void check_reference(const SampleDataCopy& data, const std::string& shot, const char* name) {
    std::string got = read_host_file(data.path("zef_shot_" + shot + ".ppm"));
    ASSERT_EQ(got.size(), 15u + 640 * 480 * 3) << "no screenshot " << shot;
    std::string ref = reference_path(name);
    if (program_env("ZEF_REMAKE_REFERENCE") == "1") {
        std::filesystem::create_directories(std::filesystem::path(ref).parent_path());
        ASSERT_TRUE(write_text_file(ref, got));
        return;
    }
    std::string want = read_host_file(ref);
    ASSERT_FALSE(want.empty()) << "no reference image " << ref;
    if (got != want) {
        std::string kept = testing_temp_dir("e2e_shot") + "/" + name;
        write_text_file(kept, got);
        ADD_FAILURE() << name << " differs from its reference; this run's picture: " << kept;
    }
}
inline void check_reference(const SampleDataCopy& data, int pass, const char* name) {
    check_reference(data, std::to_string(pass), name);
}

// The files of the data copy's SAVES folder by name, with their bytes.
inline std::map<std::string, std::string> saves_folder(const SampleDataCopy& data) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(data.path("SAVES"))) return files;
    for (const auto& e : std::filesystem::directory_iterator(data.path("SAVES")))
        files[e.path().filename().string()] = read_host_file(e.path().string());
    return files;
}

// ---- demo sets ----

// The passes of a demo run's start: the start-up skipped at 10, the set
// started with P (under the developer letter T) at 20. Each picture's hold
// then pumps the window messages for its two seconds (200 passes of the
// script's count).
constexpr uint32_t DEMO_START_PASS = 20;
constexpr uint32_t DEMO_HOLD_PASSES = 200;

struct DemoFile {
    std::string name;        // in DEMO
    DemoRecording recording;
};

// Writes the recordings and DEMO\DEMO_SET.TXT (the text as given) into the
// data copy and runs game_soft -flagsT through the set with the script's
// further keys: the driver of the level's and the aliens' whole-program runs.
inline TracedRun run_demo_set(const SampleDataCopy& data, const std::string& set_text,
                                const std::vector<DemoFile>& files, KeyScript script, int close_after,
                                const std::string& shots = "", const ProgramEnv& env = {}) {
    for (const DemoFile& f : files)
        EXPECT_TRUE(write_file(data_file_path(data.dir, ("DEMO\\" + f.name).c_str()), write_demo_file(f.recording)));
    EXPECT_TRUE(write_text_file(data_file_path(data.dir, "DEMO\\DEMO_SET.TXT"), set_text));
    KeyScript start = KeyScript().tap(10, SCRIPT_ENTER).tap(DEMO_START_PASS, 25);
    start.text += script.text;
    return run_script(data, start, close_after, shots, {"-flagsT"}, env);
}
