// The air strike: the bomber's five keys, its drops, the crash variant,
// and the falling bomb that arms itself on contact.
#include <cmath>
#include <cstring>

#include "main/aliens/boxtests.h"
#include "main/aliens/path.h"
#include "tools/zefdata/alpath.h"
#include "tests/main/aliens/world/special_world.h"

namespace {

// These tests launch the air strike on a small level, read back the key record it fills, and then
// run the bomber either through whole frames or by calling its update directly. A launch comes
// first each time, because it builds the five keys that key() reads and returns the bomber whose
// path, drops and end are checked. The crash switch lives in the player's stats and is set before
// the launch, since it changes the keys as well as the flight. The second fixture tests the timed
// bomb that drifts at a target, arms itself and burns a fuse. Outcomes are judged from the
// recorded blasts and fly-bys, the log, and the fields of the aliens.
struct PathKeyRead {
    int32_t time;
    Vector position, in, out;
};

struct AirStrike : SpecialWorld {
    void SetUp() override {
        SpecialWorld::SetUp();
        effects();
        world_record.show_pass = false;
        world_record.blasts_pass = false;
        // The top of 200 matters to the expected keys: the bomber starts 30 above it, at 230.
        arenas[0].box_max = {800, 600, 200};
    }
    // The hero at the point facing the heading, aiming at the target.
    void aim(Vector at, float heading, Vector target) {
        hero->position = at;
        hero->heading = heading;
        hero->aim_point = target;
        hero->aim_valid = 1;
    }
    // Reads key i of the record the last launch built: a 4-byte count, then keys PATH_POINT_BYTES
    // apart, each with its time at 0, position at 4, in tangent at 16 and out tangent at 28. The
    // result is a copy, so it stays as read when a later launch rewrites the record. The index is
    // not checked against the count, so i must be 0 to 4 and a launch must have come before.
    PathKeyRead key(int i) {
        PathKeyRead k;
        // The bytes are copied out with memcpy, so the record needs no particular alignment.
        const uint8_t* p = air_strike_path() + 4 + size_t(i) * PATH_POINT_BYTES;
        memcpy(&k.time, p, 4);
        memcpy(&k.position, p + 4, 12);
        memcpy(&k.in, p + 16, 12);
        memcpy(&k.out, p + 28, 12);
        return k;
    }
    // Counts matches in one copy of the log, moving on a single character after each. The log is
    // cumulative, so a test that runs several cases has to subtract the count it started with.
    int log_count(const std::string& text) {
        const std::string l = log();
        int n = 0;
        for (size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1)) n++;
        return n;
    }
    // The dropped bombs are aliens of their own type, so they are found by type and not through
    // the bomber.
    std::vector<Alien*> teeth() { return of_type("X_TOOTH"); }
};

TEST_F(AirStrike, WithoutTheBomberTypeOnlyTheFlyByRuns) {
    // The list names the bomber's type as the one the level goes without. The launch then returns
    // null, yet the fly-by has already been asked for.
    special_level("", 10, {"X_STRIKE"});
    aim({100, 100, 0}, 0, {200, 100, 0});
    EXPECT_EQ(launch_air_strike(), nullptr);
    ASSERT_EQ(world_record.fly_bys.size(), 1u);
    EXPECT_EQ(world_record.fly_bys[0], 0);
    EXPECT_EQ(live(T_STRIKE), 0);
}

