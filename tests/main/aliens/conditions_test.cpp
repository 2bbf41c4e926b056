// The test commands that read state, by table: (alien and hero state, the
// assembled command) to the branch taken and the fields after; the bytes
// each command reads are checked by the world's branch call.
#include "main/aliens/conditions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "main/app/input.h"
#include "main/app/sound.h"
#include "main/app/winmain.h"
#include "main/level/pickups.h"
#include "main/level/weapons.h"
#include "platform/testing.h"
#include "tests/main/aliens/condition_world.h"
#include "tools/zefdata/wav.h"

namespace {

// One row of a table test. A null state leaves the alien and the hero as the run loop prepared
// them.
struct Case {
    const char* what;
    std::function<void(Alien*)> state;
    const char* command;
    // The value expected from branch: 1 for the target t, 0 for going on to f, -1 for neither.
    int want;
};

// Clears the state shared between tests (player record, projectile slots, debug settings) on the
// way in and again on the way out, so a test can assume zeros and set just what it needs.
struct Tests : Conditions {
    PlayerStats* stats = player_stats_record();
    void SetUp() override {
        Conditions::SetUp();
        memset(static_cast<void*>(stats), 0, sizeof *stats);
        // One turn a frame, so a timer command counts one for each evaluation. The timer tests
        // change this for themselves.
        game_timer.turns = 1;
        // The slots are allocated once and kept for later tests; after that, just their contents
        // are cleared.
        if (!bullets) bullets = static_cast<Bullet*>(space_calloc(MAX_BULLETS * sizeof(Bullet)));
        memset(static_cast<void*>(bullets), 0, MAX_BULLETS * sizeof(Bullet));
    }
    void TearDown() override {
        memset(static_cast<void*>(stats), 0, sizeof *stats);
        memset(static_cast<void*>(bullets), 0, MAX_BULLETS * sizeof(Bullet));
        game_state.debug_mode = 0;
        game_state.content_switch = 0;
        debug_key_latch = 0;
        Conditions::TearDown();
    }
    // Each case on a fresh alien of "XG" at (0, 0, 0), the hero at the origin.
    void run(const Case* cases, size_t n) {
        // The hero and the projectiles are wiped for each row, but the player record, the arenas
        // and the type table are not. A test may therefore fill those before the loop, and a row
        // that changes a type hands the change on to the next row. Aliens made by earlier rows are
        // not removed either, so a row that looks for aliens must allow for them.
        for (size_t i = 0; i < n; i++) {
            const Case& c = cases[i];
            memset(static_cast<void*>(hero), 0, sizeof *hero);
            // The wipe also cleared the hero's arena, which OP_IF_OTHER_ARENA compares with the
            // alien's.
            hero->current_arena = &arenas[0];
            memset(static_cast<void*>(bullets), 0, MAX_BULLETS * sizeof(Bullet));
            Alien* a = alien(1, {0, 0, 0});
            // The row's own state comes last, so it overrides the defaults set above.
            if (c.state) c.state(a);
            EXPECT_EQ(branch(a, c.command), c.want) << c.what << ": " << c.command;
        }
    }
};

// Takes the row count from sizeof, so the argument must be the array itself and not a pointer to
// it.
#define RUN(cases) run(cases, sizeof cases / sizeof cases[0])

}  // namespace

// ---- state, time and chance ----

TEST_F(Tests, FlagsSlotsDebugKeyAndEffects) {
    // The operand @2.33 names bit 33, which is taken modulo 32. Damage slots count from 1 to 16
    // and wrap: 17 reads the same slot as 1. Slot 0 compares as 0 and does not read memory in
    // front of the array. The rows are just built here; the values they read are set below, before
    // the loop runs.
    const Case cases[] = {
        {"bit 33 is bit 1", [](Alien* a) { a->script_flags = 2; }, "OP_IF_FLAG_SET @2.33 goto t", 1},
        {"bit 0 clear", [](Alien* a) { a->script_flags = 2; }, "OP_IF_FLAG_CLEAR @2.0 goto t", 1},
        {"bit 1 set", [](Alien* a) { a->script_flags = 2; }, "OP_IF_FLAG_CLEAR @2.1 goto t", 0},
        {"slot 1", nullptr, "OP_IF_SLOT_DAMAGE 1 == 5 goto t", 1},
        {"slot 17 wraps to slot 1", nullptr, "OP_IF_SLOT_DAMAGE 17 == 5 goto t", 1},
        {"slot 16", nullptr, "OP_IF_SLOT_DAMAGE 16 == 9 goto t", 1},
        {"slot 0 names none", nullptr, "OP_IF_SLOT_DAMAGE 0 == 0 goto t", 1},
        {"effects on", nullptr, "OP_IF_FULL_EFFECTS 1 goto t", 1},
        {"effects off", nullptr, "OP_IF_FULL_EFFECTS 0 goto t", 0},
        {"chance 100", nullptr, "OP_IF_CHANCE 100 goto t", 1},
        {"chance 0", nullptr, "OP_IF_CHANCE 0 goto t", 0},
    };
    // Slot 1 is element 0 and slot 16 is element 15. The two values differ, so reading the wrong
    // one of them is noticed.
    arenas[0].part_damage[0] = 5;
    arenas[0].part_damage[15] = 9;
    // With a nonzero word in front of the array, a slot 0 that read element -1 would not compare
    // equal to 0.
    memcpy(reinterpret_cast<uint8_t*>(&arenas[0]) + 200, "\x77\x77\x77\x77", 4);  // the word before the slots
    // This setting makes the effects count as on, so operand 1 branches and operand 0 does not.
    game_state.content_switch = 1;
    RUN(cases);

    // The key latch: only in debug mode, cleared by a taken branch only.
    Alien* a = alien(1, {0, 0, 0});
    // The latch is set before debug mode is on: the test is then false and must leave the latch
    // for later.
    debug_key_latch = 1;
    EXPECT_EQ(branch(a, "OP_IF_DEBUG_KEY goto t"), 0);
    EXPECT_EQ(debug_key_latch, 1);
    game_state.debug_mode = 1;
    // A return at gosub depth 0 has nowhere to go. The branch is not taken although the condition
    // holds, so the latch survives for the goto that follows.
    EXPECT_EQ(branch(a, "OP_IF_DEBUG_KEY return"), -1) << "underflow";
    EXPECT_EQ(debug_key_latch, 1);
    EXPECT_EQ(branch(a, "OP_IF_DEBUG_KEY goto t"), 1);
    EXPECT_EQ(debug_key_latch, 0);
    EXPECT_EQ(branch(a, "OP_IF_DEBUG_KEY goto t"), 0);
}

