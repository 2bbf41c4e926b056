// Sniper mode and the rides on the hero's fixture: when the scope can be
// raised and when it drops, the zoom limits, the weapon keys, mounting by
// name, the snowboard's dismount and bank, the bomb ride's drops, reloads
// and the bomber's losses.
#include "main/level/sniper.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/main/level/enemy_types.h"

#include "main/aliens/levelscript.h"
#include "main/app/debuglog.h"
#include "main/app/sound.h"
#include "main/level/loadlevel.h"
#include "main/level/weapons.h"
#include "tests/main/level/hero_world.h"
#include "tools/zefdata/alpath.h"
#include "tools/zefdata/cmi.h"
#include "tools/zefdata/wav.h"
#include "platform/testing.h"

namespace {

struct Sniper : HeroWorld {
    uint8_t* blob = nullptr;
    ModelPart* part = nullptr;
    void SetUp() override {
        HeroWorld::SetUp();
        if (!bullets) bullets = static_cast<Bullet*>(space_calloc(MAX_BULLETS * sizeof(Bullet)));
        memset(static_cast<void*>(bullets), 0, MAX_BULLETS * sizeof(Bullet));
        reset_alien_pool();
        part = static_cast<ModelPart*>(space_calloc(sizeof(ModelPart)));
        Bytes b = cmi_image("TEST.CMI", CmiFile{});
        blob = static_cast<uint8_t*>(space_calloc(b.size()));
        memcpy(blob, b.data(), b.size());
        ScriptBlob = blob;
        script_blob_size = uint32_t(b.size());
    }
    void TearDown() override {
        clear_enemy_types();
        ScriptBlob = nullptr;
        script_blob_size = 0;
        space_free(blob);
        space_free(part);
        camera_hold = 0;
        HeroWorld::TearDown();
    }
    int type(int index, const char* name) {
        name_enemy_type(index, name, part);
        return index;
    }
    Alien* rideable(const char* name, Vector at) {
        Alien* a = alloc_alien(arena);
        a->type = &EnemyTypeTable[type(1, name)];
        a->position = at;
        a->hit_points = 10000;
        a->gravity = 32.0f;
        a->flag_word = 0x02000000u;  // the control bit
        return a;
    }
    // A ramp rising 60 along +x from x 380 to 620 (about 14 degrees) in a
    // room of 800 x 600.
    void use_ramp_room() {
        Room r;
        room_box(r, {0, 0, 0}, {800, 600, 300}, {{-10}, {-11}, {-12}});
        room_ramp(r, {380, 400, 0}, {620, 520, 60}, 0, {-24}, {-25});
        use_room(r);
    }
    // The hero on a snowboard at the point, both turned to the heading.
    Alien* board_at(Vector at, float heading) {
        reset_hero(at, heading);
        Alien* board = rideable("XSNOWB", at);
        mount_alien(board);
        hero->ridden_heading = heading;
        board->heading = heading;
        return board;
    }
    // The scope up and running, the hero standing on the floor.
    void scope_up() {
        hero->sniper_mode = 1;
        hero->scope_phase = 3;
        hero->ground_flags = GROUND_ON_GROUND;
        camera->zoom = 1.0f;
    }
};

TEST_F(Sniper, FallingOrRisingLeavesTheScope) {
    struct Case {
        float vertical;
        bool on_ground;
        int gravity;
        bool stays;
        const char* line;  // the development text line: the speed after this frame's gravity
    } cases[] = {{0, true, 1, true, ""},         {-20, false, 1, true, ""},  {-31, false, 1, false, "Vel: -33.13"},
                 {5, false, 1, false, "Vel:   2.87"}, {-31, false, 0, true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertical << " " << c.on_ground << " " << c.gravity);
        reset_hero({50, 150, 0}, 0);
        scope_up();
        hero->gravity_on = c.gravity;
        hero->vertical_speed = c.vertical;
        if (!c.on_ground) hero->ground_flags = 0, hero->position.z = 50;
        debug_message[0] = 0;
        update_sniper_mode();
        EXPECT_EQ(hero->sniper_mode != 0, c.stays);
        EXPECT_STREQ(debug_message, c.line);
    }
}

TEST_F(Sniper, ZoomStopsAtItsLimits) {
    scope_up();
    controls.zoom_step = -0.1f, controls.zoom_limit = -0.1f;
    for (int i = 0; i < 200; i++) update_sniper_zoom();
    EXPECT_FLOAT_EQ(+camera->zoom, 0.25f) << "no target";
    // A tall target far away allows less: 1.5 x 20 / 600 = 0.05, a quarter of it.
    Alien* far = alloc_alien(arena);
    far->position = Vector{650, 150, 0};
    const float box[6] = {648, 148, 0, 652, 152, 20};
    memcpy(far->world_box, box, sizeof box);
    hero->crosshair_hit = 1;
    hero->crosshair_alien = far;
    for (int i = 0; i < 200; i++) update_sniper_zoom();
    EXPECT_NEAR(camera->zoom, 0.0125f, 1e-5);
    EXPECT_NEAR(+hero->zoom_limit, 0.05f, 1e-6);
    controls.zoom_step = 0.1f, controls.zoom_limit = 0.1f;
    for (int i = 0; i < 400; i++) update_sniper_zoom();
    EXPECT_EQ(+camera->zoom, 1.0f) << "the widest";
}

TEST_F(Sniper, WeaponKeysAndStepsSkipEmptyWeapons) {
    struct Case {
        const char* what;
        int start;
        int ammo[6];
        int key;   // a number key, or -1 none
        int step;  // +1 next, -1 previous
        int chosen;
    } cases[] = {
        {"key 0", 3, {0, 1, 1, 1, 1, 1}, 0, 0, 0},
        {"key 2 with rounds", 0, {0, 0, 3, 0, 0, 0}, 2, 0, 2},
        {"key 2 without", 0, {0, 5, 0, 0, 0, 0}, 2, 0, 0},
        {"next skips empty", 0, {0, 0, 0, 4, 0, 0}, -1, 1, 3},
        {"next wraps to the rifle", 3, {0, 1, 0, 2, 0, 0}, -1, 1, 0},
        {"previous from the rifle wraps", 0, {0, 0, 1, 0, 0, 2}, -1, -1, 5},
        {"previous skips to the rifle", 2, {0, 0, 1, 0, 0, 0}, -1, -1, 0},
        {"nothing pressed", 4, {0, 0, 0, 0, 1, 0}, -1, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controls = ControlState{};
        for (int i = 0; i < 6; i++) stats->ammo[i] = c.ammo[i];
        stats->requested_weapon = int8_t(c.start);
        if (c.key >= 0) controls.number[c.key] = 1;
        controls.item_next = c.step > 0;
        controls.item_prev = c.step < 0;
        select_sniper_weapon();
        EXPECT_EQ(+stats->requested_weapon, c.chosen);
    }
}

size_t count_of(const std::string& text, const char* what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The name picks the ride. A name of no ride, or a vehicle touched in the
// air, is held with no ride flags and logged; the next frame drops it with
// its control bit, so it is not mounted again.
TEST_F(Sniper, MountingByTypeName) {
    struct Case {
        const char* what;
        const char* name;
        float air_time;
        uint32_t flags;
    } cases[] = {{"XD", "XD", 0, RIDE_VEHICLE},
                 {"XD2", "XD2", 0, RIDE_VEHICLE},
                 {"XSNOWB", "XSNOWB", 0, RIDE_SNOWBOARD},
                 {"XSNOWB in the air", "XSNOWB", 5, RIDE_SNOWBOARD},
                 {"X_STRIKE", "X_STRIKE", 0, RIDE_BOMB},
                 {"XE", "XE", 0, RIDE_BOMB},
                 {"XDX", "XDX", 0, 0},
                 {"XD in the air", "XD", 5, 0},
                 {"XD2 in the air", "XD2", 0.5f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_hero({50, 150, 0}, 0);
        hero->air_time = c.air_time;
        Alien* a = rideable(c.name, {60, 150, 0});
        a->heading = 45;
        const size_t logged = count_of(logdir.log(), "Unrecognised controlalien");
        mount_alien(a);
        EXPECT_EQ(+hero->ride_flags, c.flags);
        EXPECT_EQ(hero->held_alien.get(), a);
        EXPECT_EQ(count_of(logdir.log(), "Unrecognised controlalien"), logged + (c.flags ? 0 : 1));
        if (c.flags) {
            EXPECT_EQ(+hero->ridden_heading, 45.0f);
        } else {
            // Touched again every frame: it carries the hero.
            hero->floor_object = a;
            hero->carried = 1;
            frame();
            EXPECT_EQ(hero->held_alien.get(), nullptr) << "dropped by the next frame";
            EXPECT_EQ(a->flag_word & 0x02000000u, 0u) << "its control bit cleared";
            EXPECT_EQ(count_of(logdir.log(), "Unrecognised controlalien"), logged + 2);
            frame();
            EXPECT_EQ(hero->held_alien.get(), nullptr) << "not mounted again";
            hero->floor_object = nullptr;
            hero->carried = 0;
        }
        if (c.flags == RIDE_BOMB) {
            EXPECT_EQ(camera_hold, 1);
            EXPECT_EQ(top_down_height, 50.0f);
            EXPECT_EQ(+hero->bombs_ready, 10);
            EXPECT_EQ(+hero->forward_speed, 300.0f);
        }
        camera_hold = 0;
    }
}

TEST_F(Sniper, OffTheSnowboardItKeepsTheHerosSpeed) {
    Alien* board = rideable("XSNOWB", {50, 150, 0});
    mount_alien(board);
    hero->ridden_heading = 90;
    hero->forward_speed = 2.0f;
    hero->side_speed = 0.5f;
    hero->vertical_speed = 3.0f;
    dismount_alien();
    EXPECT_NEAR(board->velocity.x, 33.0f * 0.5f, 1e-4);
    EXPECT_NEAR(board->velocity.y, 33.0f * 2.0f, 1e-4);
    EXPECT_EQ(+board->velocity.z, 3.0f);
    EXPECT_EQ(+board->gravity, 64.0f);
    EXPECT_EQ(+hero->air_time, 1.0f);
    EXPECT_EQ(hero->held_alien.get(), nullptr);
}

TEST_F(Sniper, TheBoardBanksOnASlope) {
    use_ramp_room();
    Alien* board = board_at({440, 460, 15}, 0);
    // The bank turns 90 degrees a second toward the slope the probes find
    // ahead of and behind the board, which rides a quarter unit low.
    update_snowboard();
    EXPECT_FLOAT_EQ(+board->pitch, 3.0f);
    for (int i = 0; i < 29; i++) update_snowboard();
    EXPECT_GT(+board->pitch, 10.0f) << "uphill along +x";
    EXPECT_LT(+board->pitch, 30.0f);
    const float uphill = hero->forward_speed;
    // Downhill the bank goes the other way, past 180.
    board = board_at({560, 460, 45}, 180);
    for (int i = 0; i < 30; i++) update_snowboard();
    EXPECT_GT(+board->pitch, 330.0f);
    EXPECT_LT(+board->pitch, 360.0f);
    EXPECT_GT(+hero->forward_speed, uphill) << "faster downhill";
}

// The vehicle carries the hero along its heading as the forward input
// builds up, turns by the turn input, sits where the hero is, and fires
// while fire is held.
TEST_F(Sniper, TheVehicleDrivesTurnsAndFires) {
    Alien* car = rideable("XD", {50, 150, 0});
    mount_alien(car);
    ASSERT_EQ(+hero->ride_flags, RIDE_VEHICLE);
    hero->ridden_heading = 0;
    hero->ground_flags = GROUND_ON_GROUND;
    controls.vehicle_forward_step = 0.0222222f;
    controls.vehicle_forward_limit = 0.3333333f;
    for (int i = 0; i < 30; i++) update_ride_vehicle();
    EXPECT_NEAR(+hero->forward_speed, 0.3333333f, 1e-5) << "at its limit";
    EXPECT_GT(hero->position.x, 55.0f);
    EXPECT_NEAR(hero->position.y, 150.0f, 1e-3);
    EXPECT_EQ(+car->position.x, +hero->position.x);
    EXPECT_EQ(+car->anim_rate, 30.0f) << "animated while it moves";
    // A turn to the right lowers the heading; without input both speeds decay.
    controls.vehicle_turn_step = 0.675f;
    controls.vehicle_turn_limit = 3.0f;
    for (int i = 0; i < 10; i++) update_ride_vehicle();
    EXPECT_GT(hero->ridden_heading, 300.0f);
    EXPECT_EQ(+car->heading, +hero->ridden_heading);
    controls = ControlState{};
    controls.fire = 1;
    update_ride_vehicle();
    EXPECT_EQ(car->flags[0] & 0x01, 0x01);
    EXPECT_EQ(+hero->alert_counter, 10);
    controls.fire = 0;
    for (int i = 0; i < 60; i++) update_ride_vehicle();
    EXPECT_EQ(car->flags[0] & 0x01, 0);
    EXPECT_EQ(+hero->alert_counter, 0);
    EXPECT_EQ(+hero->forward_speed, 0.0f);
    EXPECT_EQ(+car->anim_rate, 0.0f);
}

// Down a slope the board sticks to the floor (it would leave it at every
// step otherwise).
TEST_F(Sniper, TheBoardSticksToTheSlopeGoingDown) {
    use_ramp_room();
    board_at({600, 460, 55}, 180);
    for (int i = 0; i < 5; i++) update_snowboard();  // down onto the ramp
    int grounded = 0, frames = 0;
    while (hero->position.x > 430 && frames < 200) {
        update_snowboard();
        frames++;
        grounded += hero->player_floor != nullptr;
    }
    EXPECT_EQ(grounded, frames) << "on the floor every frame of the way down";
    EXPECT_GT(frames, 10);
}

// The board's own path: its time moves to the point nearest the hero, and
// the ride heading turns toward the way the path runs there.
TEST_F(Sniper, TheBoardFollowsItsPath) {
    std::vector<PathKey> keys;
    for (int t = 0; t <= 100; t++)
        keys.push_back({t, {100.0f + 2.0f * float(t), 150.0f, 0.0f}, {2, 0, 0}, {2, 0, 0}});
    const Bytes record = path_record(keys);
    uint8_t* path = static_cast<uint8_t*>(space_calloc(record.size()));
    memcpy(path, record.data(), record.size());
    ScriptBlob = path;
    script_blob_size = uint32_t(record.size());
    Room r;  // open floor: the ledge of the hero's room would stand on the path
    room_box(r, {0, 0, 0}, {800, 600, 300}, {{-10}, {-11}, {-12}});
    use_room(r);
    reset_hero({140, 160, 0}, 90);
    Alien* board = rideable("XSNOWB", {140, 160, 0});
    mount_alien(board);
    board->path = path;
    board->path_time = 0;
    hero->ridden_heading = 90;
    update_snowboard();
    // The hero is nearest the time 20 (x 140); he moved along the heading.
    EXPECT_NEAR(+board->path_time, 20.0f, 0.3f);
    EXPECT_EQ(+board->path_stop, int16_t(board->path_time));
    EXPECT_LT(hero->ridden_heading, 90.0f) << "turned toward the path's way, +x";
    for (int i = 0; i < 200; i++) update_snowboard();
    EXPECT_LT(std::fabs(std::remainder(+hero->ridden_heading, 360.0f)), 10.0f) << "riding along the path";
    EXPECT_GT(+board->path_time, 30.0f);
    // With the hero behind the board's time the nearest point is looked for
    // back along the path: one step back and a fifth, as far as the fine
    // search reaches in a frame.
    reset_hero({140, 160, 0}, 90);
    mount_alien(board);
    board->path_time = 30;
    hero->ridden_heading = 90;
    update_snowboard();
    EXPECT_NEAR(+board->path_time, 28.8f, 0.01f);
    EXPECT_EQ(+board->path_stop, 28);
    // A save keeps a board's time of any size: far before the path the
    // search still moves it, and the stop it leaves is a 16-bit word.
    for (float far : {-1e5f, -4e4f}) {
        reset_hero({140, 160, 0}, 90);
        mount_alien(board);
        board->path_time = far;
        update_snowboard();
        EXPECT_NE(+board->path_time, far);
    }
    ScriptBlob = blob;
    script_blob_size = 0;
    space_free(path);
}

TEST_F(Sniper, OneBombAPressReloadsAndTheBombersLosses) {
    type(2, "XBN_BOMB");
    Alien* bomber = rideable("X_STRIKE", {200, 150, 80});
    mount_alien(bomber);
    controls.fire = 1;
    for (int i = 0; i < 5; i++) update_bomb_ride();
    EXPECT_EQ(+hero->bombs_ready, 9) << "one a press";
    controls.fire = 0;
    update_bomb_ride();
    controls.fire = 1;
    update_bomb_ride();
    EXPECT_EQ(+hero->bombs_ready, 8);
    controls.fire = 0;
    // One a second, up to ten.
    for (int i = 0; i < 30; i++) update_bomb_ride();
    EXPECT_EQ(+hero->bombs_ready, 9);
    for (int i = 0; i < 120; i++) update_bomb_ride();
    EXPECT_EQ(+hero->bombs_ready, 10);
    // What the bomber loses the hero takes, scaled by the skill and past
    // his invulnerability; the bomber dies with him. A save brings the
    // bomber's hit points back as any word: from the bottom of the word the
    // loss is more than the word holds.
    struct Case {
        const char* what;
        int32_t skill, bomber_hit_points, health, after;
        bool bomber_lives;
    } cases[] = {{"a loss passed on", 1, 10000 - 7, 100, 93, true},
                 {"the loss that kills the hero", 1, 10000 - 7, 5, 0, false},
                 {"a bomber at the bottom of the word", 1, INT32_MIN, 100, 0, false},
                 {"... at skill 0", 0, INT32_MIN, 100, 0, false},
                 {"... at skill 2", 2, INT32_MIN, 100, 0, false},
                 {"a loss past half the word at skill 2", 2, 10000 - 0x40000000, 100, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!bomber->in_use) {
            bomber = rideable("X_STRIKE", {200, 150, 80});
            mount_alien(bomber);
        }
        config.Skill = c.skill;
        stats->health = c.health;
        hero->invulnerable_time = 5.0f;
        bomber->hit_points = c.bomber_hit_points;
        update_bomb_ride();
        config.Skill = 1;
        EXPECT_EQ(+stats->health, c.after);
        EXPECT_EQ(bomber->in_use != 0, c.bomber_lives);
        if (c.bomber_lives) {
            EXPECT_EQ(+bomber->hit_points, 10000);
        }
    }
    EXPECT_EQ(bomb_ride_fall_time(true, 0, 32), 2.5f) << "no height";
    EXPECT_EQ(bomb_ride_fall_time(true, 16, 0), 2.5f) << "no gravity";
    EXPECT_EQ(bomb_ride_fall_time(true, 16, 32), 1.0f);
}

// The cross-hair of the bomb ride is drawn where the hero record holds it.
// Only the ride's update keeps it on the view, and the lift at a level's end
// skips that update while the overlay is still drawn: a save can leave the
// cross at any float.
TEST_F(Sniper, TheBombCrossASaveLeavesIsDrawnWhereverItIs) {
    Alien* bomber = rideable("X_STRIKE", {200, 150, 80});
    mount_alien(bomber);
    hero->lifted_off = 1;
    const float far[][2] = {{3e38f, -3e38f}, {-3e38f, 3e38f}, {300.0f, 180.0f}};
    for (const auto& at : far) {
        hero->forward_speed = at[0];
        hero->side_speed = at[1];
        update_player();
        EXPECT_EQ(+hero->forward_speed, at[0]) << "the lift leaves the ride alone";
        draw_bomb_ride_overlay();
    }
}

// The drop's sound is the bomb's own and follows it down: the voice reads
// the bomb's position while it falls and clears the bomb's field when it
// stops.
TEST_F(Sniper, TheDroppedBombsSoundFollowsTheBomb) {
    testing_sound_fail_none();
    SOUND_Shutdown();
    ASSERT_EQ(SOUND_Init(1), 1);
    WavSpec spec;
    const Bytes wav = write_tone_wav(spec, 441, 0.5, 500);
    SoundSample* drop = SOUND_Load("DROP", wav.data(), uint32_t(wav.size()), 32767, 0);
    ASSERT_NE(drop, nullptr);
    const int bomb_type = type(2, "XBN_BOMB");
    Alien* bomber = rideable("X_STRIKE", {200, 150, 80});
    mount_alien(bomber);
    controls.fire = 1;
    update_bomb_ride();
    controls.fire = 0;
    Alien* bomb = nullptr;
    for (Alien* a = arena->aliens; a; a = a->next)
        if (a->type_index == bomb_type) bomb = a;
    ASSERT_NE(bomb, nullptr);
    SoundVoice* v = SOUND_FindVoice(drop);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(bomb->voice.get(), v);
    EXPECT_EQ(v->owner, &bomb->voice);
    EXPECT_EQ(v->origin, static_cast<const void*>(&bomb->position));
    EXPECT_EQ(v->mode & 0xFFFFFF, 0x2000Eu);
    SOUND_StopVoice(v);
    EXPECT_EQ(bomb->voice.get(), nullptr) << "the stop clears the bomb's field";
    SOUND_Shutdown();
}

}  // namespace