TEST_F(AirStrike, TheBomberComesFromBehindOverTheTargetOnTimedKeys) {
    special_level();
    // Heading 0 faces along x, so 50 behind the hero at the origin is x = -50, and the target at
    // 100 lies 150 ahead of the first key.
    aim({0, 0, 0}, 0, {100, 0, 0});
    Alien* b = launch_air_strike();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(world_record.fly_bys.size(), 1u) << "after the fly-by";
    EXPECT_EQ(+b->flag_word, 0x85E20u);
    EXPECT_EQ(+b->hit_points, 65000);
    EXPECT_EQ(+b->thrown.item_kind, 128);
    EXPECT_EQ(b->path.get(), air_strike_path());
    // The path clock starts at 1 and not at 0, which matters to a test that counts updates or path
    // units from the launch.
    EXPECT_FLOAT_EQ(+b->path_time, 1.0f);
    EXPECT_EQ(+b->path_stop, -1);
    const Vector p = b->position, t = b->move_target;
    EXPECT_FLOAT_EQ(p.x, -50.0f) << "50 behind the hero";
    EXPECT_FLOAT_EQ(p.z, 230.0f) << "30 over the arena's top";
    EXPECT_FLOAT_EQ(t.z, 32.0f);
    // Nothing in the way: K1 = K0; K4 as far beyond the target at K0's
    // height, K3 = K4; a path unit per 5 of distance.
    uint32_t count;
    memcpy(&count, air_strike_path(), 4);
    EXPECT_EQ(count, 5u);
    // From the first key to the target key it is 150 along x and 230 - 32 = 198 down, which gives
    // about 248.4.
    const float leg = std::sqrt(150.0f * 150.0f + 198.0f * 198.0f);
    // The division is cut to a whole number before it is doubled: 248.4 / 5 gives 49, so the last
    // two keys are at 98, where doubling first would give 99.
    const int32_t times[5] = {0, 0, int32_t(leg / 5), 2 * int32_t(leg / 5), 2 * int32_t(leg / 5)};
    // The target key is at 100, and the last two lie as far beyond it as the first lies before it:
    // 100 + 150 = 250.
    const float xs[5] = {-50, -50, 100, 250, 250};
    for (int i = 0; i < 5; i++) {
        const PathKeyRead k = key(i);
        EXPECT_EQ(k.time, times[i]) << i;
        EXPECT_FLOAT_EQ(k.position.x, xs[i]) << i;
        // Tension 1 makes every tangent zero: the bomber eases through each key.
        EXPECT_EQ(k.in.x, 0.0f);
        EXPECT_EQ(k.out.z, 0.0f);
    }
}

TEST_F(AirStrike, KeysBehindWallsMoveTowardTheTargetAndLiftIt) {
    special_level();
    use_room();  // the pillar at x and y 100..160 stands between the target and K0
    // Heading 180 faces down x, so 50 behind the hero at 200 is 250. The line from there to the
    // target at 50 runs along y = 130, straight through the pillar.
    aim({200, 130, 0}, 180.0f, {50, 130, 0});
    ASSERT_NE(launch_air_strike(), nullptr);
    const PathKeyRead k0 = key(0), k1 = key(1), k2 = key(2), k3 = key(3);
    EXPECT_FLOAT_EQ(k0.position.x, 250.0f);
    EXPECT_LT(k1.position.x, 100.0f) << "moved past the pillar";
    EXPECT_GT(k1.position.x, 50.0f) << "never past the target";
    EXPECT_GT(k2.position.z, 32.0f) << "more than seven steps lift the target key";
    // Mirroring the first key about the target would give 2 * 50 - 250 = -150, so a K3 between 0
    // and 50 shows that it was pulled back toward the target.
    EXPECT_GT(k3.position.x, 0.0f) << "K3 comes back inside the room";
    EXPECT_LT(k3.position.x, 50.0f);
}