// A second is 30 turns. The counter is compared first and advanced afterwards, so evaluation n
// sees (n - 1) * turns. At one turn a frame, evaluation 31 is the first to see 30. At four turns,
// evaluation 8 sees 28 and evaluation 9 sees 32.
TEST_F(Tests, TimersCountTurnsAtTheirGosubLevel) {
    struct Timer {
        const char* command;
        int turns;
        // Counted from 1: a timer of 0 is true at the first evaluation.
        int first_true;  // evaluation
    } timers[] = {
        {"OP_IF_TIMER 1.0 goto t", 1, 31},
        {"OP_IF_TIMER 1.0 goto t", 4, 9},
        {"OP_IF_TIMER 0.5 goto t", 1, 16},
        {"OP_IF_TIMER 0 goto t", 1, 1},
        {"OP_IF_TIMER_VALUE @2.1 goto t", 1, 16},  // variable 1 holds 0.5
    };
    for (const Timer& t : timers) {
        game_timer.turns = t.turns;
        Alien* a = alien(1, {0, 0, 0});
        // Script variables take four bytes each, so variable 1 starts at offset 4.
        set_cell_f32(reinterpret_cast<uint8_t*>(a) + offsetof(Alien, script_vars) + 4, 0.5f);
        int n = 0;
        while (n < 100 && branch(a, t.command) == 0) n++;
        EXPECT_EQ(n + 1, t.first_true) << t.command << " at " << t.turns;
        EXPECT_EQ(+a->gosub_ticks[0], 0) << "the goto clears the level's counter";
    }

    // Two evaluations in one call count twice; a counter belongs to its level.
    game_timer.turns = 1;
    // Both tests share the counter of gosub level 0, so each call adds two turns. The timer of 0.5
    // needs 15.
    load("s: OP_IF_TIMER 0.5 goto t\n OP_IF_TIMER 0.5 goto t\n OP_WAIT 1.0\nt: OP_WAIT 1.0\n");
    Alien* a = alien(1, {0, 0, 0});
    int calls = 0;
    // Each call starts the script again from s without touching the counter. While a wait runs,
    // script_pos stays on the wait command, so finding it at t means the branch was taken.
    do {
        a->script_pos = at("s");
        a->wait_time = 0;
        run_alien_script(a);
        calls++;
    } while (calls < 50 && a->script_pos.get() != at("t"));
    EXPECT_EQ(calls, 8) << "14 turns after 7 calls, 15 at the second test of the 8th";

    // At depth 1 the counter with index 1 is the one tested: 20 is past the 15 turns needed. The 7
    // of the outer level has to survive.
    a->gosub_depth = 1;
    a->gosub_ticks[0] = 7;
    a->gosub_ticks[1] = 20;
    EXPECT_EQ(branch(a, "OP_IF_TIMER 0.5 gosub t"), 1);
    EXPECT_EQ(+a->gosub_ticks[0], 7);
    EXPECT_EQ(+a->gosub_ticks[1], 0) << "cleared when reached";
    EXPECT_EQ(+a->gosub_ticks[2], 0) << "the new level starts cleared";
}

TEST_F(Tests, ChancePerSecondOverTheWholeRange) {
    // t = 1 at one turn a frame: the threshold 333.33 takes r 0..333; t = 0
    // divides to an infinite threshold, always true.
    load("s: OP_IF_CHANCE_PER_SECOND 1.0 goto t\nf: OP_WAIT 1.0\nt: OP_WAIT 1.0\n"
         "z: OP_IF_CHANCE_PER_SECOND 0 goto t\n OP_WAIT 1.0\n");
    Alien* a = alien(1, {0, 0, 0});
    // The largest draw that still takes the branch, inclusive. For one second, 10000 / 30 =
    // 333.33, so 333 passes and 334 does not.
    struct Form {
        const char* start;
        int last_true;
    } forms[] = {{"s", 333}, {"z", 9999}};
    for (const Form& f : forms) {
        // Records which draws came up, so that a run that never reached both sides of the
        // threshold cannot pass unnoticed.
        bool seen[10000] = {};
        // Counted instead of asserted at each seed, so a wrong threshold gives one failure and not
        // thousands.
        int mismatches = 0;
        for (uint32_t seed = 1; seed < 60000; seed++) {
            // Seeding twice with the same value shows the test the draw the command is about to
            // make.
            zef_srand(seed);
            const int r = random_below(10000);
            seen[r] = true;
            zef_srand(seed);
            a->script_pos = at(f.start);
            a->wait_time = 0;
            run_alien_script(a);
            const bool taken = a->script_pos.get() == at("t");
            if (taken != (r <= f.last_true)) mismatches++;
        }
        EXPECT_EQ(mismatches, 0) << f.start;
        EXPECT_TRUE(seen[0] && seen[333] && seen[334] && seen[9999]) << "both sides of the threshold drawn";
    }
}

