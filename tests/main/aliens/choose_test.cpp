// Destination choices on hotspot lists written with the level-data writer,
// in a room with a wall: hiding and roaming points, numbered points and
// their weights, the jump at the target, and the lane shot with a fixed seed.
#include "main/aliens/choose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "main/app/winmain.h"
#include "tests/main/aliens/condition_world.h"
#include "tests/main/render/room_fixture.h"
#include "tools/zefdata/dti.h"

namespace {

// A 400 x 200 x 100 box with a wall at x 150..160 over y 0..100.
struct Choices : Conditions {
    BuiltRoom* room = nullptr;
    uint8_t* level = nullptr;

    void SetUp() override {
        Conditions::SetUp();
        Room r;
        room_box(r, {0, 0, 0}, {400, 200, 100}, {{-10}});
        room_block(r, {150, 0, 0}, {160, 100, 100}, {-20}, {-21});
        room = new BuiltRoom(r);
        room->attach(&arenas[0]);
        load("x: .end");
    }
    void TearDown() override {
        arenas[0].nodes = nullptr;
        arenas[0].vertices = nullptr;
        arenas[0].hotspots = nullptr;
        delete room;
        if (level) space_free(level);
        Conditions::TearDown();
    }
    // The arena's hotspot list, as the level data holds it.
    void hotspots(const std::vector<DtiHotspot>& list) {
        DtiLevel l;
        DtiArena a;
        a.name = "ROOM1";
        a.hotspots = list;
        l.arenas = {a};
        DtiOffsets where;
        Bytes b = dti_image("TEST.DTI", l, &where);
        if (level) space_free(level);
        level = static_cast<uint8_t*>(space_calloc(b.size()));
        memcpy(level, b.data(), b.size());
        uint32_t off, count;
        memcpy(&off, level + where.arenas + 4 + 8, 4);
        memcpy(&count, level + off, 4);
        arenas[0].hotspots = reinterpret_cast<Hotspot*>(level + off + 4);
        arenas[0].hotspot_count = int32_t(count);
    }
    static DtiHotspot point(int32_t type, int32_t id, Vector p) {
        const float at[3] = {p.x, p.y, p.z};
        return dti_point_hotspot(type, id, at, "P");
    }
    // Runs once per seed with the seed's first draw below n; how often each
    // draw came. The seeds are spread so that the first draws cover the range.
    template <typename F>
    std::map<int, int> by_draw(int n, int seeds, F run) {
        std::map<int, int> firsts;
        for (int i = 1; i <= seeds; i++) {
            const uint32_t seed = uint32_t(i) * 2654435761u;
            zef_srand(seed);
            const int r = random_below(n);
            zef_srand(seed);
            run(r);
            firsts[r]++;
        }
        return firsts;
    }
};

bool same(Vector a, Vector b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

TEST_F(Choices, HidingPointsOutOfTheHerosSightNearerMoreOften) {
    hero->position = {100, 50, 0};
    Alien* a = alien(1, {260, 50, 0});
    hotspots({});
    EXPECT_EQ(branch(a, "OP_IF_HIDE_CHOSEN goto t"), 0) << "no points";
    EXPECT_EQ(+a->move_mode, 0);

    // (240, 50) at 20 and (200, 50) at 60 lie behind the wall; the others are
    // seen by the hero, too near the alien, or farther from the hero than it is.
    const Vector nearer{240, 50, 0}, farther{200, 50, 0};
    hotspots({point(5, 1, {120, 100, 0}), point(5, 2, farther), point(8, 3, {250, 50, 0}), point(5, 4, {255, 50, 0}),
              point(5, 5, nearer), point(5, 6, {300, 150, 0})});
    int nearer_taken = 0;
    auto firsts = by_draw(80, 4000, [&](int r) {
        a->move_mode = 0;
        a->detour_state = 2;
        a->contact = CONTACT_REPLAN;
        ASSERT_EQ(branch(a, "OP_IF_HIDE_CHOSEN goto t"), 1);
        const Vector t = a->move_target, w = a->waypoint;
        EXPECT_EQ(+a->move_mode, 43);
        EXPECT_TRUE(same(t, w));
        EXPECT_EQ(+a->detour_state, 0);
        EXPECT_EQ(+a->contact, 0);
        EXPECT_TRUE(same(t, nearer) || same(t, farther));
        EXPECT_EQ(same(t, nearer), r <= 60) << "r " << r;
        nearer_taken += same(t, nearer);
    });
    EXPECT_EQ(firsts.size(), 80u) << "every r from 0 to 79 drawn";
    EXPECT_NEAR(nearer_taken / 4000.0, 61.0 / 80, 0.03);

    // With one acceptable point it is always taken.
    hotspots({point(5, 2, farther)});
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(branch(a, "OP_IF_HIDE_CHOSEN goto t"), 1);
        EXPECT_TRUE(same(a->move_target, farther));
    }
}

TEST_F(Choices, RoamingPointsByFlatDistanceWithoutSight) {
    hero->position = {100, 50, 0};
    Alien* a = alien(1, {260, 50, 0});
    // Flat distances: 3 (too near), 30 even though 80 above, 40 but farther
    // from the hero than the alien is.
    hotspots({point(5, 1, {257, 50, 0}), point(5, 2, {230, 50, 80}), point(5, 3, {300, 50, 0})});
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(branch(a, "OP_IF_ROAM_CHOSEN goto t"), 1);
        EXPECT_EQ(+a->move_mode, 197);
        EXPECT_TRUE(same(a->move_target, Vector{230, 50, 80}));
        EXPECT_TRUE(same(a->waypoint, Vector{230, 50, 80}));
    }
    hotspots({point(5, 1, {257, 50, 0})});
    EXPECT_EQ(branch(a, "OP_IF_ROAM_CHOSEN goto t"), 0);
    EXPECT_EQ(+a->move_mode, 0);
}

