// The hardware programs play the sample level from the developer's
// level keys: the hero turns to face the hall's aliens while the doomed one
// explodes near him (the screen flashes), fires his gun, raises the scope
// and lowers it again, and runs off through the hall. The screen shown at
// fixed passes is compared with stored reference images
// (tests/e2e/data/<program>_level_<pass>.ppm). After a change that alters the
// pictures on purpose, look at the new frames and remake them with:
//   ZEF_REMAKE_REFERENCE=1 build/tests/test_e2e --gtest_filter='GameD3dLevel.*'
#include <gtest/gtest.h>

#include <string>

#include "tests/support/programs.h"
#include "tests/support/scriptrun.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/zefcfg.h"

namespace {

constexpr int KEY_CTRL = 29, KEY_SHIFT = 42;
constexpr int SHOT_FLASH = 104, SHOT_SCOPE = 190, SHOT_WALK = 320;

KeyScript level_play() {
    return KeyScript()
        .tap(10, SCRIPT_ENTER)
        .tap(20, script_digit(3))
        .key_at_pass(30, true, SCRIPT_LEFT)
        .key_at_pass(64, false, SCRIPT_LEFT)
        .key_at_pass(110, true, KEY_CTRL)
        .key_at_pass(130, false, KEY_CTRL)
        .tap(140, SCRIPT_SPACE)
        .tap(200, SCRIPT_SPACE)
        .key_at_pass(230, true, SCRIPT_UP)
        .key_at_pass(230, true, KEY_SHIFT)
        .key_at_pass(300, false, SCRIPT_UP)
        .key_at_pass(300, false, KEY_SHIFT);
}

TEST(GameD3dLevel, WalksShootsRaisesTheScopeAndFlashesAsItsReferenceImagesShow) {
    for (const char* program : {"game_d3d", "game_d3d_basic", "game_glide"}) {
        SampleDataCopy data;
        const std::string keys = data.root + "/keys.txt";
        ASSERT_TRUE(write_text_file(keys, level_play().text));
        const std::string shots = std::to_string(SHOT_FLASH) + "," + std::to_string(SHOT_SCOPE) + "," +
                                  std::to_string(SHOT_WALK);
        ProgramRun r = run_program(program, data, {"-flagsTL"}, 340,
                                   {{"ZEF_TEST_SCRIPT", keys}, {"ZEF_TEST_SHOTS", shots}, {"zef_development", ""}});
        ASSERT_EQ(r.exit_code, 0) << program << ": " << r.err;
        const std::string log = read_host_file(data.path("debug.err"));
        EXPECT_EQ(log.find("run into the mto area"), std::string::npos) << program << ": " << log;
        EXPECT_NE(log.find("\"dies\""), std::string::npos) << program << ": the doomed alien explodes";
        for (int pass : {SHOT_FLASH, SHOT_SCOPE, SHOT_WALK}) {
            const std::string name = std::string(program) + "_level_" + std::to_string(pass) + ".ppm";
            check_reference(data, pass, name.c_str());
        }
    }
}

// A saved word with bilinear filtering off draws nearest texels from the
// first frame on: the walk's last picture is not the filtered one of the
// default word.
TEST(GameD3dLevel, ASavedFilterOffDrawsNearestTexelsFromTheStart) {
    for (const char* program : {"game_d3d", "game_d3d_basic"}) {
        SampleDataCopy data;
        const std::string keys = data.root + "/keys.txt";
        ASSERT_TRUE(write_text_file(keys, level_play().text));
        ASSERT_TRUE(write_text_file(data.path("ZEF.CFG"),
                                    sample_config_text() + cfg_text({cfg_d3d_options_decimal(0x20042)})));
        ProgramRun r = run_program(program, data, {"-flagsTL"}, 340,
                                   {{"ZEF_TEST_SCRIPT", keys}, {"ZEF_TEST_SHOTS", std::to_string(SHOT_WALK)}});
        ASSERT_EQ(r.exit_code, 0) << program << ": " << r.err;
        const std::string got = read_host_file(data.path("zef_shot_" + std::to_string(SHOT_WALK) + ".ppm"));
        ASSERT_EQ(got.size(), 15u + 640 * 480 * 3) << program;
        const std::string filtered = std::string(program) + "_level_" + std::to_string(SHOT_WALK) + ".ppm";
        EXPECT_TRUE(got != read_host_file(reference_path(filtered.c_str()))) << program << ": as filtered";
    }
}

}  // namespace
