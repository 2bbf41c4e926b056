// The level frame of the Direct3D programs: draw_world's calls in their
// order (the background before the scene, the scope's lines and the flash
// inside it, the 2D steps after it), the screen flash's rectangle, and the
// scope's mask drawn as translucent lines read back from the surface.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/arena_scene.h"
#include "d3d/device/execbuf.h"
#include "d3d/hw/levelframe.h"
#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"
#include "main/level/pickups.h"
#include "main/level/scopelens.h"
#include "main/level/loadlevel.h"
#include "main/level/traverse.h"
#include "main/render/arena.h"
#include "main/render/sky.h"
#include "main/render/vertex.h"
#include "tests/d3d/device/prims.h"

// The watchers of links.cmake: while watching, each call of the level frame
// is noted by name (with its argument where it has one) before the real one.
std::vector<std::string> world_calls;
bool watching_world_calls;

static void note(const std::string& s) {
    if (watching_world_calls) world_calls.push_back(s);
}

struct Arena;

extern "C" {
void __real__Z15draw_backgroundPK10ViewOriginPK8ViewSize(const ViewOrigin*, const ViewSize*);
void __real__Z14begin_3d_framev();
void __real__Z12end_3d_framev();
void __real__Z10draw_arenaP5Arena(Arena*);
void __real__Z16draw_inset_viewsi(int);
void __real__Z15draw_scope_lensv();
void __real__Z17draw_screen_flashv();
void __real__Z18draw_inventory_barv();
void __real__Z13set_eye_shifti(int);
void __real__Z8draw_hudv();

void __wrap__Z15draw_backgroundPK10ViewOriginPK8ViewSize(const ViewOrigin* o, const ViewSize* s) {
    char t[64];
    snprintf(t, sizeof t, "background %d %d %dx%d", o ? o->x : 0, o ? o->y : 0, s->w, s->h);
    note(t);
    __real__Z15draw_backgroundPK10ViewOriginPK8ViewSize(o, s);
}
void __wrap__Z14begin_3d_framev() {
    note("begin_scene");
    __real__Z14begin_3d_framev();
}
void __wrap__Z12end_3d_framev() {
    note("end_scene");
    __real__Z12end_3d_framev();
}
void __wrap__Z10draw_arenaP5Arena(Arena* a) {
    note("arena");
    __real__Z10draw_arenaP5Arena(a);
}
void __wrap__Z16draw_inset_viewsi(int pass) {
    note("inset " + std::to_string(pass));
    __real__Z16draw_inset_viewsi(pass);
}
void __wrap__Z15draw_scope_lensv() {
    note("effect_lines");
    __real__Z15draw_scope_lensv();
}
void __wrap__Z17draw_screen_flashv() {
    note("flash");
    __real__Z17draw_screen_flashv();
}
void __wrap__Z18draw_inventory_barv() {
    note("inventory_bar");
    __real__Z18draw_inventory_barv();
}
void __wrap__Z13set_eye_shifti(int eye) {
    note("eye_shift " + std::to_string(eye));
    __real__Z13set_eye_shifti(eye);
}
void __wrap__Z8draw_hudv() {
    note("hud");
    __real__Z8draw_hudv();
}
// Noted only: the scope's full-screen overlay is not drawn.
void __wrap__Z17unpack_rle_screenPKh(const uint8_t*) { note("overlay"); }
}

