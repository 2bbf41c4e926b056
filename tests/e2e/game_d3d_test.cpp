// game_d3d and game_d3d_basic on the sample data: headless on the virtual
// clock, the front end's backdrop on the 16-bit screen, a new game's
// briefing, the options menu with its Direct3D row, the Direct3D menu and
// its features test, the performance screen's test, the device choice in
// windowed mode, and the start-up failures of the device. The reference
// images are game_d3d's; after a change of the picture on purpose, look at
// the new frames and remake them with:
//   ZEF_REMAKE_REFERENCE=1 build/tests/test_e2e --gtest_filter='GameD3d.TheBriefing*'
// game_d3d_basic draws the same frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <vector>
#include <string>

#include "tests/support/programs.h"
#include "tests/support/scriptrun.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/frontend.h"
#include "tools/zefdata/keyscript.h"

namespace {

const char* const PROGRAMS[] = {"game_d3d", "game_d3d_basic"};

// A 5:6:5 pixel as the shots expand it to 8 bits a component.
std::string shot_colour_565(const uint8_t* rgb) {
    uint32_t r = rgb[0] >> 3, g = rgb[1] >> 2, b = rgb[2] >> 3;
    char c[3] = {char(r << 3 | r >> 2), char(g << 2 | g >> 4), char(b << 3 | b >> 2)};
    return std::string(c, 3);
}

TEST(GameD3d, ShowsTheBackdropStillThroughTheColourTableAndEndsAtTheClose) {
    for (const char* program : PROGRAMS) {
        SampleDataCopy data;
        // Without the backdrop animation the menu stands on the ZEFOPT still.
        std::filesystem::remove(data.path("MISC/FLIC/ZEF12.FLC"));
        std::string keys = data.root + "/keys.txt";
        ASSERT_TRUE(write_text_file(keys, KeyScript().tap(10, SCRIPT_ENTER).text));
        ProgramRun r = run_program(program, data, {}, 30, {{"ZEF_TEST_SCRIPT", keys}, {"ZEF_TEST_SHOTS", "20"}});
        ASSERT_EQ(r.exit_code, 0) << program << ": " << r.err;
        std::string shot = read_host_file(data.path("zef_shot_20.ppm"));
        ASSERT_EQ(shot.size(), 15u + 640 * 480 * 3) << program;
        Bytes still = sample_front_end_still();
        int checked = 0, wrong = 0;
        for (int y = 0; y < 360; y++)
            for (int x = 0; x < 600; x++) {
                uint8_t index = still[772 + size_t(y) * 600 + size_t(x)];
                if (index < 64) continue;  // the system colours come from the text table
                if (y < 260) continue;  // the menu's texts and the cursor stand above
                size_t at = 15 + (size_t(y + 60) * 640 + size_t(x + 20)) * 3;
                checked++;
                if (shot.compare(at, 3, shot_colour_565(still.data() + 3 * index)) != 0) wrong++;
            }
        EXPECT_GT(checked, 1000) << program;
        EXPECT_EQ(wrong, 0) << program << ": pixels of the view that are not the still's";
    }
}

// Enter skips the start-up and starts a new game: the briefing. F12 opens
// the options menu on its quit row; up is the Direct3D row, Enter opens its
// menu; seven downs reach "Test", Enter runs the test's seven pages of two
// seconds; then the menu stands again. Esc goes back to the options menu on
// the Direct3D row, three ups reach the performance row and Enter runs the
// performance test until the close.
constexpr uint32_t PERFORMANCE_PASS = 660;
KeyScript direct3d_tour() {
    KeyScript k = KeyScript().tap(10, SCRIPT_ENTER).tap(20, SCRIPT_ENTER).tap(60, SCRIPT_F12).tap(70, SCRIPT_UP);
    k.tap(80, SCRIPT_ENTER);
    for (int i = 0; i < 7; i++) k.tap(100 + 6 * uint32_t(i), SCRIPT_DOWN);
    k.tap(150, SCRIPT_ENTER).tap(630, SCRIPT_ESC);
    for (int i = 0; i < 3; i++) k.tap(636 + 6 * uint32_t(i), SCRIPT_UP);
    return k.tap(PERFORMANCE_PASS, SCRIPT_ENTER);
}

struct ShotAt {
    int pass;
    const char* reference;
};
const ShotAt TOUR_SHOTS[] = {
    {40, "d3d_briefing.ppm"},      {75, "d3d_options_menu.ppm"},   {90, "d3d_menu.ppm"},
    {220, "d3d_test_textured.ppm"}, {340, "d3d_test_gouraud.ppm"}, {620, "d3d_menu_after_test.ppm"},
    {PERFORMANCE_PASS + 60, "d3d_performance.ppm"},
};

TEST(GameD3d, TheBriefingTheOptionsMenuAndTheDirect3DMenuWithItsFeaturesTest) {
    std::string shots;
    for (const ShotAt& s : TOUR_SHOTS) shots += (shots.empty() ? "" : ",") + std::to_string(s.pass);
    std::string first_program_shots[std::size(TOUR_SHOTS)];
    for (const char* program : PROGRAMS) {
        SampleDataCopy data;
        std::string keys = data.root + "/keys.txt", trace_path = data.root + "/trace.txt";
        ASSERT_TRUE(write_text_file(keys, direct3d_tour().text));
        ProgramRun r = run_program(program, data, {}, 740,
                                   {{"ZEF_TEST_SCRIPT", keys}, {"ZEF_TEST_TRACE", trace_path}, {"ZEF_TEST_SHOTS", shots}});
        ASSERT_EQ(r.exit_code, 0) << program << ": " << r.err;
        std::istringstream in(read_host_file(trace_path));
        std::vector<TracePass> trace;
        TracePass p;
        while (in >> p.mode >> p.menu >> p.level >> p.quit) trace.push_back(p);
        ASSERT_GT(trace.size(), 730u) << program;
        EXPECT_EQ(trace[40].mode, 6) << program << ": the briefing";
        EXPECT_EQ(trace[75].menu, 11) << program;
        EXPECT_EQ(trace[90].menu, 14) << program;
        EXPECT_EQ(trace[620].menu, 14) << program;
        EXPECT_EQ(trace[650].menu, 11) << program;
        EXPECT_EQ(trace.back().menu, 6) << program << ": the performance screen";
        for (size_t i = 0; i < std::size(TOUR_SHOTS); i++) {
            std::string shot = read_host_file(data.path("zef_shot_" + std::to_string(TOUR_SHOTS[i].pass) + ".ppm"));
            if (program == PROGRAMS[0]) {
                check_reference(data, TOUR_SHOTS[i].pass, TOUR_SHOTS[i].reference);
                first_program_shots[i] = shot;
            } else {
                EXPECT_EQ(shot, first_program_shots[i]) << program << " at pass " << TOUR_SHOTS[i].pass;
            }
        }
    }
}

TEST(GameD3d, WithoutADeviceItStopsWithCode1AndLogsTheFailure) {
    for (const char* program : PROGRAMS)
        for (const char* devices : {"none", "refuse"}) {
            SampleDataCopy data;
            ProgramRun r = run_program(program, data, {}, 30, {{"ZEF_D3D_DEVICES", devices}, {"zef_development", ""}});
            EXPECT_EQ(r.exit_code, 1) << program << " " << devices;
            std::string log = read_host_file(data.path("debug.err"));
            EXPECT_NE(log.find("D3D Init failed"), std::string::npos) << program << " " << devices << ": " << log;
            if (std::string(devices) == "refuse") {
                EXPECT_NE(log.find("Cannot create D3D device"), std::string::npos);
            }
        }
}

TEST(GameD3d, DebugRunsInAWindowOnTheSoftwareDevice) {
    for (const char* program : PROGRAMS) {
        SampleDataCopy data;
        ProgramRun r = run_program(program, data, {"debug"}, 30, {{"zef_development", ""}});
        EXPECT_EQ(r.exit_code, 0) << program << ": " << r.err;
        std::string log = read_host_file(data.path("debug.err"));
        EXPECT_NE(log.find("Stand-in RGB emulation"), std::string::npos) << program << ": " << log;
        EXPECT_EQ(log.find("Stand-in hardware rasterizer"), std::string::npos) << program;
    }
}

}  // namespace
