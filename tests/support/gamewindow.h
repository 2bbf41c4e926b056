// The game's own window opened for a test (what main_window names while it
// lives) and forgotten after it.
#pragma once
#include "main/app/window.h"
#include "platform/testing.h"

struct TestGameWindow {
    bool open = false;
    TestGameWindow() {
        testing_reset_windows();
        open = init_application(win_module_instance()) && init_instance(win_module_instance(), 1);
    }
    ~TestGameWindow() {
        testing_reset_windows();
        main_window = nullptr;
    }
    TestGameWindow(const TestGameWindow&) = delete;
    TestGameWindow& operator=(const TestGameWindow&) = delete;
};
