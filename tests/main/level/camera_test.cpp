// The level camera: pitch damping, lag and lift, the eye's place, the axes
// and view matrix, the top-down view, the view window, the line of sight
// that pushes the hero clear of walls, and the arena the eye is in.
#include "main/level/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"
#include "platform/space.h"
#include "share/setupob.h"
#include "tests/main/render/room_fixture.h"

namespace {

constexpr float EPS = 1e-4f;

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

struct CameraTest : testing::Test {
    Damp* hero = hero_record();
    Arena* arenas = nullptr;

    void SetUp() override {
        alloc_camera();
        arenas = static_cast<Arena*>(space_calloc(3 * sizeof(Arena)));
        memset(static_cast<void*>(camera), 0, sizeof *camera);
        memset(static_cast<void*>(hero), 0, sizeof *hero);
        camera->zoom = 2.4f;
        camera->pitch = 4.0f;
        arenas[0].camera_pitch = 4.0f;
        hero->current_arena = &arenas[0];
        hero->camera_distance = 8.0f;
        hero->camera_height = 4.5f;
        hero->collision_on = 1;
        camera_lag = camera_lift = 0;
        camera_hold = 0;
        camera_collision_enabled = 1;
        top_down_height = 50.0f;
        scope_overlay = 0;
        game_timer.factor = 1.0f;
        game_timer.seconds = 1.0f / 30;
    }
    void TearDown() override {
        memset(static_cast<void*>(hero), 0, sizeof *hero);
        space_free(arenas);
    }
    Vector view_of(const Vector& p) const {
        Vector out;
        transform_point(&camera->view_matrix, &p, &out);
        return out;
    }
};

}  // namespace

TEST_F(CameraTest, PitchDampsTowardTheArenaPitchButNotInTheScopeOrOnHold) {
    struct Case {
        float pitch, arena_pitch;
        int scope, hold;
        float expected;
    };
    const Case cases[] = {
        {10, 0, 0, 0, 8.5f},   // 0.85 x 10 + 0.15 x 0
        {7.3f, 7.3f, 0, 0, 7.3f},
        {10, 0, 1, 0, 10},     // the scope holds the pitch
        {10, 0, 0, 1, 10},     // so does the hold, once
        {-5, 20, 0, 0, -1.25f},
    };
    for (const Case& c : cases) {
        camera->pitch = c.pitch;
        camera->pitch_hold = c.hold;
        arenas[0].camera_pitch = c.arena_pitch;
        hero->sniper_mode = c.scope;
        update_camera();
        EXPECT_FLOAT_EQ(camera->pitch, c.expected) << c.pitch << " toward " << c.arena_pitch;
        EXPECT_EQ(camera->pitch_hold, 0);
    }
    // An equal pitch never drifts, frame after frame.
    camera->pitch = arenas[0].camera_pitch = 7.3f;
    hero->sniper_mode = 0;
    for (int i = 0; i < 200; i++) update_camera();
    EXPECT_EQ(camera->pitch, 7.3f);
}

TEST_F(CameraTest, LagFollowsTheClampedRiseAndCreepsBack) {
    // A rise of 3 counts as 0.5: the lag is 0.03 x 0.5 and lowers the angle.
    hero->position.z = 3;
    update_camera();
    EXPECT_NEAR(camera_lag, 0.015f, EPS);
    EXPECT_NEAR(camera->frame_pitch, 4.0f - 40 * 0.015f, 1e-3f);
    EXPECT_EQ(hero->prev_position.z, 3.0f);
    // Standing still, a positive lag creeps down by 0.02 a turn, not below 0.
    update_camera();
    EXPECT_EQ(camera_lag, 0.0f);
    // A fall keeps a negative lag while the hero still falls.
    hero->position.z = -20;
    update_camera();
    EXPECT_NEAR(camera_lag, -0.015f, EPS);
    hero->position.z = -40;
    update_camera();
    EXPECT_NEAR(camera_lag, 0.97f * -0.015f + 0.03f * -0.5f, EPS);
    // Standing again it creeps up by 0.02 x the frame factor, not above 0.
    game_timer.factor = 0.5f;
    camera_lag = -0.5f;
    update_camera();
    EXPECT_NEAR(camera_lag, 0.97f * -0.5f + 0.01f, EPS);
}

