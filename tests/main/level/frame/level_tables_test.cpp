// Tables of the level frame's and the level drawing's pieces: the shake, the
// flashes, the arena choice, the scope's circles and tint, the ammunition
// icon's timer and poses, the target bar, and draw_arenas' secondary rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/display.h"
#include "main/app/sound.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/frontend/savegame.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"
#include "main/level/scopelens.h"
#include "main/level/player.h"
#include "main/level/traverse.h"
#include "main/render/cammode.h"
#include "main/render/clip.h"
#include "platform/testing.h"
#include "soft/display.h"
#include "soft/scope.h"
#include "tests/main/level/level_services.h"
#include "tests/main/render/room_fixture.h"

namespace {

// The tests write words of the shared hero, stats, timer and camera records directly, run one
// drawing or timing piece, and compare what it leaves in those records, the view buffer or the
// shown screen. Where colour tables or arenas are needed a level is loaded first, and tear-down
// leaves it before the base fixture goes. The records outlive a test, so several tests put the
// timer or the hero back at their end. The span, pose and bar tables are checked without a level.
struct Frame : LevelLoad {
    Damp* hero = hero_record();
    PlayerStats* stats = player_stats_record();
    void TearDown() override {
        if (game_state.game_mode == MODE_LEVEL) leave_level();
        LevelLoad::TearDown();
    }
};

// Offsets at (20, 60) up to a shake of 1.0 with no random number drawn;
// above it two draws, x first.
TEST_F(Frame, ShakeOffsetsDrawXFirst) {
    load_unshown(0);
    for (float shake : {0.25f, 1.0f}) {
        hero->shake = shake;
        zef_srand(7);
        present_level_view();
        EXPECT_EQ(hero->shake_x, 20);
        EXPECT_EQ(hero->shake_y, 60);
        int next = zef_rand();
        zef_srand(7);
        EXPECT_EQ(zef_rand(), next) << "a random number drawn at " << shake;
    }
    zef_srand(99);
    int rx = zef_rand();
    int ry = zef_rand();
    zef_srand(99);
    hero->shake = 5.0f;
    present_level_view();
    // A draw of 26384 at a shake of 5 gives 10000 * 5 * 0.0001 = 5, so x is 25; a draw of 6384 for
    // y gives 60 - 5 = 55. The cast drops the fraction after the centre has been added.
    EXPECT_EQ(hero->shake_x, int(float(rx - 16384) * 5.0f * 0.0001f + 20.0f));
    EXPECT_EQ(hero->shake_y, int(float(ry - 16384) * 5.0f * 0.0001f + 60.0f));
    hero->shake = 0;
}

TEST_F(Frame, ShakeDecaysAndEndsAfterThreeCentredPositions) {
    load_unshown(0);
    struct Case {
        float shake, factor;
        int cur_x, cur_y, old_x, old_y;
        float want;
    };
    // A live shake loses 0.25 times the factor each present but stops at 0.25: 1.0 gives 0.75, at
    // factor 2 it gives 0.5, and 0.3 would give 0.05 and is held at 0.25. Three centred positions
    // in a row are what takes it to 0.
    const Case cases[] = {
        {1.0f, 1.0f, 20, 60, 20, 60, 0.0f},    // this frame's, the previous and the one before centred
        {1.0f, 1.0f, 25, 60, 20, 60, 0.75f},   // the previous was off centre
        {1.0f, 1.0f, 20, 60, 20, 61, 0.75f},   // the one before was off centre
        {0.3f, 1.0f, 25, 60, 20, 60, 0.25f},   // never below 0.25 by itself
        {1.0f, 2.0f, 20, 61, 20, 60, 0.5f},    // by the frame factor
        {0.0f, 1.0f, 25, 61, 22, 62, 0.0f},    // no shake: the history stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shake);
        SCOPED_TRACE(c.cur_x);
        hero->shake = c.shake;
        // Before the call shake_x and shake_y hold the previous frame's position, and the old pair
        // the one before that. The present moves the first into the second, then sets this frame's
        // own.
        hero->shake_x = c.cur_x, hero->shake_y = c.cur_y;
        hero->shake_old_x = c.old_x, hero->shake_old_y = c.old_y;
        game_timer.factor = c.factor;
        present_level_view();
        EXPECT_FLOAT_EQ(hero->shake, c.want);
        if (c.shake == 0) {
            EXPECT_EQ(hero->shake_x, c.cur_x);
            EXPECT_EQ(hero->shake_old_y, c.old_y);
        } else {
            EXPECT_EQ(hero->shake_x, 20);
            EXPECT_EQ(hero->shake_y, 60);
            EXPECT_EQ(hero->shake_old_x, c.cur_x);
            EXPECT_EQ(hero->shake_old_y, c.cur_y);
        }
    }
    // In the scope the offsets go to the scope and the view is not moved.
    hero->sniper_mode = 1;
    hero->scope_phase = 3;
    hero->shake = 40.0f;
    zef_srand(5);
    present_level_view();
    // The scope takes the distance from the centred position (20, 60), so a shake_x of 33 gives a
    // scope shake of 13.
    EXPECT_EQ(hero->scope_shake[0], float(hero->shake_x - 20));
    EXPECT_EQ(hero->scope_shake[1], float(hero->shake_y - 60));
    game_timer.factor = 1.0f;
}

// The earlier positions a save brings back as any words: the strips
// cleared between them and this frame's are those of the nearest margin
// position.
TEST_F(Frame, AShakeFromPositionsOutsideTheMarginClearsAsFromItsNearestEnd) {
    load_unshown(0);
    ASSERT_TRUE(soft_display.primary);
    // 0x55 marks both surfaces, so that a strip the present does not clear still shows it. Rows
    // are filled one at a time because the pitch may be wider than the row.
    const auto fill = [](DdSurface* surface) {
        DdSurfaceDesc d{};
        if (!surface || dd_surface_lock(surface, &d, DDLOCK_WAIT) != DD_OK) return;
        for (int row = 0; row < d.height; row++)
            memset(static_cast<uint8_t*>(d.pixels) + size_t(row) * size_t(d.pitch), 0x55, size_t(d.width));
        dd_surface_unlock(surface, d.pixels);
    };
    const auto screen = [&](int32_t x, int32_t y) {
        fill(soft_display.primary);
        fill(soft_display.back);
        hero->shake = 5.0f;
        hero->shake_x = hero->shake_old_x = x;
        hero->shake_y = hero->shake_old_y = y;
        memset(ViewBuffer, 7, VIEW_BYTES);
        // The same seed gives the same new offset on each call, so two screens can differ only
        // through the earlier positions.
        zef_srand(11);
        present_level_view();
        std::vector<uint8_t> p(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT * 2);
        EXPECT_TRUE(testing_read_surface(soft_display.primary, p.data()));
        return p;
    };
    struct Case {
        // x is held to 1..39 and y to 1..119, each on its own: (-600, 5000) clears like (1, 119),
        // and (1000, 60) keeps its y.
        int32_t x, y, like_x, like_y;
    } cases[] = {
        {INT32_MIN, INT32_MIN, 1, 1}, {INT32_MAX, INT32_MAX, 39, 119}, {-600, 5000, 1, 119}, {1000, 60, 39, 60},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> far = screen(c.x, c.y);
        EXPECT_TRUE(far == screen(c.like_x, c.like_y)) << c.x << " " << c.y;
    }
}

TEST_F(Frame, FlashesFallByFourATurnButTheDamageFlashWhileDying) {
    load_unshown(0);
    struct Case {
        int32_t flash, turns, state, countdown;
        int32_t want_a, want_b;
    };
    // Each turn takes 4 off: 10 after 2 turns is 2, and 5 stops at 0 and not at -3. The damage
    // flash keeps its 10 while the state is ST_DYING or the countdown is exactly 1; a countdown of
    // 2 lets it fall. INT32_MIN less 8 does not fit the type, so that word cannot go through a
    // plain subtraction.
    const Case cases[] = {
        {10, 2, 0, 0, 2, 2},
        {5, 2, 0, 0, 0, 0},
        {0, 4, 0, 0, 0, 0},
        {10, 1, ST_DYING, 0, 6, 10},
        {10, 1, 0, 1, 6, 10},
        {10, 1, 0, 2, 6, 6},
        // A mid-level save brings back any word.
        {INT32_MIN, 2, 0, 0, 0, 0},
        {INT32_MAX, 2, 0, 0, INT32_MAX - 8, INT32_MAX - 8},
    };
    for (const Case& c : cases) {
        hero->flash_a = hero->damage_flash = c.flash;
        hero->anim_state = c.state;
        hero->dying_countdown = c.countdown;
        hero->shake = 0;
        game_timer.turns = c.turns;
        present_level_view();
        EXPECT_EQ(hero->flash_a, c.want_a) << c.flash << " " << c.turns;
        EXPECT_EQ(hero->damage_flash, c.want_b) << c.state << " " << c.countdown;
        EXPECT_EQ(hero->flash_a_applied, c.flash);  // the tint saw this frame's amounts
    }
    game_timer.turns = 1;
}

// The tint shows a flash level inside 0..255 however far outside it the
// word lies: as the level at the nearer end.
TEST_F(Frame, AFlashOutsideItsLevelsTintsAsTheNearerEnd) {
    load_unshown(0);
    // The present lowers the flashes after showing them, so each call sets them afresh. The 7 is
    // none of the amounts in the table below, so the applied values differ from the wanted ones in
    // each case.
    const auto tinted = [&](int32_t a, int32_t b) {
        hero->flash_a = a, hero->damage_flash = b;
        hero->flash_a_applied = hero->damage_flash_applied = 7;  // so the tint is shown
        hero->shake = 0;
        present_level_view();
        std::vector<uint8_t> p(768);
        testing_read_shown_palette(p.data());
        return p;
    };
    struct Case {
        int32_t a, b, like_a, like_b;
    } cases[] = {
        {INT32_MAX, 0, 255, 0},
        {INT32_MAX, INT32_MAX, 255, 255},
        {INT32_MIN, INT32_MIN, 0, 0},
        {40, INT32_MAX, 40, 255},
        {-1000, 100, 0, 100},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> at_limit = tinted(c.a, c.b);
        EXPECT_TRUE(at_limit == tinted(c.like_a, c.like_b)) << c.a << " " << c.b;
    }
}

TEST_F(Frame, ADemoShowsItsBannerOnADarkenedBox) {
    load_unshown(0);
    memset(ViewBuffer, 200, VIEW_BYTES);
    demo_playing = 1;
    hero->shake = 0;
    present_level_view();
    demo_playing = 0;
    const uint8_t dark = level_colour_tables[200];
    ASSERT_NE(dark, 200);
    EXPECT_EQ(ViewBuffer[5 * VIEW_PITCH + 300], dark);    // inside the box, above the lines
    EXPECT_EQ(ViewBuffer[45 * VIEW_PITCH + 300], dark);   // its last row
    EXPECT_EQ(ViewBuffer[46 * VIEW_PITCH + 300], 200);    // below it
    EXPECT_EQ(ViewBuffer[3 * VIEW_PITCH + 300], 200);     // above it
    EXPECT_EQ(ViewBuffer[20 * VIEW_PITCH + 2], 200);      // beside it
    // Pixels in the box's rows that are neither the fill nor its darkened colour belong to the
    // letters.
    int text = 0;
    for (int y = 4; y < 46; y++)
        for (int x = 0; x < VIEW_WIDTH; x++) text += ViewBuffer[y * VIEW_PITCH + x] != 200 && ViewBuffer[y * VIEW_PITCH + x] != dark;
    EXPECT_GT(text, 20) << "the two lines";
}

TEST_F(Frame, TheTwoArenasOfAFrame) {
    load_unshown(0);
    Arena* hall = named("HALL");
    Arena* pass = named("CPASS");
    struct Case {
        Arena* secondary;
        int32_t streaming, in_secondary;
        Arena *want_a, *want_b;
    };
    // A secondary still streaming is left out, and that comes before the camera: with both flags
    // set the hall is still drawn first and alone. A secondary that is ready and holds the camera
    // changes places with the current arena.
    const Case cases[] = {
        {nullptr, 0, 0, hall, nullptr},
        {pass, 0, 0, hall, pass},
        {pass, 1, 0, hall, nullptr},
        {pass, 1, 1, hall, nullptr},
        {pass, 0, 1, pass, hall},
    };
    for (const Case& c : cases) {
        hero->current_arena = hall;
        hero->secondary_arena = c.secondary;
        hero->overlay_streaming = c.streaming;
        camera_in_secondary = c.in_secondary;
        Arena *a, *b;
        choose_frame_arenas(&a, &b);
        EXPECT_EQ(a, c.want_a) << c.streaming << c.in_secondary;
        EXPECT_EQ(b, c.want_b) << c.streaming << c.in_secondary;
    }
    hero->overlay_streaming = 0;
    hero->secondary_arena = nullptr;
    camera_in_secondary = 0;
}

// Each row as (x, code) points.
using Rows = std::vector<std::pair<int, std::vector<int>>>;

// Each row keeps the circle's half extents, repeats included, on both sides of the centre: radius
// 2 has 2 twice in rows 1 and -1, and 1 once in rows 2 and -2.
TEST(ScopeLens, MidpointCircles) {
    struct Case {
        int radius;
        Rows rows;  // screen row, extents
    };
    const Case cases[] = {
        {1, {{0, {1, 1, 1}}, {1, {0}}, {-1, {0}}}},
        {2, {{0, {2}}, {1, {2, 2}}, {-1, {2, 2}}, {2, {1}}, {-2, {1}}}},
        {5, {{0, {5}}, {1, {5}}, {-1, {5}}, {2, {5}}, {-2, {5}}, {3, {4, 4}}, {-3, {4, 4}}, {4, {3, 3}}, {-4, {3, 3}}}},
    };
    for (const Case& c : cases) {
        ScopeSpanTable table;
        clear_scope_spans(&table);
        build_scope_circle(-1025, c.radius, &table);
        int points = 0;
        for (const auto& [row, xs] : c.rows) {
            // Table rows run 0 to 279 for screen rows -140 to 139, with the centre in row 140.
            const ScopeRow& r = table.rows[row + 140];
            ASSERT_EQ(r.count, int(xs.size())) << "radius " << c.radius << " row " << row;
            for (size_t i = 0; i < xs.size(); i++) {
                EXPECT_EQ(r.points[i].x, xs[i]);
                EXPECT_EQ(r.points[i].code, -1025);
            }
            points += r.count;
        }
        // Summing the whole table catches points in rows the case does not list, such as row 5 of
        // the circle of radius 5, whose points end at row 4.
        int total = 0;
        for (const ScopeRow& r : table.rows) total += r.count;
        EXPECT_EQ(total, points) << "radius " << c.radius;
    }
    // Rows outside the window are ignored, a fifth point of a row dropped.
    ScopeSpanTable table;
    clear_scope_spans(&table);
    add_scope_span(3, 140, 0, &table);
    add_scope_span(3, -141, 0, &table);
    // The extents 10, 9, 8 and 7 fill row 147 and 6 finds no room, so the fourth point stays 7.
    for (int i = 0; i < 5; i++) add_scope_span(10 - i, 7, 0, &table);
    int total = 0;
    for (const ScopeRow& r : table.rows) total += r.count;
    EXPECT_EQ(total, 4);
    EXPECT_EQ(table.rows[147].points[3].x, 7);
}

// The lens's opening and ring restored anywhere (a save holds any float):
// the circles keep to the radii of the factors' range 0..1, 384 for the
// opening and 392 for the ring, so no radius overflows and no circle runs
// for billions of steps; a factor in range draws as before.
TEST(ScopeLens, RestoredFactorsAreHeldToTheLensRange) {
    const float NaN = std::nanf(""), INF = INFINITY;
    struct Case {
        // The opening is not in proportion to its factor: 0.5 gives 96, a quarter of 384. NaN and
        // negative factors count as 0, while infinity and factors above 1 count as 1.
        float opening, ring;
        int end;  // the opening's extent in the centre row
    } cases[] = {
        {0.5f, 1.0f, 96},   {3e38f, 1.0f, 384}, {-3e38f, 1.0f, 0}, {2400.0f, 0.5f, 384}, {100.0f, 1.0f, 384},
        {NaN, 1.0f, 0},     {INF, 0.5f, 384},   {0.5f, 3e38f, 96}, {0.0f, -3e38f, 0},    {0.0f, NaN, 0},
        {-INF, -INF, 0},
    };
    Damp* hero = hero_record();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.opening << " " << c.ring);
        hero->scope_scale[0] = c.opening;
        hero->scope_scale[1] = c.ring;
        build_scope_lens(-1027, -1024);
        const ScopeRow& centre = scope_spans.rows[140];
        ASSERT_GE(centre.count, 1);
        EXPECT_EQ(centre.points[centre.count - 1].x, c.end);
        EXPECT_EQ(centre.points[centre.count - 1].code, SCOPE_END);
        for (const ScopeRow& r : scope_spans.rows)
            for (int i = 0; i < r.count; i++) {
                EXPECT_GE(r.points[i].x, 0);
                EXPECT_LE(r.points[i].x, 392);
            }
    }
}