namespace {

struct LevelFrame : PrimWorld {
    TestCamera* eye = nullptr;
    void SetUp() override {
        PrimWorld::SetUp();
        eye = new TestCamera;
        init_vertex_pool();
        memset(static_cast<void*>(hero_record()), 0, sizeof(Damp));
        memset(static_cast<void*>(player_stats_record()), 0, sizeof(PlayerStats));
        draw_this_frame = 1;
        flash_colour = 0;
        world_calls.clear();
    }
    void TearDown() override {
        watching_world_calls = false;
        clear_materials();
        delete eye;
        PrimWorld::TearDown();
    }
    static void scope_running() {
        Damp* hero = hero_record();
        hero->sniper_mode = 1;
        hero->scope_phase = 3;
    }
    // The view row y of the draw surface.
    std::vector<uint16_t> view_row(int y) {
        std::vector<uint16_t> s = read_surface16(d3d_display.objects.draw_surface, 640, 480);
        return std::vector<uint16_t>(s.begin() + (y + view_origin.y) * 640 + view_origin.x,
                                     s.begin() + (y + view_origin.y) * 640 + view_origin.x + VIEW_WIDTH);
    }
};

TEST_F(LevelFrame, DrawWorldDrawsTheBackgroundBeforeTheSceneAndThe2DStepsAfterIt) {
    ASSERT_TRUE(open());
    Arena* arena = arena_scene::make_sample_arena();
    arena_scene::aim_round_the_room(camera, 10);
    hero_record()->current_arena = arena;
    struct Case {
        bool scope;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {false, {"background 0 0 600x360", "begin_scene", "arena", "flash", "end_scene", "inventory_bar", "hud"}},
        {true,
         {"background 108 80 384x280", "begin_scene", "arena", "inset 0", "effect_lines", "flash", "end_scene",
          "inventory_bar", "inset 1", "overlay", "hud"}},
    };
    static uint8_t overlay[2] = {0x00, 0xFF};
    level_sprites.scope_overlay = overlay;
    for (const Case& c : cases) {
        if (c.scope) scope_running();
        world_calls.clear();
        watching_world_calls = true;
        draw_world(0, nullptr, arena);
        watching_world_calls = false;
        EXPECT_EQ(world_calls, c.calls) << "scope " << c.scope;
    }
    level_sprites.scope_overlay = nullptr;
}

TEST_F(LevelFrame, TheStereoPassShiftsTheEyeBeforeTheHud) {
    ASSERT_TRUE(open());
    game_state.stereo_view = 1;
    watching_world_calls = true;
    draw_world(-1, nullptr, nullptr);
    watching_world_calls = false;
    game_state.stereo_view = 0;
    const std::vector<std::string> want = {"background 0 0 600x360", "begin_scene", "flash", "end_scene",
                                           "inventory_bar", "eye_shift -1", "hud"};
    EXPECT_EQ(world_calls, want);
}

TEST_F(LevelFrame, TheFlashIsARectangleOfItsColourOnlyWithScreenFadesOn) {
    ASSERT_TRUE(open());
    struct Case {
        uint32_t colour;
        bool fades;
        int triangles;
    };
    for (const Case& c : {Case{0x00FFFFFF, true, 0}, Case{0x28FFFFFF, false, 0}, Case{0x28FFFFFF, true, 2}}) {
        flash_colour = c.colour;
        D3DOptions = c.fades ? (D3DOptions | D3DOPT_FADES) : (D3DOptions & ~D3DOPT_FADES);
        begin_scene();
        testing_d3d_log_batches(true);
        draw_screen_flash();
        end_scene();
        EXPECT_EQ(triangles(), c.triangles) << std::hex << c.colour << " fades " << c.fades;
        if (c.triangles) {
            EXPECT_EQ(translucent_colours[8], c.colour);
        }
    }
}

TEST_F(LevelFrame, TheFlashCoversTheViewInFrontOfEverything) {
    ASSERT_TRUE(open());
    flash_colour = 0xFFFFFFFF;
    D3DOptions |= D3DOPT_FADES;
    clear_view();
    begin_scene();
    draw_screen_flash();
    end_scene();
    const uint16_t white = pack_pixel(255, 255, 255);
    for (int y : {0, 179, 359}) {
        std::vector<uint16_t> row = view_row(y);
        for (int x : {0, 300, 599}) EXPECT_EQ(row[size_t(x)], white) << x << "," << y;
    }
}

// The scope's mask on a black view: bands of red at alpha 96 (code -1034)
// from the window's edges in to the opening's circle.
TEST_F(LevelFrame, TheScopeMaskIsDrawnFromTheWindowsEdgesInToTheOpening) {
    ASSERT_TRUE(open());
    set_effect_colours();
    scope_running();
    game_timer.seconds = 0;
    Damp* hero = hero_record();
    hero->scope_scale[0] = 0.3f;   // opening radius trunc(0.09 x 384) = 34
    hero->scope_scale[1] = 1.0f;   // no ring
    clear_view();
    begin_scene();
    draw_effect_lines();
    end_scene();
    const uint16_t black = pack_pixel(0, 0, 0);
    // A row no circle reaches: one band from 108 to 300 and from 300 to 492.
    std::vector<uint16_t> top = view_row(80);
    for (int x : {108, 200, 298, 301, 400, 491}) EXPECT_NE(top[size_t(x)], black) << "row 80, column " << x;
    for (int x : {100, 107, 493, 560}) EXPECT_EQ(top[size_t(x)], black) << "row 80, column " << x;
    // The centre row: the bands end at the circle, 34 from the centre.
    std::vector<uint16_t> centre = view_row(220);
    for (int x : {110, 260, 340, 490}) EXPECT_NE(centre[size_t(x)], black) << "row 220, column " << x;
    for (int x : {270, 300, 330}) EXPECT_EQ(centre[size_t(x)], black) << "row 220, column " << x;
    EXPECT_EQ(top[200], centre[200]);   // one band code throughout
}

TEST_F(LevelFrame, AFrameThatOpensTheLensFullyDrawsNoLine) {
    ASSERT_TRUE(open());
    set_effect_colours();
    scope_running();
    Damp* hero = hero_record();
    struct Case {
        float opening, seconds;
    };
    for (const Case& c : {Case{0.5f, 0.6f}, Case{1.0f, 0.0f}}) {
        hero->scope_scale[0] = c.opening;
        hero->scope_scale[1] = 1.0f;
        game_timer.seconds = c.seconds;
        begin_scene();
        testing_d3d_log_batches(true);
        draw_effect_lines();
        end_scene();
        EXPECT_EQ(logged("LINE"), 0) << c.opening;
        EXPECT_EQ(hero->scope_scale[0], 1.0f);
        EXPECT_EQ(hero->scope_scale[1], 1.0f);
    }
    // Opening 0.3 with the ring running: every row has its two lines.
    hero->scope_scale[0] = 0.3f;
    hero->scope_scale[1] = 0.5f;
    game_timer.seconds = 0;
    begin_scene();
    testing_d3d_log_batches(true);
    draw_effect_lines();
    end_scene();
    EXPECT_GE(logged("LINE"), 2 * SCOPE_ROWS);
}

// The end-of-level fade: white at the level, never lowered, at most 255.
TEST_F(LevelFrame, TheWhiteLevelOnlyRises) {
    struct Case {
        int level;
        uint32_t colour;
    };
    for (const Case& c : {Case{40, 0x28FFFFFF}, Case{20, 0x28FFFFFF}, Case{300, 0xFFFFFFFF}, Case{100, 0xFFFFFFFF}}) {
        raise_white_level(c.level);
        EXPECT_EQ(flash_colour, c.colour) << c.level;
    }
    // Over a red damage flash the white starts from nothing.
    flash_colour = 0xC0FF4040;
    raise_white_level(8);
    EXPECT_EQ(flash_colour, 0x08FFFFFFu);
}

TEST_F(LevelFrame, TheEffectColoursAreRedAtFourStrengths) {
    set_effect_colours();
    EXPECT_EQ(translucent_colours[4], 0x40C80000u);
    EXPECT_EQ(translucent_colours[5], 0x60C80000u);
    EXPECT_EQ(translucent_colours[6], 0x80C80000u);
    EXPECT_EQ(translucent_colours[7], 0xC4C80000u);
}

// The level's ramps (blue, green, red, weight) become the tints of codes
// -1024.. and -1029.. wherever their tables are made.
TEST_F(LevelFrame, TheLevelsRampsAreItsTintsWithTheirWeightsAsAlpha) {
    uint8_t tables[8 * 256] = {};
    uint8_t* kept = level_colour_tables;
    level_colour_tables = tables;
    const uint8_t ramps[LEVEL_RAMPS][4] = {{0, 0, 0, 128}, {0, 0, 255, 64}, {255, 255, 255, 96}, {200, 100, 50, 255}};
    memcpy(level_ramps, ramps, sizeof ramps);
    build_level_colour_ramps();
    level_colour_tables = kept;
    const uint32_t want[LEVEL_RAMPS] = {0x80000000u, 0x40FF0000u, 0x60FFFFFFu, 0xFF3264C8u};
    for (int i = 0; i < LEVEL_RAMPS; i++) EXPECT_EQ(translucent_colours[i], want[i]) << i;
}

}  // namespace
