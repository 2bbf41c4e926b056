// The steering step frame by frame in each movement mode, the commands that
// start the modes, and the order command's encodings.
#include <cmath>

#include "main/app/sound.h"
#include "main/level/loadlevel.h"
#include "tests/main/aliens/actions/actions_world.h"
#include "tests/main/render/room_fixture.h"
#include "tools/zefdata/room.h"

// Shared by the wrappers below and the tests: a test sets the answers it wants, the wrappers give
// them and count their calls. Tests with several rows assign a new Doubles, so that counts don't
// carry over from row to row.
Doubles doubles;

// The doubles the link puts in place of the movers, the planner, the probes
// and the orders.
extern "C" {
// The linker's wrap option sends calls of steer_walker here. The name carries the mangled C++
// signature, so a change to the parameters of the real function needs a new name here too, or the
// double is no longer linked in. In place of walking it turns the alien by a set amount and can
// report it stuck.
void __wrap__Z12steer_walkerP5Alien(Alien* a) {
    doubles.walker_calls++;
    a->heading += doubles.mover_turn;
    if (doubles.mover_stuck) a->contact |= CONTACT_REPLAN;
}
void __wrap__Z11steer_flyerP5Alien(Alien* a) {
    doubles.flyer_calls++;
    a->heading += doubles.mover_turn;
    if (doubles.mover_stuck) a->contact |= CONTACT_REPLAN;
}
// A plan without detours: the waypoint is the target itself, which lets tests read from the
// waypoint that planning took place.
void __wrap__Z11plan_detourP5Alien(Alien* a) {
    doubles.plan_calls++;
    a->waypoint = a->move_target;
}
// Counts and changes nothing, so a stuck alien stays stuck after replanning.
void __wrap__Z13replan_detourP5Alien(Alien*) { doubles.replan_calls++; }
// Says yes just for a range of 32 and a cone of 10, so a caller that passes other numbers fails
// the test as if the player were out of sight.
bool __wrap__Z17alien_sees_playerP5Alienff(Alien*, float range, float cone) {
    return doubles.sees_player && range == 32.0f && cone == 10.0f;
}
// Gives the prepared floor for the offset (-42, 0, 0) alone; with another offset there is no
// floor.
BspNode* __wrap__Z11probe_floorP5Alienfff(Alien*, float a, float b, float c) {
    return a == -42.0f && b == 0.0f && c == 0.0f ? doubles.floor : nullptr;
}
// Reports a wall just for a probe straight ahead of length 42.
bool __wrap__Z10probe_wallP5Alienff(Alien*, float angle, float length) {
    return doubles.wall_ahead && angle == 0.0f && length == 42.0f;
}
void __wrap__Z12order_aliensP5AlieniPKviPKcj(Alien* giver, int kind, const void* order, int mode, const char* name,
                                             uint32_t value) {
    OrderCall o{giver, kind, order, {0, 0, 0}, mode, name, value};
    // For kind 43 the order is a point, which is copied during the call because the test looks at
    // it only after the script has run. For the other kinds the address is what gets compared.
    if (kind == 43) o.point = *static_cast<const Vector*>(order);
    doubles.orders.push_back(o);
}
}