// The view is filled with 100 and each scope table adds its own amount, so a pixel tells which
// table it went through: 101 is table 0, 102 table 1, 103 table 2, and 100 was not tinted. The
// tables belong to the loaded level, so they are overwritten after load_unshown.
struct ScopeTint : Frame {
    void SetUp() override {
        Frame::SetUp();
        load_unshown(0);
        // Scope table k adds k + 1.
        for (int k = 0; k < 4; k++)
            for (int i = 0; i < 256; i++) level_colour_tables[256 * (4 + k) + i] = uint8_t(i + k + 1);
        memset(ViewBuffer, 100, VIEW_BYTES);
    }
    // Window row 0 is view row 80, but x stays a view column; the window covers columns 108 to 491
    // about a centre at 300.
    static int at(int x, int row) { return ViewBuffer[(80 + row) * VIEW_PITCH + x]; }
};

TEST_F(ScopeTint, RowsAreTintedFromTheEdgesInByTheirCodes) {
    ScopeSpanTable table;
    clear_scope_spans(&table);
    // A point gives a distance from column 300 and the code that holds from there inwards; -1024 -
    // k picks table k. In row 0 table 0 runs from column 108 to 149, table 1 starts at 300 - 150,
    // and the point at 60 ends the tint at 240. The right half mirrors this.
    add_scope_span(150, -140, -1025, &table);  // window row 0
    add_scope_span(60, -140, 0, &table);
    // 200 is past the half width of 192, so its table holds from the very edge, and the point at
    // 100 goes back to table 0 from column 200 on.
    add_scope_span(200, -138, -1026, &table);  // window row 2: beyond the edge, then no end
    add_scope_span(100, -138, -1024, &table);
    tint_scope_window(&table);
    struct Case {
        int x, row, want;
    };
    const Case cases[] = {
        {107, 0, 100}, {108, 0, 101}, {149, 0, 101}, {150, 0, 102}, {239, 0, 102}, {240, 0, 100},
        {359, 0, 100}, {360, 0, 102}, {449, 0, 102}, {450, 0, 101}, {491, 0, 101}, {492, 0, 100},
        {108, 1, 101}, {300, 1, 101}, {491, 1, 101},                 // no points: the whole row
        {108, 2, 103}, {199, 2, 103}, {200, 2, 101}, {300, 2, 101},  // no end: in to the centre
        {300, 279, 101},
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.x, c.row), c.want) << c.x << " " << c.row;
    EXPECT_EQ(ViewBuffer[79 * VIEW_PITCH + 300], 100);
}