// ---- distance and position ----

TEST_F(Tests, DistancesOffsetsAndBoxes) {
    // The hero at (30, 40) is 50 away, and 130 with a height of 120. A target at (3, 4, 12)
    // measures 5 when the alien has floor contact, because height is left out, and 13 otherwise.
    // In the offset command the bit 0x80 asks for a signed result and the low bits choose the
    // axis, where 7 reads z like 2 does. Box faces belong to the box.
    const Case cases[] = {
        {"3D", [this](Alien*) { hero->position = {30, 40, 0}; }, "OP_IF_PLAYER_DISTANCE in 49.9 50.1 goto t", 1},
        {"3D with z", [this](Alien*) { hero->position = {30, 40, 120}; }, "OP_IF_PLAYER_DISTANCE == 130 goto t", 1},
        {"flat leaves z out", [this](Alien*) { hero->position = {30, 40, 120}; },
         "OP_IF_PLAYER_FLAT_DISTANCE in 49.9 50.1 goto t", 1},
        {"the decoy is the player point", [this](Alien*) { hero->decoy_item = alien(0, {0, 0, 7}); },
         "OP_IF_PLAYER_DISTANCE == 7 goto t", 1},
        {"target on a floor: flat",
         [](Alien* a) { a->move_target = {3, 4, 12}, a->contact = CONTACT_FLOOR; },
         "OP_IF_TARGET_DISTANCE == 5 goto t", 1},
        {"target in the air: 3D", [](Alien* a) { a->move_target = {3, 4, 12}; }, "OP_IF_TARGET_DISTANCE == 13 goto t", 1},
        {"parent at 0.3 measures 1", [this](Alien* a) { a->parent = alien(0, {0.3f, 0, 0}); },
         "OP_IF_PARENT_DISTANCE == 1 goto t", 1},
        {"no parent measures 0", nullptr, "OP_IF_PARENT_DISTANCE == 0 goto t", 1},
        {"signed offset below", [this](Alien*) { hero->position = {0, 0, -5}; }, "OP_IF_PLAYER_OFFSET 0x82 == -5 goto t", 1},
        {"unsigned offset", [this](Alien*) { hero->position = {0, 0, -5}; }, "OP_IF_PLAYER_OFFSET 2 == 5 goto t", 1},
        {"axis 7 is z", [this](Alien*) { hero->position = {1, 2, -5}; }, "OP_IF_PLAYER_OFFSET 7 == 5 goto t", 1},
        {"axis 1", [this](Alien*) { hero->position = {1, -2, -5}; }, "OP_IF_PLAYER_OFFSET 0x81 == -2 goto t", 1},
        {"position axis 7", [](Alien* a) { a->position = {1, 2, 3}; }, "OP_IF_POSITION 7 == 3 goto t", 1},
        {"position axis 1", [](Alien* a) { a->position = {1, 2, 3}; }, "OP_IF_POSITION 1 == 2 goto t", 1},
        {"on a face of the box", [](Alien* a) { a->position = {1, 2, 3}; }, "OP_IF_IN_BOX 1 0 0 5 5 5 goto t", 1},
        {"outside in z", [](Alien* a) { a->position = {1, 2, 6}; }, "OP_IF_IN_BOX 1 0 0 5 5 5 goto t", 0},
        {"hero in the rect, any z", [this](Alien*) { hero->position = {4, 4, 99}; }, "OP_IF_PLAYER_IN_RECT 0 0 4 4 goto t", 1},
        {"hero out of the box", [this](Alien*) { hero->position = {4, 4, 99}; }, "OP_IF_PLAYER_IN_BOX 0 0 0 4 4 4 goto t", 0},
        {"hero in the box", [this](Alien*) { hero->position = {4, 4, 4}; }, "OP_IF_PLAYER_IN_BOX 0 0 0 4 4 4 goto t", 1},
    };
    RUN(cases);
}