// Flies the bomber from launch to the end of its path and notes the path time at which its drop
// counter rises. The counter counts attempts and not bombs made: with 4 parts it still reaches 10,
// and the other 6 attempts each leave a line in the log.
TEST_F(AirStrike, TenAttemptsOneDropAnUpdateFromTheBombPartsThereAre) {
    struct Case {
        int parts;
        float speed;        // path units a turn
        int drops;          // attempts before the path ends
    };
    // A fast bomber falls behind its drops and leaves with bombs unused.
    const Case cases[] = {{10, 1.0f, 10}, {4, 1.0f, 10}, {10, 4.0f, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parts << " parts at " << c.speed);
        special_level("", c.parts);
        // The log keeps the lines of earlier cases, so this count is taken off at the end.
        const int logged = log_count("Bones tooth not found");
        aim({0, 0, 0}, 0, {100, 0, 0});
        Alien* b = launch_air_strike();
        ASSERT_NE(b, nullptr);
        b->path_speed = c.speed;
        const PathKeyRead k2 = key(2);
        int made = 0, frames = 0;
        std::vector<float> drop_times;
        // The limit of 400 frames turns a bomber that does not leave into a failed check and not
        // an endless loop.
        while (b->in_use && frames < 400) {
            const int before = b->thrown.bombs_dropped;
            // Cleared before each frame, so a 1 afterwards must have been set by that frame.
            hero->item_use_restricted = 0;
            frame();
            frames++;
            // The update that ends the path removes the bomber and does not mark the hero busy, so
            // the checks below must not run for it.
            if (!b->in_use) break;
            EXPECT_EQ(+hero->item_use_restricted, 1) << "the strike keeps the hero busy";
            const int now = b->thrown.bombs_dropped;
            EXPECT_LE(now - before, 1) << "one drop an update at most";
            if (now != before) drop_times.push_back(+b->path_time);
            // Keeps the largest number of teeth seen at once, since a tooth may be gone again by
            // the time the bomber leaves.
            made = int(teeth().size()) > made ? int(teeth().size()) : made;
        }
        EXPECT_EQ(+b->in_use, 0) << "removed when its path ended";
        ASSERT_EQ(int(drop_times.size()), c.drops);
        // The tenth entry exists only in the runs at speed 1; the fast run has 8 drops, and
        // reading drop_times[9] there would go past the end. From 12 before key 2 to 15 after it
        // is 27 units over nine gaps, 3 units a drop on average.
        if (c.speed == 1.0f) {
            EXPECT_FLOAT_EQ(drop_times[0], float(k2.time) - 12.0f) << "the first 12 units before key 2";
            EXPECT_FLOAT_EQ(drop_times[9], float(k2.time) + 15.0f) << "the tenth 15 after it";
        }
        // For 10 drops and 4 parts this expects 6 lines; for 8 drops and 10 parts it expects none.
        EXPECT_EQ(log_count("Bones tooth not found") - logged, c.drops > c.parts ? c.drops - c.parts : 0);
        if (c.speed == 1.0f) {
            EXPECT_EQ(made, c.parts);
        }
        // Teeth still about would be counted in the next case, so they are removed and reaped
        // here. teeth() builds its own list, so removing aliens does not disturb the loop.
        for (Alien* t : teeth()) remove_alien(t);
        reap_dead_aliens(&arenas[0]);
    }
}

TEST_F(AirStrike, ADroppedToothFallsAsAHandBombWithItsSound) {
    special_level("", 1);
    aim({0, 0, 0}, 0, {100, 0, 0});
    Alien* b = launch_air_strike();
    ASSERT_NE(b, nullptr);
    // The bit is looked up first, so that the check after the update can tell whether the first
    // drop hid this very part.
    const uint32_t bomb_bit = part_bit(find_model_part_index(b, "BOMB_0"));
    // Puts the path clock at the first drop time, so a single update drops the bomb without flying
    // the way there.
    b->path_time = float(key(2).time) - 12.0f;
    update_thrown_item(b);
    EXPECT_TRUE(b->hidden_parts & bomb_bit) << "the bomb part is gone from the bomber";
    const std::vector<Alien*> t = teeth();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(+t[0]->thrown.item_kind, 5);
    EXPECT_EQ(+t[0]->thrown.countdown, 900);
    EXPECT_FLOAT_EQ(+t[0]->velocity.z, -5.0f);
    // Masked, so other bits may be set as well; the test asks just that these are.
    EXPECT_EQ(t[0]->flag_word & 0x818A6u, 0x818A6u);
    EXPECT_STREQ(t[0]->loop_sound.get(), "DROP");
    // It falls until it meets something, then blows up like a hand bomb.
    t[0]->contact = CONTACT_FLOOR;
    update_thrown_item(t[0]);
    EXPECT_EQ(+t[0]->in_use, 0);
    ASSERT_EQ(world_record.blasts.size(), 2u);
    EXPECT_EQ(world_record.blasts[0].damage, 150);
}

