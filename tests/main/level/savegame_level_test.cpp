// A mid-level save of the sample level, written and loaded in process: every
// record comes back equal but for the fields the save clears or replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "main/aliens/alien.h"
#include "main/aliens/anim.h"
#include "main/aliens/levelscript.h"
#include "main/app/control.h"
#include "main/app/zeffopen.h"
#include "main/frontend/savegame.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"
#include "main/render/sky.h"
#include "main/level/pickups.h"
#include "main/level/player.h"
#include "main/level/sniper.h"
#include "main/level/traverse.h"
#include "main/level/weapons.h"
#include "main/render/fans.h"
#include "tests/main/level/level_services.h"
#include "tools/zefdata/packetfile.h"

Damp* hero_record();

namespace {

struct Snapshot {
    std::vector<std::vector<uint8_t>> aliens;  // packed, per arena: script alien then list
    std::vector<std::vector<uint8_t>> fans;
    std::vector<uint8_t> arena_state;
    Damp hero;
    Camera cam;
    PlayerStats stats;
};

// What the load replaces: the type (bound again when the arena is shown),
// the voice and effect slots, the floor placeholders.
void forget_replaced(std::vector<uint8_t>& packed) {
    for (size_t o : {size_t(12), size_t(344), size_t(688), size_t(692)}) memset(&packed[o], 0, 4);
    memset(&packed[352], 0, 32);
}

Snapshot take() {
    Snapshot s;
    for (int32_t k = 0; k < arena_count; k++) {
        Arena* a = &arena_table[k];
        std::vector<uint8_t> one(sizeof(Alien));
        savegame_pack_alien(&a->script_alien, one.data());
        forget_replaced(one);
        s.aliens.push_back(one);
        for (Alien* x = a->aliens; x; x = x->next) {
            savegame_pack_alien(x, one.data());
            forget_replaced(one);
            s.aliens.push_back(one);
        }
        for (Fan* f = a->fans; f; f = f->next) {
            std::vector<uint8_t> fan(reinterpret_cast<uint8_t*>(f) + 4, reinterpret_cast<uint8_t*>(f) + sizeof(Fan));
            s.fans.push_back(fan);
        }
        const uint8_t* r = reinterpret_cast<const uint8_t*>(a);
        s.arena_state.insert(s.arena_state.end(), r + 68, r + 280);
        s.arena_state.insert(s.arena_state.end(), r + offsetof(Arena, box_min), r + offsetof(Arena, fans));
    }
    s.hero = *hero_record();
    s.cam = *camera;
    s.stats = *player_stats_record();
    return s;
}

struct MidLevelSave : LevelLoad {};

TEST_F(MidLevelSave, AReloadedLevelHasEveryRecordBack) {
    load_pass(0);
    Arena* hall = named("HALL");
    show_arena(hall);
    ASSERT_NE(hall->aliens.get(), nullptr) << "the hall has its aliens";
    // References of every form: an alien's target and leader, the hero's
    // floor object and an arena request, variables and the statistics.
    Alien* first = hall->aliens;
    first->target = &hall->script_alien;
    first->leader = first;
    first->script_vars[2] = 77;
    hero_record()->floor_object = first;
    hero_record()->teleport_request = ref32<Arena>::raw(TELEPORT_END_LEVEL);
    hero_record()->level_stats[3] = 12;
    hall->script_vars[1] = 5;
    hall->part_damage[3] = 9;
    // The arena's script object away from its box's centre; the second
    // weapon in the middle of its switch.
    hall->script_alien.position = {1, 2, 3};
    player_stats_record()->health = 61;
    player_stats_record()->weapon = 2;
    player_stats_record()->requested_weapon = 2;
    player_stats_record()->rounds = 1;
    player_stats_record()->switch_timer = 0.5f;
    camera->pitch = 12.5f;
    scope_overlay = 1;
    background_mode = 1;
    // The lure and the bomb ride's words (MORE 8 to 12); two falling bombs,
    // one toward the first alien, one toward the hero.
    Alien* second = first->next;
    ASSERT_NE(second, nullptr);
    Alien* third = second->next;
    ASSERT_NE(third, nullptr);
    lure_alien = second;
    camera_hold = 1;
    top_down_height = 33.5f;
    bomb_ride_words[0] = 4;
    bomb_ride_words[1] = 7;
    for (Alien* bomb : {second, third}) {
        bomb->flags[1] &= uint8_t(~0x20);
        bomb->flags[2] &= uint8_t(~0x30);
        bomb->flags[3] |= 0x40;
    }
    second->bomb.fall_target = &first->position;
    third->bomb.fall_target = &hero_record()->position;
    // A bullet in flight at the first alien's first part.
    Bullet* b = &bullets[1];
    *b = Bullet{};
    b->state = BULLET_FLYING;
    b->arena = hall;
    b->target = first;
    b->type = &EnemyTypeTable[0];
    b->position = {1, 2, 3};
    EnemyType* target_type = first->type;
    ASSERT_NE(target_type, nullptr);
    b->target_part = target_type->parts;
    b->target_part_index = 0;
    Bullet bullet_before = *b;
    Snapshot before = take();

    char path[PATH_SIZE];
    ASSERT_TRUE(make_save_path("MID.SAV", path));
    Thumbnail t{};
    ASSERT_TRUE(savegame_write(path, &t, 0));
    int32_t mode = 0;
    ASSERT_TRUE(savegame_preview(path, nullptr, nullptr, nullptr, nullptr, &mode));
    EXPECT_EQ(mode, 1003);

    // Something else happens before the load.
    first->script_vars[2] = 1;
    hero_record()->level_stats[3] = 0;
    scope_overlay = 0;
    lure_alien = nullptr;
    camera_hold = 0;
    top_down_height = 50;
    bomb_ride_words[0] = bomb_ride_words[1] = 0;
    ASSERT_TRUE(savegame_load(path));
    EXPECT_EQ(scope_overlay, 1) << "MORE word 4";
    Alien* first_back = hall->aliens;
    ASSERT_NE(first_back, nullptr);
    Alien* second_back = first_back->next;
    ASSERT_NE(second_back, nullptr);
    EXPECT_EQ(lure_alien, second_back) << "MORE word 8";
    EXPECT_EQ(camera_hold, 1) << "MORE word 9";
    EXPECT_EQ(top_down_height, 33.5f) << "MORE word 10";
    EXPECT_EQ(bomb_ride_words[0], 4) << "MORE word 11";
    EXPECT_EQ(bomb_ride_words[1], 7) << "MORE word 12";
    EXPECT_EQ(second_back->bomb.fall_target.get(), &first_back->position);
    ASSERT_NE(second_back->next.get(), nullptr);
    EXPECT_EQ(second_back->next->bomb.fall_target.get(), &hero_record()->position);
    lure_alien = nullptr;
    camera_hold = 0;
    top_down_height = 50;
    bomb_ride_words[0] = bomb_ride_words[1] = 0;
    const Bullet& back = bullets[1];
    EXPECT_EQ(+back.state, BULLET_FLYING);
    EXPECT_EQ(back.arena.get(), hall);
    EXPECT_EQ(back.type.get(), &EnemyTypeTable[1]) << "bound again by the flight: the plain shot's is record 1";
    EXPECT_EQ(back.target.get(), hall->aliens.get());
    EXPECT_EQ(memcmp(&back.position, &bullet_before.position, sizeof back.position), 0);
    EnemyType* reloaded = hall->aliens->type;
    EXPECT_EQ(back.target_part.get(), reloaded ? reloaded->parts.get() : nullptr)
        << "the part from the target's type once its arena is shown, null without one";
    bullets[1] = Bullet{};
    EXPECT_EQ(background_mode, 1) << "MORE word 7";
    scope_overlay = 0;
    background_mode = 0;
    EXPECT_EQ(game_state.game_mode, MODE_LEVEL);
    Snapshot after = take();
    ASSERT_EQ(after.aliens.size(), before.aliens.size());
    for (size_t i = 0; i < before.aliens.size(); i++)
        for (size_t o = 0; o < sizeof(Alien); o++)
            ASSERT_EQ(after.aliens[i][o], before.aliens[i][o]) << "object " << i + 1 << " byte " << o;
    EXPECT_EQ(after.fans, before.fans);
    EXPECT_EQ(after.arena_state, before.arena_state);
    EXPECT_EQ(memcmp(&after.stats, &before.stats, sizeof(PlayerStats)), 0);
    EXPECT_EQ(memcmp(&after.cam, &before.cam, CAMERA_SAVED_BYTES), 0);
    EXPECT_EQ(after.hero.floor_object.get(), hall->aliens.get()) << "the object reference resolved";
    EXPECT_EQ(after.hero.teleport_request.raw(), TELEPORT_END_LEVEL);
    EXPECT_EQ(+after.hero.level_stats[3], 12);
    EXPECT_EQ(after.hero.current_arena.get(), hall);
    EXPECT_EQ(hall->aliens->target.get(), &hall->script_alien);
    EXPECT_EQ(hall->aliens->leader.get(), hall->aliens.get());
    leave_level();
}

TEST_F(MidLevelSave, AnotherDataVersionIsRefusedAndTheLevelLeft) {
    load_pass(0);
    char path[PATH_SIZE];
    ASSERT_TRUE(make_save_path("OLD.SAV", path));
    Thumbnail t{};
    player_stats_record()->health = 100;
    script_blob_size += 1;  // a save of another script file
    ASSERT_TRUE(savegame_write(path, &t, 0));
    script_blob_size -= 1;
    text_screen_waiting = 1;
    std::string err = capture_fd(2, [&] { EXPECT_FALSE(savegame_load(path)); });
    text_screen_waiting = 0;
    EXPECT_EQ(err, "Mismatch Version on Save File\n");
    EXPECT_EQ(arena_count, 0) << "the half-built level was left";
}

// Files built by the writer for the sample level 0 (three arenas) with the
// right version: what does not fit the level or the pools is refused before
// anything is taken, and the level is left.
TEST_F(MidLevelSave, CountsThatDoNotFitTheLevelOrThePoolsAreRefused) {
    load_pass(0);
    uint32_t version = script_blob_size;
    leave_level();
    auto file = [&](std::vector<SavedArena> arenas, Bytes play = {}) {
        std::vector<PacketSpec> p = {thumbnail_packet({}, {}), game_packet(1003, 0, 100)};
        Bytes damp(724, 0);
        for (const PacketSpec& q : mid_level_packets({version}, play, damp, {}, arenas, {})) p.push_back(q);
        return write_save_file(3, 1, p);
    };
    SavedArena empty{Bytes(1126), {}, {}};
    SavedArena crowded{Bytes(1126), std::vector<Bytes>(300, Bytes(814)), {}};
    SavedArena windy{Bytes(1126), {}, std::vector<Bytes>(20, Bytes(72))};
    // PLAY with health 151, or one item of code 0.
    Bytes too_healthy(239, 0), no_code(239, 0);
    too_healthy[0] = 151;
    no_code[188] = 1;
    struct Case {
        const char* what;
        Bytes bytes;
        bool loads;
    } cases[] = {
        {"three empty arenas", file({empty, empty, empty}), true},
        {"two arenas for three", file({empty, empty}), false},
        {"four arenas for three", file({empty, empty, empty, empty}), false},
        {"600 aliens for 400", file({crowded, crowded, empty}), false},
        {"40 fans for 32", file({windy, windy, empty}), false},
        {"health 151 in PLAY", file({empty, empty, empty}, too_healthy), false},
        {"an item without a code in PLAY", file({empty, empty, empty}, no_code), false},
    };
    char path[PATH_SIZE];
    ASSERT_TRUE(make_save_path("COUNTS.SAV", path));
    for (const Case& c : cases) {
        ASSERT_TRUE(write_file(services().data.path("SAVES/COUNTS.SAV"), c.bytes));
        text_screen_waiting = 1;
        bool loaded = false;
        std::string err = capture_fd(2, [&] { loaded = savegame_load(path); });
        text_screen_waiting = 0;
        EXPECT_EQ(loaded, c.loads) << c.what;
        if (loaded) {
            EXPECT_EQ(arena_count, 3);
            leave_level();
            continue;
        }
        EXPECT_NE(err.find("Cannot load game"), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(arena_count, 0) << c.what << ": the level was left";
    }
}

// A load that fails after it has filled the lists leaves the level without
// following what the records it has not resolved point at: an alien that
// names an arena far past the table, in the first arena or in the last
// (the first arena's records are resolved by then).
TEST_F(MidLevelSave, AFailedLoadLeavesTheLevelWithoutFollowingItsRecords) {
    load_pass(0);
    uint32_t version = script_blob_size;
    leave_level();
    auto alien_in = [](uint32_t arena) {
        Bytes a(814, 0);
        for (int i = 0; i < 4; i++) a[96 + size_t(i)] = uint8_t(arena >> (8 * i));
        return a;
    };
    SavedArena empty{Bytes(1126), {}, {}};
    struct Case {
        const char* what;
        uint32_t arena;
        size_t at;
    } cases[] = {
        {"INT_MAX in the first arena", 0x7FFFFFFFu, 0},
        {"INT_MIN in the first arena", 0x80000000u, 0},
        {"INT_MAX in the last arena", 0x7FFFFFFFu, 2},
    };
    char path[PATH_SIZE];
    ASSERT_TRUE(make_save_path("BADREF.SAV", path));
    for (const Case& c : cases) {
        std::vector<SavedArena> arenas = {empty, empty, empty};
        arenas[0].aliens = {alien_in(0), alien_in(0)};
        arenas[c.at].aliens.push_back(alien_in(c.arena));
        std::vector<PacketSpec> p = {thumbnail_packet({}, {}), game_packet(1003, 0, 100)};
        for (const PacketSpec& q : mid_level_packets({version}, {}, Bytes(724, 0), {}, arenas, {})) p.push_back(q);
        ASSERT_TRUE(write_file(services().data.path("SAVES/BADREF.SAV"), write_save_file(3, 1, p)));
        text_screen_waiting = 1;
        bool loaded = true;
        std::string err = capture_fd(2, [&] { loaded = savegame_load(path); });
        text_screen_waiting = 0;
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_NE(err.find("Cannot load game"), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(arena_count, 0) << c.what << ": the level was left";
        int free = 0;
        for (Alien* a = alien_free_list; a && free <= MAX_ALIENS; a = a->next) free++;
        EXPECT_EQ(free, MAX_ALIENS) << c.what << ": every alien back in the pool";
        EXPECT_EQ(game_state.quit_requested, 0) << c.what;
    }
}

// An alien's animation is checked as a record once, when it starts; a save
// can point it anywhere in the blob, so the load checks it again.
TEST_F(MidLevelSave, ARestoredAnimationThatIsNoRecordIsDropped) {
    load_pass(0);
    Arena* hall = named("HALL");
    show_arena(hall);
    player_stats_record()->health = 100;
    // The first two mesh aliens of the hall get bytes of the blob whose
    // header claims a frame count far past the blob; the others keep theirs.
    std::vector<Alien*> victims;
    for (Alien* a = hall->aliens; a && victims.size() < 2; a = a->next)
        if (a->type_index != 0 && a->type_index != ALIEN_SPRITE_TYPE && a->type_index < MAX_ENEMY_TYPES)
            victims.push_back(a);
    ASSERT_EQ(victims.size(), 2u) << "the hall has two mesh aliens";
    const EnemyType* type = &EnemyTypeTable[victims[0]->type_index];
    uint32_t bad = 0;
    for (uint32_t o = 0; o + 12 <= script_blob_size && !bad; o++) {
        const uint8_t* r = ScriptBlob + o;
        int32_t tracks, frames;
        memcpy(&tracks, r + 4, 4);
        memcpy(&frames, r + 8, 4);
        if (tracks >= 0 && tracks < 4 && frames > 1000000 && !check_anim_record(r, anim_record_room(r), type)) bad = o;
    }
    ASSERT_NE(bad, 0u) << "no such bytes in the sample script";
    for (Alien* victim : victims) victim->anim = ScriptBlob + bad;
    std::vector<int64_t> before;
    for (Alien* a = hall->aliens; a; a = a->next)
        before.push_back(a->anim ? a->anim.get() - ScriptBlob : -1);

    char path[PATH_SIZE];
    ASSERT_TRUE(make_save_path("ANIM.SAV", path));
    Thumbnail t{};
    ASSERT_TRUE(savegame_write(path, &t, 0));
    ASSERT_TRUE(savegame_load(path));
    size_t i = 0, dropped = 0;
    for (Alien* a = hall->aliens; a; a = a->next, i++) {
        ASSERT_LT(i, before.size());
        if (before[i] == int64_t(bad)) {
            EXPECT_EQ(a->anim.get(), nullptr) << "alien " << i;
            dropped++;
            continue;
        }
        // Sprite aliens' anim is their picture, not a record: untouched.
        if (before[i] >= 0 && a->anim) {
            EXPECT_EQ(a->anim.get() - ScriptBlob, before[i]) << "alien " << i;
        }
    }
    EXPECT_EQ(dropped, 2u);
    // One line for the record, however many aliens name it.
    const std::string log = debug_log();
    size_t first = log.find("Bad animation record");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("Bad animation record", first + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("\n\n"), std::string::npos) << "no blank line: " << log;
    leave_level();
}

// A float of a game-made save changed in its packet, the sum made right: a
// value that is not finite refuses the load as any bad record does (the
// level left, "Cannot load game"); a finite one of any size, and an integer
// field whose bits would be a NaN, load.
TEST_F(MidLevelSave, ANonFiniteFloatInAnyRecordRefusesTheLoad) {
    constexpr uint32_t NAN_BITS = 0x7FC00000u, BYTES_FF_FF_FF_7F = 0x7FFFFFFFu, PLUS_INF = 0x7F800000u,
                       MINUS_INF = 0xFF800000u, HUGE_BITS = 0x7F7FFFFFu, MINUS_HUGE = 0xFF7FFFFFu;
    load_pass(0);
    Arena* hall = named("HALL");
    show_arena(hall);
    player_stats_record()->health = 100;
    player_stats_record()->item_count = 1;
    player_stats_record()->items[0].code = ITEM_DUMMY;
    // A fan in the hall, whatever the sample level has, so that FAND is there.
    Fan* fan = alloc_fan(hall);
    ASSERT_NE(fan, nullptr);
    fan->strength = 2.0f;
    char path[PATH_SIZE];
    ASSERT_TRUE(make_save_path("FLOAT.SAV", path));
    Thumbnail t{};
    ASSERT_TRUE(savegame_write(path, &t, 0));
    leave_level();
    const std::string host = services().data.path("SAVES/FLOAT.SAV");
    Bytes made;
    ASSERT_TRUE(read_file(host, &made));
    uint8_t key = 0, step = 0;
    std::vector<PacketSpec> packets;
    ASSERT_TRUE(read_save_file(made, &key, &step, &packets));
    struct Case {
        const char* tag;
        size_t offset;  // in the first packet of the tag
        uint32_t bits;
        bool loads;
    } cases[] = {
        {"DAMP", 20, NAN_BITS, false},            // the previous position's z
        {"DAMP", 440, NAN_BITS, false},           // the camera distance
        {"DAMP", 720, MINUS_INF, false},          // the teleport heading
        {"CAME", 36, NAN_BITS, false},            // roll
        {"CAME", 48, NAN_BITS, false},            // zoom
        {"CAME", 52, NAN_BITS, false},            // eye drop
        {"CAME", 136, PLUS_INF, false},           // the listener axes
        {"PLAY", 16, BYTES_FF_FF_FF_7F, false},   // the first item's x
        {"PLAY", 199, PLUS_INF, false},           // the weapon switch timer, at an odd offset
        {"AREN", 1122, NAN_BITS, false},          // the arena's camera pitch
        {"AREN", 280 + 76, NAN_BITS, false},      // its script alien's heading
        {"AREN", 1094, NAN_BITS, false},          // its box's min x
        {"AREN", 1114, MINUS_INF, false},         // its box's max z
        {"AREN", 1106, MINUS_HUGE, true},         // its box's max x
        {"ALIE", 16, NAN_BITS, false},            // position x
        {"ALIE", 220, PLUS_INF, false},           // anim time
        {"ALIE", 722, MINUS_INF, false},          // a line's end
        {"FAND", 24, NAN_BITS, false},            // strength
        {"FAND", 32, PLUS_INF, false},            // the box's min x
        {"BULL", 32, NAN_BITS, false},            // position x
        {"BULL", 4, PLUS_INF, false},             // heading
        {"MORE", 4, MINUS_INF, false},           // the time left
        {"MORE", 8, NAN_BITS, false},            // the time budget
        {"MORE", 40, PLUS_INF, false},           // the top-down camera's height
        {"DAMP", 20, HUGE_BITS, true},
        {"MORE", 4, MINUS_HUGE, true},
        {"CAME", 48, MINUS_HUGE, true},
        {"ALIE", 76, HUGE_BITS, true},
        {"BULL", 32, MINUS_HUGE, true},
        {"FAND", 24, HUGE_BITS, true},
        {"ALIE", 564, NAN_BITS, true},            // a script variable: an integer
        {"DAMP", 396, BYTES_FF_FF_FF_7F, true},   // a global variable: an integer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " byte " + std::to_string(c.offset));
        std::vector<PacketSpec> edited = packets;
        auto p = std::find_if(edited.begin(), edited.end(), [&](const PacketSpec& q) { return q.tag == c.tag; });
        ASSERT_NE(p, edited.end());
        ASSERT_LE(c.offset + 4, p->payload.size());
        for (int i = 0; i < 4; i++) p->payload[c.offset + size_t(i)] = uint8_t(c.bits >> (8 * i));
        ASSERT_TRUE(write_file(host, write_save_file(key, step, edited)));
        text_screen_waiting = 1;
        bool loaded = false;
        std::string err = capture_fd(2, [&] { loaded = savegame_load(path); });
        text_screen_waiting = 0;
        EXPECT_EQ(loaded, c.loads) << err;
        if (loaded) {
            EXPECT_EQ(arena_count, 3);
            leave_level();
            continue;
        }
        EXPECT_EQ(err, "Cannot load game " + std::string(path) + "\n");
        EXPECT_EQ(arena_count, 0) << "the level was left";
    }
    *player_stats_record() = PlayerStats{};
}

// The frame position the hero's state rules add turns to comes whole from
// DAMP: one far out of reach restarts the state, one within it is kept. A
// state no rule knows keeps no position for the last drawn state either,
// which the first request may make the state again (a shot).
TEST_F(MidLevelSave, TheHerosFramePositionIsKeptOnlyWithinItsState) {
    struct Case {
        int32_t state, drawn, priority, position;
        bool kept;
    } cases[] = {{ST_THROW, ST_THROW, 8, -2000000000, false}, {ST_THROW, ST_THROW, 8, INT32_MAX - 1, false},
                 {ST_THROW, ST_THROW, 8, INT32_MAX, false},   {ST_THROW, ST_THROW, 8, 3, true},
                 {-1, ST_SHOOT, 0, INT32_MAX, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " after " << c.drawn << " at " << c.position);
        load_pass(0);
        player_stats_record()->health = 100;
        Damp* hero = hero_record();
        hero->anim_state = c.state;
        hero->drawn_state = c.drawn;
        hero->anim_frame = c.position;
        hero->anim_priority = c.priority;
        char path[PATH_SIZE];
        ASSERT_TRUE(make_save_path("POSE.SAV", path));
        Thumbnail t{};
        ASSERT_TRUE(savegame_write(path, &t, 0));
        ASSERT_TRUE(savegame_load(path));
        hero = hero_record();
        EXPECT_EQ(hero->anim_state, c.state);
        if (c.kept) {
            EXPECT_EQ(hero->anim_frame, c.position);
        } else {
            EXPECT_NE(hero->drawn_state, c.drawn) << "the state starts again";
        }
        // Fire held as the load ends (the first pass takes the controls the
        // last one mapped), then Up: the throw runs out and the hero walks.
        controls.fire = 1;
        testing_key(true, 72, true);
        for (int pass = 0; pass < 60; pass++) run_main_pass();
        testing_key(false, 72, true);
        run_main_pass();
        EXPECT_NE(hero_record()->anim_state, ST_THROW);
        leave_level();
    }
}

}  // namespace
