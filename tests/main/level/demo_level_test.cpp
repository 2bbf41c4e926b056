// A recording that starts in the middle of the sample level: its level
// packets are those of a mid-level save, read by the save's reader, and the
// level is entered by the reader alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/input.h"
#include "main/app/zeffopen.h"
#include "main/frontend/savegame.h"
#include "main/level/damp.h"
#include "main/level/pickups.h"
#include "tests/main/level/level_services.h"
#include "platform/win32.h"
#include "tools/zefdata/demo.h"
#include "tools/zefdata/packetfile.h"

namespace {

uint32_t u32_at(const Bytes& b, size_t at) {
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}

// The packets of a save file after its SAVE packet, unscrambled.
std::vector<PacketSpec> save_packets(const Bytes& file) {
    std::vector<PacketSpec> out;
    size_t at = 8 + 8;  // the header, SAVE's own header
    if (file.size() < at + 2) return out;
    uint8_t key = file[at], step = file[at + 1];
    Bytes body;
    for (size_t i = at + 2; i < file.size(); i++) {
        body.push_back(uint8_t(file[i] ^ key));
        key = uint8_t(key + step);
    }
    for (size_t p = 0; p + 8 <= body.size();) {
        uint32_t length = u32_at(body, p + 4);
        if (p + 8 + length > body.size()) break;
        PacketSpec s;
        s.tag.assign(reinterpret_cast<const char*>(&body[p]), 4);
        for (size_t i = 0; i < length; i++) s.payload.push_back(body[p + 8 + i]);
        out.push_back(s);
        p += 8 + length;
    }
    return out;
}

struct MidLevelDemo : LevelLoad {};

TEST_F(MidLevelDemo, ARecordingFromTheMiddleOfTheLevelEntersItThroughTheReaderAndPlays) {
    load_pass(0);
    Damp* hero = hero_record();
    hero->position.x += 37.0f;
    player_stats_record()->health = 90;
    Vector where = hero->position;
    char path[PATH_SIZE];
    ASSERT_TRUE(make_save_path("MIDDEMO.SAV", path));
    Thumbnail t{};
    ASSERT_TRUE(savegame_write(path, &t, 0));
    Bytes file;
    FILE* f = win_fopen(path, "rb");  // a game path
    ASSERT_NE(f, nullptr);
    for (int c; (c = fgetc(f)) != EOF;) file.push_back(uint8_t(c));
    fclose(f);
    DemoRecording r;
    for (const PacketSpec& p : save_packets(file))
        if (p.tag != "THMB" && p.tag != "SEND") r.start.push_back(p);
    ASSERT_GE(r.start.size(), 5u);
    ASSERT_EQ(r.start[0].tag, "GAME");
    r.entry_keys_after = 3;  // entering the level polls the keys after MORE and PLAY
    r.frames = 6;
    r.holds = {{103, 1, 6}};
    ASSERT_TRUE(write_file(data_file_path(services().data.dir, "DEMO\\MIDDEMO.DEM"), write_demo_file(r)));
    leave_level();
    hero->position = {0, 0, 0};

    savegame_reports = 0;
    ASSERT_TRUE(savegame_start_demo("MIDDEMO.DEM"));
    ASSERT_TRUE(savegame_read_game());
    EXPECT_EQ(game_state.game_mode, MODE_LEVEL);
    ASSERT_NE(hero->current_arena.get(), nullptr) << "the reader entered the level";
    EXPECT_EQ(memcmp(&hero->position, &where, sizeof where), 0);
    // The frames after the start: one KEYS a poll, one RATE a frame wait.
    int frames = 0;
    while (demo_playing && frames < 20) {
        poll_input();
        if (!demo_playing) break;
        // After a poll the keys it saw are the previous ones.
        EXPECT_TRUE((input.keys.keys_previous[103 / 32] >> (103 % 32)) & 1) << "frame " << frames;
        sync_frame();
        frames++;
    }
    EXPECT_EQ(frames, r.frames - 1);
    EXPECT_EQ(game_state.demo_advance, 1) << "the end of the recording asks for the next entry";
    EXPECT_EQ(savegame_reports, 0);
    game_state.demo_advance = 0;
    leave_level();
}

}  // namespace
