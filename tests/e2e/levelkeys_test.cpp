// game_soft entering each level through the level keys of the front end
// (option letter T), in the install modes that read the data in place (1),
// stage the overlay files (2) and stage every level file (4): what each mode
// copies into the scratch folder, the loading screen on the way in, and a
// level file missing from the data stopping the program with its message.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/programs.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/keyscript.h"

namespace {

constexpr int KEY_PASS = 20;   // the level key goes down at this pump pass
constexpr int SHOT_PASS = 23;  // the level has been entered by then

// The sample configuration with another install mode, as the player's own
// copy (C:\ZEF.CFG).
void use_install_mode(const SampleDataCopy& data, int mode) {
    std::string cfg = read_host_file(data.path("ZEF.CFG"));
    size_t at = cfg.find("hduse = 1");
    ASSERT_NE(at, std::string::npos);
    cfg.replace(at, 9, "hduse = " + std::to_string(mode));
    std::filesystem::create_directories(data.config + "/zef");
    ASSERT_TRUE(write_text_file(data.config + "/zef/ZEF.CFG", cfg));
}

struct LevelRun {
    ProgramRun run;
    bool entered = false;  // a pass in level play with the level's index
    std::string shot;      // the screen after the level was entered (P6)
};

LevelRun run_level_key(const SampleDataCopy& data, int level) {
    std::string script_path = data.root + "/keys.txt", trace_path = data.root + "/trace.txt";
    KeyScript keys = KeyScript().tap(10, SCRIPT_ENTER).tap(KEY_PASS, script_digit(level + 3));
    EXPECT_TRUE(write_text_file(script_path, keys.text));
    LevelRun r;
    r.run = run_program("game_soft", data, {"-flagsT"}, 40,
                        {{"ZEF_TEST_SCRIPT", script_path},
                         {"ZEF_TEST_TRACE", trace_path},
                         {"ZEF_TEST_SHOTS", std::to_string(SHOT_PASS)}});
    std::istringstream in(read_host_file(trace_path));
    int mode, menu, index, quit;
    while (in >> mode >> menu >> index >> quit) r.entered |= mode == 3 && index == level;
    r.shot = read_host_file(data.path("zef_shot_" + std::to_string(SHOT_PASS) + ".ppm"));
    return r;
}

// The loading screen's main bar, full: the row through its middle (view y
// 300, screen y 360) is one colour from end to end, and not the black below.
bool shows_full_loading_bar(const std::string& ppm) {
    const size_t header = std::string("P6\n640 480\n255\n").size();
    if (ppm.size() != header + 640 * 480 * 3) return false;
    auto pixel = [&](int x, int y) { return ppm.substr(header + (size_t(y) * 640 + x) * 3, 3); };
    std::string bar = pixel(40, 360);
    if (bar == pixel(40, 420)) return false;
    for (int x = 32; x < 608; x++)
        if (pixel(x, 360) != bar) return false;
    return true;
}

std::vector<std::string> staged_files(const SampleDataCopy& data) {
    std::vector<std::string> names;
    if (!data.exists("SCRATCH")) return names;
    for (const auto& e : std::filesystem::directory_iterator(data.path("SCRATCH")))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(LevelKeys, EachKeyEntersItsLevelInEachInstallMode) {
    const std::vector<std::string> overlay = {"TLEVEL.MTO", "TLEVEL.SNO"};
    for (int mode : {1, 2, 4}) {
        for (int level = 0; level < 6; level++) {
            SCOPED_TRACE("install mode " + std::to_string(mode) + ", level index " + std::to_string(level));
            SampleDataCopy data;
            use_install_mode(data, mode);
            LevelRun r = run_level_key(data, level);
            EXPECT_EQ(r.run.exit_code, 0) << r.run.out << r.run.err;
            EXPECT_TRUE(r.entered);
            EXPECT_TRUE(shows_full_loading_bar(r.shot));
            std::vector<std::string> want;
            if (mode >= 2) want = overlay;
            if (mode == 4) {
                want.insert(want.end(), {"TLEVEL.CMI", "TLEVEL.DTI", "TLEVEL.MTI", "TLEVEL.SNI", "STREAM.BNI",
                                         "STREAM.MTI", "TRAVERSE.SNI", "TRAVSPRT.BNI"});
                if (level < 5)
                    want.insert(want.end(),
                                {"FALL3D_" + std::to_string(level + 1) + ".MTI", "FALL3D.SNI", "FALL3D.BNI"});
            }
            std::sort(want.begin(), want.end());
            EXPECT_EQ(staged_files(data), want);
        }
    }
}

TEST(LevelKeys, ALevelFileMissingFromTheDataStopsTheStagingWith999) {
    SampleDataCopy data;
    use_install_mode(data, 4);
    std::filesystem::remove(data.path("TRAVERSE/LEVEL1/LEVEL1.DTI"));
    LevelRun r = run_level_key(data, 0);
    EXPECT_EQ(r.run.exit_code, 999 & 0xFF);
    EXPECT_NE(r.run.err.find("Error opening/accessing ./TRAVERSE\\LEVEL1\\LEVEL1.DTI"), std::string::npos)
        << r.run.err;
    EXPECT_FALSE(r.entered);
}
