// The game reset, the level time limit, the staging of a level's files by
// install mode and the loading screen.
#include "main/level/newgame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/messages.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/pickups.h"
#include "tests/support/datadirs.h"
#include "tests/support/textdata.h"

namespace {

// The code under test works on globals, so each test starts from a zeroed hero record, an empty
// message ring and a timer factor of 1, and the record and the ring are cleared again afterwards.
// Other globals, such as the loading screen, are left to the test that changes them.
struct NewGame : testing::Test {
    TextTableFixture table{sample_fti_items()};
    Damp* hero = hero_record();
    void SetUp() override {
        ensure_text_view();
        alloc_camera();
        game_state.level_data_folder = LEVEL_DATA_FOLDER;
        memset(static_cast<void*>(hero), 0, sizeof *hero);
        clear_messages();
        game_timer.factor = 1.0f;
    }
    void TearDown() override {
        clear_messages();
        memset(static_cast<void*>(hero), 0, sizeof *hero);
    }
};

}  // namespace

TEST_F(NewGame, ResetClearsTheCameraAndTheStats) {
    camera->pitch = 7;
    player_stats_record()->health = 3;
    game_state.level_index = 4;
    reset_game_state();
    EXPECT_EQ(camera->pitch, 0.0f);
    EXPECT_EQ(camera->zoom, 2.4f);
    EXPECT_EQ(player_stats_record()->health, 100);
    EXPECT_EQ(game_state.level_index, 0);
    EXPECT_EQ(game_state.LevelTimers.time_budget, LEVEL_TIMER_RESET);
    // The first number after a reset is kept and compared with the first one after another reset,
    // so the test holds for whatever seed is used, as long as both resets use the same one.
    int first = zef_rand();
    reset_game_state();
    EXPECT_EQ(zef_rand(), first);  // the one fixed seed
}

TEST_F(NewGame, TheCountdownEndsOnceWithTheLevelsMessage) {
    struct Case {
        int level_index;
        uint32_t flags;
        int ending;
        float left;
        bool times_out;
        const char* key_text;  // the text of the message's key
        uint32_t bits;
    };
    // One call at factor 1 uses up 1.0 but not 2.0, and the row starting at 0.5 must stop at
    // exactly 0 rather than go below it. The second row already carries the top flag, which
    // changes the message and adds bit 29 instead of bit 30.
    const Case cases[] = {
        {2, 0, 0, 1.0f, true, "Out of time", 1u << 30},
        {2, 0x80000000u, 0, 0.5f, true, "Too late: they are coming", 0x80000000u | 1u << 29},
        {2, 0, 0, 2.0f, false, nullptr, 0},
        {5, 0, 0, 1.0f, false, nullptr, 0},  // the sixth level has no limit
        {0, 0, 1, 1.0f, false, nullptr, 0},  // nor does the tornado
        {0, 0, 0, 0.0f, false, nullptr, 0},  // already out
    };
    for (const Case& c : cases) {
        // The ring counts as empty when its two positions are equal, so a message left from the
        // row before would spoil the checks below.
        clear_messages();
        game_state.level_index = c.level_index;
        hero->global_flags = c.flags;
        hero->level_ending = c.ending;
        hero->shake = 0;
        game_state.LevelTimers.time_left = c.left;
        update_level_countdown();
        SCOPED_TRACE(c.level_index);
        // Flags set beforehand must survive, hence the OR with the row's own. The unary plus gives
        // the macro a plain value instead of a reference to the record's field.
        EXPECT_EQ(+hero->global_flags, c.flags | c.bits);
        if (!c.times_out) {
            EXPECT_EQ(message_ring.write_pos, message_ring.read_pos);
            EXPECT_EQ(+hero->shake, 0.0f);
            continue;
        }
        EXPECT_EQ(game_state.LevelTimers.time_left, 0.0f);
        EXPECT_EQ(+hero->shake, 5.0f);
        ASSERT_NE(message_ring.write_pos, message_ring.read_pos);
        const MessageSlot& m = message_ring.slots[message_ring.read_pos];
        EXPECT_STREQ(m.text, c.key_text);
        EXPECT_EQ(m.flags, 3);
        EXPECT_EQ(m.duration, 5.0f);
        // Once: the next frame does nothing more.
        clear_messages();
        // The time left is now 0, the same state as the last row, and that must not post a second
        // message.
        update_level_countdown();
        EXPECT_EQ(message_ring.write_pos, message_ring.read_pos);
    }
}