namespace {

using Steering = ActionWorld;

TEST_F(Steering, TheFormationFollowsTheLeaderAndSnapsWhenClose) {
    Alien* leader = alien({100, 0, 0});
    leader->heading = 90.0f;
    // The spot to reach is at (105, 4, 8), straight along +y from here. The alien has to turn from
    // 0 toward 90, and one frame of 1/30 s at 180 degrees a second allows 6.
    Alien* f = alien({105, -100, 0});
    f->move_mode = 1;
    f->leader = leader;
    // In this mode the waypoint holds the offset from the leader, not a place in the world.
    f->waypoint = {5, -4, 8};  // 5 to the side, 4 behind, 8 up
    f->speed_a = 30.0f;
    steer_alien(f);
    // Heading 90: x + o.x sin h, y - o.y sin h.
    EXPECT_NEAR(+f->move_target.x, 100.0f + 5.0f, 1e-4);
    EXPECT_NEAR(+f->move_target.y, 4.0f, 1e-4);
    EXPECT_NEAR(+f->move_target.z, 8.0f, 1e-4);
    EXPECT_NEAR(+f->heading, 6.0f, 1e-4) << "turned toward the point at 180 a second";
    EXPECT_NEAR(+f->push.x, 30.0f * std::cos(6.0f * float(M_PI) / 180), 1e-3);
    EXPECT_NEAR(+f->push.z, 1.0f, 1e-5) << "climbs by one smoothed turn";
    EXPECT_FLOAT_EQ(+f->position.x, 105.0f) << "the push moves it, not the step";

    // Within one frame's reach it is placed on its spot and turns toward the
    // leader's heading by at most 6 degrees.
    f->push = {0, 0, 0};
    // Half a unit from its spot, while a speed of 30 covers 1 unit in a frame, so the alien is put
    // there directly.
    f->position = {105.5f, 4.0f, 8.0f};
    f->heading = 80.0f;
    steer_alien(f);
    EXPECT_FLOAT_EQ(+f->position.x, 105.0f);
    EXPECT_FLOAT_EQ(+f->heading, 86.0f);
    // Only 4 degrees are left, less than the 6 allowed, so the heading must land on 90 and not go
    // past it.
    steer_alien(f);
    EXPECT_FLOAT_EQ(+f->heading, 90.0f) << "stops on the leader's heading";
    // The leader pointer is looked at in each step, so clearing it is enough to end the mode.
    f->leader = nullptr;
    steer_alien(f);
    EXPECT_EQ(+f->move_mode, 0) << "no leader: the formation ends";
}

TEST_F(Steering, TheChainHangsOnReferencePointsAndBreaksWithoutAMember) {
    // The chain reads the reference points of the types, not of the aliens. The table outlives
    // this test, which is why the points are zeroed again at the end.
    EnemyType* head = &EnemyTypeTable[1];
    EnemyType* link = &EnemyTypeTable[2];
    head->ref_points[0] = {2, 0, 0};
    link->ref_points[0] = {-1, 0, 0};
    link->ref_points[1] = {1, 0, 0};
    Alien* p = alien({10, 10, 0});
    p->type = head;
    Alien* m0 = alien();
    Alien* m1 = alien();
    // Both links name the head as their leader; their place in the chain comes from instance_id,
    // set below.
    for (Alien* m : {m0, m1}) {
        m->type = link;
        m->leader = p;
        m->move_mode = 30;
    }
    m0->instance_id = 0;
    m1->instance_id = 1;
    // This one step places both links. The head's point lies at 10 + 2 = 12, and link 0's own
    // point is 1 behind its centre, so its centre goes to 13.
    steer_alien(m0);
    // Link 0 at heading 0 hangs its point 0 on the head's point 0.
    EXPECT_NEAR(+m0->position.x, 13.0f, 1e-4);
    EXPECT_NEAR(+m0->position.y, 10.0f, 1e-4);
    // Link 1 at heading 90: its point 0 (-1, 0) turns to (0, -1) and hangs
    // on link 0's point 1 at (14, 10).
    EXPECT_FLOAT_EQ(+m1->heading, 90.0f);
    EXPECT_FLOAT_EQ(+m1->last_heading, 90.0f);
    EXPECT_NEAR(+m1->position.x, 14.0f, 1e-4);
    EXPECT_NEAR(+m1->position.y, 11.0f, 1e-4);

    const Vector before = m1->position;
    // The step of a later link moves nothing, but it does check that the links below it are still
    // there.
    steer_alien(m1);
    EXPECT_EQ(+m1->move_mode, 30) << "only link 0 places the chain";
    EXPECT_FLOAT_EQ(+m1->position.x, before.x);
    // Taking link 0 out of use is enough: link 1 finds the gap in its own next step and lets go of
    // the head.
    m0->in_use = 0;
    steer_alien(m1);
    EXPECT_EQ(+m1->move_mode, 0) << "a missing lower link breaks the chain";
    EXPECT_EQ(m1->leader.get(), nullptr);
    for (EnemyType* t : {head, link}) memset(static_cast<void*>(t->ref_points), 0, sizeof t->ref_points);
}

// The player's box at x 10..12, y -1..1, z 0..5.
void hero_box(Damp* hero) {
    // Lower corner first, then the upper corner.
    const float box[6] = {10, -1, 0, 12, 1, 5};
    memcpy(hero->box, box, sizeof box);
}

TEST_F(Steering, AProjectileFliesItsLifeAndMarksTheWidenedPlayerBox) {
    hero_box(hero);
    // Widened by 1, the box reaches from -2 to 2 in y and starts at x = 9. A line at 1.9 is
    // therefore inside, and one at 2.1 passes by.
    struct Case {
        float y;            // the line it flies along x
        bool contact;
    } cases[] = {{0.0f, true}, {1.9f, true} /* inside the box widened by 1 */, {2.1f, false}};
    for (const Case& k : cases) {
        Alien* a = alien({9.5f, k.y, 2});
        a->move_mode = 61;
        // 1 unit a frame, which takes the projectile that misses from 9.5 to 10.5.
        a->move_speed = 30.0f;
        a->flight.life = 5.0f;
        // Set beforehand, so the row that misses also proves that the step clears an old contact.
        a->contact = CONTACT_PLAYER_BOX;
        steer_alien(a);
        EXPECT_EQ((a->contact & CONTACT_PLAYER_BOX) != 0, k.contact) << k.y;
        EXPECT_NEAR(+a->position.x, k.contact ? 9.5f : 10.5f, 1e-4) << "held at the point of contact";
        EXPECT_NEAR(+a->flight.life, 5.0f - 1.0f / 30, 1e-5);
    }
    // A life that runs out ends the flight before the box is looked at.
    Alien* a = alien({9.5f, 0, 2});
    a->move_mode = 61;
    a->move_speed = 30.0f;
    // Shorter than the frame of 1/30 s, about 0.033, so the life ends within this step although
    // the line would meet the box.
    a->flight.life = 0.02f;
    steer_alien(a);
    EXPECT_EQ(+a->in_use, 0) << "killed";
    EXPECT_EQ(a->contact & CONTACT_PLAYER_BOX, 0);
}

TEST_F(Steering, AProjectileStopsAtAPillarOfTheRoom) {
    Room r;
    room_box(r, {0, 0, 0}, {200, 200, 50}, {{-10}});
    room_block(r, {90, 90, 0}, {110, 110, 40}, {-11}, {-12});
    BuiltRoom room(r);
    // Arena 0 is global, while the room's arrays belong to a local object. The pointers are
    // therefore set to null again before the test ends.
    arenas[0].nodes = room.nodes();
    arenas[0].triangles = room.triangles();
    arenas[0].vertices = room.vertices();
    Alien* a = alien({88, 100, 10});
    a->move_mode = 61;
    a->move_speed = 90.0f;  // 3 units a frame: into the pillar's face at x = 90
    a->flight.life = 5.0f;
    // The step would go from 88 to 91 and cross the face at 90, so the projectile dies in its
    // first frame.
    steer_alien(a);
    EXPECT_EQ(+a->in_use, 0);
    arenas[0].nodes = nullptr;
    arenas[0].triangles = nullptr;
    arenas[0].vertices = nullptr;
}

TEST_F(Steering, ARiderKeepsToItsCarrierUntilTheCarrierDies) {
    Alien* carrier = alien({50, 0, 0});
    carrier->heading = 30.0f;
    carrier->pitch = 5.0f;
    carrier->ref_points[2] = {55, 5, 5};
    Alien* rider = alien({0, 0, 0});
    // The rider's own point lies 1 away from its position on each axis. Putting it on the
    // carrier's point (55, 5, 5) places the rider at (54, 4, 4).
    rider->ref_points[0] = {1, 1, 1};
    rider->move_mode = 74;
    rider->target = carrier;
    // target_a is the index of the rider's own point and target_b that of the carrier's point.
    rider->target_a = 0;
    rider->target_b = 2;
    steer_alien(rider);
    EXPECT_FLOAT_EQ(+rider->position.x, 54.0f);
    EXPECT_FLOAT_EQ(+rider->position.z, 4.0f);
    EXPECT_FLOAT_EQ(+rider->heading, 30.0f);
    EXPECT_FLOAT_EQ(+rider->pitch, 5.0f);
    // No hit points left is enough to end the ride, even with the carrier's record still in use.
    // The rider stays where it was.
    carrier->hit_points = 0;
    steer_alien(rider);
    EXPECT_EQ(+rider->move_mode, 0);
    EXPECT_FLOAT_EQ(+rider->position.x, 54.0f);
}

TEST_F(Steering, CruisingAcceleratesPushesAndBrakesToAStop) {
    Alien* a = alien();
    // With b and c at 15, the speed changes by 0.5 a frame both ways: from 0 up to 0.5, and later
    // from 0.8 down to 0.3.
    a->speed_a = 50.0f;
    a->speed_b = 15.0f;
    a->speed_c = 15.0f;
    // This flag makes it a walker, which is why the pitch of 30 must not give the push a z part.
    a->flag_word |= ALIEN_FALLS;
    a->pitch = 30.0f;  // a walker ignores its pitch
    run(a, "OP_CRUISE 1");
    EXPECT_EQ(+a->move_mode, 88);
    steer_alien(a);
    EXPECT_FLOAT_EQ(+a->move_speed, 0.5f);
    EXPECT_FLOAT_EQ(+a->push.x, 0.5f);
    EXPECT_FLOAT_EQ(+a->push.z, 0.0f);
    EXPECT_EQ(+a->detour_state, 0) << "a push of at most 1 counts as progress";

    a->move_speed = 20.0f;
    a->push = {0, 0, 0};
    // With the last position equal to the present one, the step sees no movement at a speed that
    // should have produced some.
    a->last_position = a->position;
    steer_alien(a);
    EXPECT_EQ(+a->detour_state, 1) << "pushed but not moved: one frame without progress";

    run(a, "OP_CRUISE 0");
    a->move_speed = 0.8f;
    steer_alien(a);
    EXPECT_FLOAT_EQ(+a->move_speed, 0.3f);
    EXPECT_EQ(+a->move_mode, 88);
    // 0.3 is less than a full braking step, so the speed must stop at 0 and not turn negative.
    steer_alien(a);
    EXPECT_FLOAT_EQ(+a->move_speed, 0.0f);
    EXPECT_EQ(+a->move_mode, 0) << "braked to a stop, the mode ends";

    a->path = at("s");
    a->move_speed = 9.0f;
    // Unlike 0, which brakes frame by frame, 2 stops the alien within the command and drops its
    // path as well.
    run(a, "OP_CRUISE 2");
    EXPECT_EQ(+a->move_mode, 0);
    EXPECT_FLOAT_EQ(+a->move_speed, 0.0f);
    EXPECT_EQ(a->path.get(), nullptr);
}

TEST_F(Steering, TheTimedStopWaitsHalfItsTimeAndAFloor) {
    Alien* a = alien();
    a->move_mode = 229;
    // Half of 0.1 is 0.05. One frame gives 0.033 and two give 0.067, so from the second step on it
    // is the floor alone that is awaited.
    a->flight.life = 0.1f;
    a->velocity = {3, 3, 3};
    steer_alien(a);
    EXPECT_EQ(+a->move_mode, 229) << "1/30 s is less than half of 0.1";
    steer_alien(a);
    EXPECT_EQ(+a->move_mode, 229) << "no floor yet";
    // A zeroed triangle will do, because the step needs a floor to be there and not a particular
    // one.
    a->floor = reinterpret_cast<Triangle*>(space_calloc(sizeof(Triangle)));
    steer_alien(a);
    EXPECT_EQ(+a->move_mode, 0);
    EXPECT_FLOAT_EQ(+a->velocity.z, 0.0f);
    space_free(a->floor.get());
}

TEST_F(Steering, SettleTurnsCountDownOnlyWithoutALeader) {
    Alien* a = alien();
    a->settle_turns = 5;
    // The count goes down by the turns of the frame, not by one a step: 5 - 2 = 3.
    game_timer.turns = 2;
    steer_alien(a);
    EXPECT_EQ(+a->settle_turns, 3);
    // The turns are still 2, so without the check for a leader the next step would leave 1.
    a->leader = alien();
    steer_alien(a);
    EXPECT_EQ(+a->settle_turns, 3);
}

// The stuck rule of the go-to modes: a mover that reports the alien stuck
// every frame, while it turns by the given amount.
struct StuckCase {
    int mode;
    // Degrees that the mover adds to the heading in each frame.
    float turn;
    int frames;
    int mode_after;     // the mode after those frames
    // Calls of the replanner over the whole row.
    int replans;
    bool crept;         // moved toward the waypoint by the creep step
};

TEST_F(Steering, TheStuckRuleOfTheGoToModes) {
    // Mode 43 replans on the first stuck frame and gives up on the second, mode 78 creeps on
    // instead, and mode 197 gives up at once without replanning. A turn of 2.9 degrees still
    // counts as stuck, while 3.0 or -3.5 counts as progress, so those rows never replan.
    const StuckCase cases[] = {
        {43, 0.0f, 1, 43, 1, false}, {43, 0.0f, 2, 0, 1, false},  {78, 0.0f, 2, 78, 1, true},
        {197, 0.0f, 1, 0, 0, false}, {43, 2.9f, 2, 0, 1, false},  {43, 3.0f, 5, 43, 0, false},
        {78, -3.5f, 5, 78, 0, false},
    };
    for (const StuckCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " turn " << k.turn << " frames " << k.frames);
        doubles = Doubles{};
        doubles.mover_stuck = true;
        doubles.mover_turn = k.turn;
        Alien* a = alien({0, 0, 0});
        a->heading = 180.0f;
        a->move_target = {30, 40, 0};
        // Calls the planner once, and the double makes (30, 40, 0) the waypoint that the creep
        // step heads for.
        start_going(a, k.mode);
        // Creep limits each axis by itself, so x and y both gain 0.2 in a frame although the
        // waypoint is further off in y.
        a->move_speed = 6.0f;
        EXPECT_EQ(doubles.plan_calls, 1);
        for (int i = 0; i < k.frames; i++) steer_alien(a);
        // Without ALIEN_FALLS the flying mover runs, once a frame, up to and including the frame
        // that ends the mode.
        EXPECT_EQ(doubles.flyer_calls, k.frames);
        EXPECT_EQ(+a->move_mode, k.mode_after);
        EXPECT_EQ(doubles.replan_calls, k.replans);
        if (k.mode_after == 0) {
            EXPECT_FLOAT_EQ(+a->move_speed, 0.0f);
        }
        // 6 units a second: at most 0.2 on each axis a frame.
        EXPECT_FLOAT_EQ(+a->position.x, k.crept ? 0.2f : 0.0f);
        EXPECT_FLOAT_EQ(+a->position.y, k.crept ? 0.2f : 0.0f);
        unlink_alien(a);
    }
    // A walker runs the walking mover.
    doubles = Doubles{};
    Alien* w = alien();
    w->flag_word |= ALIEN_FALLS;
    w->move_mode = 78;
    steer_alien(w);
    EXPECT_EQ(doubles.walker_calls, 1);
    EXPECT_EQ(doubles.flyer_calls, 0);
}