TEST_F(Tests, ObjectsAndProjectilesInABox) {
    // Makes a slot count as in flight; a row can then undo one condition, as the free-slot row
    // does by setting the state back to 0.
    auto bullet = [](int slot, int kind, Vector p) {
        bullets[slot].state = BULLET_FLYING;
        bullets[slot].flight_kind = kind;
        bullets[slot].position = p;
    };
    // The first operand selects what is looked for: 2 finds projectiles of kind 2, and 255 means
    // an alien whose name follows. The second gives the dimensions: 2 takes four bounds, 3 and 4
    // take six, but just 3 tests z. The row with two projectiles shows that the search goes on
    // past one that does not match. In the last row aliens of other names do stand in the box, so
    // the name alone decides.
    const Case cases[] = {
        {"kind 2 only: a homing one is ignored", [&](Alien*) { bullet(0, 1, {1, 1, 1}); },
         "OP_IF_OBJECT_IN_BOX 2 2 0 0 5 5 goto t", 0},
        {"kind 2 seen in slot 2", [&](Alien*) { bullet(0, 1, {1, 1, 1}), bullet(2, 2, {1, 1, 50}); },
         "OP_IF_OBJECT_IN_BOX 2 2 0 0 5 5 goto t", 1},
        {"dims 3 tests z", [&](Alien*) { bullet(1, 2, {1, 1, 50}); }, "OP_IF_OBJECT_IN_BOX 2 3 0 0 0 5 5 5 goto t", 0},
        {"dims 4: z read, not tested", [&](Alien*) { bullet(1, 2, {1, 1, 50}); },
         "OP_IF_OBJECT_IN_BOX 2 4 0 0 0 5 5 5 goto t", 1},
        {"a free slot is not in flight", [&](Alien*) { bullet(1, 2, {1, 1, 1}), bullets[1].state = 0; },
         "OP_IF_OBJECT_IN_BOX 15 2 0 0 5 5 goto t", 0},
        {"a named alien", [this](Alien*) { alien(2, {2, 2, 2}); }, "OP_IF_OBJECT_IN_BOX 255 \"XE\" 3 0 0 0 5 5 5 goto t", 1},
        {"another name", [this](Alien*) { alien(2, {2, 2, 2}); }, "OP_IF_OBJECT_IN_BOX 255 \"XF\" 2 0 0 5 5 goto t", 0},
    };
    RUN(cases);
}

// The command sets a push in units per second that covers this frame's step. At 30 a second a
// frame covers 1 unit; with 0.3 left the push is cut to 0.3 * 30 = 9 and the target counts as
// reached. L adds up the distances along the axes: for (6, 0, 8) it is 14, not the straight 10, so
// a speed of 14 gives a push of (6, 0, 8).
TEST_F(Tests, StepTowardPushesForOneFrame) {
    struct Step {
        Vector target;
        uint32_t flags;
        float speed;
        Vector push;
        int arrived;
    } steps[] = {
        {{0.3f, 0, 0}, 0, 30, {9.0f, 0, -1.0f}, 1},  // cut to the 0.3 left; no dz: z kept
        {{10, 0, 0}, 0, 30, {30.0f, 0, -1.0f}, 0},
        {{6, 0, 8}, 0, 14, {6.0f, 0, 8.0f}, 0},           // L = 14: one unit per unit of L
        {{6, 0, 8}, ALIEN_FALLS, 12, {12.0f, 0, -1.0f}, 0},  // z left alone, L = 6
    };
    for (const Step& s : steps) {
        std::string cmd = "OP_STEP_TOWARD " + std::to_string(s.speed) + " " + std::to_string(s.target.x) + " " +
                          std::to_string(s.target.y) + " " + std::to_string(s.target.z) + " goto t";
        Alien* a = alien(1, {0, 0, 0});
        a->flag_word |= s.flags;
        // The push starts with z at -1, so a z that the command leaves alone can be told from one
        // it sets to 0.
        a->push = Vector{0, 0, -1.0f};
        EXPECT_EQ(branch(a, cmd), s.arrived) << cmd;
        const Vector p = a->push;
        EXPECT_NEAR(p.x, s.push.x, 1e-3) << cmd;
        EXPECT_NEAR(p.y, s.push.y, 1e-3) << cmd;
        EXPECT_NEAR(p.z, s.push.z, 1e-3) << cmd;
    }
}

// ---- headings ----

TEST_F(Tests, HeadingsAndBearings) {
    // Both helpers return a lambda that runs later, inside the loop, so the angles are captured by
    // value.
    auto facing = [](float h) { return [h](Alien* a) { a->heading = h; }; };
    auto player_at = [this](float h, float p) {
        return [this, h, p](Alien* a) {
            a->heading = h;
            const double r = p * 3.14159265358979323846 / 180;
            // Puts the hero 100 units from the alien, which stands at the origin, at the bearing
            // p.
            hero->position = {float(100 * std::cos(r)), float(100 * std::sin(r)), 0};
        };
    };
    // The signed bearing is the heading minus the direction of the point, brought to the short way
    // round: 350 - 10 = 340 becomes -20, and 10 - 350 = -340 becomes 20. A parent to the left
    // therefore gives 0 - 90 = -90. The heading test turns -360 into 360 and not 0. An infinite
    // heading must still give a result that compares as a number, and must not hang.
    const Case cases[] = {
        {"725", facing(725), "OP_IF_HEADING == 5 goto t", 1},
        {"-10", facing(-10), "OP_IF_HEADING == 350 goto t", 1},
        {"-360 gives 360", facing(-360), "OP_IF_HEADING == 360 goto t", 1},
        {"unsigned 350 to 10", player_at(350, 10), "OP_IF_PLAYER_BEARING == 20 goto t", 1},
        {"signed 350 to 10", player_at(350, 10), "OP_IF_PLAYER_BEARING_SIGNED == -20 goto t", 1},
        {"unsigned 10 to 350", player_at(10, 350), "OP_IF_PLAYER_BEARING == 20 goto t", 1},
        {"signed 10 to 350", player_at(10, 350), "OP_IF_PLAYER_BEARING_SIGNED == 20 goto t", 1},
        {"no parent", facing(77), "OP_IF_PARENT_BEARING == 0 goto t", 1},
        {"parent to the left",
         [this](Alien* a) { a->heading = 0, a->parent = alien(0, {0, 10, 0}); },
         "OP_IF_PARENT_BEARING == -90 goto t", 1},
        {"an infinite heading ends", facing(INFINITY), "OP_IF_PLAYER_BEARING > -1 goto t", 1},
    };
    RUN(cases);
    // Unlike the heading test above, this function brings 360 itself down to 0; 1080.5 loses three
    // full turns.
    EXPECT_FLOAT_EQ(heading_in_range(360.0f), 0.0f);
    EXPECT_FLOAT_EQ(heading_in_range(1080.5f), 0.5f);
}

