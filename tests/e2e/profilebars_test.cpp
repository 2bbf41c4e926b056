// The profiler's bar in the hardware programs: under the developer letter D,
// F8 in the sample level shows the bar on the 16-bit screen, 512 columns of
// 8 rows from view (4, 44), each slot's share in its colour. The shares come
// from the processor's real cycle counter, so the check is the bar's form,
// not a picture: every column one colour over its 8 rows, more than one
// colour along it, the first segment's name under it in its colour, and the
// scene below not of that form.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/programs.h"
#include "tests/support/scriptrun.h"
#include "tools/zefdata/keyscript.h"

namespace {

constexpr int KEY_F8 = 66;
constexpr int SHOT = 80;
constexpr int BAR_X = 4, BAR_Y = 44, BAR_W = 512, BAR_H = 8;

struct Shot {
    std::string bytes;
    // The colour of view pixel (x, y) as three bytes.
    std::string at(int x, int y) const { return bytes.substr(15 + (size_t(60 + y) * 640 + size_t(20 + x)) * 3, 3); }
    // Columns of the bar's 512 whose 8 rows from y are not all one colour.
    int mixed_columns(int y) const {
        int mixed = 0;
        for (int x = BAR_X; x < BAR_X + BAR_W; x++)
            for (int r = 1; r < BAR_H; r++)
                if (at(x, y + r) != at(x, y)) {
                    mixed++;
                    break;
                }
        return mixed;
    }
};

TEST(HardwareProfileBars, F8ShowsTheBarOnTheScreen) {
    for (const char* program : {"game_d3d", "game_d3d_basic", "game_glide"}) {
        SCOPED_TRACE(program);
        SampleDataCopy data;
        const std::string keys = data.root + "/keys.txt";
        ASSERT_TRUE(write_text_file(keys, KeyScript().tap(10, SCRIPT_ENTER).tap(20, script_digit(3)).tap(60, KEY_F8).text));
        // An Intel processor of family 6, so the cycle counter is read.
        ProgramRun r = run_program(program, data, {"-flagsTLD"}, SHOT + 10,
                                   {{"ZEF_TEST_SCRIPT", keys}, {"ZEF_TEST_SHOTS", std::to_string(SHOT)}, {"ZEF_CPU_ID", "0x0706"}});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        Shot s{read_host_file(data.path("zef_shot_" + std::to_string(SHOT) + ".ppm"))};
        ASSERT_EQ(s.bytes.size(), 15u + 640 * 480 * 3);
        EXPECT_EQ(s.mixed_columns(BAR_Y), 0);
        std::set<std::string> colours;
        for (int x = BAR_X; x < BAR_X + BAR_W; x++) colours.insert(s.at(x, BAR_Y));
        EXPECT_GE(colours.size(), 2u) << "the slots' segments";
        // The first segment's name stands under its start, in its colour.
        bool named = false;
        for (int y = BAR_Y + BAR_H; y < BAR_Y + 2 * BAR_H; y++)
            for (int x = BAR_X; x < BAR_X + 16; x++) named = named || s.at(x, y) == s.at(BAR_X, BAR_Y);
        EXPECT_TRUE(named);
        EXPECT_GT(s.mixed_columns(BAR_Y + 40), 0) << "the scene below the bar";
    }
}

}  // namespace