TEST_F(CameraTest, LiftRisesWithAirTimeAndFallsOnTheGround) {
    hero->air_time = 30;
    update_camera();
    EXPECT_FLOAT_EQ(camera_lift, 20.0f);
    EXPECT_NEAR(camera->frame_pitch, 24.0f, EPS);
    hero->air_time = 90;
    update_camera();
    EXPECT_FLOAT_EQ(camera_lift, 40.0f);
    hero->air_time = 0;
    update_camera();
    EXPECT_NEAR(camera_lift, 40.0f - 40.0f / 30, EPS);
    camera_lift = 0.5f;
    update_camera();
    EXPECT_EQ(camera_lift, 0.0f);
}

TEST_F(CameraTest, TheLookOffsetStaysWithinTheArenaLimits) {
    // pitch 10, arena pitch 4: pitch + offset stays within -64 .. 86.
    camera->pitch = 10.0f;
    hero->look_offset = 100.0f;
    camera_collision_enabled = 0;
    update_camera();
    EXPECT_NEAR(camera->frame_pitch, 0.85f * 10 + 0.15f * 4 + (86 - (0.85f * 10 + 0.15f * 4)), 1e-3f);
    // At the arena pitch the offset is not limited.
    camera->pitch = 4.0f;
    hero->look_offset = 100.0f;
    update_camera();
    EXPECT_NEAR(camera->frame_pitch, 104.0f, EPS);
}

TEST_F(CameraTest, TheEyeSitsBehindAndAboveAndComesInBelowMinus20) {
    struct Case {
        float angle, heading;
        float back, up;  // horizontal distance behind the hero, height above his feet
    };
    const float c30 = std::cos(30 * float(DEG_TO_RAD)), s30 = std::sin(30 * float(DEG_TO_RAD));
    const float c20 = std::cos(20 * float(DEG_TO_RAD)), s20 = std::sin(20 * float(DEG_TO_RAD));
    const float c60 = std::cos(60 * float(DEG_TO_RAD)), s60 = std::sin(60 * float(DEG_TO_RAD));
    const Case cases[] = {
        {30, 0, 8 * c30 - 5 * (1 - c30), 4.5f + 8 * s30},
        {30, 90, 8 * c30 - 5 * (1 - c30), 4.5f + 8 * s30},
        {0, 45, 8, 4.5f},
        {-20, 0, 8 * c20, 4.5f - 8 * s20},
        {-60, 200, 4 * c60, 4.5f - 4 * s60},  // (a + 100) x 8 x 0.0125 = 4
        {-100, 0, 0, 4.5f},
    };
    hero->position = {10, 20, 30};
    for (const Case& c : cases) {
        camera->pitch = arenas[0].camera_pitch = c.angle;
        hero->heading = c.heading;
        hero->prev_position = hero->position;
        update_camera();
        float h = c.heading * float(DEG_TO_RAD);
        EXPECT_NEAR(camera->eye.x, 10 - std::cos(h) * c.back, 1e-3f) << c.angle << " " << c.heading;
        EXPECT_NEAR(camera->eye.y, 20 - std::sin(h) * c.back, 1e-3f) << c.angle << " " << c.heading;
        EXPECT_NEAR(camera->eye.z, 30 + c.up, 1e-3f) << c.angle << " " << c.heading;
        EXPECT_FLOAT_EQ(camera->yaw, 90 - c.heading);
    }
    // The height reduction lowers the eye; a shake moves it by a fifth of the
    // scope shake.
    camera->pitch = arenas[0].camera_pitch = 0;
    hero->heading = 0;
    camera->eye_drop = 1.5f;
    hero->shake = 2;
    hero->scope_shake[0] = 5, hero->scope_shake[1] = -10;
    update_camera();
    EXPECT_NEAR(camera->eye.x, 10 - 8 + 1, EPS);
    EXPECT_NEAR(camera->eye.y, 20 - 2, EPS);
    EXPECT_NEAR(camera->eye.z, 30 + 3, EPS);
}