// The first operand is a rate in degrees a second, the second the angle to reach. At 90 a second
// one frame turns 3 degrees, so 6 is reached in the second frame and the branch comes then. At 900
// a frame allows 30 degrees and the first frame is enough.
TEST_F(Tests, TurnTowardStepsAndBranchesOnArrival) {
    Alien* a = alien(1, {0, 0, 0}, 0.0f);
    game_timer.seconds = 0.033333335f;
    EXPECT_EQ(branch(a, "OP_TURN_TOWARD 90 6 goto t"), 0);
    // Compared exactly, because the product of 90 and the float nearest to 1/30 is slightly above
    // 3.
    EXPECT_EQ(+a->heading, 3.0000002f);
    EXPECT_EQ(branch(a, "OP_TURN_TOWARD 90 6 goto t"), 1);
    EXPECT_EQ(+a->heading, 6.0f);
    a->heading = 0.0f;
    EXPECT_EQ(branch(a, "OP_TURN_TOWARD 900 6 nobranch"), 0) << "reaches it, no branch";
    EXPECT_EQ(+a->heading, 6.0f);
    // An angle outside the circle is reached, tested, then wrapped.
    a->heading = 0.0f;
    // The angle -10 is compared before it is wrapped. Had the heading been wrapped to 350 first,
    // it would not equal -10 and the branch would be missed.
    EXPECT_EQ(branch(a, "OP_TURN_TOWARD 900 -10 goto t"), 1);
    EXPECT_EQ(+a->heading, 350.0f);
    a->heading = 0.0f;
    EXPECT_EQ(branch(a, "OP_TURN_TOWARD 900 -10 nobranch"), 0);
    EXPECT_EQ(+a->heading, 350.0f);
}

// ---- hits ----

TEST_F(Tests, HitMarksAreConsumedByTheTestThatTakesThem) {
    // Two parts, "P0" and "P1"; the second test in the same call sees no mark.
    ModelPart* parts = static_cast<ModelPart*>(space_calloc(2 * sizeof(ModelPart)));
    memcpy(parts[0].name, "P0", 3);
    memcpy(parts[1].name, "P1", 3);
    // Marks from 1 up name a part by its position, so 1 is "P0" and 2 is "P1"; the negative ones
    // are hits that name no part. The columns first and second tell whether the two tests in one
    // call take their branch, and after is the mark left at the end.
    struct Mark {
        const char* command;
        int8_t mark;
        int first, second;
        int8_t after;
    } marks[] = {
        {"OP_IF_HIT", 1, 1, 0, 0},
        {"OP_IF_HIT", -2, 1, 0, 0},  // area damage without a part
        {"OP_IF_HIT", -3, 0, 0, -3},
        {"OP_IF_BLASTED", -3, 1, 0, 0},
        {"OP_IF_BLASTED", -1, 0, 0, -1},
        {"OP_IF_PART_HIT \"P0\"", 1, 1, 0, 0},
        {"OP_IF_PART_HIT \"P1\"", 1, 0, 0, 1},
        {"OP_IF_PART_HIT \"ANY\"", 2, 1, 0, 0},
        {"OP_IF_PART_HIT \"ANY\"", -1, 0, 0, -1},  // a hit without a part
        {"OP_IF_PART_HIT \"ANY\"", 3, 0, 0, 3},    // past the part count
        {"OP_IF_PART_HIT \"\" \"P0\"", 1, 1, 1, 1},  // the empty prefix keeps the mark
        {"OP_IF_PART_HIDDEN \"P1\"", 5, 1, 1, 0},  // hidden still: the mark is not what it tests
        {"OP_IF_PART_HIDDEN \"P0\"", 5, 0, 0, 5},
        {"OP_IF_PART_HIDDEN \"NONE\"", 5, 0, 0, 5},
    };
    for (const Mark& m : marks) {
        const std::string c = m.command;
        // The same command stands twice, and printing does not stop the script, so both tests see
        // one and the same call. Each branch prints a word of its own, which tells from the log
        // how far the script came.
        load("s: " + c + " goto t\n OP_WAIT 1.0\nt: OP_DEBUG_PRINT 0 \"first\"\n " + c +
             " goto u\n OP_WAIT 1.0\nu: OP_DEBUG_PRINT 0 \"second\"\n OP_WAIT 1.0\n");
        Alien* a = alien_at("s");
        a->type = type(1);
        a->type->parts = parts;
        a->type->part_count = 2;
        // The value 2 sets bit 1, which hides "P1" and leaves "P0" visible.
        a->hidden_parts = 2;
        a->hit_mark = uint8_t(m.mark);
        // The log is emptied for each row, so words printed by an earlier row are not found again.
        delete_debug_log();
        run_alien_script(a);
        EXPECT_EQ(log().find("first") != std::string::npos, m.first != 0) << c << " " << int(m.mark);
        EXPECT_EQ(log().find("second") != std::string::npos, m.second != 0) << c << " " << int(m.mark);
        EXPECT_EQ(int8_t(a->hit_mark), m.after) << c << " " << int(m.mark);
        // The type record is shared by all rows and by later tests, so it gives up the parts
        // before they are freed.
        a->type->parts = nullptr;
        a->type->part_count = 0;
    }

    // Mode 254: a false test enters its second target and keeps the mark; an
    // overflowing gosub keeps it too.
    load("s: OP_IF_HIT gosub t else e\nt: OP_WAIT 1.0\ne: OP_WAIT 1.0\n");
    Alien* a = alien(1, {0, 0, 0});
    // OP_IF_HIT does not take a mark of -3, so the test is false and the script goes to e.
    a->hit_mark = uint8_t(-3);
    a->script_pos = at("s");
    run_alien_script(a);
    EXPECT_EQ(+a->script_pos.get(), at("e"));
    EXPECT_EQ(int8_t(a->hit_mark), -3);
    a->hit_mark = 1;
    // The depth is already at its limit, so the gosub cannot be entered even though the test is
    // true.
    a->gosub_depth = MAX_GOSUB_DEPTH;
    a->script_pos = at("s");
    run_alien_script(a);
    EXPECT_EQ(+a->hit_mark, 1) << "overflow: nothing taken";
    space_free(parts);
}

