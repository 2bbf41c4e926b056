// The hero in the loaded sample level: his lists bound from the level's
// bundle and slot sound set, and his death: the continue-save read back by a
// reader of the packet file, the demo that ends instead, a save that cannot
// be made.
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/zeffopen.h"
#include "main/frontend/savegame.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"
#include "main/level/player.h"
#include "main/level/traverse.h"
#include "platform/win32.h"
#include "tests/main/level/level_services.h"
#include "tools/zefdata/levels.h"

namespace {

std::string continue_save_path() {
    char path[PATH_SIZE];
    EXPECT_TRUE(make_save_path("LASTGAME", path));
    return std::string(path) + ".SAV";
}

std::vector<uint8_t> read_game_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = win_fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    fclose(f);
    return bytes;
}

uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A reader of the packet file written from its description: the header's
// length and sum, SAVE in clear, then every byte XOR the key with the key
// stepped after each byte.
struct Packet {
    std::string tag;
    std::vector<uint8_t> payload;
};
bool read_packets(const std::vector<uint8_t>& file, std::vector<Packet>* out) {
    if (file.size() < 8 || u32(&file[0]) != file.size()) return false;
    uint32_t sum = 0;
    for (size_t i = 8; i < file.size(); i++) sum += file[i];
    if (sum != u32(&file[4])) return false;
    uint8_t key = 0, step = 0;
    size_t at = 8;
    auto get = [&](uint8_t* b, size_t n) {
        if (at + n > file.size()) return false;
        for (size_t i = 0; i < n; i++) {
            b[i] = file[at++];
            if (key || step) {
                b[i] ^= key;
                key = uint8_t(key + step);
            }
        }
        return true;
    };
    while (at < file.size()) {
        uint8_t head[8];
        if (!get(head, 8)) return false;
        Packet p{std::string(reinterpret_cast<char*>(head), 4), std::vector<uint8_t>(u32(head + 4))};
        if (!get(p.payload.data(), p.payload.size())) return false;
        if (p.tag == "SAVE" && p.payload.size() == 2) key = p.payload[0], step = p.payload[1];
        out->push_back(p);
    }
    return true;
}

struct HeroLevel : LevelLoad {
    Damp* hero = nullptr;
    PlayerStats* stats = nullptr;
    void SetUp() override {
        LevelLoad::SetUp();
        load_pass(0);
        ASSERT_EQ(game_state.game_mode, MODE_LEVEL);
        show_arena(named("HALL"));
        hero = hero_record();
        stats = player_stats_record();
        stats->deaths = 0;
        game_timer = FrameTimer{1.0f, 1, 4, 1.0f, 1.0f / 30, 0};
        remove(host_path(continue_save_path()).c_str());
    }
    void TearDown() override {
        demo_playing = 0;
        game_state.demo_advance = 0;
        stats->health = 100;
        LevelLoad::TearDown();
    }
    static std::string host_path(const std::string& game_path) {
        char out[PATH_SIZE];
        return win_map_path(game_path.c_str(), out, sizeof out) ? std::string(out) : game_path;
    }
    // Frames of the hero with these controls, the animation after each.
    void run(int frames, const ControlState& c) {
        for (int i = 0; i < frames && game_state.game_mode == MODE_LEVEL; i++) {
            controls = c;
            hero->prev_position = hero->position;
            update_player();
            if (game_state.game_mode == MODE_LEVEL) animate_hero();
        }
    }
    void place(Vector at, float heading) {
        hero->position = hero->prev_position = at;
        hero->heading = heading;
        hero->anim_state = hero->drawn_state = ST_STAND;
        hero->anim_priority = 0;
        hero->vertical_speed = 0;
        hero->aliens_active = 0;  // the hall's guard stays out of the way
        run(5, ControlState{});
    }
    static ControlState ahead(float step = 0.3f, float limit = 1.5f) {
        ControlState c{};
        c.forward_step = step;
        c.forward_limit = limit;
        return c;
    }
    // The last frame of the dying state: the flash passes 255.
    void die() {
        stats->health = 0;
        hero->anim_state = hero->drawn_state = ST_DYING;
        hero->anim_priority = 10;
        hero->damage_flash = 254;
        update_player();
    }
};

TEST_F(HeroLevel, TheListsAreBoundFromTheLevelsBundleAndSlotSet) {
    for (int i = 0; i < PLAYER_ANIM_COUNT; i++) {
        EXPECT_EQ(anim_count(i), sample_hero_list_frames(PLAYER_ANIM_NAMES[i])) << PLAYER_ANIM_NAMES[i];
        EXPECT_NE(anim_frame(i, 0), nullptr);
    }
    EXPECT_EQ(anim_count(Q_MUZZF), 4);
    EXPECT_EQ(anim_count(Q_JUMP), 16);
    EXPECT_EQ(anim_count(Q_RJMP), 16);
    EXPECT_EQ(anim_count(Q_CHUTE), 5);
    // Lookups past either end give the end frames.
    EXPECT_EQ(anim_frame(Q_CHUTE, 9), anim_frame(Q_CHUTE, 4));
    EXPECT_EQ(anim_frame(Q_CHUTE, -3), anim_frame(Q_CHUTE, 0));
}

