// game_d3d and game_d3d_basic on the sample data: headless on the virtual
// clock, the front end's backdrop on the 16-bit screen, the device choice in
// windowed mode, and the start-up failures of the device.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/programs.h"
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
