// A level's HUD pictures and item pictures in the current bundle, a clean
// view, hero, camera and PlayerStats: what the HUD and the bar draw from.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "main/app/bundle.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/hud.h"
#include "main/level/pickups.h"
#include "tests/main/app/applog.h"
#include "tools/zefdata/hudimages.h"

struct HudScene {
    static void set_up() {
        if (!memblock.base) {
            memblock.units = 64;
            init_memblock();
        }
        clear_level_mem();
        if (!ViewBuffer) alloc_view_buffer();
        if (!camera) alloc_camera();
        memset(ViewBuffer - VIEW_PITCH, 0, VIEW_BLOCK_BYTES);
        *hero_record() = Damp{};
        *player_stats_record() = PlayerStats{};
        *camera = Camera{};
        camera->zoom = 2.4f;
        hud_state = HudState{};
        game_timer.turns = 1;
        game_timer.seconds = 1.0f / 30.0f;
        game_state.game_mode = MODE_LEVEL;
        game_state.frame_count = 0;
        game_state.stereo_view = 0;
        game_state.LevelTimers = LevelTimerSet{100.0f, 100.0f, 100.0f};
    }
    static void tear_down() {
        forget_bundle();
        memset(hud_images, 0, sizeof hud_images);
        pickup_pictures = nullptr;
    }
    static void use(const std::vector<BniItem>& items) {
        Bytes bundle = make_bni_bundle(items);
        uint8_t* p = static_cast<uint8_t*>(alloc_level_mem(uint32_t(bundle.size())));
        memcpy(p, bundle.data(), bundle.size());
        use_bundle(p, uint32_t(bundle.size()), "TRAVERSE\\TRAVSPRT.BNI");
    }
    // The sample pictures, bound as the level load binds them.
    static void use_sample() {
        std::vector<BniItem> items = sample_hud_images();
        items.push_back(sample_pickup_pictures());
        use(items);
        load_hud_images(HUD_LEVEL_IMAGES);
        load_pickup_pictures();
    }
    static uint8_t view(int x, int y) { return ViewBuffer[y * VIEW_PITCH + x]; }
    // How many view pixels of the rectangle are not 0.
    static int inked(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += view(x, y) != 0;
        return n;
    }
    // 1 when the view shows the ink of digit d (of the sample's glyphs) with
    // its top left at (x, y), and no ink of it elsewhere in its cell.
    static bool shows_digit(int d, int x, int y) {
        std::vector<uint8_t> glyphs = hud_digit_pixels(SAMPLE_DIGIT_INK);
        const int row = 10 * SAMPLE_DIGIT_WIDTH;
        for (int r = 0; r < SAMPLE_DIGIT_HEIGHT; r++)
            for (int c = 0; c < SAMPLE_DIGIT_WIDTH; c++) {
                uint8_t g = glyphs[size_t(r) * row + d * SAMPLE_DIGIT_WIDTH + c];
                if ((view(x + c, y + r) == SAMPLE_DIGIT_INK) != (g != 0)) return false;
            }
        return true;
    }
};

struct HudFixture : testing::Test, HudScene {
    void SetUp() override { set_up(); }
    void TearDown() override { tear_down(); }
};