TEST_F(NewGame, StagingCopiesByInstallMode) {
    struct Case {
        int mode;
        int level_index;
        std::vector<const char*> scratch;  // what SCRATCH holds afterwards
        int last_step;
    };
    // The staged names are the same for each level, whatever number the source files carry.
    const std::vector<const char*> level_files = {"TLEVEL.CMI", "TLEVEL.DTI", "TLEVEL.MTI", "TLEVEL.MTO",
                                                  "TLEVEL.SNI", "TLEVEL.SNO"};
    std::vector<const char*> all = level_files;
    for (const char* n : {"FALL3D_3.MTI", "FALL3D.SNI", "FALL3D.BNI", "TRAVERSE.SNI", "TRAVSPRT.BNI", "STREAM.BNI", "STREAM.MTI"})
        all.push_back(n);
    std::vector<const char*> last_level = level_files;
    for (const char* n : {"TRAVERSE.SNI", "TRAVSPRT.BNI", "STREAM.BNI", "STREAM.MTI"}) last_level.push_back(n);
    // Where files are copied, the last step equals their number: 2, then 6 + 7 = 13, then 6 + 4 =
    // 10 for level index 5, which goes without the three FALL3D files. Modes 1 and 6 copy nothing
    // and leave the step alone.
    const Case cases[] = {
        {1, 2, {}, -1},
        {6, 2, {}, -1},
        {2, 2, {"TLEVEL.MTO", "TLEVEL.SNO"}, 2},
        {3, 2, {"TLEVEL.MTO", "TLEVEL.SNO"}, 2},
        {4, 2, all, 13},
        {5, 5, last_level, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Made anew for each row, because the comparison at the end is exact and a file staged by
        // an earlier row would fail it.
        DataDirs dirs("staging", c.mode);
        Bytes file(300, 7);
        // Folders count from 1 and level indices from 0, so indices 2 and 5 read LEVEL3 and
        // LEVEL6.
        for (int level : {3, 6}) {
            for (const char* pattern : {"TRAVERSE\\LEVEL%d\\LEVEL%dO.MTO", "TRAVERSE\\LEVEL%d\\LEVEL%dO.SNI",
                                        "TRAVERSE\\LEVEL%d\\LEVEL%dS.MTI", "TRAVERSE\\LEVEL%d\\LEVEL%d.CMI",
                                        "TRAVERSE\\LEVEL%d\\LEVEL%d.DTI", "TRAVERSE\\LEVEL%d\\LEVEL%dS.SNI"}) {
                char name[64];
                snprintf(name, sizeof name, pattern, level, level);
                DataDirs::put(DataDirs::at(dirs.cd, name), file);
            }
        }
        for (const char* name : {"FALL3D\\FALL3D_3.MTI", "FALL3D\\FALL3D.SNI", "FALL3D\\FALL3D.BNI", "TRAVERSE\\TRAVERSE.SNI",
                                 "TRAVERSE\\TRAVSPRT.BNI", "STREAM\\STREAM.BNI", "STREAM\\STREAM.MTI"})
            DataDirs::put(DataDirs::at(dirs.cd, name), file);
        // A value no copy step sets, so a row that stages nothing can be told by finding it
        // unchanged.
        loading_screen.step = -1;
        stage_level_files(c.level_index);
        EXPECT_EQ(game_state.level_index, c.level_index);
        EXPECT_EQ(loading_screen.active, 0);
        EXPECT_EQ(loading_screen.step, c.last_step);
        std::vector<std::string> got = DataDirs::names_in(dirs.hd + "/SCRATCH");
        std::vector<std::string> want(c.scratch.begin(), c.scratch.end());
        // The expected names are listed by kind, so they are sorted before the two lists are
        // compared whole; an extra file fails as surely as a missing one.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

TEST_F(NewGame, TheLoadingScreenDrawsItsBarsClamped) {
    loading_screen = LoadingScreen{};
    loading_screen.active = 1;
    loading_screen.text_key = "LOAD_CPY";
    set_loading_step(1, 4);
    // Pixels are found at y * VIEW_PITCH + x. The points tested fit a bar that starts at x 10 and
    // is 580 wide: 10 + 580 / 4 = 155.
    EXPECT_EQ(ViewBuffer[300 * VIEW_PITCH + 150], 3);  // a quarter: up to x 155
    EXPECT_NE(ViewBuffer[300 * VIEW_PITCH + 200], 3);
    EXPECT_NE(ViewBuffer[340 * VIEW_PITCH + 20], 3);  // no second bar without a sub-step
    // 900 of 300 must count as one whole step. Unclamped it would add 3, making (1 + 3) / 4, and
    // the main bar would be full instead of ending near x 300.
    set_loading_substep(900, 300);                     // past its total: full
    EXPECT_EQ(ViewBuffer[340 * VIEW_PITCH + 589], 3);
    EXPECT_EQ(ViewBuffer[300 * VIEW_PITCH + 300], 3);  // (1 + 1) / 4 of the main bar
    EXPECT_NE(ViewBuffer[300 * VIEW_PITCH + 310], 3);
    // A picture wider and taller than the view is clipped to it.
    std::vector<uint8_t> picture(700 * 400, 9);
    loading_screen.picture = picture.data();
    loading_screen.picture_width = 700;
    loading_screen.picture_height = 400;
    draw_loading_screen();
    // The view's first pixel shows column 50 of the picture's row 75, so the clipping has to skip
    // into the source as well as shorten the copy.
    EXPECT_EQ(ViewBuffer[0], 9);
    // Centred at (300, 125): rows -75..324, columns -50..649.
    EXPECT_EQ(ViewBuffer[324 * VIEW_PITCH + 599], 9);
    EXPECT_EQ(ViewBuffer[325 * VIEW_PITCH + 599], 0);
    // The screen holds a bare pointer into the local picture, which must be dropped before the
    // vector is destroyed.
    loading_screen = LoadingScreen{};
}