TEST_F(Choices, NumberedPointWeights) {
    struct Case {
        Vector point, player;
        int k;
        int32_t weight;
    } cases[] = {
        {{100, 0, 0}, {1000, 0, 0}, 0, 400},   // 500 - d
        {{300, 0, 40}, {1000, 0, 0}, 0, 180},  // less half the height difference
        {{200, 0, 0}, {250, 0, 0}, 0, 450},    // near the hero: + 200 - dp
        {{100, 0, 0}, {0, 60, 0}, 0, 733},     // beyond the hero as well: + 250
        {{40, 0, 0}, {1000, 0, 0}, 0, 0},      // nearer than 50
        {{501, 0, 0}, {2000, 0, 0}, 0, 0},     // beyond 500
        {{490, 0, 200}, {2000, 0, 0}, 0, 1},   // at least 1
    };
    for (const Case& c : cases) {
        hero->position = c.player;
        Alien* a = alien(1, {0, 0, 0});
        a->position = Vector{0, 0, 0};
        hotspots({point(8, 1, c.point)});
        choose_numbered_point(a, c.k);
        EXPECT_EQ(+arenas[0].hotspots.get()[0].kind, c.weight) << c.point.x << "," << c.point.z;
        EXPECT_EQ(+a->move_mode, c.weight ? 221 : 0);
    }
}

TEST_F(Choices, NumberedPointOneNeverTakesTheNearestAndStaysWithinThreeOfIt) {
    hero->position = {1000, 1000, 0};
    Alien* a = alien(1, {0, 0, 0});
    std::vector<DtiHotspot> list;
    for (int id = 1; id <= 8; id++) list.push_back(point(8, id, {float(60 * id) - 230, 30, 0}));
    list.push_back(point(5, 4, {1, 1, 0}));  // another type is no numbered point
    hotspots(list);                          // id 4 lies nearest, at x 10
    std::map<int32_t, int> taken;
    zef_srand(12345);
    for (int run = 1; run <= 300; run++) {
        ASSERT_EQ(branch(a, "OP_IF_POINT_CHOSEN 1 goto t"), 1);
        for (int i = 0; i < 8; i++)
            if (same(a->move_target, arenas[0].hotspots.get()[i].position)) taken[arenas[0].hotspots.get()[i].value]++;
    }
    EXPECT_EQ(taken.count(4), 0u) << "the nearest itself";
    EXPECT_EQ(taken.count(8), 0u) << "4 away from it";
    for (int id : {1, 2, 3, 5, 6, 7}) EXPECT_GT(taken[id], 0) << id;
    EXPECT_EQ(+arenas[0].hotspots.get()[3].kind, 0);
    EXPECT_EQ(+arenas[0].hotspots.get()[7].kind, 0);
    EXPECT_EQ(+a->move_mode, 221);

    hotspots({point(8, 1, {20, 0, 0})});  // k 0: nearer than 50 only
    EXPECT_EQ(branch(a, "OP_IF_POINT_CHOSEN 0 goto t"), 0);
    EXPECT_EQ(+a->move_mode, 0);
}