TEST_F(CameraTest, AxesAreOrthonormalAndTheViewPutsTheEyeAtTheOrigin) {
    hero->position = {-30, 12, 7};
    camera_collision_enabled = 0;
    for (float heading : {0.0f, 37.0f, 180.0f, 300.0f})
        for (float pitch : {-50.0f, 4.0f, 70.0f})
            for (float roll : {0.0f, 10.0f, -25.0f}) {
                hero->heading = heading;
                camera->pitch = arenas[0].camera_pitch = pitch;
                camera->roll = roll;
                update_camera();
                const float* a = camera->axes.m;
                const float* rows[3] = {a, a + 4, a + 8};
                for (int i = 0; i < 3; i++)
                    for (int j = 0; j < 3; j++)
                        EXPECT_NEAR(dot3(rows[i], rows[j]), i == j ? 1.0f : 0.0f, EPS)
                            << heading << " " << pitch << " " << roll << " rows " << i << j;
                // the back axis is the third row; the listener's translations
                // put the eye at its origin
                EXPECT_NEAR(a[8], camera->back.x, EPS);
                EXPECT_NEAR(a[10], camera->back.z, EPS);
                for (int i = 0; i < 3; i++)
                    EXPECT_NEAR(dot3(rows[i], &camera->eye.x) + rows[i][3], 0.0f, 1e-3f);
                Vector e = view_of(camera->eye);
                EXPECT_NEAR(e.x, 0, 1e-3f);
                EXPECT_NEAR(e.y, 0, 1e-3f);
                EXPECT_NEAR(e.z, 0, 1e-3f);
                // The hero's head lies ahead of the eye.
                Vector head = view_of({-30, 12, 7 + 4.5f});
                EXPECT_GT(head.z, 0) << heading << " " << pitch << " " << roll;
            }
    // Without roll, up in the world is up on the screen (negative y) and the
    // hero's right is screen right.
    hero->heading = 90;
    camera->roll = 0;
    camera->pitch = arenas[0].camera_pitch = 4;
    update_camera();
    Vector e = camera->eye;
    Vector above = view_of({e.x, e.y, e.z + 1});
    EXPECT_NEAR(above.x, 0, EPS);
    EXPECT_LT(above.y, 0);
    Vector right = view_of({e.x + 1, e.y, e.z});  // heading 90 looks along +y: +x is right
    EXPECT_GT(right.x, 0);
    EXPECT_NEAR(camera->scale_x, 2 / 2.4f, EPS);
    EXPECT_NEAR(camera->scale_y, 1 / (2.4f * 0.5f * 0.6f), EPS);
    EXPECT_EQ(camera->depth_sign, -1.0f);
}

// The held camera shows the normal view's window, whatever window a save
// brought back with it (the draws clip their sprites to it).
TEST_F(CameraTest, TheHeldCameraLooksStraightDown) {
    camera_hold = 1;
    hero->position = {10, 20, 5};
    hero->prev_position = {0, 0, 0};
    hero->heading = 30;
    camera->view_width = camera->view_height = INT32_MAX;
    camera->window_left = camera->window_top = INT32_MIN;
    camera->centre_x = camera->centre_y = INT32_MAX;
    update_camera();
    EXPECT_EQ(camera->view_width, 600);
    EXPECT_EQ(camera->view_height, 360);
    EXPECT_EQ(camera->window_left, 0);
    EXPECT_EQ(camera->window_top, 0);
    EXPECT_EQ(camera->centre_x, 300);
    EXPECT_EQ(camera->centre_y, 180);
    const float s = 0.5f, c = std::sqrt(3.0f) / 2, sx = 2 / 2.4f, sy = 1 / (2.4f * 0.3f);
    const float expected[12] = {sx * s, -sx * c, 0, sx * (20 * c - 10 * s), -sy * c, -sy * s, 0, sy * (10 * c + 20 * s),
                                0, 0, -1, 55};
    const float axes[12] = {s, -c, 0, 20 * c - 10 * s, -c, -s, 0, 10 * c + 20 * s, 0, 0, -1, 55};
    for (int i = 0; i < 12; i++) {
        EXPECT_NEAR(camera->view_matrix.m[i], expected[i], 1e-3f) << i;
        EXPECT_NEAR(camera->axes.m[i], axes[i], 1e-3f) << i;
    }
    EXPECT_EQ(camera->depth_sign, 1.0f);
    EXPECT_NEAR(camera->eye.z, 55, EPS);
    EXPECT_EQ(hero->prev_position.x, 10.0f);
    // The hero lies straight below the eye, in front of it.
    Vector h = view_of(hero->position);
    EXPECT_NEAR(h.x, 0, 1e-3f);
    EXPECT_NEAR(h.y, 0, 1e-3f);
    EXPECT_NEAR(h.z, 50, 1e-3f);
    // With the scope on the normal camera runs.
    hero->sniper_mode = 1;
    update_camera();
    EXPECT_EQ(camera->depth_sign, -1.0f);
}

