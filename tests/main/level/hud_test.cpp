#include "main/level/hud.h"

#include <gtest/gtest.h>

#include "main/render/stereo.h"
#include "tests/main/level/hud_fixture.h"

namespace {

using Hud = HudFixture;

TEST_F(Hud, NumbersAreCentredInThreeTwoOrOneDigits) {
    use_sample();
    struct Case {
        int n;
        int first_x;          // where the first digit starts, for x = 300
        const char* digits;   // null: nothing drawn
    } cases[] = {{150, 288, "150"}, {7, 296, "7"}, {42, 292, "42"}, {1234, 288, "999"}, {0, 296, "0"}, {-1, 0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        memset(ViewBuffer, 0, VIEW_BYTES);
        draw_hud_number(c.n, 300, 100);
        if (!c.digits) {
            EXPECT_EQ(inked(0, 0, VIEW_WIDTH, VIEW_HEIGHT), 0);
            continue;
        }
        int len = int(strlen(c.digits));
        for (int i = 0; i < len; i++) EXPECT_TRUE(shows_digit(c.digits[i] - '0', c.first_x + 8 * i, 100)) << i;
        // Nothing left or right of the figure.
        EXPECT_EQ(inked(0, 100, c.first_x, 100 + SAMPLE_DIGIT_HEIGHT), 0);
        EXPECT_EQ(inked(c.first_x + 8 * len, 100, VIEW_WIDTH, 100 + SAMPLE_DIGIT_HEIGHT), 0);
    }
}

TEST_F(Hud, TheDialRepaintsItsFaceAsTheBudgetRunsOut) {
    use_sample();
    const HudImage& face = hud_images[HUD_DIAL];
    const HudImage& spent = hud_images[HUD_DIAL_SPENT];
    const int w = face.width, h = face.height;
    std::vector<uint8_t> fresh(face.pixels, face.pixels + face.count);
    // Which face pixels hold the spent face's colour.
    auto painted = [&](int x0, int y0, int x1, int y1) {
        int n = 0, of = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                if (!spent.pixels[y * w + x]) continue;
                of++;
                n += face.pixels[y * w + x] == spent.pixels[y * w + x];
            }
        return std::pair<int, int>{n, of};
    };
    LevelTimerSet& t = game_state.LevelTimers;
    draw_hud();
    EXPECT_EQ(std::vector<uint8_t>(face.pixels, face.pixels + face.count), fresh) << "nothing spent";

    t.time_left = 50.0f;
    draw_hud();
    EXPECT_EQ(+t.last_drawn, 50.0f);
    auto upper = painted(0, 1, w, h / 2 + 1);
    EXPECT_EQ(+upper.first, +upper.second) << "the upper half";
    EXPECT_EQ(painted(0, h / 2 + 1, w, h).first, 0) << "not the lower half";

    t.time_left = 25.0f;
    draw_hud();
    auto lower_left = painted(0, h / 2, w / 2 + 1, h);
    EXPECT_EQ(+lower_left.first, +lower_left.second) << "the lower left quarter";
    EXPECT_EQ(painted(w / 2 + 1, h / 2 + 1, w, h).first, 0) << "not the lower right quarter";

    // Less than a degree more spent leaves the dial and its last angle.
    t.time_left = 24.97f;
    draw_hud();
    EXPECT_EQ(+t.last_drawn, 25.0f);
    // The dial drawn at the bottom right, colour 0 transparent.
    EXPECT_EQ(view(584 - w + w / 2, 350 - h + 4), +face.pixels[4 * w + w / 2]);
    EXPECT_EQ(view(584 - w, 350 - h), 0);
}

// A mid-level save brings the timers back as it wrote them: an angle of
// the spent time far off the circle is brought onto it at once, where a
// turn at a time never got there.
TEST_F(Hud, ATimeFarOffTheDialIsDrawnWithoutWaiting) {
    use_sample();
    const struct {
        float left, budget;
    } cases[] = {{-1e30f, 100.0f}, {-50.0f, 1e-30f}, {-3e38f, 3e-38f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        LevelTimerSet& t = game_state.LevelTimers;
        t = LevelTimerSet{c.left, c.budget, c.budget};
        draw_hud();
        EXPECT_EQ(+t.last_drawn, c.left);
    }
}

TEST_F(Hud, HealthBlinksAtTwentyAndFlickersWhileInvulnerable) {
    use_sample();
    const int w = hud_images[HUD_DIAL].width, h = hud_images[HUD_DIAL].height;
    const int x = 584 - w + w / 2, y = 350 - h + (h - SAMPLE_DIGIT_HEIGHT) / 2;
    struct Case {
        int health, blink;
        float invulnerable;
        int frame;
        bool shown;
    } cases[] = {
        {21, 20, 0, 0, true},  {20, 10, 0, 0, true},  {20, 20, 0, 0, false}, {5, 15, 0, 0, false},
        {5, 14, 0, 0, true},   {80, 0, 1.0f, 2, false}, {80, 0, 1.0f, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.health << " blink " << c.blink << " frame " << c.frame);
        memset(ViewBuffer, 0, VIEW_BYTES);
        player_stats_record()->health = c.health;
        hero_record()->invulnerable_time = c.invulnerable;
        game_state.frame_count = c.frame;
        hud_state.blink = c.blink;  // one turn on before the test
        draw_hud();
        EXPECT_EQ(+hud_state.blink, (c.blink + 1) % 32);
        int d = c.health % 10;
        int places = c.health >= 10 ? 2 : 1;
        EXPECT_EQ(shows_digit(d, x - 4 * places + 8 * (places - 1), y), c.shown);
    }
}

TEST_F(Hud, TheBlinkCountsOnlyOnTheFirstEyesPass) {
    use_sample();
    game_state.stereo_view = 1;
    for (int eye : {-1, 1}) {
        set_eye_shift(eye);
        draw_hud();
    }
    EXPECT_EQ(+hud_state.blink, 1);
    set_eye_shift(0);
}

TEST_F(Hud, TheScopeShowsZoomBarPanelIconsAndLabel) {
    use_sample();
    Damp* hero = hero_record();
    PlayerStats* s = player_stats_record();
    s->health = 100;
    // Outside the scope: nothing of the scope's part.
    draw_hud();
    EXPECT_EQ(inked(0, 150, 500, VIEW_HEIGHT), 0);

    hero->sniper_mode = 1;
    hero->scope_phase = 2;
    camera->zoom = 0.25f;  // z = 0.5625 x 1.05193951: 59 %, a target of 59 rows
    s->ammo[1] = 8;        // SW_HOME
    s->ammo[3] = 0;        // SW_HGREN requested with none left
    s->requested_weapon = 3;
    game_timer.turns = 2;
    for (int frame = 1; frame <= 12; frame++) {
        memset(ViewBuffer, 0, VIEW_BYTES);
        draw_hud();
        int want = frame * 6 < 59 ? frame * 6 : 59;
        ASSERT_EQ(+hud_state.zoom_bar_shown, want) << frame;
        // The bottom rows of the bar, from y = 176 + (100 - shown).
        EXPECT_EQ(inked(552, 176, 552 + SAMPLE_ZOOM_BAR_WIDTH, 176 + 100 - want), 0);
        EXPECT_EQ(inked(552, 176 + 100 - want, 552 + SAMPLE_ZOOM_BAR_WIDTH, 276), SAMPLE_ZOOM_BAR_WIDTH * want);
    }
    EXPECT_TRUE(shows_digit(5, 564 - 8, 155) && shows_digit(9, 564, 155)) << "the zoom figure";
    EXPECT_NE(view(112, 304), 0) << "the panel";
    EXPECT_NE(view(0, 256), 0) << "the rifle's icon";
    EXPECT_NE(view(0, 280), 0) << "SW_HOME's icon";
    EXPECT_EQ(view(4, 305), 0) << "no icon for SW_SGREN";
    EXPECT_TRUE(shows_digit(0, 60, 315)) << "0 for the requested weapon without rounds";
    EXPECT_EQ(view(10, 322), 0) << "SW_HGREN has no icon";
    EXPECT_EQ(view(20, 320), +hud_images[HUD_LABELS + 3].pixels[0]) << "its label";
    EXPECT_EQ(view(12, 268), 0) << "no other label";

    // The bar shrinks at the same rate toward a wider view.
    camera->zoom = 1.0f;
    draw_hud();
    EXPECT_EQ(+hud_state.zoom_bar_shown, 53);
    // Out of level play the scope's part is not drawn.
    game_state.game_mode = MODE_FALL;
    memset(ViewBuffer, 0, VIEW_BYTES);
    draw_hud();
    EXPECT_EQ(+hud_state.zoom_bar_shown, 53);
    EXPECT_EQ(inked(0, 150, 500, VIEW_HEIGHT), 0);
}

TEST_F(Hud, BlitsAreClippedToTheView) {
    std::vector<uint8_t> px(40 * 40, 7);
    draw_hud_image(px.data(), 40, 580, 340, 40, 40, 0);
    draw_hud_image(px.data(), 40, -20, -20, 40, 40, 0);
    EXPECT_EQ(inked(0, 0, VIEW_WIDTH, VIEW_HEIGHT), 20 * 20 * 2);
    EXPECT_EQ(view(599, 359), 7);
    EXPECT_EQ(view(0, 0), 7);
    for (int x = 0; x < VIEW_WIDTH; x++) {
        EXPECT_EQ(ViewBuffer[VIEW_BYTES + x], 0) << "the guard row below";
        EXPECT_EQ(ViewBuffer[-VIEW_PITCH + x], 0) << "the guard row above";
    }
    // The transparent colour leaves the view.
    px[0] = 0;
    memset(ViewBuffer, 9, VIEW_BYTES);
    draw_hud_image(px.data(), 40, 0, 0, 2, 1, 0);
    EXPECT_EQ(view(0, 0), 9);
    EXPECT_EQ(view(1, 0), 7);
}

TEST_F(Hud, DialAndDigitPicturesTooSmallAreDataErrors) {
    struct Case {
        const char* what;
        int bstat_w, bstat_h, digits_w;
    } cases[] = {{"spent face narrower", 63, 64, 80}, {"spent face shorter", 64, 63, 80}, {"nine digits", 64, 64, 72}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BniItem> items = sample_hud_images();
        for (BniItem& i : items) {
            if (i.name == "SC_BSTAT")
                i.bytes = bni_image(uint16_t(c.bstat_w), uint16_t(c.bstat_h), Bytes(size_t(c.bstat_w) * c.bstat_h, 1));
            if (i.name == "SNIP_TXT")
                i.bytes = bni_image(uint16_t(c.digits_w), 11, Bytes(size_t(c.digits_w) * 11, 1));
        }
        use(items);
        EXPECT_EXIT(load_hud_images(HUD_LEVEL_IMAGES), testing::ExitedWithCode(EXIT_999),
                    "Error in data in TRAVERSE\\\\TRAVSPRT.BNI");
        forget_bundle();
        clear_level_mem();
    }
    // A larger spent face is walked with the face's rows and accepted.
    std::vector<BniItem> items = sample_hud_images();
    items[1].bytes = bni_image(70, 70, Bytes(70 * 70, 1));
    use(items);
    load_hud_images(HUD_LEVEL_IMAGES);
    EXPECT_EQ(+hud_images[HUD_DIAL_SPENT].width, 70);
    // A missing name is fatal; the sequences' list needs only three.
    items.erase(items.begin() + 4);  // SNIP_WEP
    forget_bundle();
    use(items);
    EXPECT_EXIT(load_hud_images(HUD_LEVEL_IMAGES), testing::ExitedWithCode(EXIT_999), "Error finding SNIP_WEP");
    load_hud_images(HUD_SEQUENCE_IMAGES);
    EXPECT_EQ(+hud_images[HUD_WEAPON_PANEL].pixels, nullptr);
    EXPECT_NE(+hud_images[HUD_DIGITS].pixels, nullptr);
}

}  // namespace
