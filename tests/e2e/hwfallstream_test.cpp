// The hardware programs on the sample data: a new game from the main menu
// through the briefing and the free fall into the level, the stream ride
// from the developer key S, and the whole road from the front end to the
// next level's fall in one run. game_d3d and game_d3d_basic must show the
// same front surface at the chosen passes, and it must match the stored
// reference images tests/e2e/data/d3d_fall_opening.ppm, d3d_fall_tunnel.ppm
// and d3d_stream_ride.ppm; game_glide's shown buffer must match the
// glide_*.ppm images of the same names. After a change that alters the
// pictures on purpose,
// look at the new ones and remake them with:
//   ZEF_REMAKE_REFERENCE=1 build/tests/test_e2e --gtest_filter='HardwareFallStream.*'
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/programs.h"
#include "tests/support/screenshots.h"
#include "tests/support/scriptrun.h"
#include "tools/zefdata/keyscript.h"

namespace {

const char* const PROGRAMS[] = {"game_d3d", "game_d3d_basic", "game_glide"};

bool is_glide(const char* program) { return std::string(program) == "game_glide"; }

// The reference image of that picture for the program: the Direct3D
// programs share theirs, the Glide program has its own.
std::string reference_name(const char* program, const char* picture) {
    return std::string(is_glide(program) ? "glide_" : "d3d_") + picture + ".ppm";
}
constexpr int KEY_S = 31;

struct HardwareRun {
    ProgramRun run;
    std::vector<TracePass> trace;
    std::vector<int> modes() const {
        std::vector<int> runs;
        for (const TracePass& p : trace)
            if (runs.empty() || runs.back() != p.mode) runs.push_back(p.mode);
        return runs;
    }
};

HardwareRun run_hardware(const char* program, const SampleDataCopy& data, const KeyScript& keys, int close_after,
                         const std::string& shots, const std::vector<std::string>& args = {}) {
    std::string script = data.root + "/keys.txt", trace = data.root + "/trace.txt";
    EXPECT_TRUE(write_text_file(script, keys.text));
    HardwareRun r;
    r.run = run_program(program, data, args, close_after,
                        {{"ZEF_TEST_SCRIPT", script}, {"ZEF_TEST_TRACE", trace}, {"ZEF_TEST_SHOTS", shots}});
    std::istringstream in(read_host_file(trace));
    TracePass p;
    while (in >> p.mode >> p.menu >> p.level >> p.quit) r.trace.push_back(p);
    return r;
}

// Distinct colours of the view's part of a screen capture.
size_t view_colours(const std::string& rgb) {
    std::set<uint32_t> seen;
    for (int y = 60; y < 420; y += 3)
        for (int x = 20; x < 620; x += 3) {
            size_t at = (size_t(y) * 640 + size_t(x)) * 3;
            seen.insert(uint32_t(uint8_t(rgb[at])) << 16 | uint32_t(uint8_t(rgb[at + 1])) << 8 | uint8_t(rgb[at + 2]));
        }
    return seen.size();
}

// View pixels of the radar's green beam: green over red and blue by 100.
int beam_pixels(const std::string& rgb) {
    int n = 0;
    for (int y = 60; y < 420; y++)
        for (int x = 20; x < 620; x++) {
            const size_t at = (size_t(y) * 640 + size_t(x)) * 3;
            const int r = uint8_t(rgb[at]), g = uint8_t(rgb[at + 1]), b = uint8_t(rgb[at + 2]);
            n += g - r >= 100 && g - b >= 100;
        }
    return n;
}

// The first missile's explosion at the hero, left of the view's middle:
// pixels of its orange (game_soft's colours 223, 167, 52 and near) and of
// white, which the hardware programs showed where the frames past the first
// had no texture.
struct ExplosionBox {
    int orange = 0, white = 0;
};
ExplosionBox explosion_box(const std::string& rgb) {
    ExplosionBox box;
    for (int y = 150; y < 320; y++)
        for (int x = 20; x < 180; x++) {
            const size_t at = (size_t(y) * 640 + size_t(x)) * 3;
            const int r = uint8_t(rgb[at]), g = uint8_t(rgb[at + 1]), b = uint8_t(rgb[at + 2]);
            box.orange += r >= 200 && g >= 120 && g <= 200 && b <= 90;
            box.white += r >= 248 && g >= 248 && b >= 248;
        }
    return box;
}

// New game, the briefing's text and hold passed with Esc; the fall's
// opening, its tunnel, the first missile's hit, and the level after it.
constexpr int OPENING_PASS = 150, TUNNEL_PASS = 500, HIT_PASS = 505;

TEST(HardwareFallStream, ANewGameFallsIntoTheLevel) {
    KeyScript keys;
    keys.tap(10, SCRIPT_ENTER).tap(20, SCRIPT_ENTER).tap(40, SCRIPT_ESC).tap(44, SCRIPT_ESC);
    keys.key_at_pass(300, true, SCRIPT_LEFT).key_at_pass(340, false, SCRIPT_LEFT);
    const std::string shots =
        std::to_string(OPENING_PASS) + "," + std::to_string(TUNNEL_PASS) + "," + std::to_string(HIT_PASS);
    for (const char* program : PROGRAMS) {
        SCOPED_TRACE(program);
        SampleDataCopy data;
        HardwareRun r = run_hardware(program, data, keys, 1400, shots);
        ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
        EXPECT_EQ(r.modes(), (std::vector<int>{0, 6, 2, 3})) << "front end, briefing, fall, level";
        for (int pass : {OPENING_PASS, TUNNEL_PASS}) {
            ASSERT_EQ(r.trace[size_t(pass)].mode, 2) << pass;
            std::string rgb = screen_capture_pixels(data.path("zef_shot_" + std::to_string(pass) + ".ppm"));
            ASSERT_FALSE(rgb.empty()) << pass;
            EXPECT_GT(view_colours(rgb), 40u) << pass;
            // The tower's ring and the green pick-ups alone give under a thousand.
            if (pass == TUNNEL_PASS) {
                EXPECT_GT(beam_pixels(rgb), 3000) << "the radar's beam";
            }
        }
        ASSERT_EQ(r.trace[size_t(HIT_PASS)].mode, 2);
        const std::string hit_rgb = screen_capture_pixels(data.path("zef_shot_" + std::to_string(HIT_PASS) + ".ppm"));
        ASSERT_EQ(hit_rgb.size(), size_t(640 * 480 * 3));
        const ExplosionBox hit = explosion_box(hit_rgb);
        EXPECT_GT(hit.orange, 1000) << "the explosion's colours";
        EXPECT_EQ(hit.white, 0) << "a white square";
        check_reference(data, OPENING_PASS, reference_name(program, "fall_opening").c_str());
        check_reference(data, TUNNEL_PASS, reference_name(program, "fall_tunnel").c_str());
    }
}

// The stream from the developer key S after the title, the hero turned into
// the wall once; it ends with the window's close.
constexpr int RIDE_PASS = 200;

TEST(HardwareFallStream, TheStreamRidesFromTheDeveloperKey) {
    KeyScript keys;
    keys.tap(10, SCRIPT_ENTER).tap(20, KEY_S);
    keys.key_at_pass(100, true, SCRIPT_LEFT).key_at_pass(130, false, SCRIPT_LEFT);
    for (const char* program : PROGRAMS) {
        SCOPED_TRACE(program);
        SampleDataCopy data;
        HardwareRun r = run_hardware(program, data, keys, 400, std::to_string(RIDE_PASS), {"-flagsTL"});
        ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
        EXPECT_EQ(r.modes(), (std::vector<int>{0, 5}));
        ASSERT_GT(r.trace.size(), size_t(RIDE_PASS));
        std::string rgb = screen_capture_pixels(data.path("zef_shot_" + std::to_string(RIDE_PASS) + ".ppm"));
        ASSERT_FALSE(rgb.empty());
        EXPECT_GT(view_colours(rgb), 100u) << "the tube's shades over the background";
        check_reference(data, RIDE_PASS, reference_name(program, "stream_ride").c_str());
    }
}

// The whole road in one run: the front end, a new game's briefing, the
// fall, the level (the hero walks, fires and raises the scope), the quit
// dialog back to the front end, the stream from the developer key, the
// intermission with its save offer and the next level's briefing, and the
// next fall. Every program takes the same road; the Direct3D programs show
// the same front surface at the same passes.
constexpr int KEY_CTRL = 29;

TEST(HardwareFallStream, TheWholeRoadFromTheFrontEndThroughFallLevelStreamAndBriefing) {
    KeyScript keys;
    keys.tap(10, SCRIPT_ENTER).tap(20, SCRIPT_ENTER).tap(40, SCRIPT_ESC).tap(44, SCRIPT_ESC);
    keys.key_at_pass(1250, true, SCRIPT_UP).key_at_pass(1290, false, SCRIPT_UP);
    keys.key_at_pass(1300, true, KEY_CTRL).key_at_pass(1320, false, KEY_CTRL);
    keys.tap(1330, SCRIPT_SPACE).tap(1400, SCRIPT_SPACE);
    keys.tap(1450, SCRIPT_F10).tap(1460, SCRIPT_ENTER).tap(1480, KEY_S);
    for (uint32_t p = 2560; p <= 2810; p += 25) keys.tap(p, SCRIPT_ESC);
    const int shots[] = {300, 1280, 1350, 1700, 2700};
    std::string list;
    for (int p : shots) list += (list.empty() ? "" : ",") + std::to_string(p);
    std::vector<std::string> first;  // of the first Direct3D program
    for (const char* program : PROGRAMS) {
        SCOPED_TRACE(program);
        SampleDataCopy data;
        HardwareRun r = run_hardware(program, data, keys, 2900, list, {"-flagsTL"});
        ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
        EXPECT_EQ(r.modes(), (std::vector<int>{0, 6, 2, 3, 0, 5, 6, 2}))
            << "front end, briefing, fall, level, front end, stream, intermission, fall";
        bool quit_dialog = false, save_offer = false;
        for (const TracePass& p : r.trace) {
            quit_dialog |= p.mode == 3 && p.menu == 9;
            save_offer |= p.mode == 6 && p.menu == 8;
        }
        EXPECT_TRUE(quit_dialog);
        EXPECT_TRUE(save_offer);
        EXPECT_EQ(r.trace.back().level, 1) << "the next level's fall";
        std::vector<std::string> got;
        for (int p : shots) {
            got.push_back(screen_capture_pixels(data.path("zef_shot_" + std::to_string(p) + ".ppm")));
            EXPECT_FALSE(got.back().empty()) << p;
        }
        if (is_glide(program)) continue;
        if (first.empty())
            first = got;
        else
            for (size_t i = 0; i < got.size(); i++) EXPECT_TRUE(got[i] == first[i]) << "pass " << shots[i];
    }
}

}  // namespace