TEST_F(Steering, StartingAGoToResetsTheAttempt) {
    load("s: .end");
    Alien* a = alien({0, 0, 0});
    a->path = at("s");
    // Leftovers of an earlier attempt. If they survived, the new go-to would begin in the middle
    // of an old detour.
    a->detour_state = 3;
    a->detour_count = 4;
    a->detour_data = {1, 2, 3};
    a->contact = CONTACT_REPLAN | CONTACT_WALL;
    run(a, "OP_GO_TO_POINT 1 2 3");
    EXPECT_EQ(+a->move_mode, 78);
    EXPECT_EQ(a->path.get(), nullptr);
    EXPECT_EQ(+a->detour_state, 0);
    EXPECT_EQ(+a->detour_count, 0);
    EXPECT_FLOAT_EQ(+a->detour_data.z, 0.0f);
    // Only the replan bit goes; the wall contact isn't part of the attempt and must stay.
    EXPECT_EQ(+a->contact, CONTACT_WALL);
    EXPECT_FLOAT_EQ(+a->waypoint.z, 3.0f) << "planned";
}

TEST_F(Steering, GoingNearThePlayerOnlyInTheCurrentArena) {
    hero->position = {30, 40, 2};
    Alien* a = alien({0, 0, 2});
    // Added to the height of the player's point: 2 + 1 gives the expected 3.
    a->hover_height = 1.0f;
    run(a, "OP_GO_NEAR_PLAYER 50 10");
    // d = 50 along (0.6, 0.8): half way, and 10 % of it to the right.
    EXPECT_EQ(+a->move_mode, 43);
    // 15 + 4 = 19, and 20 - 3 = 17 for y: right of the direction (0.6, 0.8) is (0.8, -0.6).
    EXPECT_NEAR(+a->move_target.x, 0.5f * 30 + 0.1f * 50 * 0.8f, 1e-3);
    EXPECT_NEAR(+a->move_target.y, 0.5f * 40 - 0.1f * 50 * 0.6f, 1e-3);
    EXPECT_FLOAT_EQ(+a->move_target.z, 3.0f);
    // This alien is in arena 1. Its command must neither set a mode nor reach the planner, so the
    // plan count stays at 1 from the first alien.
    Alien* b = alien_at(nullptr, 1);
    run(b, "OP_GO_NEAR_PLAYER 50 10");
    EXPECT_EQ(+b->move_mode, 0);
    EXPECT_EQ(doubles.plan_calls, 1);
}