TEST_F(ScopeTint, TheLensOpensAndAFullyOpenLensDrawsNoTint) {
    game_timer.seconds = 0.1f;
    // The factor opens by 1 a second and stops at 1: 0.95 + 0.1 is held at 1.0, and further down
    // 0.5 becomes 0.6. Fully open, the radius is 384, while the window's corner lies about 238
    // from the centre, so no pixel is outside the lens.
    hero->scope_scale[0] = 0.95f;
    hero->scope_scale[1] = 1.0f;
    draw_scope_lens();
    EXPECT_EQ(hero->scope_scale[0], 1.0f);
    EXPECT_EQ(hero->scope_scale[1], 1.0f);
    for (int row = 0; row < 280; row += 7)
        for (int x = 108; x < 492; x += 11) ASSERT_EQ(at(x, row), 100) << x << " " << row;
    hero->scope_scale[0] = 0.5f;
    draw_scope_lens();
    EXPECT_FLOAT_EQ(hero->scope_scale[0], 0.6f);
    EXPECT_EQ(at(108, 0), 101);  // the corner: outside the lens
    EXPECT_EQ(at(300, 140), 100);  // the centre: inside it
    game_timer.seconds = 1.0f / 30;
}

// The switch completes and the same frame's reload follows it.
TEST_F(Frame, TheAmmoIconSwitchesAndReloads) {
    load_unshown(0);
    SoundSample* reload = LevelSamples[SAMPLE_SNIPRELD];
    ASSERT_NE(reload, nullptr);
    struct Case {
        const char* what;
        uint8_t weapon;
        int8_t requested;
        uint8_t rounds;
        float timer;
        int32_t ammo;  // of the requested weapon
        uint8_t want_weapon;
        int8_t want_requested;
        uint8_t want_rounds;
        float want_timer;
        bool want_sound;
    };
    // A pending switch adds 8 a second to the timer, so 0.1 s takes 1.0 to 1.8. From 2.2 it
    // reaches 3.0, the weapon changes, the rounds restart from 0, and the same step reloads one
    // and takes 4 a second off: 2.6. Weapon 0 gets its round with no ammunition, while weapon 2
    // with one shot left stays at one round. Weapon 3 without ammunition changes the request to 0
    // but is still the weapon after this step.
    const Case cases[] = {
        {"switching", 0, 2, 3, 1.0f, 5, 0, 2, 3, 1.8f, false},
        {"the switch at 3.0", 0, 2, 3, 2.2f, 5, 2, 2, 1, 2.6f, true},
        {"a reload round", 0, 0, 1, 1.0f, 0, 0, 0, 2, 0.6f, true},
        {"three rounds at most", 0, 0, 3, 1.0f, 0, 0, 0, 3, 0.6f, false},
        {"the timer stops at 0", 2, 2, 0, 0.2f, 5, 2, 2, 1, 0.0f, true},
        {"no more rounds than ammunition", 2, 2, 1, 1.0f, 1, 2, 2, 1, 0.6f, false},
        {"no ammunition: back to the rifle", 3, 3, 0, 1.0f, 0, 3, 0, 1, 0.6f, true},
        {"no timer: nothing", 0, 0, 1, 0.0f, 0, 0, 0, 1, 0.0f, false},
    };
    for (const Case& c : cases) {
        SOUND_StopAll();
        *stats = PlayerStats{};
        stats->weapon = c.weapon;
        stats->requested_weapon = c.requested;
        stats->rounds = c.rounds;
        stats->switch_timer = c.timer;
        stats->ammo[uint8_t(c.requested)] = c.ammo;
        step_ammo_icon(0.1f);
        EXPECT_EQ(stats->weapon, c.want_weapon) << c.what;
        EXPECT_EQ(stats->requested_weapon, c.want_requested) << c.what;
        EXPECT_EQ(stats->rounds, c.want_rounds) << c.what;
        EXPECT_NEAR(stats->switch_timer, c.want_timer, 1e-6) << c.what;
        EXPECT_EQ(SOUND_IsPlaying(reload) != 0, c.want_sound) << c.what;
    }
    SOUND_StopAll();
    *stats = PlayerStats{};
}

