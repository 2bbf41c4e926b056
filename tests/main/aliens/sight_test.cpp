// Sight and probe tests in a room built with the data tools: a wall, a
// 30-degree ramp, a second arena shown beside it; the view cones, line of
// sight, the wall and floor probes and the commands on them.
#include "main/aliens/sight.h"

#include <gtest/gtest.h>

#include <cmath>

#include "main/aliens/orders.h"
#include "main/render/bsp.h"
#include "tests/main/aliens/condition_world.h"
#include "tests/main/render/room_fixture.h"

namespace {

// The current arena: a 400 x 200 x 100 box with a wall at x 200..210 over
// y 0..60 and a ramp rising 50 over 86.6 (30 degrees) along +x at x 300,
// y 120..200. The secondary arena: the same box with a wall across it at
// x 50..60.
constexpr float RAMP_RUN = 86.60254f;

struct SightRoom : Conditions {
    BuiltRoom* room = nullptr;
    BuiltRoom* second = nullptr;

    void SetUp() override {
        Conditions::SetUp();
        Room r;
        room_box(r, {0, 0, 0}, {400, 200, 100}, {{-10}});
        room_block(r, {200, 0, 0}, {210, 60, 100}, {-20}, {-21});
        room_ramp(r, {300, 120, 0}, {300 + RAMP_RUN, 200, 50}, 0, {-24}, {-25});
        room = new BuiltRoom(r);
        Room s;
        room_box(s, {0, 0, 0}, {400, 200, 100}, {{-10}});
        room_block(s, {50, 0, 0}, {60, 200, 100}, {-20}, {-21});
        second = new BuiltRoom(s);
        room->attach(&arenas[0]);
        second->attach(&arenas[1]);
        hero->current_arena = &arenas[0];
        hero->secondary_arena = &arenas[1];
        load("x: .end");
    }
    void TearDown() override {
        for (int i = 0; i < 2; i++) arenas[i].nodes = nullptr, arenas[i].vertices = nullptr;
        delete room;
        delete second;
        Conditions::TearDown();
    }
    void player_at(Vector p, float heading = 0.0f) {
        hero->position = p;
        hero->heading = heading;
    }
};

Vector at_angle(Vector from, float degrees, float distance) {
    const double r = degrees * 3.14159265358979323846 / 180.0;
    return {from.x + float(distance * std::cos(r)), from.y + float(distance * std::sin(r)), from.z};
}

}  // namespace

TEST_F(SightRoom, TheAliensConeNarrowsToItsRange) {
    // R = 100, C = 30: at distance 50 the half-angle is 60 degrees.
    const Vector eye{100, 150, 0};
    Alien* a = alien(1, eye, 0.0f);
    struct Case {
        Vector player;
        bool seen;
        const char* why;
    } cases[] = {
        {at_angle(eye, 70, 50), false, "70 degrees off"},
        {at_angle(eye, 59, 50), true, "59 degrees off"},
        {at_angle(eye, 301, 50), true, "-59"},
        {at_angle(eye, 299, 50), false, "-61"},
        {{200, 150, 0}, true, "exactly at the range"},
        {{200.5f, 150, 0}, false, "beyond the range"},
    };
    for (const Case& c : cases) {
        player_at(c.player);
        EXPECT_EQ(alien_sees_player(a, 100, 30), c.seen) << c.why;
        EXPECT_EQ(branch(a, "OP_IF_SEES_PLAYER 100 30 goto t"), c.seen ? 1 : 0) << c.why;
        EXPECT_EQ(branch(a, "OP_IF_NOT_SEES_PLAYER 100 30 goto t"), c.seen ? 0 : 1) << c.why;
    }
    // The decoy moves the player point, not what the alien sees.
    Alien* decoy = alien(0, {390, 10, 0});
    hero->decoy_item = decoy;
    player_at(at_angle(eye, 10, 50));
    EXPECT_EQ(branch(a, "OP_IF_SEES_PLAYER 100 30 goto t"), 1);
    EXPECT_FLOAT_EQ(player_point.x, 390.0f);
}

TEST_F(SightRoom, LineOfSightThroughTheCurrentAndTheShownSecondaryArena) {
    // Behind the wall, and past its end.
    Alien* a = alien(1, {250, 30, 0}, 180.0f);
    player_at({150, 30, 0});
    EXPECT_FALSE(alien_sees_player(a, 200, 60));
    player_at({150, 170, 0});
    EXPECT_TRUE(alien_sees_player(a, 200, 60));

    // The secondary arena's wall at x 50..60 blocks while that arena is shown
    // and not being streamed.
    Alien* b = alien(1, {100, 150, 0}, 180.0f);
    player_at({20, 150, 0});
    struct Case {
        int active, streaming;
        bool seen;
    } cases[] = {{0, 0, true}, {1, 0, false}, {1, 1, true}};
    for (const Case& c : cases) {
        hero->secondary_active = c.active;
        hero->overlay_streaming = c.streaming;
        EXPECT_EQ(alien_sees_player(b, 200, 30), c.seen) << c.active << c.streaming;
    }
}