TEST_F(Steering, GoingNearTheRemoteBombShiftsSidewaysByTheGenerator) {
    Alien* bomb = alien({10, 0, 1});
    hero->remote_bomb = bomb;
    Alien* a = alien({20, 0, 0});
    // Seeded twice with the same number: the test first draws the value that the command will
    // draw, then rewinds the generator. This holds only while the command's first draw is the one
    // used for the shift.
    zef_srand(7);
    const float j = 6.0f * float(zef_rand() - 16384) / 16384.0f;  // r limited to 6
    zef_srand(7);
    run(a, "OP_GO_NEAR_REMOTE_BOMB 9");
    EXPECT_EQ(+a->move_mode, 78);
    // The bomb's x of 10 plus 9. The alien lies along x from the bomb, so the random shift shows
    // up in y alone.
    EXPECT_NEAR(+a->move_target.x, 19.0f, 1e-4) << "9 from the bomb on the alien's side";
    EXPECT_NEAR(+a->move_target.y, j, 1e-4);
    EXPECT_NEAR(+a->move_target.z, 3.5f, 1e-4);
    // Without a bomb the command must leave the alien standing.
    hero->remote_bomb = nullptr;
    Alien* b = alien();
    run(b, "OP_GO_NEAR_REMOTE_BOMB 9");
    EXPECT_EQ(+b->move_mode, 0);
}

