// A Direct3D display world for the back-end's tests: the stand-in reset, the
// game's window made, the 16-bit desktop, the option word at its default and
// brightness 0; open() runs the window start-up's three steps.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "d3d/device/device.h"
#include "d3d/device/display.h"
#include "d3d/device/texture.h"
#include "d3d/hw/screen16.h"
#include "main/app/config.h"
#include "main/app/viewbuf.h"
#include "main/level/camera.h"
#include "main/app/debuglog.h"
#include "main/app/input.h"
#include "main/frontend/menu.h"
#include "main/app/display.h"
#include "main/app/window.h"
#include "main/app/winmain.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "platform/win32_window.h"
#include "tests/support/datadirs.h"
#include "tests/support/programs.h"

// A camera of the test's own in the game space (600 x 360, zoom 2.4), in
// place of the game's while it lives.
struct TestCamera {
    Camera* kept = camera;
    TestCamera() {
        camera = static_cast<Camera*>(space_calloc(sizeof(Camera)));
        camera->zoom = camera->projection = 2.4f;
        camera->view_width = VIEW_WIDTH;
        camera->view_height = VIEW_HEIGHT;
    }
    ~TestCamera() { camera = kept; }
};

struct D3dWorld : testing::Test {
    DataDirs* dirs = nullptr;

    void SetUp() override {
        space_init();
        reset_platform();
        dirs = new DataDirs("d3d");
        game_state.development_mode = 1;   // the log is read back
        delete_debug_log();
        windowed_mode = 0;
        force_hel_usage = 0;
        D3DOptions = 0x20043;
        max_texture_side = 256;
        config.Brightness = 0;
        // The menus' input and highlight as a fresh program has them, not
        // as the menu tests before left them.
        input = InputState{};
        menu_widgets = MenuWidgets{};
        menu_highlight = MenuHighlight{};
        ASSERT_TRUE(init_application(win_module_instance()));
        ASSERT_TRUE(init_instance(win_module_instance(), 1));
    }
    void TearDown() override {
        exit_d3d();
        exit_dd();
        reset_platform();
        delete dirs;
    }
    static void reset_platform() {
        testing_dd_reset();
        testing_reset_windows();
        dd_set_desktop_depth(16);
    }
    static bool open() { return init_dd() && init_palette() && init_d3d(); }
    std::string log_text() const { return read_host_file(dirs->cwd + "/debug.err"); }
    static std::vector<uint16_t> read_surface16(const DdSurface* s, int w, int h) {
        std::vector<uint16_t> p(size_t(w) * h);
        EXPECT_TRUE(testing_read_surface(s, reinterpret_cast<uint8_t*>(p.data())));
        return p;
    }
};
