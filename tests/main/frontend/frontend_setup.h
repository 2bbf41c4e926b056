// Set-up shared by the front-end tests: a memory block large enough for the
// front-end pack, the view, the sample text table, a data world of
// temporary folders, a fresh input state and the menu widgets at rest.
#pragma once
#include <gtest/gtest.h>

#include "main/level/camera.h"
#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/input.h"
#include "main/app/memblock.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "platform/testing.h"
#include "tests/support/datadirs.h"
#include "tests/support/textdata.h"
#include "tools/zefdata/fti.h"

inline void ensure_front_end_memory() {
    if (!memblock.base) {
        memblock.units = 600;  // the pack, the animations' frame and the view
        init_memblock();
    }
    ensure_view_buffer();
}

struct FrontEndWorld : testing::Test {
    TextTableFixture table{sample_fti_items()};
    DataDirs dirs{"frontend"};
    void SetUp() override {
        ensure_front_end_memory();
        alloc_camera();  // the start-up's, which a game reset clears
        clear_level_mem();
        clear_game_state();
        input = InputState{};
        menu_widgets = MenuWidgets{};
        menu_highlight = MenuHighlight{};
        reset_frame_timer(&game_timer);
        testing_set_clock(100000);
    }
    // One pass of input: every flag cleared but the ones the test sets next.
    static void quiet_input() {
        input.fixed = FixedKeyFlags{};
        input.mouse.mouse_dx = input.mouse.mouse_dy = input.mouse.mouse_buttons = 0;
        input.bindings = BindingFlags{};
    }
};