TEST(AmmoIcon, PosesBetweenTheTableRows) {
    IconPose p;
    ASSERT_TRUE(icon_pose(0.5f, &p));
    const float half[7] = {-214, -242, 86, -15, 180, 45, 6.5f};
    ASSERT_TRUE(icon_pose(1.25f, &p));
    const float quarter[7] = {-196.25f, -242, 116.5f, 0, 180, 0, 9};
    IconPose q;
    icon_pose(0.5f, &q);
    for (int i = 0; i < 7; i++) {
        // The pose is read as seven floats in a row from x on, so its fields have to keep that
        // order and stay next to one another.
        EXPECT_FLOAT_EQ((&q.x)[i], half[i]) << i;
        EXPECT_FLOAT_EQ((&p.x)[i], quarter[i]) << i;
    }
    // The ends 0 and 3 have no pose themselves; they are the values at which step_ammo_icon does
    // nothing and completes a switch.
    for (float t : {0.0f, 3.0f, 3.5f, -0.5f}) EXPECT_FALSE(icon_pose(t, &p)) << t;
    EXPECT_TRUE(icon_pose(2.99f, &p));
}

TEST(TargetBar, WidthsAreCutAtFiveHundred) {
    const int32_t values[] = {450, 900, 901, 2000, 0, -5, 1};
    // 900 fills the bar, so the width is value * 500 / 900 with the fraction dropped: 450 gives
    // 250, 1 gives 0 (from 0.56), and 2000 is cut at 500. Values below 0 give 0.
    const int want[] = {250, 500, 500, 500, 0, 0, 0};
    for (size_t i = 0; i < std::size(values); i++) EXPECT_EQ(target_bar_width(values[i]), want[i]) << values[i];
}