TEST_F(Steering, TheFlankTakesItsBranchesByTheAnglesAndProbes) {
    hero->position = {0, 0, 0};
    // At 130 degrees apart neither label is taken. At 30 the first label needs sight, floor and no
    // wall; the rows that fail one of these go to the second. The row at -60 goes there too, with
    // its target on the other side.
    struct Case {
        float partner_angle;  // the partner's bearing from the player; the alien at 0
        bool sees, floor, wall;
        const char* reached;
        float target_angle;   // of the new target round the player, when it moves
    } cases[] = {
        {130, true, true, false, "after", 0},  {30, true, true, false, "one", 0},
        {30, false, true, false, "two", 60},   {30, true, false, false, "two", 60},
        {30, true, true, true, "two", 60},     {-60, true, true, false, "two", -60},
    };
    // Serves as a floor by its address; the answer of the probe matters just as null or not null.
    static uint8_t some_node[64];
    for (const Case& k : cases) {
        SCOPED_TRACE(k.partner_angle);
        doubles = Doubles{};
        doubles.sees_player = k.sees;
        doubles.floor = k.floor ? reinterpret_cast<BspNode*>(some_node) : nullptr;
        doubles.wall_ahead = k.wall;
        Alien* a = alien({20, 0, 0});
        // Puts the partner 20 from the player, as far as the alien, so the two differ in bearing
        // alone.
        Alien* partner = alien({20 * std::cos(k.partner_angle * float(M_PI) / 180),
                                20 * std::sin(k.partner_angle * float(M_PI) / 180), 0});
        a->parent = partner;
        // Each way out prints its own word and stops at .end, so the log names the branch taken
        // and no branch runs on into the next.
        run(a, "OP_FLANK one two\n OP_DEBUG_PRINT 0 \"after\"\n .end\none: OP_DEBUG_PRINT 0 \"one\"\n .end\n"
               "two: OP_DEBUG_PRINT 0 \"two\"");
        EXPECT_NE(log().find(std::string("\"") + k.reached + "\""), std::string::npos) << log();
        if (std::string(k.reached) == "two") {
            EXPECT_EQ(+a->move_mode, 43);
            // 20 from the alien itself toward the player's bearing plus 60.
            EXPECT_NEAR(+a->move_target.x, 20 + 20 * std::cos(k.target_angle * float(M_PI) / 180), 1e-3);
            EXPECT_NEAR(+a->move_target.y, 20 * std::sin(k.target_angle * float(M_PI) / 180), 1e-3);
        } else {
            EXPECT_EQ(+a->move_mode, 0);
        }
        // The next row searches the log again and must not find the words of this one.
        delete_debug_log();
    }
    // Has no parent, so the command falls through to the line after it.
    Alien* alone = alien({20, 0, 0});
    run(alone, "OP_FLANK one two\n OP_DEBUG_PRINT 0 \"alone\"\n .end\none: .end\ntwo: .end");
    EXPECT_NE(log().find("\"alone\""), std::string::npos) << "no partner: nothing";
}

