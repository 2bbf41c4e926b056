// The go-to movers and the detour planners: arrival, detour points, speed
// after wide turns, the stuck windows of each mode, the straight flyer, and
// the planners' segment tests counted on a room with a pillar.
#include "main/aliens/goto.h"

#include <cmath>
#include <vector>

#include "tests/main/aliens/script_world.h"
#include "tests/main/render/room_fixture.h"
#include "tests/main/aliens/world/recorders.h"

namespace {

struct GoTo : ScriptWorld {
    BuiltRoom room{test_room()};

    void SetUp() override {
        ScriptWorld::SetUp();
        game_timer.seconds = 1.0f / 30;
        game_timer.turns = 1;
        arenas[0].nodes = room.nodes();
        arenas[0].triangles = room.triangles();
        arenas[0].vertices = room.vertices();
        world_record = WorldRecord{};
    }
    void TearDown() override {
        arenas[0].nodes = nullptr;
        arenas[0].triangles = nullptr;
        arenas[0].vertices = nullptr;
        world_record = WorldRecord{};
        ScriptWorld::TearDown();
    }
    // A mover at p heading h on its way to t, at its cruising speed.
    Alien* mover(Vector p, Vector t, float h, int mode, bool falls) {
        Alien* a = alien_at(nullptr);
        a->position = a->last_position = p;
        a->move_target = a->waypoint = t;
        a->heading = h;
        a->move_mode = uint8_t(mode);
        a->speed_a = 10.0f;
        a->speed_b = 10.0f;
        a->speed_c = 15.0f;
        a->move_speed = 10.0f;
        if (falls) a->flag_word |= ALIEN_FALLS;
        return a;
    }
};

TEST_F(GoTo, AWalkerWithinFiveOfItsTargetArrivesWhateverItsHeight) {
    Alien* a = mover({100, 100, 0}, {102, 102.5f, 50}, 0, 43, true);
    a->contact = CONTACT_REPLAN | CONTACT_WALL;
    a->detour_count = 7;
    steer_walker(a);
    EXPECT_EQ(+a->move_mode, 0);
    EXPECT_EQ(+a->move_speed, 0.0f);
    EXPECT_EQ(+a->detour_count, 0);
    EXPECT_EQ(+a->contact, CONTACT_WALL) << "the re-plan request goes, the wall bit stays";
    EXPECT_EQ(+a->push.x, 0.0f) << "no push in the frame it arrives";

    Alien* far = mover({100, 100, 0}, {103, 102.5f, 0}, 0, 43, true);
    steer_walker(far);
    EXPECT_EQ(+far->move_mode, 43) << "5.5 away: still going";
    EXPECT_GT(+far->push.x, 0.0f);
}

TEST_F(GoTo, AWalkerAtItsDetourPointHeadsForTheTargetInTheSameFrame) {
    Alien* a = mover({100, 100, 0}, {100, 300, 0}, 0, 43, true);
    a->waypoint = {102, 101, 8};
    steer_walker(a);
    EXPECT_EQ(+a->move_mode, 43);
    EXPECT_EQ(+a->waypoint.y, 300.0f);
    EXPECT_FLOAT_EQ(+a->heading, 6.0f) << "turned toward the target at 180 degrees a second";
}

TEST_F(GoTo, AWideTurnHalvesTheCruisingSpeed) {
    struct Case {
        float heading;      // the target lies at 90
        float speed;        // move_speed before
        float expected;
    } cases[] = {
        {0.0f, 10.0f, 10.0f - 15.0f / 30},  // 90 off: target 5, decelerating
        {0.0f, 5.1f, 5.0f},                 // clamped at the half speed
        {20.0f, 4.0f, 4.0f + 10.0f / 30},   // 70 off: target 10, accelerating
        {20.0f, 9.9f, 10.0f},               // clamped at the cruising speed
    };
    for (const Case& k : cases) {
        Alien* a = mover({100, 300, 0}, {100, 500, 0}, k.heading, 78, true);
        a->move_speed = k.speed;
        steer_walker(a);
        EXPECT_FLOAT_EQ(+a->move_speed, k.expected) << k.heading << " " << k.speed;
    }
}

TEST_F(GoTo, TheStuckWindowsAskForARePlanByMode) {
    // A walker pressed against a wall that does not move: mode 43 asks at
    // once; 197 after its window of more than 8 turns, 78 after more than 15.
    struct Case {
        int mode;
        int frames_before;  // frames without the request
    } cases[] = {{43, 0}, {197, 9}, {78, 16}};
    for (const Case& k : cases) {
        Alien* a = mover({300, 300, 0}, {300, 500, 0}, 90, k.mode, true);
        int frames = 0;
        for (; frames < 40; frames++) {
            a->contact |= CONTACT_WALL;
            a->push = {0, 0, 0};
            steer_walker(a);
            if (a->contact & CONTACT_REPLAN) break;
        }
        EXPECT_EQ(frames, k.frames_before) << k.mode;
        if (k.mode == 43) {
            EXPECT_EQ(+a->detour_count, 30);
        }
    }
}

TEST_F(GoTo, AMovingOrSlowWalkerKeepsItsWindowOpen) {
    // Moving at least half its speed over the window: the window starts again.
    Alien* a = mover({300, 300, 0}, {300, 500, 0}, 90, 197, true);
    for (int i = 0; i < 10; i++) {
        a->contact |= CONTACT_WALL;
        a->last_position = a->position;
        a->position.y += 1.0f;
        steer_walker(a);
    }
    EXPECT_FALSE(a->contact & CONTACT_REPLAN);
    EXPECT_EQ(+a->detour_count, 0) << "the tenth frame found 9 units moved and cleared the window";

    // At 2 or less mode 78 clears the window but keeps the stuck events.
    Alien* slow = mover({300, 300, 0}, {300, 500, 0}, 90, 78, true);
    slow->speed_a = slow->move_speed = 2.0f;
    slow->contact = CONTACT_WALL;
    slow->detour_state = 2;
    slow->detour_count = 5;
    steer_walker(slow);
    EXPECT_EQ(+slow->detour_state, 2);
    EXPECT_EQ(+slow->detour_count, 0);
    slow->contact = 0;
    steer_walker(slow);
    EXPECT_EQ(+slow->detour_state, 0) << "cleared once the wall is gone";
}

TEST_F(GoTo, TheWalkerPushesAlongItsHeadingAndHomesOnTheWaypoint) {
    // Heading 0 toward a target slightly off to the side: the push runs along
    // x and the y share is pulled toward the waypoint by speed x 0.01.
    Alien* a = mover({100, 300, 0}, {300, 300.0f - 50, 0}, 0, 78, true);
    a->heading = 0.0f;
    steer_walker(a);
    EXPECT_NEAR(+a->push.y, 10.0f * sin_deg(+a->heading) - 0.1f, 1e-4);
    EXPECT_EQ(+a->push.z, 0.0f) << "a walker never pushes up";
}

TEST_F(GoTo, TheStraightFlyerKeepsItsHeadingAndStopsExactlyOnItsTarget) {
    Alien* a = mover({100, 100, 50}, {100.4f, 100.3f, 50.2f}, 45, 78, false);
    a->flags[2] |= 0x01;
    steer_flyer(a);
    EXPECT_EQ(+a->move_mode, 0);
    EXPECT_EQ(+a->position.x, 100.4f);
    EXPECT_EQ(+a->position.z, 50.2f);
    EXPECT_EQ(+a->heading, 45.0f);

    // Farther off: the step is split by the axes' shares, none past the target.
    Alien* b = mover({100, 100, 50}, {130, 100, 60}, 45, 78, false);
    b->flags[2] |= 0x01;
    steer_flyer(b);
    EXPECT_EQ(+b->heading, 45.0f);
    EXPECT_NEAR(+b->push.x, 10.0f / 30 * 30 / 40, 1e-5);
    EXPECT_NEAR(+b->push.z, 10.0f / 30 * 10 / 40, 1e-5);
    EXPECT_EQ(+b->move_mode, 78);

    // Reaching a detour point it takes the target's line in the same frame.
    Alien* c = mover({100, 100, 50}, {100, 100, 80}, 45, 78, false);
    c->flags[2] |= 0x01;
    c->waypoint = {100.5f, 100, 50};
    steer_flyer(c);
    EXPECT_EQ(+c->waypoint.z, 80.0f);
    EXPECT_NEAR(+c->push.z, 10.0f / 30, 1e-5);
    EXPECT_EQ(+c->push.x, 0.0f);
}

TEST_F(GoTo, TheFlyerClimbsByItsShareAndArrivesInsideFourAndThree) {
    Alien* a = mover({100, 100, 50}, {130, 100, 90}, 0, 78, false);
    steer_flyer(a);
    // flat 30, rise 40: f = 4/7 of the speed goes up.
    EXPECT_NEAR(+a->push.z, 10.0f * 40 / 70 + 0.1f * 0, 0.11f);
    EXPECT_NEAR(+a->push.x, 10.0f * 30 / 70, 0.11f);

    Alien* b = mover({100, 100, 50}, {103, 101, 52.5f}, 0, 78, false);
    steer_flyer(b);
    EXPECT_EQ(+b->move_mode, 0);
    EXPECT_EQ(+b->position.z, 52.5f);
}

TEST_F(GoTo, PlanningWithAClearLineTakesTheTargetAfterOneTrace) {
    Alien* a = mover({300, 300, 0}, {600, 200, 0}, 0, 78, true);
    a->waypoint = {0, 0, 0};
    plan_detour(a);
    EXPECT_EQ(world_record.traces, 1);
    EXPECT_EQ(+a->waypoint.x, 600.0f);
    EXPECT_EQ(+a->waypoint.y, 200.0f);
}

TEST_F(GoTo, PlanningRoundThePillarTakesTheFirstFreeCandidate) {
    // Straight through the pillar (x 100..160, y 100..160) along +y: h = 90,
    // D = 220, the sideways vector is (D, 0). f 0.1 on either side ends
    // inside the pillar; f 0.2 on the -x side is free both ways.
    Alien* a = mover({130, 20, 0}, {130, 240, 0}, 90, 78, true);
    plan_detour(a);
    EXPECT_NEAR(+a->waypoint.x, 130.0f - 0.2f * 220, 1e-3);
    EXPECT_NEAR(+a->waypoint.y, 130.0f, 1e-3);
    EXPECT_NEAR(+a->waypoint.z, 8.0f, 1e-5) << "candidates keep the planners' lift";
    EXPECT_EQ(world_record.traces, 1 + 2 + 2);
}

TEST_F(GoTo, ThePlannersTryElevenAndThreeTimesSevenOffsets) {
    world_record.refuse_traces = true;
    Alien* a = mover({300, 300, 0}, {500, 300, 0}, 0, 78, true);
    plan_detour(a);
    EXPECT_EQ(world_record.traces, 1 + 11 * 2) << "the float loop from 0.1 by 0.1 while <= 1.2";
    EXPECT_EQ(+a->waypoint.x, 500.0f) << "none free: the target";
    // The last candidate: f = 1.1 on the + side of the middle, (D sin 0, D cos 0) = (0, 200).
    EXPECT_NEAR(+world_record.trace_ends.back().y, 300.0f + 1.1f * 200, 1e-2);

    world_record.traces = 0;
    replan_detour(a);
    EXPECT_EQ(world_record.traces, 3 * 7 * 2) << "f from 0.1 by 0.3 while <= 2.0, three bases";
    EXPECT_EQ(+a->waypoint.x, 500.0f) << "none free: nothing changes";
}

TEST_F(GoTo, RePlanningFromADetourPointOnlyDropsIt) {
    Alien* a = mover({130, 20, 0}, {130, 240, 0}, 90, 78, true);
    a->waypoint = {86, 130, 8};
    a->contact = CONTACT_REPLAN | CONTACT_WALL;
    a->detour_count = 9;
    a->detour_data = {1, 2, 3};
    a->detour_state = 1;
    replan_detour(a);
    EXPECT_EQ(world_record.traces, 0);
    EXPECT_EQ(+a->waypoint.y, 240.0f);
    EXPECT_EQ(+a->contact, CONTACT_WALL);
    EXPECT_EQ(+a->detour_count, 0);
    EXPECT_EQ(+a->detour_data.z, 0.0f);
    EXPECT_EQ(+a->detour_state, 1) << "the stuck events of the attempt are the steering step's";

    // Heading for the target, it searches the three bases in order: the
    // quarter near the target first.
    replan_detour(a);
    EXPECT_GT(world_record.traces, 0);
    const Vector w = a->waypoint;
    EXPECT_NEAR(w.y, 0.25f * 20 + 0.75f * 240, 1e-3);
    EXPECT_TRUE(w.x < 100.0f || w.x > 160.0f);
}

}  // namespace
