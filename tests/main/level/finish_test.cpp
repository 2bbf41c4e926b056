// The finale on a copy of the sample data: the ending's white flash and
// hold, its sound cues, what counts as no ending, the end movie's palette
// and frame call-backs on the display, and the end movie played through.
#include "main/level/finish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "main/app/bundle.h"
#include "main/app/clock.h"
#include "main/app/ddisplay.h"
#include "main/app/display.h"
#include "main/app/memblock.h"
#include "main/app/sound.h"
#include "platform/ddraw.h"
#include "platform/testing.h"
#include "tests/main/level/level_services.h"
#include "movie/movie.h"
#include "tools/zefdata/endmovie.h"
#include "tools/zefdata/flic.h"
#include "tools/zefdata/pictures.h"

namespace {

// Each test starts from cleared level memory and a fresh FinishState, then steps the finale by
// hand instead of running the main loop. Loading fills the shared finish record, each step
// advances it, and the tests compare the palette, voices and pointers that result. The movie tests
// use the display and the movie player's frame counts instead. Tear-down frees the animation and
// cancels injected blit failures before the base fixture goes, so a test cut short by an assertion
// leaves neither behind.
struct Finale : LevelLoad {
    void SetUp() override {
        LevelLoad::SetUp();
        clear_level_mem();
        finish = FinishState{};
        finish_movie_only = 0;
    }
    void TearDown() override {
        free_finish_animation();
        testing_dd_fail(TESTING_DD_BLT, DD_OK, 0);
        LevelLoad::TearDown();
    }
    // Steps until the frame about to be stepped is f; false if it ended first.
    static bool step_to(int32_t f) {
        // The loop goes by frame_number and not by a count of calls, because one frame can take
        // several steps, as the hold at 233 does.
        while (finish.frame_number < f)
            if (step_finish_animation()) return false;
        return true;
    }
};

TEST_F(Finale, TheEndingWhitensOverTwoHundredTenToTwoHundredSixtyHoldingAtTwoThirtyThree) {
    load_finish_animation();
    ASSERT_NE(finish.frame, nullptr);
    ASSERT_TRUE(step_to(210));
    uint8_t saved[768];
    get_palette(saved);
    // The flash adds k to each saved palette byte and stops at 255: with k = 121 a byte of 40
    // becomes 161 and one of 200 becomes 255.
    auto expect_white = [&](int k, int f) {
        uint8_t now[768];
        get_palette(now);
        for (int i = 0; i < 768; i++) {
            const int want = saved[i] + k > 255 ? 255 : saved[i] + k;
            ASSERT_EQ(now[i], want) << "frame " << f << " byte " << i;
        }
    };
    // The factor is 1/23, so k rises from 0 at frame 210 to 243 at 232 (255 * 22/23, the fraction
    // dropped) and full white is left to the hold.
    for (int f = 210; f < 233; f++) {
        ASSERT_EQ(step_finish_animation(), 0);
        expect_white(int(255.0f * (float(f - 210) * 0.043478261f)), f);
    }
    // The hold at 233: 30 turns whatever a frame's turns, fully white,
    // the animation standing.
    const uint32_t steps[] = {100};  // 12 ticks: 3 turns a frame
    game_state.frame_wait_enabled = 0;
    testing_set_frame_steps(steps, 1);
    int32_t turns = 0, passes = 0, last = 0;
    while (finish.frame_number == 233) {
        last = game_timer.turns;
        turns += last;
        passes++;
        ASSERT_EQ(step_finish_animation(), 0);
        // The pass that ends the hold moves frame_number on and already sets the first step of the
        // fade, so full white is expected only while the number still stands at 233.
        if (finish.frame_number == 233) expect_white(255, 233);
        ASSERT_LT(passes, 100);
    }
    testing_set_frame_steps(nullptr, 0);
    game_state.frame_wait_enabled = 1;
    EXPECT_GE(turns, 30);
    // Without its last pass the sum has to fall short of 30: at 3 turns a pass, nine passes give
    // 27 and the tenth ends the hold.
    EXPECT_LT(turns - last, 30) << "no pass more than the hold needs";
    EXPECT_GT(passes, 1);
    // The fade goes by 1/28 a frame: the pass that left 233 shows 255 * 27/28, which is 245, and
    // frame 260 comes to 0, the saved palette again.
    expect_white(int(255.0f * (float(260 - 233) * 0.035714287f)), 233);
    for (int f = 234; f <= 260; f++) {
        ASSERT_EQ(step_finish_animation(), 0);
        expect_white(int(255.0f * (float(260 - f) * 0.035714287f)), f);
    }
}

TEST_F(Finale, TheCuesPlayOnTheirFramesAndTheBombersLoopStopsAt188) {
    load_finish_animation();
    ASSERT_NE(finish.frame, nullptr);
    std::map<int, int> first_heard;  // sample -> first frame stepped with it playing
    bool dogship_after_stop = false;
    for (int f = 0; f < 200; f++) {
        ASSERT_EQ(step_finish_animation(), 0);
        for (int s = 0; s < FINISH_SAMPLES; s++)
            if (SOUND_FindVoice(finish.samples[s]) && !first_heard.count(s)) first_heard[s] = f;
        if (f >= 188 && SOUND_FindVoice(finish.samples[FINISH_DOGSHIP])) dogship_after_stop = true;
        // Frame 1 is where the loop starts, so it is left to first_heard; from 2 to 187 a gap in
        // the loop fails at once.
        if (f > 1 && f < 188) {
            ASSERT_NE(SOUND_FindVoice(finish.samples[FINISH_DOGSHIP]), nullptr) << f;
        }
    }
    // Looking up a sample that was never heard inserts 0, which is none of the expected frames, so
    // a missing cue fails here too.
    EXPECT_EQ(first_heard[FINISH_DOGSHIP], 1);
    EXPECT_EQ(first_heard[FINISH_DROP], 129);
    EXPECT_EQ(first_heard[FINISH_FLYBY], 133);
    EXPECT_EQ(first_heard[FINISH_EXPLODE1], 186);
    EXPECT_EQ(first_heard[FINISH_ENDEXP], 194);
    EXPECT_FALSE(dogship_after_stop);
}

TEST_F(Finale, AMissingOrWronglySizedEndingGoesStraightToTheMovie) {
    const Bytes palette = sample_picture_palette(1);
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"a 320 x 200 ending", make_flc_animation(320, 200, 33, palette.data(), sample_animation(1, 3, 320, 200))},
        {"not a FLIC", Bytes(4000, 7)},
        {"an empty file", Bytes{}},
    };
    for (const Case& c : cases) {
        Swap ending("MISC/FLIC/ZEFEND.FLC", c.file);
        load_finish_animation();
        EXPECT_EQ(finish.frame, nullptr) << c.what;
        EXPECT_EQ(step_finish_animation(), 1) << c.what;
        // Freeing has to work when the load gave nothing; tear-down then frees a second time.
        free_finish_animation();
    }
}

