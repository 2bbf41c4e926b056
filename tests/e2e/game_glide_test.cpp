// game_glide on the sample data: headless on the virtual clock, the front
// end's backdrop on the accelerator's screen, the boards it refuses, and the
// end of the game with the closing movie on the shown buffer. The movie's
// frames are compared with stored reference images
// (tests/e2e/data/glide_end_movie_<pass>.ppm); after a change that alters
// them on purpose, look at the new pictures and remake them with:
//   ZEF_REMAKE_REFERENCE=1 build/tests/test_e2e --gtest_filter='GameGlide.*'
// (The level, fall and stream runs of game_glide are those of the other
// hardware programs: game_d3d_level_test.cpp, hwfallstream_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/programs.h"
#include "tests/support/scriptrun.h"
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

// The level keys' last level (option letters T and L) starts the finale at
// once: the ending animation, then the closing movie, whose frames reach
// the shown buffer at passes of the movie's own message loop, then the
// front end.
TEST(GameGlide, TheFinalePlaysTheClosingMovieOnTheScreenThenOpensTheFrontEnd) {
    constexpr int MOVIE_PASSES[] = {330, 360};
    constexpr int FRONT_END_PASS = 450;
    SampleDataCopy data;
    const KeyScript keys = KeyScript().tap(10, SCRIPT_ENTER).tap(20, script_digit(8));
    std::string shots = std::to_string(FRONT_END_PASS);
    for (int p : MOVIE_PASSES) shots += "," + std::to_string(p);
    TracedRun r = run_program_script("game_glide", data, keys, 500, shots, {"-flagsTL"}, {{"zef_development", "1"}});
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    // Development mode reports what is live at the exit: the texture cache
    // and its upload buffer are freed before the report.
    EXPECT_EQ(r.run.err.find("Unfreed memory"), std::string::npos) << r.run.err;
    const std::vector<int> runs = r.mode_runs();
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(std::vector<int>(runs.end() - 3, runs.end()), (std::vector<int>{3, 8, 0})) << "level, ending, front end";
    const std::string log = read_host_file(data.path("debug.err"));
    EXPECT_EQ(log.find("Cannot open movie file"), std::string::npos) << log;
    EXPECT_EQ(log.find("error creating directdraw object"), std::string::npos) << log;
    const std::string front_end = read_host_file(data.path("zef_shot_" + std::to_string(FRONT_END_PASS) + ".ppm"));
    for (int p : MOVIE_PASSES) {
        const std::string name = "glide_end_movie_" + std::to_string(p) + ".ppm";
        check_reference(data, p, name.c_str());
        EXPECT_NE(read_host_file(data.path("zef_shot_" + std::to_string(p) + ".ppm")), front_end) << p;
    }
}

}  // namespace
