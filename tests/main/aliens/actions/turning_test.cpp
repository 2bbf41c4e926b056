// Turning and aiming: the angle commands over a table of cases, the aiming
// errors with a seeded generator, and turning away from a touching alien.
#include <cmath>
#include <cstring>

#include "tests/main/aliens/actions/actions_world.h"

namespace {

using Turning = ActionWorld;

float deg(float y, float x) {
    float a = std::atan2(y, x) * 180.0f / float(M_PI);
    return a < 0 ? a + 360.0f : a;
}

TEST_F(Turning, TheAngleCommands) {
    struct Case {
        const char* line;
        Vector at;          // the alien; the player point is (10, 0, 0)
        float heading, pitch;
        float want_heading, want_pitch;
    } cases[] = {
        {"OP_SET_HEADING -90", {0, 0, 0}, 5, 0, 270, 0},
        {"OP_SET_HEADING 400", {0, 0, 0}, 5, 0, 40, 0},
        {"OP_TURN 60", {0, 0, 0}, 359, 0, 1, 0},
        {"OP_TURN -30", {0, 0, 0}, 0.5f, 0, 359.5f, 0},
        {"OP_FACE_PLAYER", {10, -10, 0}, 0, 0, 90, 0},
        {"OP_FACE_PLAYER", {10, 0, 5}, 33, 0, 0, 0},  // straight above: heading 0
        // Straight below the player point raised by 3: heading kept, pitch up.
        {"OP_FACE_PLAYER_3D", {10, 0, -10}, 33, 0, 33, 90},
        {"OP_FACE_PLAYER_3D", {8.5f, 0, 3}, 33, 0, 33, 0},  // a flat distance of 1.5 keeps it too
        {"OP_FACE_PLAYER_3D", {10, -10, 3}, 33, 0, 90, 0},
        {"OP_FACE_PLAYER_3D", {0, 0, 13}, 33, 0, 0, 315},  // below: the [0, 360) form
        {"OP_PITCH_TO_PLAYER", {0, 0, -7}, 0, 0, 0, 45},
        {"OP_TURN_PITCH 30 10", {0, 0, 0}, 0, 350, 0, 351},    // up through 360
        {"OP_TURN_PITCH 900 10", {0, 0, 0}, 0, 350, 0, 370},   // and not wrapped
        {"OP_TURN_PITCH 30 -10", {0, 0, 0}, 0, 10, 0, 9},
        {"OP_TURN_PITCH 30 190", {0, 0, 0}, 0, 0, 0, -1},      // -170 is the short way
        {"OP_AIM_AT_PLAYER 100.0", {0, -10, 3}, 0, 0, 45, 0},
        {"OP_TURN_TO_PLAYER_POINT 30 100 0 -10 0", {10, 0, 0}, 0, 0, 1, 0},  // 10 across: at 90, 1 a frame
        {"OP_TURN_TO_PLAYER_POINT 3000 100 0 -10 0", {10, 0, 0}, 0, 0, 90, 0},
        {"OP_TURN_TO_PLAYER_POINT 3000 100 10 0 10", {-10, 0, 0}, 0, 0, 0, 45},  // 10 behind, 10 up
        {"OP_TURN_TO_PLAYER_POINT_FLAT 3000 100 0 10", {10, 0, 0}, 0, 33, 270, 33},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        player_point = {10, 0, 0};
        hero->position = {10, 0, 0};
        Alien* a = alien(k.at);
        a->heading = k.heading;
        a->pitch = k.pitch;
        run(a, k.line);
        EXPECT_NEAR(+a->heading, k.want_heading, 1e-3);
        EXPECT_NEAR(+a->pitch, k.want_pitch, 1e-3);
        unlink_alien(a);
    }
}

TEST_F(Turning, APitchTargetFarOffTheCircleStillTakesOneStep) {
    Alien* a = alien();
    run(a, "OP_TURN_PITCH 30 1e30");
    EXPECT_LE(std::fabs(+a->pitch), 1.0f);
}

TEST_F(Turning, AimingErrorsShrinkWithDistanceAndComeFromTheGenerator) {
    hero->position = {30, 40, -3};
    for (float accuracy : {99.9f, 50.0f}) {
        SCOPED_TRACE(accuracy);
        Alien* a = alien({0, 0, 0});
        zef_srand(11);
        const int r1 = random_below(20), r2 = random_below(20);
        zef_srand(11);
        run(a, "OP_AIM_AT_PLAYER " + std::to_string(accuracy));
        const float d = 50.1f;
        EXPECT_NEAR(+a->heading, deg(40, 30) + float(r1 - 10) * (100 - accuracy) / d, 1e-3);
        EXPECT_NEAR(+a->pitch, float(r2 - 10) * (100 - accuracy) / (d * 4), 1e-4) << "a quarter of the error";
    }
    // The flat turn's error is over 1 + the flat distance.
    Alien* a = alien({0, 0, 0});
    hero->position = {20, 0, 0};
    hero->heading = 0;
    zef_srand(5);
    const int r = random_below(20);
    zef_srand(5);
    run(a, "OP_TURN_TO_PLAYER_POINT_FLAT 3000 90 0 0");
    EXPECT_NEAR(+a->heading, std::fmod(float(r - 10) * 10.0f / 21.0f + 360.0f, 360.0f), 1e-3);
}

TEST_F(Turning, FacingTheVelocityOrAnotherAlien) {
    struct Case {
        const char* line;
        Vector v;
        float want_heading, want_pitch;
    } cases[] = {
        {"OP_FACE_VELOCITY 1", {1, 1, 5}, 45, 7},
        {"OP_FACE_VELOCITY 1", {5, 0, 0}, 7, 7},  // along x only: kept
        {"OP_FACE_VELOCITY 2", {0, -1, 1}, 7, 45},
        {"OP_FACE_VELOCITY 2", {3, 3, 0}, 45, 7},
        {"OP_FACE_VELOCITY 2", {-1, -1, std::sqrt(2.0f)}, 225, 45},
        {"OP_FACE_VELOCITY 4", {1, 1, 1}, 7, 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        Alien* a = alien();
        a->heading = 7;
        a->pitch = 7;
        a->velocity = k.v;
        run(a, k.line);
        EXPECT_NEAR(+a->heading, k.want_heading, 1e-3);
        EXPECT_NEAR(+a->pitch, k.want_pitch, 1e-3);
        unlink_alien(a);
    }
    memcpy(EnemyTypeTable[1].name, "XG", 3);
    Alien* g = alien();
    g->type = &EnemyTypeTable[1];
    g->heading = 123;
    Alien* a = alien();
    run(a, "OP_FACE_VELOCITY 3 \"XG\"");
    EXPECT_FLOAT_EQ(+a->heading, 123.0f);
    memset(EnemyTypeTable[1].name, 0, sizeof EnemyTypeTable[1].name);
}

// The player's frame takes "along" as (-cos h, -sin h) and "across" as
// (-sin h, -cos h): at heading 0 they are the -x and -y offsets, at 45 both
// point the same way, so 10 along and 10 across name one point.
TEST_F(Turning, ThePlayersFrameAt45DegreesPutsAlongAndAcrossOnOneLine) {
    struct Case {
        float player_heading;
        const char* line;
        float want;  // the heading from (0, -20) to the frame point
    } cases[] = {
        {0, "OP_TURN_TO_PLAYER_POINT 3000 100 10 0 0", deg(20, -10)},
        {0, "OP_TURN_TO_PLAYER_POINT 3000 100 0 10 0", 90},
        {45, "OP_TURN_TO_PLAYER_POINT 3000 100 10 0 0", deg(20 - 7.0710678f, -7.0710678f)},
        {45, "OP_TURN_TO_PLAYER_POINT 3000 100 0 10 0", deg(20 - 7.0710678f, -7.0710678f)},
        {45, "OP_TURN_TO_PLAYER_POINT_FLAT 3000 100 0 10", deg(20 - 7.0710678f, -7.0710678f)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.player_heading << " " << k.line);
        hero->position = {0, 0, 0};
        hero->heading = k.player_heading;
        player_point = {0, 0, 0};
        Alien* a = alien({0, -20, 0});
        a->heading = 100;
        run(a, k.line);
        EXPECT_NEAR(+a->heading, k.want, 1e-3);
        unlink_alien(a);
    }
}

TEST_F(Turning, TurningTowardThePartner) {
    Alien* partner = alien({0, 10, 10});
    Alien* a = alien({0, 0, 0});
    a->heading = 80;
    run(a, "OP_TURN_TO_PARENT 1 30");
    EXPECT_FLOAT_EQ(+a->heading, 80.0f) << "no partner";
    a->parent = partner;
    run(a, "OP_TURN_TO_PARENT 0x80 30");
    EXPECT_FLOAT_EQ(+a->heading, 80.0f) << "bit 0x01 clear";
    run(a, "OP_TURN_TO_PARENT 1 30");
    EXPECT_FLOAT_EQ(+a->heading, 81.0f);
    EXPECT_FLOAT_EQ(+a->pitch, 0.0f);
    run(a, "OP_TURN_TO_PARENT 0x81 3000");
    EXPECT_FLOAT_EQ(+a->heading, 90.0f);
    EXPECT_NEAR(+a->pitch, 45.0f, 1e-4);
}

TEST_F(Turning, KeepingApartTakesAPlainMeanWithTheFirstTouchingTarget) {
    struct Case {
        Vector other;       // the touching alien's position; the alien at the origin
        uint32_t flags;
        int32_t hp;
        float heading, want;
    } cases[] = {
        {{1, 0, 0}, 0, 5, 350, 307.5f},   // due east: away is 180
        {{-1, -0.17632698f, 0}, 0, 5, 350, 265},  // away at 10
        {{1, 0, 0}, ALIEN_HIDDEN, 5, 350, 350},
        {{1, 0, 0}, ALIEN_NOT_TARGET, 5, 350, 350},
        {{1, 0, 0}, 0, 0, 350, 350},
        {{9, 0, 0}, 0, 5, 350, 350},  // boxes apart
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.want);
        Alien* a = alien({0, 0, 0});
        Alien* q = alien(k.other);
        for (Alien* x : {a, q}) {
            const Vector p = x->position;
            const float box[6] = {p.x - 1, p.y - 1, 0, p.x + 1, p.y + 1, 2};
            memcpy(x->world_box, box, sizeof box);
            x->hit_box_scale = 1.0f;
        }
        q->flag_word = k.flags;
        q->hit_points = k.hp;
        a->heading = k.heading;
        run(a, "OP_KEEP_APART");
        EXPECT_NEAR(+a->heading, k.want, 1e-3);
        unlink_alien(q);
        unlink_alien(a);
    }
}

}  // namespace