TEST_F(AirStrike, WithTheCrashSwitchItLeavesItsPathHalfWayAndCrashes) {
    special_level();
    // Set before the launch because K3 and K4 already differ when the launch returns.
    player_stats_record()->air_strike_called = 1;
    aim({0, 0, 0}, 0, {100, 0, 0});
    Alien* b = launch_air_strike();
    ASSERT_NE(b, nullptr);
    const PathKeyRead k1 = key(1), k2 = key(2), k3 = key(3), k4 = key(4);
    // The path now goes on down through the target: 64 - 230 = -166, where the plain strike climbs
    // back to 230.
    EXPECT_FLOAT_EQ(k4.position.z, 2 * 32.0f - 230.0f) << "K4 = 2 K2 - K0";
    EXPECT_FLOAT_EQ(k3.position.x, (k2.position.x + k4.position.x) / 2);
    // The expected time is worked out from the keys as read, so the check holds for whatever times
    // the launch gave them.
    const float middle = (float(k1.time) + float(k2.time)) / 2;
    int frames = 0;
    // Ends when the bomber drops its path, not when it is removed; the checks below need it still
    // alive.
    while (b->path && frames < 400) {
        frame();
        frames++;
    }
    EXPECT_GT(+b->path_time, middle);
    EXPECT_LT(+b->path_time, middle + 1.5f) << "left at the middle of keys 1 and 2";
    EXPECT_TRUE((b->flag_word & 6) == 6) << "falls and collides";
    EXPECT_EQ(+b->friction, 0.0f);
    EXPECT_GT(+b->velocity.x, 0.0f) << "flies on as it moved";
    EXPECT_TRUE(teeth().empty()) << "no bombs";
    // One more frame with no path and no contact shows that the lost path alone does not end a
    // crashing bomber, as it would end a plain one.
    frame();
    EXPECT_EQ(+b->in_use, 1) << "still in the air";
    b->contact = CONTACT_WALL;
    update_thrown_item(b);
    EXPECT_EQ(+b->in_use, 0);
    ASSERT_EQ(world_record.blasts.size(), 2u);
    // The crash makes two blasts, the strong one first; their order is part of what is checked.
    EXPECT_EQ(world_record.blasts[0].damage, 450);
    EXPECT_EQ(world_record.blasts[1].damage, 67);
    EXPECT_EQ(world_record.blasts[0].kind, -6);
    EXPECT_FLOAT_EQ(world_record.blasts[0].radius, 80.0f);
}

