// The whole programs on numbers a level file or a mid-level save may hold
// that put what is drawn far past any screen: the level's start 3e38 along
// y or up, the hero restored at y 3e38, the camera's zoom restored at -0.0
// (its projection divides by it) and the shake at 3e38. The level plays on
// with a walk and shots, in game_soft and a hardware program, to an exit 0
// with no report of the sanitizer-built programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/programs.h"
#include "tests/support/scriptrun.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/dti.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/levels.h"
#include "tools/zefdata/packetfile.h"

namespace {

constexpr int KEY_CTRL = 29, KEY_F2 = 60, KEY_HOME = 128 + 71, KEY_M = 50, KEY_I = 23, KEY_D = 32, KEY_ZOOM = 30;
const char* const PROGRAMS[] = {"game_soft", "game_d3d_basic"};

uint32_t bits_of(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// Up held from pass 100 to 300, shots at 150, 200 and 250.
KeyScript walk_and_shoot(KeyScript k) {
    k.key_at_pass(100, true, SCRIPT_UP).key_at_pass(300, false, SCRIPT_UP);
    for (int p : {150, 200, 250}) k.tap(p, KEY_CTRL);
    return k;
}

void expect_a_clean_run(const TracedRun& r) {
    EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_GT(r.first_pass(3), 0) << "the level never started";
    EXPECT_GE(r.trace.size(), 310u) << "the run ended before the window closed";
    EXPECT_EQ(r.run.err.find("runtime error:"), std::string::npos) << r.run.err;
    EXPECT_EQ(r.run.err.find("AddressSanitizer"), std::string::npos) << r.run.err;
}

TEST(FarView, ALevelThatStartsFarPastAnyScreenPlaysOn) {
    struct Case {
        const char* what;
        int axis;  // of the start
    } cases[] = {{"the start y at 3e38", 1}, {"the start z at 3e38", 2}};
    for (const Case& c : cases) {
        DtiLevel level = sample_level_data(1);
        level.start[c.axis] = 3e38f;
        for (const char* program : PROGRAMS) {
            SCOPED_TRACE(std::string(c.what) + " in " + program);
            SampleDataCopy data;
            write_file(data.path("TRAVERSE/LEVEL1/LEVEL1.DTI"), dti_file("LEVEL1.DTI", level));
            TracedRun r = run_program_script(program, data, walk_and_shoot(level_keys(3)), 320, "", {"-flagsT"},
                                             {{"zef_development", "1"}});
            expect_a_clean_run(r);
        }
    }
}

// F2 in the first level after a short walk, saved as MID; in sniper mode
// (Space, then the zoom key held a while) when asked.
std::vector<PacketSpec> f2_save_packets(bool sniper, uint8_t* key, uint8_t* step) {
    SampleDataCopy data;
    KeyScript k = level_keys(3).key_at_pass(40, true, SCRIPT_UP).key_at_pass(70, false, SCRIPT_UP);
    if (sniper) k.tap(300, SCRIPT_SPACE).key_at_pass(350, true, KEY_ZOOM).key_at_pass(380, false, KEY_ZOOM);
    k.tap(500, KEY_F2).tap(510, KEY_HOME);
    int p = 514;
    for (int code : {KEY_M, KEY_I, KEY_D}) k.tap(p, code), p += 4;
    k.tap(p, SCRIPT_ENTER);
    TracedRun made = run_program_script("game_soft", data, k, 570, "", {"-flagsT"});
    EXPECT_EQ(made.run.exit_code, 0) << made.run.err;
    std::string file = read_host_file(data.path("SAVES/MID.SAV"));
    std::vector<PacketSpec> packets;
    EXPECT_TRUE(read_save_file(Bytes(file.begin(), file.end()), key, step, &packets)) << made.run.err;
    return packets;
}

TEST(FarView, AMidLevelSaveFarPastAnyScreenPlaysOn) {
    uint8_t key = 0, step = 0, sniper_key = 0, sniper_step = 0;
    const std::vector<PacketSpec> walking = f2_save_packets(false, &key, &step);
    const std::vector<PacketSpec> sniping = f2_save_packets(true, &sniper_key, &sniper_step);
    ASSERT_GT(walking.size(), 3u);
    ASSERT_GT(sniping.size(), 3u);
    auto damp = std::find_if(sniping.begin(), sniping.end(), [](const PacketSpec& q) { return q.tag == "DAMP"; });
    ASSERT_NE(damp, sniping.end());
    ASSERT_GE(damp->payload.size(), 164u);
    EXPECT_EQ(damp->payload[160], 1) << "saved in sniper mode (the hero's word 40)";
    struct Case {
        const char* what;
        bool sniper;
        const char* tag;
        size_t word;
        uint32_t bits;
    } cases[] = {
        {"the hero's y at 3e38", false, "DAMP", 1, bits_of(3e38f)},
        {"the forward speed at 3e38", false, "DAMP", 83, bits_of(3e38f)},
        {"the camera's height at 3e38", false, "DAMP", 111, bits_of(3e38f)},
        {"the shake at 3e38", false, "DAMP", 58, bits_of(3e38f)},
        {"the camera's pitch at -3e38", false, "CAME", 11, bits_of(-3e38f)},
        {"the camera's zoom at -0.0", false, "CAME", 12, 0x80000000u},
        {"the eye's drop at 3e38", false, "CAME", 13, bits_of(3e38f)},
        {"the scope's opening at -3e38", true, "DAMP", 166, bits_of(-3e38f)},
        {"the camera's distance at -3e38", true, "DAMP", 110, bits_of(-3e38f)},
    };
    for (const Case& c : cases) {
        std::vector<PacketSpec> packets = c.sniper ? sniping : walking;
        auto p = std::find_if(packets.begin(), packets.end(), [&](const PacketSpec& q) { return q.tag == c.tag; });
        ASSERT_NE(p, packets.end()) << c.tag;
        ASSERT_GE(p->payload.size(), 4 * c.word + 4) << c.tag;
        for (int i = 0; i < 4; i++) p->payload[4 * c.word + size_t(i)] = uint8_t(c.bits >> (8 * i));
        for (const char* program : PROGRAMS) {
            SCOPED_TRACE(std::string(c.what) + " in " + program);
            SampleDataCopy data;
            std::filesystem::create_directories(data.path("SAVES"));
            ASSERT_TRUE(write_file(data.path("SAVES/MID.SAV"), write_save_file(c.sniper ? sniper_key : key, c.sniper ? sniper_step : step, packets)));
            KeyScript load = KeyScript().tap(10, SCRIPT_ENTER).tap(20, SCRIPT_DOWN).tap(24, SCRIPT_ENTER);
            TracedRun r = run_program_script(program, data, walk_and_shoot(load.tap(40, SCRIPT_ENTER)), 320, "",
                                             {"-flagsT"}, {{"zef_development", "1"}});
            expect_a_clean_run(r);
        }
    }
}

}  // namespace