TEST_F(Tests, HitKindAndHitPoints) {
    // The hit kind is compared as a signed value. The <~ comparison allows 0.05, so 0 passes
    // against 0. The last row relies on the 10 hit points that a new alien gets.
    const Case cases[] = {
        {"kind -8", [](Alien* a) { a->hit_kind = -8; }, "OP_IF_HIT_KIND -8 goto t", 1},
        {"kind 3", [](Alien* a) { a->hit_kind = -8; }, "OP_IF_HIT_KIND 3 goto t", 0},
        {"0 < 0.05", [](Alien* a) { a->hit_points = 0; }, "OP_IF_HIT_POINTS <~ 0 goto t", 1},
        {"10 > 5", nullptr, "OP_IF_HIT_POINTS > 5 goto t", 1},
    };
    RUN(cases);
}

// ---- motion and animation ----

TEST_F(Tests, MotionAndAnimationState) {
    // Any address that is not null will do: the rows depend on whether the pointer is set and on
    // the alien's own counters, not on the bytes behind it.
    uint8_t* some = reinterpret_cast<uint8_t*>(&arenas[2]);
    // With no animation or path set, the done and position tests count as true, so a script
    // waiting on them goes on. Frame and path operands count from 1: frame 9 satisfies 10, and a
    // path time of 3.0 satisfies 4 while 2.9 does not.
    const Case cases[] = {
        {"no animation", nullptr, "OP_IF_ANIM_DONE goto t", 1},
        {"ended", [=](Alien* a) { a->anim = some, a->anim_stop = -256; }, "OP_IF_ANIM_DONE goto t", 1},
        {"playing", [=](Alien* a) { a->anim = some, a->anim_stop = -1; }, "OP_IF_ANIM_DONE goto t", 0},
        {"frame 0 always", [=](Alien* a) { a->anim = some, a->anim_frame = -1; }, "OP_IF_ANIM_FRAME 0 goto t", 1},
        {"frame 9 >= 10 - 1", [=](Alien* a) { a->anim = some, a->anim_frame = 9; }, "OP_IF_ANIM_FRAME 10 goto t", 1},
        {"frame 8", [=](Alien* a) { a->anim = some, a->anim_frame = 8; }, "OP_IF_ANIM_FRAME 10 goto t", 0},
        {"no path", nullptr, "OP_IF_PATH_AT 50 goto t", 1},
        {"path at 0, n 1", [=](Alien* a) { a->path = some, a->path_time = 0.5f; }, "OP_IF_PATH_AT 1 goto t", 1},
        {"path at 2.9, n 4", [=](Alien* a) { a->path = some, a->path_time = 2.9f; }, "OP_IF_PATH_AT 4 goto t", 0},
        {"path at 3, n 4", [=](Alien* a) { a->path = some, a->path_time = 3.0f; }, "OP_IF_PATH_AT 4 goto t", 1},
        {"n 0 always", [=](Alien* a) { a->path = some; }, "OP_IF_PATH_AT 0 goto t", 1},
        {"has a path", [=](Alien* a) { a->path = some; }, "OP_IF_NO_PATH goto t", 0},
        {"idle", nullptr, "OP_IF_IDLE goto t", 1},
        {"moving", [](Alien* a) { a->move_mode = 43; }, "OP_IF_IDLE goto t", 0},
        {"stuck and stopped", [](Alien* a) { a->detour_state = 1; }, "OP_IF_STOPPED_STUCK goto t", 1},
        {"stuck but moving", [](Alien* a) { a->detour_state = 1, a->move_mode = 43; }, "OP_IF_STOPPED_STUCK goto t", 0},
        {"stopped, never stuck", nullptr, "OP_IF_STOPPED_STUCK goto t", 0},
        {"on a floor", [](Alien* a) { a->contact = CONTACT_FLOOR; }, "OP_IF_ON_FLOOR goto t", 1},
        {"collected", [](Alien* a) { a->flags[2] = 0x04; }, "OP_IF_COLLECTED goto t", 1},
        {"speed", [](Alien* a) { a->move_speed = 12; }, "OP_IF_MOVE_SPEED > 11 goto t", 1},
        {"falling", [](Alien* a) { a->velocity = {5, 5, -3}; }, "OP_IF_VERTICAL_SPEED < 0 goto t", 1},
    };
    RUN(cases);
}

