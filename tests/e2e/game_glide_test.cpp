// game_glide on the sample data: headless on the virtual clock, the front
// end's backdrop on the accelerator's screen, and the boards it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/programs.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/keyscript.h"

namespace {

// The front end stands on the same screen as in the Direct3D program: the
// ZEFOPT still through the colour table, and the same black around it.
TEST(GameGlide, ShowsTheFrontEndAsTheDirect3DProgramDoes) {
    std::string shots[2];
    const char* const programs[2] = {"game_glide", "game_d3d"};
    for (int i = 0; i < 2; i++) {
        SampleDataCopy data;
        // Without the backdrop animation the menu stands on the ZEFOPT still.
        std::filesystem::remove(data.path("MISC/FLIC/ZEF12.FLC"));
        std::string keys = data.root + "/keys.txt";
        ASSERT_TRUE(write_text_file(keys, KeyScript().tap(10, SCRIPT_ENTER).text));
        ProgramRun r = run_program(programs[i], data, {}, 30, {{"ZEF_TEST_SCRIPT", keys}, {"ZEF_TEST_SHOTS", "20"}});
        ASSERT_EQ(r.exit_code, 0) << programs[i] << ": " << r.err;
        shots[i] = read_host_file(data.path("zef_shot_20.ppm"));
        ASSERT_EQ(shots[i].size(), 15u + 640 * 480 * 3) << programs[i];
    }
    EXPECT_TRUE(shots[0] == shots[1]);
    // Not all black: the still is there.
    EXPECT_NE(shots[0].find_first_not_of('\0', 15), std::string::npos);
}

TEST(GameGlide, AnAt3dBoardOrNoBoardStopsWithCode1) {
    for (const char* board : {"at3d", "none"}) {
        SampleDataCopy data;
        ProgramRun r = run_program("game_glide", data, {}, 30, {{"ZEF_GLIDE_BOARD", board}, {"zef_development", ""}});
        EXPECT_EQ(r.exit_code, 1) << board;
        EXPECT_NE(r.err.find("init_dd failed"), std::string::npos) << board << ": " << r.err;
        EXPECT_NE(read_host_file(data.path("debug.err")).find("init_dd failed"), std::string::npos) << board;
    }
}

}  // namespace