// The hero stays busy while the bomber flies, not in the update that ends it.
TEST_F(AirStrike, TheHeroIsBusyWhileTheBomberFliesNotWhenItEnds) {
    // The rows pair the crash switch with the bomber's state. A bomber with no path and no contact
    // is removed when the switch is off and flies on when it is on, so the switch decides what a
    // missing path means.
    const struct {
        const char* what;
        int crash;
        bool on_path;
        uint8_t contact;
        bool stays, busy;
    } cases[] = {
        {"on its path", 0, true, 0, true, true},
        {"its path ended", 0, false, 0, false, false},
        {"off its path in the air", 1, false, 0, true, true},
        {"its crash", 1, false, CONTACT_FLOOR, false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        special_level();
        player_stats_record()->air_strike_called = k.crash;
        aim({0, 0, 0}, 0, {100, 0, 0});
        Alien* b = launch_air_strike();
        ASSERT_NE(b, nullptr);
        // Clearing the path gives the state of a bomber whose path has ended or which has left it,
        // without flying there.
        if (!k.on_path) b->path = nullptr;
        b->contact = k.contact;
        // Starts at 0, so a set field must come from the one update under test.
        hero->item_use_restricted = 0;
        update_thrown_item(b);
        EXPECT_EQ(b->in_use != 0, k.stays);
        EXPECT_EQ(hero->item_use_restricted != 0, k.busy);
        player_stats_record()->air_strike_called = 0;
    }
}

// The flight reads the times of the air-strike path's keys; a script may give
// a bomber a path of fewer keys, which it flies as a path that has ended. The
// word after the record stands where a third key's time would be.
TEST_F(AirStrike, ABomberOnAShortScriptPathFliesAsIfItsPathHadEnded) {
    // Two keys, at times 0 and 30, so the record has no key 2 for the drops or the half-way point
    // to be timed by.
    const PathKey from{0, {0, 0, 50}, {}, {}}, to{30, {100, 0, 50}, {}, {}};
    // The four bytes after the record read as the little-endian time -4096. Were they taken for
    // key 2, the middle of keys 1 and 2 would be (30 - 4096) / 2 = -2033, already behind the path
    // clock, and a crashing bomber would leave its path at once.
    const std::string source = "short:\n" + bytes_as_data(path_record({from, to})) + ".u8 0x00 0xF0 0xFF 0xFF\n";
    for (int crash : {0, 1}) {
        SCOPED_TRACE(crash ? "crash switch on" : "crash switch off");
        special_level(source);
        player_stats_record()->air_strike_called = crash;
        aim({0, 0, 0}, 0, {100, 0, 0});
        Alien* b = launch_air_strike();
        ASSERT_NE(b, nullptr);
        // The path is swapped after the launch, which has given the bomber the five-key one.
        b->path = at("short");
        // Well inside the short path's 0 to 30, so a removal in this update cannot come from the
        // clock running out.
        b->path_time = 1.0f;
        update_thrown_item(b);
        if (!crash) {
            EXPECT_EQ(+b->in_use, 0) << "removed as at the end of its path";
            continue;
        }
        EXPECT_EQ(+b->in_use, 1) << "in the air";
        EXPECT_EQ(+b->path.get(), at("short")) << "no half way to leave the path at";
        b->contact = CONTACT_WALL;
        update_thrown_item(b);
        EXPECT_EQ(+b->in_use, 0) << "it blasts at its first contact";
        ASSERT_EQ(world_record.blasts.size(), 2u);
        EXPECT_EQ(world_record.blasts[0].damage, 450);
        player_stats_record()->air_strike_called = 0;
    }
}

// ---- the falling bomb ----

struct FallingBomb : SpecialWorld {
    void SetUp() override {
        SpecialWorld::SetUp();
        effects();
        special_level();
    }
    // Makes a bomb that holds a pointer to the target's position, not a copy, so it follows a
    // target that moves. The Vector must outlive the bomb. The fuse is in seconds, and at 30
    // updates a second 0.5 lasts 15 of them.
    Alien* bomb(Vector at, Vector* target) {
        Alien* b = make(T_ITEM, at);
        b->flag_word = 0x40000806;
        b->hit_points = ALIEN_UNHURT_HP;
        b->bomb.fall_target = target;
        b->bomb.fuse = 0.5f;
        return b;
    }
};

TEST_F(FallingBomb, ItDriftsTowardItsTargetArmsOnContactAndBlowsUpAfterItsFuse) {
    Alien* target = make(T_GUARD, {10, -3, 0});
    Alien* b = bomb({0, 0, 50}, &target->position);
    update_falling_bomb(b);
    EXPECT_NEAR(+b->position.x, 50.0f / 30.0f, 1e-5) << "50 a second on x";
    EXPECT_NEAR(+b->position.y, -50.0f / 30.0f, 1e-5) << "and on y";
    // Each axis moves by at most 50 / 30, about 1.67, and stops at the target: y goes to -1.67 and
    // then to -3, not -3.33. Ten more updates are plenty for x to reach 10 as well.
    for (int i = 0; i < 10; i++) update_falling_bomb(b);
    EXPECT_FLOAT_EQ(+b->position.y, -3.0f) << "not past the target";
    EXPECT_FALSE(b->flag_word & ALIEN_NOT_TARGET);

    // Touching the target arms it and hurts it; armed, it drifts no more.
    b->position = {10, -3, 1};
    // The position was written by hand, so the alien is transformed before the update that has to
    // find the touch.
    transform_alien(b);
    update_falling_bomb(b);
    EXPECT_TRUE(b->flag_word & ALIEN_NOT_TARGET);
    EXPECT_LT(+target->hit_points, 10);
    // An unarmed bomb would now drift toward 40, so an x still at 10 shows that arming ended the
    // drift.
    target->position = {40, 40, 0};
    update_falling_bomb(b);
    EXPECT_FLOAT_EQ(+b->position.x, 10.0f);

    // On the floor the fuse burns: half a second, then it is killed.
    b->contact = CONTACT_FLOOR;
    int updates = 0;
    while (b->in_use && updates < 100) {
        update_falling_bomb(b);
        updates++;
    }
    EXPECT_EQ(updates, 16) << "15 updates burn 0.5 s, the next goes below 0";
}

TEST_F(FallingBomb, OnTheFloorItArmsItselfEvenUntouched) {
    // The target is far from the bomb, so the floor alone can have armed it.
    hero->position = {100, 100, 0};
    Alien* b = bomb({0, 0, 0}, &hero->position);
    b->contact = CONTACT_FLOOR;
    update_falling_bomb(b);
    EXPECT_TRUE(b->flag_word & ALIEN_NOT_TARGET);
    EXPECT_FLOAT_EQ(+b->position.x, 0.0f) << "no drift on the floor";
    EXPECT_NEAR(+b->bomb.fuse, 0.5f - 1.0f / 30.0f, 1e-6);
    // Through the update: its step first, then nothing more once killed.
    b->bomb.fuse = 0.01f;
    frame();
    EXPECT_EQ(+b->in_use, 0);
}

}  // namespace