// The hall's course, west from the start: a running jump into the ledge's
// face, the grab and the climb, up the slippery ramp to the platform, off
// its edge into a hard landing, and on into the hole in the floor.
TEST_F(HeroLevel, TheHallsCourse) {
    config.Skill = 1;
    stats->health = 100;
    place({SAMPLE_LEDGE_X1 + 12, 300, 0}, 180);
    ControlState jump = ahead();
    jump.jump = 1;
    run(6, jump);
    bool hung = false;
    for (int i = 0; i < 60 && !hung; i++) {
        run(1, ahead());
        hung = hero->anim_state == ST_HANG;
    }
    ASSERT_TRUE(hung) << hero->position.x << " " << hero->position.z;
    run(40, ControlState{});
    EXPECT_EQ(hero->hanging, 0);
    EXPECT_LT(hero->position.x, SAMPLE_LEDGE_X1);
    EXPECT_NEAR(hero->position.z, SAMPLE_LEDGE_TOP, 0.3f);

    int crash = 0;
    float top = 0;
    for (int i = 0; i < 600 && !crash; i++) {
        run(1, ahead());
        top = std::max(top, hero->position.z);
        crash = hero->anim_state == ST_CRASH;
    }
    EXPECT_NEAR(top, SAMPLE_DROP_TOP, 0.5f);
    ASSERT_TRUE(crash) << hero->position.x << " " << hero->position.z;
    EXPECT_LT(hero->position.x, SAMPLE_DROP_X0);
    EXPECT_EQ(stats->health, 90);
    EXPECT_GT(hero->damage_flash, 0);

    for (int i = 0; i < 300 && stats->health; i++) run(1, ahead());
    EXPECT_EQ(stats->health, 0);
    EXPECT_LE(hero->position.z, -50.0f);
    EXPECT_GT(hero->position.x, SAMPLE_PIT_X0 - 1);
}

// A mid-level save brings back the flash and the count of deaths as any
// words: the white-out goes on from the nearer end of 0..255, the count
// wraps.
TEST_F(HeroLevel, TheWhiteOutFromAFlashOutsideItsLevelsAndTheDeathCountAtItsTop) {
    game_state.level_index = 0;
    stats->deaths = INT32_MAX;
    stats->health = 0;
    hero->anim_state = hero->drawn_state = ST_DYING;
    hero->anim_priority = 10;
    hero->damage_flash = INT32_MIN;
    update_player();
    EXPECT_EQ(game_state.game_mode, MODE_LEVEL) << "from below 0 the white-out starts at 0";
    EXPECT_EQ(hero->damage_flash, 3);
    hero->damage_flash = INT32_MAX;
    update_player();
    EXPECT_EQ(game_state.game_mode, MODE_FRONT_END) << "from above 255 it is over";
    EXPECT_EQ(hero->damage_flash, 0);
    EXPECT_EQ(+stats->deaths, INT32_MIN);
}

TEST_F(HeroLevel, DeathWritesTheContinueSaveAndEntersTheFrontEnd) {
    stats->deaths = 0;
    stats->air_strike_called = 231;
    game_state.level_index = 0;
    die();
    EXPECT_EQ(game_state.game_mode, MODE_FRONT_END);
    EXPECT_EQ(+stats->deaths, 1);
    EXPECT_EQ(hero->damage_flash, 0);
    std::vector<uint8_t> file = read_game_file(continue_save_path());
    ASSERT_FALSE(file.empty());
    std::vector<Packet> packets;
    ASSERT_TRUE(read_packets(file, &packets));
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[0].tag, "SAVE");
    EXPECT_EQ(packets[1].tag, "THMB");
    EXPECT_EQ(packets[1].payload.size(), 3648u);
    ASSERT_EQ(packets[2].tag, "GAME");
    ASSERT_EQ(packets[2].payload.size(), 24u);
    const uint32_t want[6] = {3, 0, 0, 100, 1, 231};
    for (int i = 0; i < 6; i++) EXPECT_EQ(u32(&packets[2].payload[4 * i]), want[i]) << "word " << i;
    EXPECT_EQ(packets[3].tag, "SEND");
    EXPECT_TRUE(packets[3].payload.empty());
    EXPECT_TRUE(savegame_exists(continue_save_path().c_str()));
    // The front end's "continue" loads it: level 1 again, full health, the
    // death counted.
    stats->health = 0;
    ASSERT_TRUE(savegame_load(continue_save_path().c_str()));
    EXPECT_EQ(game_state.game_mode, MODE_LEVEL);
    EXPECT_EQ(game_state.level_index, 0);
    EXPECT_EQ(+stats->health, 100);
    EXPECT_EQ(+stats->deaths, 1);
    EXPECT_EQ(+stats->air_strike_called, 231);
    leave_level();
}

TEST_F(HeroLevel, ADemoEndsInsteadOfSaving) {
    demo_playing = 1;
    stats->health = 0;
    hero->anim_state = ST_STAND;
    hero->anim_priority = 0;
    hero->vertical_speed = 0;
    hero->ground_flags = GROUND_ON_GROUND;
    update_player();
    EXPECT_EQ(demo_playing, 0);
    EXPECT_EQ(game_state.demo_advance, 1);
    EXPECT_NE(hero->anim_state, ST_DYING);
    EXPECT_TRUE(read_game_file(continue_save_path()).empty());
}

// The message waits for a key: the window's close ends the wait, so the
// run goes on in a child.
TEST_F(HeroLevel, ASaveThatCannotBeMadeStillLeavesForTheFrontEnd) {
    std::string folder = host_path(continue_save_path());  // a folder in the file's place
    mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    EXPECT_EXIT(
        {
            testing_close_after(2);
            die();
            fprintf(stderr, "mode %d deaths %d\n", game_state.game_mode, stats->deaths);
            exit(0);
        },
        testing::ExitedWithCode(0), "mode 0 deaths 1");
    rmdir(folder.c_str());
}

}  // namespace
