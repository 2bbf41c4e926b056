// game_glide on the sample data: headless on the virtual clock, the front
// end's backdrop on the accelerator's screen, and the boards it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/programs.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/frontend.h"
#include "tools/zefdata/keyscript.h"

namespace {

// A 5:6:5 pixel as the shots expand it to 8 bits a component.
std::string shot_colour_565(const uint8_t* rgb) {
    uint32_t r = rgb[0] >> 3, g = rgb[1] >> 2, b = rgb[2] >> 3;
    char c[3] = {char(r << 3 | r >> 2), char(g << 2 | g >> 4), char(b << 3 | b >> 2)};
    return std::string(c, 3);
}

TEST(GameGlide, ShowsTheBackdropStillThroughTheColourTableAndEndsAtTheClose) {
    SampleDataCopy data;
    // Without the backdrop animation the menu stands on the ZEFOPT still.
    std::filesystem::remove(data.path("MISC/FLIC/ZEF12.FLC"));
    std::string keys = data.root + "/keys.txt";
    ASSERT_TRUE(write_text_file(keys, KeyScript().tap(10, SCRIPT_ENTER).text));
    ProgramRun r = run_program("game_glide", data, {}, 30, {{"ZEF_TEST_SCRIPT", keys}, {"ZEF_TEST_SHOTS", "20"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string shot = read_host_file(data.path("zef_shot_20.ppm"));
    ASSERT_EQ(shot.size(), 15u + 640 * 480 * 3);
    Bytes still = sample_front_end_still();
    int checked = 0, wrong = 0;
    for (int y = 0; y < 360; y++)
        for (int x = 0; x < 600; x++) {
            uint8_t index = still[772 + size_t(y) * 600 + size_t(x)];
            if (index < 64) continue;  // the system colours come from the text table
            size_t at = 15 + (size_t(y + 60) * 640 + size_t(x + 20)) * 3;
            checked++;
            if (shot.compare(at, 3, shot_colour_565(still.data() + 3 * index)) != 0) wrong++;
        }
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(wrong, 0) << "pixels of the view that are not the still's";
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
