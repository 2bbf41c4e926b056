// The start-up services of the program up on a copy of the sample data, for
// the tests that load levels in process, and a fixture that runs the main
// loop's load-level pass.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "main/app/colour.h"
#include "main/app/config.h"
#include "main/app/debuglog.h"
#include "main/app/input.h"
#include "main/app/memblock.h"
#include "main/app/sound.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/newgame.h"
#include "main/level/traverse.h"
#include "platform/testing.h"
#include "share/readbin.h"
#include "tests/main/app/applog.h"
#include "tests/support/programs.h"
#include "tests/support/services.h"
#include "tools/zefdata/bytes.h"

// The start-up services of the program, from the window to the menu click,
// on a fresh copy of the sample data; once per test program (the memory
// block stays).
struct Services {
    SampleDataCopy data;
    Services() {
        testing_use_dirs(data.dir, data.config);
        if (!start_services()) abort();
    }
};

inline Services& services() {
    static Services* s = new Services();
    return *s;
}

struct LevelLoad : testing::Test {
    void SetUp() override {
        services();
        testing_use_dirs(services().data.dir, services().data.config);
        // What other tests of the program leave behind: the start-up's
        // camera, which some clear, and keys held when they stopped.
        alloc_camera();
        input = InputState{};
        game_state.development_mode = 1;
        delete_debug_log();
    }
    void TearDown() override {
        game_state.development_mode = 0;
        game_state.game_mode = MODE_FRONT_END;
    }
    // A fatal stop shows its message on the error screen, which waits for a
    // key: the window closes in its place.
    static void load_pass_to_error(int index) {
        testing_close_after(2);
        load_pass(index);
    }
    // One pass of the main loop in the load-level mode.
    static void load_pass(int index) {
        game_state.level_index = index;
        game_state.game_mode = MODE_LOAD_LEVEL;
        run_main_pass();
    }
    // The level as the save loader enters it: loaded, its start arenas not
    // shown (no streaming, no aliens).
    static void load_unshown(int index) {
        game_state.level_index = index;
        stage_level_files(index);
        enter_level(ENTER_FROM_SAVE);
    }
    static std::string debug_log() { return read_text_file(services().data.dir + "/debug.err"); }
    // Replaces a file of the copy; the original comes back at the end of the scope.
    struct Swap {
        std::string path;
        Bytes kept;
        Swap(const char* name, const Bytes& b) : path(services().data.path(name)) {
            read_file(path, &kept);
            write_file(path, b);
        }
        ~Swap() { write_file(path, kept); }
    };
};

inline Arena* named(const char* name) { return lookup_arena(name); }
