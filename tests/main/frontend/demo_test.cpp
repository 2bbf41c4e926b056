// Demo playback in process: a real key during playback ends the whole list
// and returns to the front end with the recording closed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "main/frontend/demo.h"
#include "main/frontend/options.h"
#include "main/frontend/savegame.h"
#include "tests/main/app/inputsetup.h"
#include "tests/main/frontend/frontend_setup.h"
#include "tools/zefdata/bni.h"
#include "tools/zefdata/frontend.h"
#include "tools/zefdata/packetfile.h"

namespace {

struct DemoPlayback : FrontEndWorld {
    void SetUp() override {
        FrontEndWorld::SetUp();
        ConfigRecord paths = config;
        start_input_for_test();  // the input's own configuration
        memcpy(config.cddata, paths.cddata, sizeof config.cddata);
        memcpy(config.hddata, paths.hddata, sizeof config.hddata);
        config.hduse = paths.hduse;
        DataDirs::put(DataDirs::at(dirs.cd, OPTIONS_PACK), make_bni(sample_front_end_items()));
        front_end = FrontEndState{};
    }
    void TearDown() override {
        options_leave();
        stop_input_for_test();
    }
    static bool held(int code) { return mask_has(input.keys.keys_previous, code); }
};

TEST_F(DemoPlayback, ARealKeyEndsTheListClosesTheRecordingAndEntersTheFrontEnd) {
    std::string path = dirs.root + "/keys.dem";
    DataDirs::put(path, write_packet_file({keys_packet({30}), keys_packet({30})}));
    ASSERT_TRUE(savegame_open(path.c_str()));
    demo_playing = 1;
    demo_state.set_active = 1;
    game_state.game_mode = MODE_LEVEL;
    testing_dinput_key(true, 57, false);
    poll_input();
    EXPECT_EQ(demo_playing, 0);
    EXPECT_EQ(game_state.demo_advance, 0);
    EXPECT_EQ(demo_state.set_active, 0);
    // The key state is cleared and polled again: neither the recording nor
    // the key that ended it counts.
    EXPECT_FALSE(held(30));
    EXPECT_FALSE(held(57));
    EXPECT_EQ(game_state.game_mode, MODE_FRONT_END);
    EXPECT_EQ(game_state.startup_running, 1) << "the front end with its start-up";
    // The recording is closed: a save can be written now.
    std::string save = dirs.root + "/after.sav";
    ASSERT_TRUE(savegame_create(save.c_str()));
    EXPECT_TRUE(savegame_close());
}

}  // namespace
