/*
 * Pins the angle arithmetic and the steering built on it. The free functions are checked on plain
 * numbers first; then an alien is set up field by field, given one step or one script run, and its
 * heading, speed and position are read back. The last group fires a beam from an alien and reads
 * the damage off the player's health. Where cases share an alien or the hero, the loop first
 * writes back the state that the case before it may have changed.
 */
#include "main/aliens/angles.h"

#include <cmath>
#include <limits>

#include "main/app/config.h"
#include "main/level/pickups.h"
#include "tests/main/aliens/script_world.h"
#include "tests/support/alarmed.h"

namespace {

// The target comes before the current angle, in the table as in the call. An expected 0 also rules
// out an answer of 360, the same direction but outside the range.
TEST(Angles, ApproachAngleTurnsTheShortWayAndNeverPassesTheTarget) {
    struct Case {
        float target, current, step, expected;
    } cases[] = {
        {0, 350, 20, 0},      // up across 360, held at the target
        {200, 10, 20, 350},   // 190 apart: down across 0
        {190, 10, 20, 350},   // exactly 180 apart turns down
        {30, 10, 5, 15},      // up
        {5, 10, 20, 5},       // down, held at the target
        {350, 10, 5, 5},      // down the short way
        {5, 355, 5, 0},       // up across 360 by exactly the step
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(approach_angle(c.target, c.current, c.step), c.expected)
            << c.target << " from " << c.current << " by " << c.step;
}

TEST(Angles, WrapKeepsFiniteAnglesAndZeroesTheOthers) {
    EXPECT_FLOAT_EQ(wrap_deg(-30.0f), 330.0f);
    EXPECT_FLOAT_EQ(wrap_deg(725.0f), 5.0f);
    EXPECT_FLOAT_EQ(wrap_deg(360.0f), 0.0f);
    EXPECT_FLOAT_EQ(wrap_deg(-1.0e-9f), 0.0f) << "360 - tiny rounds to 360, which wraps again";
    // Near 1e20 neighbouring floats lie about 8.8e12 apart, far more than a full circle, so these
    // two lines check the range and not a particular angle.
    EXPECT_GE(wrap_deg(1.0e20f), 0.0f);
    EXPECT_LT(wrap_deg(-1.0e20f), 360.0f);
    EXPECT_EQ(wrap_deg(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(wrap_deg(std::nanf("")), 0.0f);
}

struct Turning : ScriptWorld {};

TEST_F(Turning, TurnTowardAPointTakesTheShortWayAt180ASecond) {
    Alien* a = alien_at(nullptr);
    struct Case {
        float heading;
        Vector point;
        float difference, after;
    } cases[] = {
        {359, {cos_deg(1) * 10, sin_deg(1) * 10, 0}, 2, 1},  // up through 360
        {0, {0, 0, 50}, 0, 0},                              // straight above: no turn
        {90, {-10, 0, 0}, 90, 96},                          // 6 degrees a frame at 30 frames a second
        {10, {10, -0.0001f, 0}, -10.0006f, 4},
    };
    for (const Case& c : cases) {
        a->position = {0, 0, 0};
        a->heading = c.heading;
        // No case expects -999, so a call that left the difference unwritten would fail.
        float d = -999;
        turn_toward_point(a, &c.point, &d);
        EXPECT_NEAR(d, c.difference, 1e-3) << c.heading;
        EXPECT_NEAR(+a->heading, c.after, 1e-3) << c.heading;
    }
}

TEST_F(Turning, TheApproachStepStaysPutBehindAndKeepsItsSpeedInBounds) {
    Alien* a = alien_at(nullptr);
    game_timer.smoothed_factor = 1.0f;
    a->heading = 0;
    a->move_speed = 1.0f;
    const Vector behind = {-10, 5, 0};
    // The point bears about 153 degrees at a distance of about 11. With the factor at 1 and a
    // speed of 1, the step is one unit along x.
    approach_step(a, &behind);
    EXPECT_FLOAT_EQ(+a->heading, 0.0f) << "no turn with the player close behind";
    EXPECT_FLOAT_EQ(+a->move_speed, 1.0f);
    EXPECT_FLOAT_EQ(+a->position.x, 1.0f) << "but it still moves along its heading";

    for (float start : {0.5f, 2.0f}) {
        a->position = {0, 0, 0};
        a->heading = 0;
        a->move_speed = start;
        const Vector ahead = {0, 100, 0};
        for (int i = 0; i < 60; i++) {
            approach_step(a, &ahead);
            // Checked after each step and not just at the end, with 1e-6 allowed for rounding at
            // the limits.
            EXPECT_GE(+a->move_speed, 1.0f / 3.0f - 1e-6f);
            EXPECT_LE(+a->move_speed, 7.0f / 3.0f + 1e-6f);
        }
    }
}

// A negative turn rate turns away from the target by as much as it is given:
// the approach step after it still ends, on a heading of the circle.
TEST_F(Turning, TheApproachStepAfterAHugeNegativeTurnRate) {
    const char* commands[] = {
        "OP_TURN_TO_PLAYER_POINT -1e30 100 0 0 0",
        "OP_TURN_TO_PLAYER_POINT_FLAT -1e30 100 0 0",
        "OP_TURN_TO_PARENT 1 -1e30",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        reset_alien_pool();
        load(std::string("s: ") + command + "\n OP_APPROACH_PLAYER\n .end\n");
        hero->position = {100, 100, 0};
        Alien* partner = alien_at(nullptr);
        partner->position = {100, 100, 0};
        Alien* a = alien_at("s");
        // The third command turns relative to the parent, which stands at the hero's place.
        a->parent = partner;
        run_alien_script(a);
        ASSERT_EQ(+a->move_mode, 6);
        // Taking 360 from a float near 1e30 leaves it unchanged, so a wrap by repeated subtraction
        // would not end.
        ASSERT_RETURNS_WITHIN(2, steer_alien(a));
        EXPECT_GE(+a->heading, 0.0f);
        EXPECT_LT(+a->heading, 360.0f);
    }
}

struct Beam : ScriptWorld {};

TEST_F(Beam, ThePlayerBehindIsNeverHitAndOneInLineIs) {
    Alien* a = alien_at(nullptr);
    a->position = {0, 0, 10};
    const Vector down_x = {0.866f, 0, -0.5f};
    struct Case {
        Vector player;
        int damage;
    } cases[] = {
        {{-20, 0, 0}, 0},                        // behind: k <= 0
        {{0.866f * 20, 0, 10 - 0.5f * 20 - 1}, 1},  // on the beam, feet 1 below it
        {{0.866f * 20, 3, 10 - 0.5f * 20 - 1}, 0},  // 3 to the side
        {{0.866f * 200, 0, 10 - 0.5f * 200}, 0},    // beyond its 150 units
    };
    for (const Case& c : cases) {
        // Skill, health and the timer are set again for each shot, so the misses expected after
        // the one hit do not depend on what that hit left behind.
        config.Skill = 1;
        player_stats_record()->health = 100;
        hero->invulnerable_time = 0;
        hero->position = c.player;
        fire_beam(a, &down_x);
        EXPECT_EQ(player_stats_record()->health, 100 - c.damage) << c.player.x << " " << c.player.y;
    }
}

}  // namespace