TEST_F(Choices, JumpAtTheTargetOnceFacingIt) {
    Alien* a = alien(1, {0, 0, 0}, 90.0f);
    a->gravity = 100;
    a->move_target = Vector{40, 0, 0};
    EXPECT_EQ(branch(a, "OP_IF_JUMP_STARTED 90 goto t"), 0) << "still turning";
    EXPECT_FLOAT_EQ(+a->heading, 87.0f);
    a->move_mode = 229;
    EXPECT_EQ(branch(a, "OP_IF_JUMP_STARTED 90 goto t"), 1) << "a jump already runs";

    a->move_mode = 0;
    a->heading = 0;
    EXPECT_EQ(branch(a, "OP_IF_JUMP_STARTED 90 goto t"), 1);
    const float vz = std::sqrt(6000.0f), t = 2 * vz / 100;
    const Vector v = a->velocity;
    EXPECT_NEAR(v.z, vz, 1e-3);
    EXPECT_NEAR(v.x, 40 / t, 1e-3);
    EXPECT_NEAR(+a->flight.life, t, 1e-5);
    EXPECT_FLOAT_EQ(+a->flight.elapsed, 0.0f);
    EXPECT_TRUE(same(a->move_target, Vector{40, 0, 0}));

    // Friction adds to the horizontal speed; a target below is reached from
    // an apex 10 above the start.
    a->friction = 2;
    a->move_target = Vector{40, 0, -50};
    EXPECT_EQ(branch(a, "OP_IF_JUMP_STARTED 90 goto t"), 1);
    const float up = std::sqrt(2 * 100 * 10.0f), down = std::sqrt(up * up + 2 * 100 * 50.0f), t2 = (up + down) / 100;
    EXPECT_NEAR(+a->velocity.z, up, 1e-3);
    EXPECT_NEAR(+a->velocity.x, (40 + 2 * t2 * t2 / 2) / t2, 1e-3);

    // Straight above: no horizontal speed. No gravity: no jump.
    a->move_target = Vector{0, 0, 50};
    EXPECT_EQ(branch(a, "OP_IF_JUMP_STARTED 90 goto t"), 1);
    EXPECT_FLOAT_EQ(+a->velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(+a->velocity.y, 0.0f);
    EXPECT_TRUE(std::isfinite(a->velocity.z));
    a->gravity = 0;
    a->move_target = Vector{40, 0, 0};
    EXPECT_EQ(branch(a, "OP_IF_JUMP_STARTED 90 goto t"), 0);
    EXPECT_EQ(+a->move_mode, 0);
}

TEST_F(Choices, TheLaneShot) {
    Alien* a = alien(1, {0, 0, 0});
    // The hero straight down the lane: aimed, always a shot near 270.
    hero->position = {0, -100, 0};
    hero->prev_position = hero->position;
    for (int seed = 1; seed < 50; seed++) {
        zef_srand(uint32_t(seed));
        EXPECT_EQ(branch(a, "OP_IF_LANE_SHOT 0 0 goto t"), 1);
        EXPECT_NEAR(+a->heading, 270.0f, 0.25f);
    }
    // Off the lane, moving: an alien in the lane at y -50 is the shot.
    hero->position = {200, -100, 0};
    hero->prev_position = {199, -100, 0};
    Alien* q = alien(2, {0, -50, 1});
    EXPECT_EQ(branch(a, "OP_IF_LANE_SHOT -50 0 goto t"), 1);
    EXPECT_FLOAT_EQ(+a->heading, 270.0f);
    q->in_use = 0;

    // Nothing in the lane: facing 270, a shot when the second draw is above 70.
    int shots = 0;
    const int runs = 2000;
    for (int i = 1; i <= runs; i++) {
        const uint32_t seed = uint32_t(i) * 2654435761u;
        zef_srand(seed);
        random_below(500);
        const int r = random_below(100);
        zef_srand(seed);
        const int got = branch(a, "OP_IF_LANE_SHOT -50 0 goto t");
        EXPECT_EQ(got, r > 70 ? 1 : 0) << i;
        EXPECT_EQ(+a->heading, 270.0f);
        shots += got;
    }
    EXPECT_NEAR(double(shots) / runs, 0.29, 0.03);
}
