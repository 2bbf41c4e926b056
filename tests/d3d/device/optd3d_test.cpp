// The Direct3D options menu: its mouse rows, the option rows' actions (the
// size row's wrap with an unload each time, masks on a device without them),
// the features test's seven pages with what it restores, the colour ramp,
// and the options menu's tenth row that opens it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d/device/optd3d.h"
#include "main/app/clock.h"
#include "main/app/input.h"
#include "main/frontend/menu.h"
#include "main/frontend/optmenu.h"
#include "main/level/camera.h"
#include "tests/d3d/device/d3dworld.h"
#include "tests/support/textdata.h"

namespace {

struct OptD3d : D3dWorld {
    TextTableFixture* table = nullptr;
    void SetUp() override {
        D3dWorld::SetUp();
        ASSERT_TRUE(open());
        table = new TextTableFixture(sample_fti_items());
        if (!camera) alloc_camera();
        testing_set_clock(1000);
        input = InputState{};
        menu_widgets = MenuWidgets{};
        config.settings_changed = 0;
        register_menu_screen(MENU_D3D, optd3d_enter, optd3d_menu);
        optd3d_enter();
    }
    void TearDown() override {
        if (optd3d.page) optd3d_end_test();
        delete table;
        D3dWorld::TearDown();
    }
    // One pass with a key held, then one with it let go (an arrow's edge).
    void tap(int32_t FixedKeyFlags::*held) {
        input.fixed.*held = 1;
        optd3d_menu();
        input.fixed.*held = 0;
        optd3d_menu();
    }
    void mouse_at(int x, int y) {
        input.mouse.mouse_x = x;
        input.mouse.mouse_y = y;
        input.mouse.mouse_dx = 1;
        optd3d_menu();
        input.mouse.mouse_dx = 0;
    }
};

TEST_F(OptD3d, TheMouseTakesTheRowUnderItBetweenItsColumns) {
    struct Case {
        int x, y, cursor;
    } cases[] = {
        {300, 110, 1},  // (110 - 50) / 20 - 2
        {300, 104, 0}, {91, 264, 8}, {509, 244, 7},
        {90, 170, 7},   // x 90 and 510 lie outside: the cursor stays
        {510, 170, 7},
        {300, 355, 7},  // held to y 350: row 13, none
        {300, 40, 7},   // row -2, none
    };
    for (const Case& c : cases) {
        mouse_at(c.x, c.y);
        EXPECT_EQ(optd3d.cursor, c.cursor) << c.x << ", " << c.y;
    }
}

TEST_F(OptD3d, TheSizeRowWrapsAfterFourPressesAndUnloadsTheTexturesEachTime) {
    Material m = {};
    m.width = m.height = 64;
    m.log2_width = 6;
    set_texture_mode(1);
    uint8_t* heap_texels = static_cast<uint8_t*>(space_calloc(64 * 64));
    m.texels = heap_texels;
    make_texture(&m);
    TextureRecord* t = material_texture(&m);
    ASSERT_NE(t, nullptr);
    int start = (uint32_t(D3DOptions) >> 30) & 3;
    optd3d.cursor = 4;
    for (int press = 1; press <= 4; press++) {
        begin_scene();
        ASSERT_EQ(use_texture(t), 1);
        end_scene();
        ASSERT_EQ(texture_resident_count(), 1);
        tap(&FixedKeyFlags::held_right);
        EXPECT_EQ(texture_resident_count(), 0) << "press " << press;
        EXPECT_EQ(int((uint32_t(D3DOptions) >> 30) & 3), (start + press) & 3);
        EXPECT_EQ(max_texture_side, 64 << ((start + press) & 3)) << "the row's drawing sets the side";
    }
    EXPECT_EQ(config.D3DOptions, D3DOptions);
    EXPECT_EQ(config.settings_changed, 1);
    free_texture(&m);
    space_free(heap_texels);
}

TEST_F(OptD3d, WithoutMasksTheDeviceKeepsChromaKeyingAndClearsASavedMaskBit) {
    d3d_caps &= ~D3DCAP_ALPHA_MASKS;
    D3DOptions |= D3DOPT_ALPHA_MASKS;   // as a saved configuration may have it
    optd3d_menu();                      // drawing the row clears it
    EXPECT_EQ(D3DOptions & D3DOPT_ALPHA_MASKS, 0);
    optd3d.cursor = 2;
    tap(&FixedKeyFlags::held_right);
    EXPECT_EQ(D3DOptions & D3DOPT_ALPHA_MASKS, 0) << "switched on without the device's masks";
    // With them the row toggles both ways.
    d3d_caps |= D3DCAP_ALPHA_MASKS;
    tap(&FixedKeyFlags::held_right);
    EXPECT_NE(D3DOptions & D3DOPT_ALPHA_MASKS, 0);
    tap(&FixedKeyFlags::held_left);
    EXPECT_EQ(D3DOptions & D3DOPT_ALPHA_MASKS, 0);
}

TEST_F(OptD3d, TheFeaturesTestRunsItsSevenPagesInFourteenSecondsAndRestores) {
    memset(static_cast<void*>(camera), 0x5A, sizeof(Camera));
    const uint32_t colours[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    memcpy(translucent_colours, colours, sizeof colours);
    optd3d.cursor = OPTD3D_TEST_ROW;
    input.fixed.new_enter = 1;
    optd3d_menu();
    input.fixed.new_enter = 0;
    ASSERT_EQ(optd3d.page, 1);
    EXPECT_EQ(config.settings_changed, 1);
    std::vector<int> pages;
    float took = 0.0f;  // the frames' seconds, as the pages count them
    for (int frame = 0; frame < 2000 && optd3d.page; frame++) {
        if (pages.empty() || pages.back() != optd3d.page) pages.push_back(optd3d.page);
        optd3d_menu();
        took += game_timer.seconds;
    }
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_GT(took, 14.0f);
    EXPECT_LT(took, 14.0f + 7 * 0.04f) << "at most a frame more a page";
    std::vector<uint8_t> want(sizeof(Camera), 0x5A);
    EXPECT_EQ(memcmp(camera, want.data(), want.size()), 0) << "the camera";
    EXPECT_EQ(memcmp(translucent_colours, colours, sizeof colours), 0) << "entries 0..3";
    EXPECT_EQ(optd3d.texels, nullptr);
    EXPECT_EQ(texture_registered_count(), 0);
    EXPECT_FALSE(d3d_back_end.in_scene);

    // Esc ends it at once, with the same restoring.
    optd3d_start_test();
    optd3d_menu();
    input.fixed.new_esc = 1;
    optd3d_menu();
    EXPECT_EQ(optd3d.page, 0);
    EXPECT_EQ(memcmp(camera, want.data(), want.size()), 0);
    EXPECT_EQ(game_state.menu_screen, MENU_D3D) << "the test ends, the menu stays";
}

TEST_F(OptD3d, TheColourRampRisesThroughBlueGreenAndRed) {
    struct Case {
        int p;
        uint32_t colour;  // 0xAARRGGBB: bytes 0 blue, 1 green, 2 red, 3 alpha
    } cases[] = {
        {0, 0x80000000},   {63, 0x8000007E},  {64, 0x80000080},  {127, 0x80007EFE},
        {128, 0x80008000}, {191, 0x8082FE00}, {192, 0x80800000}, {255, 0x80020000},
    };
    for (const Case& c : cases) {
        optd3d_colour_ramp(3, c.p);
        EXPECT_EQ(translucent_colours[3], c.colour) << c.p;
    }
}

TEST_F(OptD3d, TheOptionsMenuHasTenRowsAndItsDirect3DRowOpensTheMenu) {
    optmenu_enter();
    EXPECT_EQ(optmenu_selection, 9) << "on the quit row";
    struct Case {
        int y, row;
    } cases[] = {{5, 0}, {40, 0}, {41, 1}, {329, 9}, {297, 8}};
    for (const Case& c : cases) {
        input.mouse.mouse_x = 300;
        input.mouse.mouse_y = c.y;
        input.mouse.mouse_dx = 1;
        optmenu_update();
        EXPECT_EQ(optmenu_selection, c.row) << "y " << c.y;
    }
    input.mouse.mouse_dx = 0;
    EXPECT_EQ(optmenu_step(9, 1), 0);
    EXPECT_EQ(optmenu_step(0, -1), 9);
    optmenu_selection = 8;
    input.fixed.new_enter = 1;
    optmenu_update();
    input.fixed.new_enter = 0;
    EXPECT_EQ(game_state.menu_screen, MENU_D3D);
    EXPECT_EQ(optd3d.cursor, 0);
    // Its quit row goes back to the options menu.
    optd3d.cursor = OPTD3D_QUIT_ROW;
    input.fixed.new_enter = 1;
    optd3d_menu();
    input.fixed.new_enter = 0;
    EXPECT_EQ(game_state.menu_screen, MENU_OPTIONS);
    optmenu_leave();
}

}  // namespace