// The hero's box starts at 9 in x and y, so it overlaps the second part, which spans 8 to 10, and
// not the first. A touch needs the alien's scaled box and also a visible part: hiding the second
// part or halving the scale is enough to lose it.
TEST_F(Tests, TouchingNeedsAVisiblePartOnTheHeroesBox) {
    ModelPart* parts = static_cast<ModelPart*>(space_calloc(2 * sizeof(ModelPart)));
    const float part0[6] = {0, 0, 0, 2, 2, 2}, part1[6] = {8, 8, 0, 10, 10, 2};
    memcpy(parts[0].world_box, part0, sizeof part0);
    memcpy(parts[1].world_box, part1, sizeof part1);
    const float near_part1[6] = {9, 9, 0, 12, 12, 5};
    auto body = [&](uint32_t hidden, float scale) {
        // The inner lambda copies what it uses, because the hidden and scale arguments are gone by
        // the time the loop calls it.
        return [=](Alien* a) {
            const float box[6] = {0, 0, 0, 10, 10, 2};
            memcpy(a->world_box, box, sizeof box);
            a->hit_box_scale = scale;
            a->hidden_parts = hidden;
            a->type->parts = parts;
            a->type->part_count = 2;
            memcpy(hero_record()->box, near_part1, sizeof near_part1);
        };
    };
    const Case cases[] = {
        {"part 1 touches", body(0, 1.0f), "OP_IF_TOUCHES_PLAYER goto t", 1},
        {"every touching part hidden", body(2, 1.0f), "OP_IF_TOUCHES_PLAYER goto t", 0},
        {"the scaled box misses", body(0, 0.5f), "OP_IF_TOUCHES_PLAYER goto t", 0},
        {"a projectile: its contact bit", [](Alien* a) { a->move_mode = 61, a->contact = CONTACT_PLAYER_BOX; },
         "OP_IF_TOUCHES_PLAYER goto t", 1},
    };
    RUN(cases);
    // The same overlap as in the first row, but in move mode 61 just the contact bit counts, and
    // it is not set here.
    Alien* p = alien(1, {0, 0, 0});
    body(0, 1.0f)(p);
    p->move_mode = 61;
    EXPECT_EQ(branch(p, "OP_IF_TOUCHES_PLAYER goto t"), 0) << "its box is not tested";
    // The rows left the parts in the type record; it has to drop them before the memory is freed.
    type(1)->parts = nullptr;
    type(1)->part_count = 0;
    space_free(parts);
}

// ---- the hero, the world and sound ----

TEST_F(Tests, TheHeroAndTheWorld) {
    // An alert counter must be above 0 to count, so -2 is no alert. Firing on the alien takes
    // three things at once: it is the hero's floor object, the hero fires, and the hero is not in
    // the air above it. The rows take these away one at a time. The floor needs just an address
    // that is not null.
    const Case cases[] = {
        {"alerted", [this](Alien*) { hero->alert_counter = 3; }, "OP_IF_ALERT goto t", 1},
        {"a slow frame took it below 0", [this](Alien*) { hero->alert_counter = -2; }, "OP_IF_ALERT goto t", 0},
        {"stands on it", [this](Alien* a) { hero->floor_object = a; }, "OP_IF_PLAYER_STANDS_ON goto t", 1},
        {"stands on another", [this](Alien*) { hero->floor_object = alien(0, {}); }, "OP_IF_PLAYER_STANDS_ON goto t", 0},
        {"fires on it", [this](Alien* a) { hero->floor_object = a, hero->player_firing = 1; },
         "OP_IF_PLAYER_FIRES_ON goto t", 1},
        {"in the air above it",
         [this](Alien* a) { hero->floor_object = a, hero->player_firing = 1, hero->position.z = 3; },
         "OP_IF_PLAYER_FIRES_ON goto t", 0},
        {"not firing", [this](Alien* a) { hero->floor_object = a; }, "OP_IF_PLAYER_FIRES_ON goto t", 0},
        {"on a floor", [this](Alien*) { hero->player_floor = reinterpret_cast<Triangle*>(&arenas[2]); },
         "OP_IF_PLAYER_ON_FLOOR goto t", 1},
        {"in the air", nullptr, "OP_IF_PLAYER_ON_FLOOR goto t", 0},
        {"held", [this](Alien* a) { hero->held_alien = a; }, "OP_IF_HELD goto t", 1},
        {"no bomb", nullptr, "OP_IF_NO_REMOTE_BOMB goto t", 1},
        {"a bomb", [this](Alien*) { hero->remote_bomb = alien(0, {}); }, "OP_IF_NO_REMOTE_BOMB goto t", 0},
        {"its arena is current", nullptr, "OP_IF_OTHER_ARENA goto t", 0},
        {"another arena", [this](Alien*) { hero->current_arena = &arenas[1]; }, "OP_IF_OTHER_ARENA goto t", 1},
    };
    RUN(cases);
}

