// Velocity, position and path commands.
#include <cmath>
#include <cstring>

#include "main/aliens/path.h"
#include "tests/main/aliens/actions/actions_world.h"
#include "tools/zefdata/alpath.h"

namespace {

using Velocity = ActionWorld;

// Each row starts an alien at the origin with zero velocity and push, runs one command and
// compares the result. Push commands fill only push and velocity commands only velocity, so every
// row states both vectors. OP_PUSH_ANGLE adds its angle to the heading: 90 - 90 = 0, giving a push
// of 10 along x.
TEST_F(Velocity, PushesKicksAndDirectVelocities) {
    struct Case {
        const char* line;
        float heading, hit_heading;
        Vector velocity, push;  // after, from zero
    } cases[] = {
        {"OP_PUSH 10", 90, 0, {0, 0, 0}, {0, 10, 0}},
        {"OP_PUSH_ANGLE 10 -90", 90, 0, {0, 0, 0}, {10, 0, 0}},
        // The alien's frame: a along is backward, b across to the right.
        {"OP_ADD_VELOCITY 2 3 4", 0, 0, {-2, -3, 4}, {0, 0, 0}},
        {"OP_ADD_VELOCITY 2 0 0", 90, 0, {0, -2, 0}, {0, 0, 0}},
        {"OP_ADD_HIT_VELOCITY 0 6", 0, 90, {0, 6, 0}, {0, 0, 0}},
        {"OP_ADD_HIT_VELOCITY 1 60", 0, 180, {-2, 0, 0}, {0, 0, 0}},  // per second
        // Normalised by the sum of the differences, not the distance.
        {"OP_VELOCITY_TOWARD 7 3 4 0", 0, 0, {3, 4, 0}, {0, 0, 0}},
        {"OP_VELOCITY_TOWARD 7 0 0 0", 0, 0, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        Alien* a = alien({0, 0, 0});
        a->heading = k.heading;
        a->hit_heading = k.hit_heading;
        // The first operand of OP_ADD_HIT_VELOCITY selects the unit: with 0 the 6 is added as it
        // stands, with 1 the 60 is divided by 30. For OP_VELOCITY_TOWARD the differences 3 and 4
        // sum to 7, so speed 7 gives 7 * 3 / 7 = 3 and 7 * 4 / 7 = 4; a target at the alien's own
        // position must leave zero, not divide by it.
        run(a, k.line);
        EXPECT_NEAR(+a->velocity.x, k.velocity.x, 1e-4);
        EXPECT_NEAR(+a->velocity.y, k.velocity.y, 1e-4);
        EXPECT_NEAR(+a->velocity.z, k.velocity.z, 1e-4);
        EXPECT_NEAR(+a->push.x, k.push.x, 1e-4);
        EXPECT_NEAR(+a->push.y, k.push.y, 1e-4);
        // Unlinking keeps this row's alien out of the world that the next row runs in.
        unlink_alien(a);
    }
    Alien* a = alien({1, 2, 3});
    a->velocity = {5, 5, 5};
    run(a, "OP_CLEAR_VELOCITY\n OP_SET_POSITION 7 8 9");
    EXPECT_FLOAT_EQ(+a->velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(+a->position.z, 9.0f);
}

TEST_F(Velocity, ThePlayersMotionAndARandomKick) {
    hero->heading = 90;
    hero->forward_speed = 2.0f;  // per turn
    hero->side_speed = 1.0f;
    hero->vertical_speed = 6.0f;
    Alien* a = alien();
    // The hero's forward and side speeds are scaled by 30 before the factor 0.5, but the vertical
    // speed takes only the factor: 6 * 0.5 = 3. At heading 90 forward lies along y, so 2 * 30 *
    // 0.5 = 30 lands there and the side speed gives 15 on x.
    run(a, "OP_ADD_PLAYER_MOTION 0.5");
    EXPECT_NEAR(+a->velocity.x, 1.0f * 30 * 0.5f, 1e-4);
    EXPECT_NEAR(+a->velocity.y, 2.0f * 30 * 0.5f, 1e-4);
    EXPECT_NEAR(+a->velocity.z, 3.0f, 1e-4);

    Alien* b = alien();
    // The expected kick is computed by drawing from the same seed first, then seeding again for
    // the command. The draws must stay in this order, angle, horizontal strength, lift, because
    // each one advances the generator. The angle is measured from the y axis, hence sine for x and
    // cosine for y.
    zef_srand(3);
    const float angle = float(random_below(360)) * float(M_PI) / 180;
    const float k = float(zef_rand() + 16384) / 32768 * 10;
    const float up = float(zef_rand() + 16384) / 32768 * 4;
    zef_srand(3);
    run(b, "OP_RANDOM_KICK 10 4");
    EXPECT_NEAR(+b->velocity.x, std::sin(angle) * k, 1e-3);
    EXPECT_NEAR(+b->velocity.y, std::cos(angle) * k, 1e-3);
    EXPECT_NEAR(+b->velocity.z, up, 1e-4);
}

TEST_F(Velocity, MovingAwayFromAnotherAlien) {
    memcpy(EnemyTypeTable[1].name, "XG", 3);
    Alien* other = alien({10, 0, 0});
    other->type = &EnemyTypeTable[1];
    other->instance_id = 4;
    load("s: .end");
    Alien* a = alien({0, 0, 0});
    a->path = at("s");
    // The name and the number must both match; instance 4 exists but 5 does not, so the velocity
    // stays zero.
    run(a, "OP_MOVE_AWAY_FROM \"XG\" 5 3");
    EXPECT_FLOAT_EQ(+a->velocity.x, 0.0f) << "no XG number 5";
    a->path = at("s");
    // 0xFFFFFFFF accepts any instance number. The path is set again just before, so the null check
    // below shows that this successful run took the alien off it.
    run(a, "OP_MOVE_AWAY_FROM \"XG\" 0xFFFFFFFF 3");
    EXPECT_FLOAT_EQ(+a->velocity.x, -3.0f);
    EXPECT_EQ(a->path.get(), nullptr);
    // The speed of -2 turns the direction round to +2; had it been added to the earlier -3, the
    // result would be -1.
    run(a, "OP_MOVE_AWAY_FROM \"XG\" 4 -2");
    EXPECT_FLOAT_EQ(+a->velocity.x, 2.0f) << "replaced, and toward with a negative speed";
    // The first match being the alien itself gives no direction.
    a->type = &EnemyTypeTable[1];
    a->velocity = {1, 1, 1};
    run(a, "OP_MOVE_AWAY_FROM \"XG\" 0xFFFFFFFF 3");
    EXPECT_FLOAT_EQ(+a->velocity.x, 1.0f);
    // The type table is shared beyond this test, so the borrowed name is cleared again.
    memset(EnemyTypeTable[1].name, 0, sizeof EnemyTypeTable[1].name);
}

// Mode 1 aims at the hero's height, mode 0 at the height given as a third operand. The fall time
// comes from 0.5 * gravity * t * t = drop: 15 down at gravity 30 takes 1 second, 60 down takes 2,
// so the 10 units across need a speed of 10 or 5. The second operand caps that speed.
TEST_F(Velocity, TheJumpLandsOnThePlayer) {
    hero->position = {10, 0, -15};
    struct Case {
        const char* line;
        float gravity, friction;
        float want_x;  // 0: unchanged
    } cases[] = {
        {"OP_JUMP_AT_PLAYER 1 100", 30, 0, 10},  // lands after 1 s: 10 a second
        {"OP_JUMP_AT_PLAYER 1 100", 30, 4, 12},  // friction: 0.5 * 4 * 1 more
        {"OP_JUMP_AT_PLAYER 1 5", 30, 0, 5},     // limited: falls short
        {"OP_JUMP_AT_PLAYER 0 100 -60", 30, 0, 5},  // two seconds down to -60
        {"OP_JUMP_AT_PLAYER 0 100 5", 30, 0, 0},    // the target above: nothing
        {"OP_JUMP_AT_PLAYER 1 100", 0, 0, 0},       // no gravity: nothing
        {"OP_JUMP_AT_PLAYER 2", 30, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        Alien* a = alien({0, 0, 0});
        a->gravity = k.gravity;
        a->friction = k.friction;
        a->velocity = {0, 0, 0};
        // The trailing print proves that the script goes on at the right place even when no jump
        // is made, as a command that left an operand unread would derail it.
        run(a, std::string(k.line) + "\n OP_DEBUG_PRINT 0 \"next\"");
        EXPECT_NEAR(+a->velocity.x, k.want_x, 1e-4);
        EXPECT_FLOAT_EQ(+a->velocity.z, 0.0f);
        EXPECT_NE(log().find("\"next\""), std::string::npos) << "its operands read";
        // The log is deleted per row, otherwise an earlier row's text would satisfy the search.
        delete_debug_log();
        unlink_alien(a);
    }
    float t1, t2;
    // x * x + 1 has no real root, so the solver returns false. The second equation has roots 1 and
    // 2, and the larger one comes first.
    EXPECT_FALSE(solve_quadratic(1, 0, 1, &t1, &t2));
    ASSERT_TRUE(solve_quadratic(1, -3, 2, &t1, &t2));
    EXPECT_FLOAT_EQ(t1, 2.0f);
    EXPECT_FLOAT_EQ(t2, 1.0f);
}

TEST_F(Velocity, ThePartnerAndThePathSwitches) {
    Alien* a = alien({1, 2, 3});
    // The three offsets must be consumed even without a partner, or the print after them would not
    // run.
    run(a, "OP_MOVE_TO_PARENT 1 5 5 5\n OP_DEBUG_PRINT 0 \"next\"");
    EXPECT_FLOAT_EQ(+a->position.x, 1.0f) << "no partner";
    EXPECT_NE(log().find("\"next\""), std::string::npos);
    a->parent = alien({10, 10, 10});
    run(a, "OP_MOVE_TO_PARENT 1 1 2 3");
    EXPECT_FLOAT_EQ(+a->position.z, 13.0f);
    // Mode 0 takes no offset operands and puts the alien at the partner's own height, 10, where
    // mode 1 gave 10 + 3.
    run(a, "OP_MOVE_TO_PARENT 0");
    EXPECT_FLOAT_EQ(+a->position.z, 10.0f);

    a->path_time = 7.9f;
    // 0xFFFE means stop at the current path time, cut down to a whole number: 7.9 gives 7. Other
    // values keep their low 16 bits, so 0x10012 becomes 0x12.
    run(a, "OP_SET_PATH_STOP 0xFFFE");
    EXPECT_EQ(+a->path_stop, 7);
    run(a, "OP_SET_PATH_STOP 0x10012");
    EXPECT_EQ(+a->path_stop, 0x12);
    run(a, "OP_SET_PATH_EASING 1 1 2 3 4");
    EXPECT_TRUE(a->flag_word & ALIEN_PATH_EASED);
    EXPECT_FLOAT_EQ(+a->easing.speed_behind, 4.0f);
    EXPECT_FLOAT_EQ(+a->path_speed, 3.0f);
    run(a, "OP_SET_PATH_EASING 0\n OP_LEAVE_PATH");
    EXPECT_FALSE(a->flag_word & ALIEN_PATH_EASED);
    EXPECT_EQ(a->path.get(), nullptr);
}

TEST_F(Velocity, PuttingOnAPathFromTheEnd) {
    const std::string path = bytes_as_data(path_record({{0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                                                        {10, {10, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                                                        {20, {20, 0, 0}, {0, 0, 0}, {0, 0, 0}}}));
    struct Case {
        const char* operands;
        float time, speed;
    } cases[] = {
        {"p 0 2 0 0 0 0 0", 19, -1},  // the last time minus 1, backwards
        {"p 0 2 5 0 0 0 0", 5, -1},
        {"p 0 0 0 0 0 0 0", 0, 2},    // from the start, the speed kept
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.operands);
        Alien* a = alien({3, 3, 3});
        a->path_speed = 2;
        // The path data shares the script's load so that the label p resolves, and it sits after
        // .end so that it is never executed as commands.
        load(std::string("s: OP_FOLLOW_PATH ") + k.operands + "\n .end\np:\n" + path);
        a->script_pos = at("s");
        run_alien_script(a);
        EXPECT_EQ(a->path.get(), at("p"));
        EXPECT_FLOAT_EQ(+a->path_time, k.time);
        EXPECT_FLOAT_EQ(+a->path_speed, k.speed);
        EXPECT_EQ(+a->path_stop, -1);
        unlink_alien(a);
    }
}

TEST_F(Velocity, TheLaneSpotKeepsItsDistanceFromAliensOfTheSameY) {
    // A seed whose first draw below 100 puts the alien where the hero is.
    uint32_t seed = 1;
    // The same seed is used again below, so the command's first draw repeats the value found here.
    for (;; seed++) {
        zef_srand(seed);
        const int r = random_below(100);
        if (r >= 25 && r < 50) break;
    }
    hero->position = {45, 5, 0};
    Alien* blocker = alien({40, 10, 0});
    // This alien has the hero's x, but its y differs by 0.001, which is enough for it not to count
    // as being in the lane.
    Alien* near_miss = alien({45, 10.001f, 0});
    (void)near_miss;
    Alien* a = alien({0, 10, 0});
    zef_srand(seed);
    run(a, "OP_PICK_LANE_POSITION 0 100 20");
    EXPECT_FLOAT_EQ(+a->position.x, 28.0f) << "12 short of the blocker, and clear of it";
    EXPECT_FLOAT_EQ(+a->position.y, 10.0f);
    (void)blocker;

    // With the hero outside the lane the spot is random in [low, high).
    hero->position = {500, 5, 0};
    for (uint32_t s = 1; s < 20; s++) {
        // No other alien stands at y 77, so nothing can displace the random spot, and unlinking b
        // keeps it from blocking the next seed.
        Alien* b = alien({0, 77, 0});
        zef_srand(s);
        run(b, "OP_PICK_LANE_POSITION 200 300 20");
        EXPECT_GE(+b->position.x, 200.0f);
        EXPECT_LT(+b->position.x, 300.0f);
        unlink_alien(b);
    }
}

}  // namespace
