// The swept box against a built room: stopping, sliding, passing through
// what is not solid, the call-back, and a long random walk that must never
// leave the room; and the box-triangle overlap test on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "main/app/winmain.h"
#include "main/render/collide.h"
#include "tests/main/render/room_fixture.h"

namespace {

struct Sweep {
    Vector out{};
    BspNode* node = nullptr;
    Triangle* hit = nullptr;
    int code = 0;  // the hit triangle's colour code, 0 none
};

std::vector<int> callback_flags;
std::vector<int> callback_codes;
void record_hit(BspNode*, Triangle* t, const Vector*, int stopped) {
    callback_flags.push_back(stopped);
    callback_codes.push_back(t ? t->color_code : 0);
}

Sweep sweep(const BuiltRoom& room, Vector from, Vector to, Vector ext, int passes, float factor = 0.5f,
            SweepHitFn cb = nullptr) {
    Sweep s;
    s.hit = sweep_box_bsp(&from, &to, &ext, &s.out, passes, room.nodes(), room.triangles(), room.vertices(), factor,
                          &s.node, cb);
    if (s.hit) s.code = s.hit->color_code;
    return s;
}

const Vector EXT{10, 10, 20};

TEST(SweepBox, StopsAtTheFirstContactWithoutPasses) {
    BuiltRoom room(test_room());
    // Head-on into the wall at x = 800 with no extra pass: the box's face
    // touches the wall, the centre 10 short of it.
    Sweep s = sweep(room, {700, 300, 150}, {900, 300, 150}, EXT, 0);
    EXPECT_EQ(s.code, -13);
    EXPECT_NEAR(s.out.x, 790, 1e-3);
    EXPECT_NEAR(s.out.y, 300, 1e-3);
    ASSERT_NE(s.node, nullptr);
    EXPECT_EQ(s.node, get_sweep_hit());
    BspNode n = *s.node;
    EXPECT_EQ(std::fabs(n.plane[0]), 1.0f);

    // The same at a grazing angle: still no slide with no pass to spare.
    s = sweep(room, {700, 300, 150}, {900, 250, 150}, EXT, 0);
    EXPECT_EQ(s.code, -13);
    EXPECT_NEAR(s.out.x, 790, 1e-3);
    EXPECT_NEAR(s.out.y, 277.5, 1e-3);
}

TEST(SweepBox, GrazingHitsSlideAndHeadOnHitsStop) {
    BuiltRoom room(test_room());
    // Mostly along the wall ((n . D)^2 = 10000 of |D|^2 = 32500, below half
    // of it): slides to the target's y, 10.01 from the wall, and the pass
    // after the slide finds nothing.
    Sweep s = sweep(room, {700, 300, 150}, {800, 150, 150}, EXT, 2);
    EXPECT_EQ(s.hit, nullptr);
    EXPECT_EQ(s.node, nullptr);
    EXPECT_NEAR(s.out.x, 789.99, 1e-3);
    EXPECT_NEAR(s.out.y, 150, 1e-3);
    EXPECT_NEAR(s.out.z, 150, 1e-3);
    // More head-on than half: (n . D)^2 = 40000 of 50000. It stops.
    s = sweep(room, {700, 300, 150}, {900, 200, 150}, EXT, 2);
    EXPECT_EQ(s.code, -13);
    EXPECT_NEAR(s.out.x, 790, 1e-3);
    EXPECT_NEAR(s.out.y, 255, 1e-3);
    // A factor of 1 lets even that slide (nowhere): the box stays at the wall.
    s = sweep(room, {700, 300, 150}, {900, 300, 150}, EXT, 2, 1.0f);
    EXPECT_NEAR(s.out.x, 789.99, 1e-2);
}

TEST(SweepBox, ParallelMovesAndBoxesAlreadyTouching) {
    BuiltRoom room(test_room());
    // Along the wall at y = 0 with the box's side on it: dv = 0, no hit.
    Sweep s = sweep(room, {300, 10, 150}, {600, 10, 150}, EXT, 0);
    EXPECT_EQ(s.hit, nullptr);
    EXPECT_NEAR(s.out.x, 600, 1e-3);
    // Already 5 into it and moving further in: hit at t = 0.
    s = sweep(room, {300, 5, 150}, {300, -50, 150}, EXT, 0);
    EXPECT_EQ(s.code, -12);
    EXPECT_NEAR(s.out.y, 5, 1e-3);
    // Moving out of it is free.
    s = sweep(room, {300, 5, 150}, {300, 60, 150}, EXT, 0);
    EXPECT_EQ(s.hit, nullptr);
    EXPECT_NEAR(s.out.y, 60, 1e-3);
}

TEST(SweepBox, ALaterHitOnAnotherPieceOfAWallKeepsTheEarlierContact) {
    BuiltRoom room(test_room());
    // From the corner at x = 0, y = 600 along the wall at y = 600 (split by
    // the tree at x = 500) and down. The piece beside the box is touched at
    // once; the far piece is met only where the centre reaches the plane,
    // which must not let the floor's later contact replace the first.
    Sweep s = sweep(room, {10.01f, 589.99f, 237.6f}, {533.7f, 599.1f, -0.7f}, EXT, 0);
    EXPECT_EQ(s.code, -14);
    EXPECT_NEAR(s.out.y, 590, 1e-3);
    EXPECT_LT(s.out.x, 11);
    // With passes it slides along the wall to the floor and stays clear of it.
    s = sweep(room, {10.01f, 589.99f, 237.6f}, {533.7f, 599.1f, -0.7f}, EXT, 1);
    EXPECT_EQ(s.code, -10);
    EXPECT_LE(s.out.y, 590.0f);
    EXPECT_NEAR(s.out.z, 20, 1e-3);
}

TEST(SweepBox, NotSolidTrianglesArePassedHiddenOnesStop) {
    Room r = test_room();
    for (RoomFace& f : r.faces) {
        if (f.code == -21) f.flags = TRI_NOT_SOLID;  // the pillar's sides
        if (f.code == -15) f.flags = TRI_HIDDEN;     // the wall at x = 0
    }
    BuiltRoom room(r);
    Sweep s = sweep(room, {300, 130, 150}, {-100, 130, 150}, EXT, 0);
    EXPECT_EQ(s.code, -15);
    EXPECT_NEAR(s.out.x, 10, 1e-3);
}

TEST(SweepBox, LandsOnFloorsAndSlopes) {
    BuiltRoom room(test_room());
    struct Case {
        const char* what;
        Vector from;
        int code;
        float z;
    } cases[] = {
        {"the floor", {300, 300, 200}, -10, 20},
        {"the raised floor", {600, 450, 250}, -22, 140},
        {"the ramp: its higher corner touches first", {440, 460, 250}, -24, 440 - 380 + 10 + 20},
    };
    for (const Case& k : cases) {
        Vector to{k.from.x, k.from.y, -100};
        Sweep s = sweep(room, k.from, to, EXT, 0);
        EXPECT_EQ(s.code, k.code) << k.what;
        EXPECT_NEAR(s.out.z, k.z, 1e-2) << k.what;
        EXPECT_NEAR(s.out.x, k.from.x, 1e-3) << k.what;
    }
    // Falling onto the ramp with passes to spare slides down its slope.
    Vector from{440, 460, 250}, to{440, 460, 80};
    Sweep s = sweep(room, from, to, EXT, 3, 0.9f);
    EXPECT_LT(s.out.x, 440) << "slid down toward the ramp's low end";
}

TEST(SweepBox, CallBackAfterEachPassThatHit) {
    BuiltRoom room(test_room());
    callback_flags.clear();
    callback_codes.clear();
    // A corner: slide along the wall at x = 800, then hit the wall at y = 600.
    Sweep s = sweep(room, {700, 500, 150}, {900, 700, 150}, EXT, 1, 0.9f, record_hit);
    EXPECT_EQ(callback_flags, (std::vector<int>{0, 1}));
    ASSERT_EQ(callback_codes.size(), 2u);
    EXPECT_NE(s.hit, nullptr);
    EXPECT_NEAR(s.out.x, 789.99, 1e-2);
    EXPECT_NEAR(s.out.y, 590, 1e-2);
    // Nothing hit, no call.
    callback_flags.clear();
    sweep(room, {300, 300, 150}, {310, 300, 150}, EXT, 3, 0.5f, record_hit);
    EXPECT_TRUE(callback_flags.empty());
}

TEST(SweepBox, NullArraysDoNothing) {
    BuiltRoom room(test_room());
    Vector from{1, 2, 3}, to{4, 5, 6}, out{7, 7, 7};
    BspNode* node = room.nodes();
    EXPECT_EQ(sweep_box_bsp(&from, &to, &EXT, &out, 1, nullptr, room.triangles(), room.vertices(), 0.5f, &node,
                            nullptr),
              nullptr);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(out.x, 7.0f);
    EXPECT_EQ(sweep_box_bsp(&from, &to, &EXT, &out, 1, room.nodes(), room.triangles(), nullptr, 0.5f, nullptr, nullptr),
              nullptr);
}

// Where the box (centre p) may stand in the test room: inside the walls and
// clear of the pillar, the raised floor and the ramp's wedge, within a
// hair's width.
bool clear_of_room(const Vector& p, const Vector& e) {
    const float tol = 0.05f;
    if (p.x < e.x - tol || p.x > 800 - e.x + tol || p.y < e.y - tol || p.y > 600 - e.y + tol) return false;
    if (p.z < e.z - tol || p.z > 300 - e.z + tol) return false;
    auto overlaps = [&](float x0, float y0, float z0, float x1, float y1, float z1) {
        return p.x + e.x > x0 + tol && p.x - e.x < x1 - tol && p.y + e.y > y0 + tol && p.y - e.y < y1 - tol &&
               p.z + e.z > z0 + tol && p.z - e.z < z1 - tol;
    };
    if (overlaps(100, 100, 0, 160, 160, 300)) return false;
    if (overlaps(500, 350, 0, 780, 580, 120)) return false;
    // The ramp: the box's lowest corner at its highest x must stay above the slope.
    if (p.y + e.y > 400 + tol && p.y - e.y < 520 - tol && p.x + e.x > 380 + tol && p.x - e.x < 500 - tol) {
        float corner_x = std::fmin(p.x + e.x, 500.0f);
        if (p.z - e.z < corner_x - 380 - tol) return false;
    }
    return true;
}

TEST(SweepBox, ARandomWalkNeverLeavesTheRoom) {
    BuiltRoom room(test_room());
    zef_srand(1234);
    Vector p{300, 300, 100};
    ASSERT_TRUE(clear_of_room(p, EXT));
    int hits = 0, on_raised_floor = 0, behind_pillar = 0;
    for (int i = 0; i < 20000; i++) {
        // Now and then a fresh start anywhere the box fits.
        while (i % 40 == 0) {
            float x = zef_rand() * 800.0f / 32767;
            float y = zef_rand() * 600.0f / 32767;
            float z = zef_rand() * 300.0f / 32767;
            p = {x, y, z};
            if (clear_of_room(p, Vector{EXT.x + 0.1f, EXT.y + 0.1f, EXT.z + 0.1f})) break;
        }
        // Long moves every so often, to cross the whole room in one call.
        float reach = i % 7 == 0 ? 1200.0f : 150.0f;
        float dx = (zef_rand() / 32767.0f - 0.5f) * reach;
        float dy = (zef_rand() / 32767.0f - 0.5f) * reach;
        float dz = (zef_rand() / 32767.0f - 0.6f) * reach * 0.5f;
        int passes = zef_rand() % 4;
        Vector to{p.x + dx, p.y + dy, p.z + dz};
        Sweep s = sweep(room, p, to, EXT, passes, 0.7f);
        hits += s.hit != nullptr;
        ASSERT_TRUE(clear_of_room(s.out, EXT)) << "step " << i << " from (" << p.x << ", " << p.y << ", " << p.z
                                              << ") to (" << to.x << ", " << to.y << ", " << to.z << ") reached ("
                                              << s.out.x << ", " << s.out.y << ", " << s.out.z << ")";
        p = s.out;
        on_raised_floor += p.x > 500 && p.y > 350 && p.z < 140.5f && p.z > 139.5f;
        behind_pillar += p.x < 100 && p.y < 100;
    }
    EXPECT_GT(hits, 5000);
    EXPECT_GT(on_raised_floor, 100) << "it stood on the raised floor";
    EXPECT_GT(behind_pillar, 100) << "it got round the pillar";
}

TEST(BoxOverlapsTriangle, Projections) {
    const Vector up{0, 0, 1}, e{1, 1, 1};
    const Vector a{0, 0, 0}, b{10, 0, 0}, c{0, 10, 0};
    struct Case {
        const char* what;
        Vector p;
        bool overlaps;
    } cases[] = {
        {"a corner inside the box", {0.5f, 0.5f, 0}, true},
        {"box inside the triangle", {3, 3, 0}, true},
        {"box beyond the long edge", {6.5f, 6.5f, 0}, false},
        {"box across the long edge", {5, 5, 0}, true},
        {"box left of it", {-2, 5, 0}, false},
        {"box across the left edge", {-0.5f, 5, 0}, true},
        {"box below it", {5, -1.5f, 0}, false},
        {"height is not tested for a flat triangle", {3, 3, 50}, true},
    };
    for (const Case& k : cases) EXPECT_EQ(box_overlaps_triangle(&k.p, &e, &up, &a, &b, &c), k.overlaps) << k.what;

    // A sloped triangle is tested in each projection its normal is not
    // nearly parallel to: here x-z and y-z (and x-y).
    const Vector n{0, -0.7071f, 0.7071f};
    const Vector sa{0, 0, 0}, sb{10, 0, 0}, sc{0, 10, 10};
    Vector on{2, 4, 4}, above{2, 4, 7}, beside{2, 4, 14};
    EXPECT_TRUE(box_overlaps_triangle(&on, &e, &n, &sa, &sb, &sc));
    EXPECT_TRUE(box_overlaps_triangle(&above, &e, &n, &sa, &sb, &sc)) << "the projections cannot tell height along the slope";
    EXPECT_FALSE(box_overlaps_triangle(&beside, &e, &n, &sa, &sb, &sc));
}

}  // namespace