// Set before the loop, which leaves the player record alone. Ammunition numbers 6 to 8 read other
// fields of the record, and 9 and 255 read 0 instead of memory beyond them. The item count adds up
// matching entries: 2 + 3 = 5 for item 4. The fourth entry lies past item_count, so its 100 must
// not be added.
TEST_F(Tests, HealthAmmunitionAndItems) {
    stats->health = 75;
    stats->ammo[0] = 40;
    stats->ammo[5] = 3;
    stats->deaths = 2;
    stats->air_strike_called = 1;
    stats->level_end_flags = 7;
    stats->item_count = 3;
    stats->items[0] = {4, 2, 0, 0, 0, 0, 0, 0, 0};
    stats->items[1] = {5, 1, 0, 0, 0, 0, 0, 0, 0};
    stats->items[2] = {4, 3, 0, 0, 0, 0, 0, 0, 0};
    stats->items[3] = {4, 100, 0, 0, 0, 0, 0, 0, 0};  // not in use
    const Case cases[] = {
        {"health", nullptr, "OP_IF_PLAYER_HEALTH == 75 goto t", 1},
        {"gatling rounds", nullptr, "OP_IF_AMMO 0 == 40 goto t", 1},
        {"weapon 5", nullptr, "OP_IF_AMMO 5 == 3 goto t", 1},
        {"6 reads the deaths", nullptr, "OP_IF_AMMO 6 == 2 goto t", 1},
        {"7 the air strike", nullptr, "OP_IF_AMMO 7 == 1 goto t", 1},
        {"8 the level-end flags", nullptr, "OP_IF_AMMO 8 == 7 goto t", 1},
        {"9 reads nothing", nullptr, "OP_IF_AMMO 9 == 0 goto t", 1},
        {"255 reads nothing", nullptr, "OP_IF_AMMO 255 == 0 goto t", 1},
        {"two entries of item 4", nullptr, "OP_IF_ITEM_COUNT 4 == 5 goto t", 1},
        {"item 5", nullptr, "OP_IF_ITEM_COUNT 5 == 1 goto t", 1},
        {"none of item 9", nullptr, "OP_IF_ITEM_COUNT 9 == 0 goto t", 1},
    };
    RUN(cases);
}

TEST_F(Tests, SoundsAndTheAliensVoice) {
    testing_sound_fail_none();
    ASSERT_EQ(SOUND_Init(1), 1);
    static const Bytes tone = write_tone_wav(WavSpec{}, 440, 0.3, 500);
    SoundSample* s = SOUND_Load("ALERT", tone.data(), uint32_t(tone.size()), 20000, 0);
    ASSERT_NE(s, nullptr);
    Alien* a = alien(1, {0, 0, 0});
    // Loading a sample does not make it count as playing; that begins with the call below.
    EXPECT_EQ(branch(a, "OP_IF_SOUND_PLAYING \"ALERT\" goto t"), 0) << "loaded, not playing";
    SOUND_PlayFlat(s);
    EXPECT_EQ(branch(a, "OP_IF_SOUND_PLAYING \"ALERT\" goto t"), 1);
    EXPECT_EQ(branch(a, "OP_IF_SOUND_PLAYING \"NOSUCH\" goto t"), 0);

    // The name of kind 1 follows the branch operand: a gosub returns past it.
    struct Voice {
        // Kind 0 asks for a voice, kind 1 for a voice whose loop sound has the given name, and
        // kind 2 for no voice. A matching name without a voice is not enough for kind 1.
        bool voice;
        const char* loop;
        const char* command;
        int want;
    } voices[] = {
        {true, "ALERT", "OP_IF_VOICE 0 goto t", 1},
        {false, nullptr, "OP_IF_VOICE 0 goto t", 0},
        {true, "ALERT", "OP_IF_VOICE 1 goto t \"ALERT\"", 1},
        {true, "HUM", "OP_IF_VOICE 1 goto t \"ALERT\"", 0},
        {false, "ALERT", "OP_IF_VOICE 1 goto t \"ALERT\"", 0},
        {false, nullptr, "OP_IF_VOICE 2 goto t", 1},
        {true, "ALERT", "OP_IF_VOICE 2 goto t", 0},
    };
    for (const Voice& v : voices) {
        // Assembled here and not through branch, because each row also needs the name in the blob,
        // where the alien's loop sound points.
        load(std::string("s: ") + v.command + "\nf: OP_WAIT 1.0\nt: OP_WAIT 1.0\nname: .name \"" +
             (v.loop ? v.loop : "") + "\"\n");
        // Finds the voice that the play call above started, so that call has to come first.
        a->voice = v.voice ? SOUND_FindVoice(s) : nullptr;
        // Steps over the byte that stands in front of the text.
        a->loop_sound = v.loop ? reinterpret_cast<char*>(at("name") + 1) : nullptr;
        ScriptCommand c;
        ASSERT_TRUE(decode_script_command(script_op(*at("s")), at("s"), a, &c));
        // For kind 1 the trailing name is part of the command, so its end has to lie behind the
        // name and not behind the branch operand.
        EXPECT_EQ(c.end, at("f")) << v.command;
        a->script_pos = at("s");
        a->wait_time = 0;
        run_alien_script(a);
        // A wait is six bytes long, and its resume point lies just behind it; the two checks
        // together rule out a stop anywhere else.
        EXPECT_EQ(a->wait_resume.get() == at("t") + 6, v.want == 1) << v.command << " " << (v.loop ? v.loop : "-");
        EXPECT_EQ(a->wait_resume.get() == at("f") + 6, v.want == 0) << v.command;
    }
    // The alien lets go of its voice before the sound system closes.
    a->voice = nullptr;
    SOUND_Shutdown();
}