TEST_F(SightRoom, ThePlayersConeAPointAndTheRemoteBomb) {
    Alien* a = alien(1, {150, 150, 0});
    struct Case {
        Vector player;
        float heading;
        const char* command;
        int want;
    } cases[] = {
        {{100, 150, 0}, 0, "OP_IF_PLAYER_SEES 0 200 30 goto t", 1},
        {{100, 150, 0}, 180, "OP_IF_PLAYER_SEES 0 200 30 goto t", 0},  // facing away
        {{100, 150, 0}, 0, "OP_IF_PLAYER_SEES 60 200 30 goto t", 0},   // nearer than A
        {{100, 150, 0}, 0, "OP_IF_PLAYER_SEES 0 40 30 goto t", 0},     // beyond B
    };
    for (const Case& c : cases) {
        player_at(c.player, c.heading);
        EXPECT_EQ(branch(a, c.command), c.want) << c.command << " heading " << c.heading;
    }

    a->ref_points[2] = Vector{100, 150, 5};
    player_at({150, 150, 0});
    EXPECT_EQ(branch(a, "OP_IF_PLAYER_NEAR_POINT 2 60 goto t"), 1);
    EXPECT_EQ(branch(a, "OP_IF_PLAYER_NEAR_POINT 2 40 goto t"), 0);
    EXPECT_EQ(branch(a, "OP_IF_PLAYER_NEAR_POINT 8 60 goto t"), 0) << "no such reference point";
    EXPECT_NE(log().find("reference point 8 out of range"), std::string::npos);

    Alien* watcher = alien(1, {100, 150, 0});
    EXPECT_EQ(branch(watcher, "OP_IF_SEES_REMOTE_BOMB goto t"), 0) << "no bomb out";
    Alien* bomb = alien(0, {150, 150, 0});
    hero->remote_bomb = bomb;
    EXPECT_EQ(branch(watcher, "OP_IF_SEES_REMOTE_BOMB goto t"), 1);
    bomb->position = Vector{150, 30, 0};
    watcher->position = Vector{250, 30, 0};
    EXPECT_EQ(branch(watcher, "OP_IF_SEES_REMOTE_BOMB goto t"), 0) << "behind the wall";
}

TEST_F(SightRoom, WallAndFloorProbes) {
    const float on_ramp = 40.0f / RAMP_RUN * 50.0f;
    struct Case {
        Vector at;
        float heading;
        const char* command;
        int want;
    } cases[] = {
        {{150, 30, 2}, 0, "OP_IF_WALL_AHEAD 0 60 goto t", 1},
        {{150, 30, 2}, 0, "OP_IF_WALL_AHEAD 0 40 goto t", 0},
        {{150, 30, 2}, 0, "OP_IF_WALL_AHEAD 90 60 goto t", 0},
        {{230, 30, 2}, 90, "OP_IF_WALL_AHEAD 90 60 goto t", 1},  // heading + angle: -x
        {{100, 150, 0}, 0, "OP_IF_NO_FLOOR_AT 0 0 0 goto t", 0},
        {{100, 150, 50}, 0, "OP_IF_NO_FLOOR_AT 0 0 0 goto t", 1},     // 3 above to 3 below: air
        {{100, 150, 5}, 0, "OP_IF_NO_FLOOR_AT 0 0 -10 goto t", 0},    // down to z + c
        {{20, 150, 0}, 0, "OP_IF_NO_FLOOR_AT 30 0 0 goto t", 1},      // a behind: outside the room
        {{20, 150, 0}, 0, "OP_IF_NO_FLOOR_AT -30 0 0 goto t", 0},     // ahead
        {{100, 20, 0}, 0, "OP_IF_NO_FLOOR_AT 0 30 0 goto t", 1},      // y - b cos h: outside
        {{100, 180, 0}, 0, "OP_IF_NO_FLOOR_AT 0 30 0 goto t", 0},
        {{340, 160, on_ramp}, 0, "OP_IF_FLOOR_STEEP 0 0 0 0.9 goto t", 1},  // normal z 0.87
        {{340, 160, on_ramp}, 0, "OP_IF_FLOOR_STEEP 0 0 0 0.8 goto t", 0},
        {{100, 150, 0}, 0, "OP_IF_FLOOR_STEEP 0 0 0 0.9 goto t", 0},
        {{100, 150, 50}, 0, "OP_IF_FLOOR_STEEP 0 0 0 0.9 goto t", 1},       // no floor at all
        {{100, 150, 5}, 0, "OP_IF_GROUND_BELOW 10 goto t", 1},
        {{100, 150, 5}, 0, "OP_IF_GROUND_BELOW 3 goto t", 0},
    };
    for (const Case& c : cases) {
        Alien* a = alien(1, c.at, c.heading);
        EXPECT_EQ(branch(a, c.command), c.want) << c.command << " at " << c.at.x << "," << c.at.y << "," << c.at.z;
    }
    Alien* a = alien(1, {340, 160, on_ramp});
    const BspNode* n = probe_floor(a, 0, 0, 0);
    ASSERT_NE(n, nullptr);
    EXPECT_NEAR(n->plane[2], std::sqrt(3.0f) / 2, 1e-3);
}

TEST_F(SightRoom, AnOrderInSightCrossesNoWall) {
    Alien* giver = alien(1, {150, 30, 0});
    Alien* behind = alien(1, {250, 30, 0});
    Alien* open = alien(1, {150, 120, 0});
    for (Alien* q : {behind, open}) q->obey_limit = 1;
    float range = 150.0f;
    uint32_t value;
    memcpy(&value, &range, 4);
    order_aliens(giver, ORDER_RUN, at("x"), ORDER_IN_SIGHT, "XG", value);
    EXPECT_EQ(+open->script_pos.get(), at("x"));
    EXPECT_EQ(+behind->script_pos.get(), nullptr);
}
