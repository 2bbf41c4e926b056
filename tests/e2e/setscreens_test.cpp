// game_soft's sound, keys, mouse, joystick and performance screens from a
// game through F12, driven by a key script with a joystick of 32 buttons;
// ZEF.CFG afterwards holds exactly the changes. Reference images in
// tests/e2e/data: diagnostics.ppm, the diagnostics page of a Pentium with
// MMX (ZEF_CPU_ID), and keys_screen.ppm and joystick_screen.ppm; remake
// them after looking at the new pictures with ZEF_REMAKE_REFERENCE=1.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "tests/support/scriptrun.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/zefcfg.h"

namespace {

constexpr int ESC = SCRIPT_ESC, ENTER = SCRIPT_ENTER, UP = SCRIPT_UP, DOWN = SCRIPT_DOWN, LEFT = SCRIPT_LEFT,
              RIGHT = SCRIPT_RIGHT, F10 = SCRIPT_F10, F12 = SCRIPT_F12, Y = SCRIPT_Y;
constexpr int KEY_J = 36;
constexpr uint32_t DIAGNOSTICS_PASS = 316;

// Taps of one key, four passes apart from pass; the pass after the last.
uint32_t taps(KeyScript& k, uint32_t pass, int code, int count) {
    for (int i = 0; i < count; i++, pass += 4) k.tap(pass, code);
    return pass;
}

KeyScript settings_tour() {
    static const uint32_t centre[6] = {32767, 32767, 32767, 32767, 32767, 32767};
    KeyScript k;
    k.tap(10, ENTER).tap(20, ENTER);  // new game: the briefing
    k.joy_at_pass(30, centre, 0);     // the joystick is there before its screen opens
    k.tap(40, F12);                   // the options menu, on its quit row
    uint32_t p = taps(k, 44, UP, 7);  // the sound row
    k.tap(p, ENTER);                  // effects 70
    p = taps(k, p + 4, LEFT, 1);      // 60
    p = taps(k, p, RIGHT, 5);         // 100, and it stays there
    p = taps(k, p, DOWN, 1);          // music 100
    p = taps(k, p, LEFT, 1);          // 90
    p = taps(k, p, ESC, 1);
    p = taps(k, p, DOWN, 3);          // keys
    k.tap(p, ENTER);                  // on its quit row
    p = taps(k, p + 4, DOWN, 5);      // jump
    k.tap(p, ENTER).tap(p + 4, KEY_J);
    p = taps(k, p + 8, UP, 6);        // the reset row
    k.tap(p, ENTER);                  // jump back on Alt
    p = taps(k, p + 4, DOWN, 6);      // jump
    k.tap(p, ENTER).tap(p + 4, KEY_J);
    p = taps(k, p + 8, ESC, 1);
    p = taps(k, p, UP, 1);            // mouse
    k.tap(p, ENTER);
    p = taps(k, p + 4, DOWN, 2);      // normal / reversed
    p = taps(k, p, RIGHT, 1);
    p = taps(k, p, ESC, 1);
    p = taps(k, p, UP, 1);            // joystick
    k.tap(p, ENTER);
    p = taps(k, p + 4, UP, 1);        // the last action row
    p = taps(k, p, LEFT, 1);          // the sixteenth button
    p = taps(k, p, ENTER, 1);
    p = taps(k, p, RIGHT, 1);         // the first button
    p = taps(k, p, ENTER, 1);
    p = taps(k, p, ESC, 1);
    p = taps(k, p, DOWN, 3);          // performance
    k.tap(p, ENTER);                  // the test runs
    k.tap(p + 16, ENTER);             // the diagnostics page
    k.tap(DIAGNOSTICS_PASS + 10, ENTER);  // back to the options menu
    k.tap(DIAGNOSTICS_PASS + 20, ESC);    // out of it: ZEF.CFG written
    k.tap(DIAGNOSTICS_PASS + 30, F10).tap(DIAGNOSTICS_PASS + 34, ENTER);
    k.tap(DIAGNOSTICS_PASS + 44, ESC).tap(DIAGNOSTICS_PASS + 48, Y);
    return k;
}

// The configuration's "key = value" lines.
std::map<std::string, std::string> config_lines(const std::string& text) {
    std::map<std::string, std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find(" = ");
        if (line.empty() || line[0] == ';' || eq == std::string::npos) continue;
        std::string value = line.substr(eq + 3);
        if (!value.empty() && value.back() == '\r') value.pop_back();
        lines[line.substr(0, eq)] = value;
    }
    return lines;
}