TEST_F(CameraTest, TheScopeWindowAndScales) {
    struct Case {
        int scope, phase, overlay;
        float projection;
        int width, height, cx, cy, left, top;
        float aspect;
    };
    const Case cases[] = {
        {0, 0, 0, 2.4f, 600, 360, 300, 180, 0, 0, 360.0f / 600},
        {1, 0, 0, 2.4f, 600, 360, 300, 180, 0, 0, 360.0f / 600},
        {1, 2, 0, 1.0f, 384, 280, 299, 219, 107, 79, 360.0f / 600},
        {1, 3, 1, 1.0f, 384, 280, 299, 219, 107, 79, 280.0f / 384},
        {0, 3, 0, 2.4f, 600, 360, 300, 180, 0, 0, 360.0f / 600},
    };
    for (const Case& c : cases) {
        hero->sniper_mode = c.scope;
        hero->scope_phase = c.phase;
        scope_overlay = c.overlay;
        update_camera();
        EXPECT_EQ(camera->projection, c.projection);
        EXPECT_EQ(camera->view_width, c.width);
        EXPECT_EQ(camera->view_height, c.height);
        EXPECT_EQ(camera->centre_x, c.cx);
        EXPECT_EQ(camera->centre_y, c.cy);
        EXPECT_EQ(camera->window_left, c.left);
        EXPECT_EQ(camera->window_top, c.top);
        EXPECT_NEAR(camera->scale_y, 1 / (2.4f * 0.5f * c.aspect), EPS);
    }
}

TEST_F(CameraTest, TheEyeIsInTheSecondaryArenaOnlyThroughItsConnection) {
    // Connections out of the min-x face (kind 0) of boxes around the hero:
    // the eye behind him crosses whichever the hotspot list holds.
    Hotspot* spot = static_cast<Hotspot*>(space_calloc(sizeof(Hotspot)));
    spot->type = HOTSPOT_CONNECT;
    const float box[6] = {0, 0, -10, 10, 10, 20};
    memcpy(spot->box, box, sizeof box);
    arenas[0].hotspots = spot;
    arenas[0].hotspot_count = 1;
    arena_table = arenas;
    arena_count = 3;
    hero->position = {1, 5, 0};
    hero->secondary_arena = &arenas[1];
    struct Case {
        int leads_to;
        float hero_x;
        int expected;
    };
    const Case cases[] = {{1, 1, 1}, {2, 1, 0}, {1, 9.5f, 0}};  // the last: the eye stays inside the box
    for (const Case& c : cases) {
        spot->value = c.leads_to;
        hero->position.x = hero->prev_position.x = c.hero_x;
        camera->pitch = arenas[0].camera_pitch = 0;
        hero->camera_distance = c.hero_x > 5 ? 2.0f : 8.0f;
        update_camera();
        EXPECT_EQ(camera_in_secondary, c.expected) << "to " << c.leads_to << " from x " << c.hero_x;
    }
    arena_table = nullptr;
    arena_count = 0;
    space_free(spot);
}

namespace {

// A room with a wall at x = 0 behind the hero, and a ledge 50 high along a
// part of it (y 150..190).
struct RoomCamera : CameraTest {
    BuiltRoom* room = nullptr;
    void SetUp() override {
        CameraTest::SetUp();
        Room r;
        room_box(r, {0, 0, 0}, {200, 200, 100}, {{-10}, {-11}, {-12}, {-13}, {-14}, {-15}});
        room_block(r, {0.5f, 150, 0}, {2.5f, 190, 50}, {-20}, {-21});
        room = new BuiltRoom(r);
        arenas[0].nodes = room->nodes();
        arenas[0].triangles = room->triangles();
        arenas[0].vertices = room->vertices();
    }
    void TearDown() override {
        delete room;
        CameraTest::TearDown();
    }
    // The eye as placed before the line of sight moves anything.
    Vector eye_without_clearing(Vector at) {
        camera_collision_enabled = 0;
        hero->position = hero->prev_position = at;
        update_camera();
        camera_collision_enabled = 1;
        hero->position = hero->prev_position = at;
        camera_lag = camera_lift = 0;
        return camera->eye;
    }
};

}  // namespace