TEST_F(Frame, DrawArenasNeverDrawsAnInactiveSecondary) {
    load_pass(0);
    Arena* pass = named("CPASS");
    show_arena(pass);
    // Without geometry in memory there would be nothing to draw, and the inactive case would pass
    // for the wrong reason.
    ASSERT_NE(pass->vertices.get(), nullptr);
    Camera kept = *camera;
    camera->eye = Vector{1000, 300, 60};
    camera->view_matrix = look_view(camera->eye, 0, -10);
    set_projection(0);
    struct Case {
        int32_t active;
        bool drawn;
    };
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        hero->secondary_active = c.active;
        memset(ViewBuffer, 0, VIEW_BYTES);
        // The passage is passed in both places, because the rule goes by which arena is the
        // secondary and not by the argument it comes in.
        draw_arenas(nullptr, pass);
        draw_arenas(pass, nullptr);
        int changed = 0;
        for (int i = 0; i < VIEW_BYTES; i++) changed += ViewBuffer[i] != 0;
        // Pixels drawn in colour 0 count as unchanged, so the test asks for more than a quarter of
        // the buffer and not for the whole.
        EXPECT_EQ(changed > VIEW_BYTES / 4, c.drawn) << c.active << " " << changed;
    }
    *camera = kept;
}

}  // namespace