TEST(SettingsScreens, EachScreenChangesItsSettingsAndTheFileHoldsExactlyThose) {
    SampleDataCopy data;
    auto before = config_lines(read_host_file(data.path("ZEF.CFG")));
    TracedRun r = run_script(data, settings_tour(), 500, std::to_string(DIAGNOSTICS_PASS), {},
                               {{"ZEF_CPU_ID", "0x105"}});
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    for (int screen : {2, 3, 4, 5, 6}) EXPECT_TRUE(r.saw(6, screen)) << "menu screen " << screen;
    EXPECT_EQ(r.trace.back().quit, 1);
    auto after = config_lines(read_host_file(data.path("ZEF.CFG")));
    std::map<std::string, std::string> want = before;
    want["SoundFX"] = "100";
    want["SoundMusic"] = "90";
    want["KeyJump"] = "36";
    want["JoyWButtMapA"] = std::to_string(260 ^ 0x8000);
    want["JoyDButtMapD"] = std::to_string(512 ^ 0x8000);
    ASSERT_EQ(after.count("MouseYReversed"), 1u);
    EXPECT_EQ(std::stof(after["MouseYReversed"]), 1.0f);  // a float key
    after.erase("MouseYReversed");
    EXPECT_EQ(after, want);
    check_reference(data, int(DIAGNOSTICS_PASS), "diagnostics.ppm");
}

// ZEF.CFG with the volumes and the 3D sound factors at the limits of an int:
// from a level, F12 and the sound screen, which shows them; one step on
// each (and in game_d3d one on each factor of its 3D sound screen) lands
// inside the range, and the file written on the way out holds that.
TEST(SettingsScreens, VolumesAndFactorsAtTheLimitsOfAnIntStepIntoTheirRanges) {
    constexpr int KEY_3 = 4;
    for (const char* program : {"game_soft", "game_d3d"}) {
        SCOPED_TRACE(program);
        const bool d3d = std::string(program) == "game_d3d";
        SampleDataCopy data;
        ASSERT_TRUE(write_text_file(data.path("ZEF.CFG"),
                                    sample_config_text() + cfg_text({cfg_setting("SoundFX", "2147483647"),
                                                                     cfg_setting("SoundMusic", "-2147483648"),
                                                                     cfg_setting("S3DDoppler", "2147483647"),
                                                                     cfg_setting("S3DFallOff", "-2147483648")})));
        KeyScript k;
        k.tap(10, ENTER).tap(20, KEY_3);  // level 0 from the developer's number key
        k.tap(100, F12).tap(110, DOWN).tap(120, DOWN).tap(130, ENTER);  // the sound screen
        k.tap(140, LEFT).tap(150, DOWN).tap(160, RIGHT);                // effects down, music up
        uint32_t p = 170;
        if (d3d) {
            k.tap(p, DOWN).tap(p + 10, ENTER);                                      // the 3D sound screen
            k.tap(p + 20, DOWN).tap(p + 30, RIGHT).tap(p + 40, DOWN).tap(p + 50, LEFT);  // Doppler up, fall-off down
            k.tap(p + 60, ESC);
            p += 70;
        }
        k.tap(p, ESC).tap(p + 10, ESC);  // out of the options menu: ZEF.CFG written
        TracedRun r = run_program_script(program, data, k, int(p) + 40, "", {"-flagsT"});
        ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
        EXPECT_EQ(r.run.err.find("runtime error"), std::string::npos) << r.run.err;
        EXPECT_TRUE(r.saw(3, 2)) << "the sound screen over the level";
        auto after = config_lines(read_host_file(data.path("ZEF.CFG")));
        EXPECT_EQ(after["SoundFX"], "100");
        EXPECT_EQ(after["SoundMusic"], "0");
        if (d3d) {
            EXPECT_TRUE(r.saw(3, 13)) << "the 3D sound screen";
            EXPECT_EQ(after["S3DDoppler"], "10");
            EXPECT_EQ(after["S3DFallOff"], "-10");
        }
    }
}

// The keys screen on its "done" row and the joystick screen on its test
// row: every row in the small font, the default bindings' special keys
// (arrows, Ctrl, Shift, Alt, Space, Enter, Caps Lock) shown by their
// glyphs. Reference images: keys_screen.ppm and joystick_screen.ppm.
TEST(SettingsScreens, TheKeysAndJoystickScreensShowTheirRowsInTheSmallFont) {
    static const uint32_t centre[6] = {32767, 32767, 32767, 32767, 32767, 32767};
    KeyScript k;
    k.tap(10, ENTER).tap(20, ENTER);  // new game: the briefing
    k.joy_at_pass(30, centre, 0);
    k.tap(40, F12);                   // the options menu, on its quit row
    uint32_t p = taps(k, 44, UP, 4);  // keys
    k.tap(p, ENTER);                  // on its "done" row
    constexpr uint32_t KEYS_SHOT = 90, JOYSTICK_SHOT = 140;
    k.tap(KEYS_SHOT + 6, ESC);
    p = taps(k, KEYS_SHOT + 10, UP, 2);  // joystick
    k.tap(p, ENTER);                      // on its test row
    SampleDataCopy data;
    TracedRun r = run_script(data, k, JOYSTICK_SHOT + 10,
                             std::to_string(KEYS_SHOT) + "," + std::to_string(JOYSTICK_SHOT));
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    ASSERT_GT(r.trace.size(), size_t(JOYSTICK_SHOT));
    EXPECT_EQ(r.trace[KEYS_SHOT].menu, 5);
    EXPECT_EQ(r.trace[JOYSTICK_SHOT].menu, 3);
    check_reference(data, int(KEYS_SHOT), "keys_screen.ppm");
    check_reference(data, int(JOYSTICK_SHOT), "joystick_screen.ppm");
}

}  // namespace