TEST_F(RoomCamera, AWallBehindTheHeroPushesHimOnlyOntoFloor) {
    struct Case {
        const char* what;
        Vector at;
        bool on_floor;
        bool moves;
    };
    const Case cases[] = {
        {"on the floor away from the wall", {12, 100, 0}, true, false},  // the eye is inside
        {"on the floor at the wall", {3.5f, 100, 0}, true, true},
        {"on the ledge, nothing below the push", {1.5f, 175, 50}, true, false},
        {"in the air above the ledge", {1.5f, 175, 50}, false, true},
    };
    for (const Case& c : cases) {
        hero->player_floor = c.on_floor ? room->triangles() : nullptr;
        Vector eye0 = eye_without_clearing(c.at);
        update_camera();
        if (!c.moves) {
            EXPECT_EQ(hero->position.x, c.at.x) << c.what;
            EXPECT_NEAR(camera->eye.x, eye0.x, EPS) << c.what;
            continue;
        }
        // The sweep's box (0.1) stops at x = 0.1; the hero moves away from
        // the wall by the eye's distance beyond that, and the eye with him.
        ASSERT_LT(eye0.x, 0.0f) << c.what;
        EXPECT_NEAR(hero->position.x, c.at.x + (0.1f - eye0.x), 0.02f) << c.what;
        EXPECT_NEAR(hero->position.y, c.at.y, EPS) << c.what;
        EXPECT_NEAR(camera->eye.x - eye0.x, hero->position.x - c.at.x, EPS) << c.what;
        EXPECT_GT(camera->eye.x, 0.0f) << c.what;
        Vector e = view_of(camera->eye);
        EXPECT_NEAR(e.z, 0, 1e-3f) << c.what;
    }
    // With the switch off, or while the hero looks up or down, nothing moves.
    hero->player_floor = room->triangles();
    for (int off : {0, 1}) {
        Vector at = {3.5f, 100, 0};
        eye_without_clearing(at);
        camera_collision_enabled = off ? 0 : 1;
        hero->look_offset = off ? 0.0f : 5.0f;
        update_camera();
        EXPECT_EQ(hero->position.x, at.x);
    }
}

TEST_F(RoomCamera, ASolidAlienInTheLineOfSightPullsTheEyeInAndPushesTheHero) {
    reset_alien_pool();
    Alien* a = alloc_alien(&arenas[0]);
    a->hit_points = 10;
    const float world[6] = {40, 90, 0, 47, 110, 10};
    for (int k = 0; k < 6; k++) a->world_box[k] = world[k];
    EnemyType* type = static_cast<EnemyType*>(space_calloc(sizeof(EnemyType)));
    ModelPart* part = static_cast<ModelPart*>(space_calloc(sizeof(ModelPart)));
    const float box[6] = {44, 95, 0, 46, 105, 10};
    for (int k = 0; k < 6; k++) part->world_box[k] = box[k];
    type->part_count = 1;
    type->parts = part;
    a->type = type;
    hero->player_floor = room->triangles();
    struct Case {
        const char* what;
        uint32_t flags;
        int aliens_run;
        bool pulls;
    };
    const Case cases[] = {
        {"solid for the camera", 0x01000000, 1, true},
        {"aliens stopped", 0x01000000, 0, false},
        {"not solid for the camera", 0, 1, false},
        {"solid but hidden", 0x01000000 | ALIEN_HIDDEN, 1, false},
        {"solid but minor", 0x01000000 | ALIEN_MINOR, 1, false},
    };
    for (const Case& c : cases) {
        a->flag_word = c.flags;
        hero->aliens_active = c.aliens_run;
        Vector at = {50, 100, 0};
        Vector eye0 = eye_without_clearing(at);
        update_camera();
        // The line from the head enters the part through its side at x = 46.
        float pull = c.pulls ? 46 - eye0.x : 0;
        EXPECT_NEAR(hero->position.x, 50 + pull, 1e-3f) << c.what;
        EXPECT_NEAR(camera->eye.x, eye0.x + pull, 1e-3f) << c.what;
    }
    reset_alien_pool();
    space_free(part);
    space_free(type);
}