TEST_F(Steering, TheRideTakesTheLastMatchOfTheArenaList) {
    // Five bytes, to take the terminating zero along. The command names its carrier by type name,
    // underscore and instance id, here CART_2.
    memcpy(EnemyTypeTable[1].name, "CART", 5);
    Alien* first = alien();
    first->type = &EnemyTypeTable[1];
    first->instance_id = 2;
    Alien* second = alien();
    second->type = &EnemyTypeTable[1];
    second->instance_id = 2;
    // Same type but another id, so it would be picked if the number in the name were ignored.
    Alien* other = alien();
    other->type = &EnemyTypeTable[1];
    other->instance_id = 3;
    Alien* rider = alien();
    run(rider, "OP_RIDE 1 3 \"CART_2\"");
    // The list runs newest first: the record made first is the last match.
    EXPECT_EQ(rider->target.get(), first);
    EXPECT_EQ(rider->leader.get(), first);
    EXPECT_EQ(+rider->move_mode, 74);
    EXPECT_EQ(+rider->target_a, 1);
    EXPECT_EQ(+rider->target_b, 3);
    Alien* r2 = alien();
    // The index is checked before anything is stored: neither the target nor the mode changes.
    run(r2, "OP_RIDE 1 9 \"CART_2\"");
    EXPECT_EQ(+r2->move_mode, 0) << "there is no reference point 9";
    EXPECT_EQ(r2->target.get(), nullptr);
    run(r2, "OP_RIDE 0 0 \"CART_7\"");
    EXPECT_EQ(+r2->move_mode, 0);
    // The type table is shared with other tests, so the name must not stay behind.
    memset(EnemyTypeTable[1].name, 0, sizeof EnemyTypeTable[1].name);
}