TEST_F(Finale, AQuitDuringTheEndingFreesItsBlocks) {
    game_state.game_mode = MODE_FINALE;
    finish.first_pass = 0;
    load_finish_animation();
    ASSERT_NE(finish.saved_palette, nullptr);
    for (int f = 0; f < 5; f++) step_finish_animation();
    end_finish();
    EXPECT_EQ(finish.frame, nullptr);
    EXPECT_EQ(finish.saved_palette, nullptr);
    EXPECT_EQ(current_bundle, nullptr);
    for (SoundSample* s : finish.samples) EXPECT_EQ(s, nullptr);
}

TEST_F(Finale, TheMoviePaletteWidensItsColoursAndDropsEntriesPastTheLast) {
    ASSERT_NE(display_in_use, nullptr);
    DdPalette* palette = display_in_use->palette;
    ASSERT_NE(palette, nullptr);
    uint8_t rgb[768];
    // Blue follows the entry's index, so a call that read its colours from the start of rgb, and
    // not from entry first, would show in the blue.
    for (int i = 0; i < 256; i++) rgb[3 * i] = 63, rgb[3 * i + 1] = 1, rgb[3 * i + 2] = uint8_t(i % 64);
    DdPaletteEntry marker[256];
    // No 6-bit value widens to 9 (2 gives 8, 3 gives 12), so a 9 proves the entry was left alone.
    for (DdPaletteEntry& e : marker) e = DdPaletteEntry{9, 9, 9, 0};
    struct Case {
        const char* what;
        int first, count;
        // Half open: 250 with a count of 20 changes 250 to 255 and drops the other 14.
        int set_from, set_to;  // entries changed
    } cases[] = {
        {"a range", 10, 5, 10, 15},
        {"a range past the end", 250, 20, 250, 256},
        {"a first entry past the end", 256, 4, 0, 0},
        {"no entries", 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        dd_palette_set_entries(palette, 0, 0, 256, marker);
        set_movie_palette(rgb, c.first, c.count);
        DdPaletteEntry now[256];
        dd_palette_get_entries(palette, 0, 0, 256, now);
        for (int i = 0; i < 256; i++) {
            const bool set = i >= c.set_from && i < c.set_to;
            // Six bits become eight by repeating the top two below: 63 gives 252 + 3 = 255, 32
            // gives 128 + 2 = 130 and 1 gives 4.
            const int blue = (i % 64) << 2 | (i % 64) >> 4;
            EXPECT_EQ(now[i].red, set ? 255 : 9) << c.what << " " << i;
            EXPECT_EQ(now[i].green, set ? 4 : 9) << c.what << " " << i;
            EXPECT_EQ(now[i].blue, set ? blue : 9) << c.what << " " << i;
        }
    }
}

TEST_F(Finale, TheMovieFrameBlitIsTriedAgainWhileStillDrawingAndEndsOnALostSurface) {
    ASSERT_NE(display_in_use->primary, nullptr);
    DdSurfaceDesc d{};
    d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    d.width = 32;
    d.height = 16;
    DdSurface* movie = nullptr;
    ASSERT_EQ(dd_create_surface(display_in_use->dd, &d, &movie), DD_OK);
    struct Case {
        const char* what;
        DdResult fail;
        int times;
        DdResult result;  // a failure once more would have been overcome
    } cases[] = {
        {"still drawing three times", DDERR_WASSTILLDRAWING, 3, DD_OK},
        {"a lost surface", DDERR_SURFACELOST, 1, DDERR_SURFACELOST},
        {"another error", DDERR_GENERIC, 1, DDERR_GENERIC},
    };
    for (const Case& c : cases) {
        // The next c.times blits fail with c.fail. Three still-drawing failures therefore take a
        // fourth try to reach DD_OK.
        testing_dd_fail(TESTING_DD_BLT, c.fail, c.times);
        EXPECT_EQ(blit_movie_frame(movie, 32, 16, 0, 0, 32, 16, 100, 50), int(c.result)) << c.what;
        // A blit that gave up early would leave failures queued for the next case.
        testing_dd_fail(TESTING_DD_BLT, DD_OK, 0);
    }
    dd_surface_release(movie);
}

// A close taken by the pass's own message pump (the window gone, its quit
// message read) before the end movie starts: the movie is not played to an
// empty screen.
TEST_F(Finale, AQuitRequestedBeforeTheEndMovieSkipsIt) {
    game_state.quit_requested = 1;
    play_finish_movie();
    game_state.quit_requested = 0;
    // It starts at 1 so that a count never written cannot pass for no frames.
    uint32_t frames = 1, skipped = 0;
    GetMovieFrameCounts(&frames, &skipped);
    EXPECT_EQ(frames, 0u);
    EXPECT_FALSE(testing_quit_posted());
}

TEST_F(Finale, TheEndMoviePlaysToItsEndAndAMissingOneIsLogged) {
    delete_debug_log();
    play_finish_movie();
    uint32_t frames = 0, skipped = 0;
    GetMovieFrameCounts(&frames, &skipped);
    // The frame count takes in the frames whose showing was skipped.
    EXPECT_EQ(frames, uint32_t(SAMPLE_MOVIE_FRAMES));
    EXPECT_LE(skipped, frames);
    EXPECT_EQ(debug_log().find("Cannot open movie file"), std::string::npos);
    EXPECT_FALSE(testing_quit_posted()) << "the loop took its own quit message";
    {
        Swap movie("MISC/FLIC/ZEFBZK.MVE", Bytes{});
        // Swap leaves an empty file at that path; it is removed because the case is a missing
        // movie and not an empty one.
        std::remove(services().data.path("MISC/FLIC/ZEFBZK.MVE").c_str());
        play_finish_movie();
    }
    EXPECT_NE(debug_log().find("Cannot open movie file"), std::string::npos);
}

}  // namespace