TEST_F(Steering, TheAlertPlaysEveryThirtyTwoFramesInTheCurrentArena) {
    Alien* a = alien();
    a->move_mode = 15;
    // One past a multiple of 32, a frame on which the alert is due.
    hero->frame_counter = 33;
    steer_alien(a);
    EXPECT_EQ(+hero->alert_counter, 10);
    hero->alert_counter = 0;
    // Stepped on the same frame as the first alien, so the arena is what keeps the counter at 0.
    Alien* away = alien_at(nullptr, 1);
    away->move_mode = 15;
    steer_alien(away);
    EXPECT_EQ(+hero->alert_counter, 0);
}

// The order command's encodings, as the orders receive them.
TEST_F(Steering, TheOrderCommandReadsEachEncoding) {
    hero->position = {30, 40, 2};
    // 0xFC passes itself on as the kind, 252, while 0xFE keeps the 7. A 0 in place of the label
    // means the start of the blob after 0xFE, but no position after 0x0C. An operand 5.0 reaches
    // the order as its float bits, 0x40A00000, and a name that isn't given arrives empty.
    struct Case {
        const char* operands;
        int kind;
        const char* order;  // label of the ordered position; "" none, "blob" the blob's start
        int mode;
        const char* name;
        uint32_t value;
    } cases[] = {
        {"7 0xFE t t 3", 7, "t", 3, "", 0},
        {"7 0xFE 0 t 3", 7, "blob", 3, "", 0},
        {"7 0xFC t 2 \"XG\"", 252, "t", 2, "XG", 0},
        {"7 0x0C 0 4 \"XG\"", 7, "", 4, "XG", 0},
        {"1 5 \"XG\" 7", 1, "", 5, "XG", 7},
        {"1 10 5.0 \"XE\"", 1, "", 10, "XE", 0x40A00000},
        {"1 9", 1, "", 9, "", 0},
        {"43 50 10 6 5.0 \"XG\"", 43, "", 6, "XG", 0x40A00000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.operands);
        doubles = Doubles{};
        Alien* a = alien({0, 0, 2});
        // The label t stands after .end in the same script, so the row has a position to order.
        // The print checks that the operands were read to their exact end.
        run(a, std::string("OP_ORDER ") + k.operands + "\n OP_DEBUG_PRINT 0 \"next\"\n .end\nt: .end");
        EXPECT_NE(log().find("\"next\""), std::string::npos);
        // Fatal on failure, because the next line reads the first entry.
        ASSERT_EQ(doubles.orders.size(), 1u);
        const OrderCall& o = doubles.orders[0];
        EXPECT_EQ(o.giver, a);
        EXPECT_EQ(o.kind, k.kind);
        EXPECT_EQ(o.mode, k.mode);
        EXPECT_EQ(o.name, k.name);
        EXPECT_EQ(o.value, k.value);
        const std::string order = k.order;
        // The address of a kind 43 order isn't compared; the point copied from it is, and its x is
        // 15 + 4 = 19.
        if (k.kind == 43) {
            EXPECT_NEAR(o.point.x, 0.5f * 30 + 0.1f * 50 * 0.8f, 1e-3);
            EXPECT_FLOAT_EQ(o.point.z, 2.0f) << "at the player point's height";
        } else {
            const void* want = order == "" ? nullptr : order == "blob" ? ScriptBlob : at(order.c_str());
            EXPECT_EQ(o.order, want);
        }
        unlink_alien(a);
        delete_debug_log();
    }
    doubles = Doubles{};
    Alien* a = alien();
    // The command is still read in full and the script goes on, but no order goes out.
    run(a, "OP_ORDER 7 1 9\n OP_DEBUG_PRINT 0 \"next\"");
    EXPECT_TRUE(doubles.orders.empty()) << "kind 7 without a position orders nothing";
    EXPECT_NE(log().find("\"next\""), std::string::npos);
}

}  // namespace
