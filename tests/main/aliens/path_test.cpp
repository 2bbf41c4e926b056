/*
 * Path records are checked here from their bytes up to an alien's motion along them. A record is
 * written by hand or by path_record, accepted or refused by check_path_record, and read at a given
 * time by eval_path_spline. The motion tests copy a record into game space, put an alien on it,
 * and call follow_alien_path once for each frame. Most of them use a straight line on which x
 * equals the time, so a position can be compared directly with a path time. The frame timing is a
 * global that a motion test must set before its first step.
 */
#include "main/aliens/path.h"

#include <cmath>

#include "tests/main/aliens/script_world.h"
#include "tools/zefdata/alpath.h"

namespace {

// Points along x at x = time, tangents of one unit a time unit: the curve
// is the straight line x = t.
std::vector<PathKey> line_path(int last) {
    std::vector<PathKey> keys;
    // The last time is included, so line_path(10) gives 11 points at times 0 to 10.
    for (int t = 0; t <= last; t++) keys.push_back({t, {float(t), 0, 5}, {1, 0, 0}, {1, 0, 0}});
    return keys;
}

// Owns the records its aliens follow. They are kept until TearDown, since an alien holds only a
// pointer to its path.
struct Paths : ScriptWorld {
    uint8_t* place(const Bytes& b) {
        uint8_t* p = static_cast<uint8_t*>(space_calloc(b.size()));
        memcpy(p, b.data(), b.size());
        owned.push_back(p);
        return p;
    }
    void TearDown() override {
        for (uint8_t* p : owned) space_free(p);
        ScriptWorld::TearDown();
    }
    Alien* on_path(uint8_t* path, float time, float speed, uint32_t flags = 0) {
        Alien* a = alien_at(nullptr);
        a->path = path;
        a->path_time = time;
        a->path_speed = speed;
        // A stop of -1 leaves the alien without a stopping time; a test that wants one sets it
        // after this call.
        a->path_stop = -1;
        a->flag_word |= flags;
        // The alien is placed last, when path, time and flags are set, so the first step starts
        // from a point on the curve.
        place_on_path(a);
        return a;
    }
    std::vector<uint8_t*> owned;
};

TEST_F(Paths, TheCurveThroughHandWrittenBytes) {
    // Two points: (0, 0, 0) at time 0 and (10, 0, 0) at time 10, tangents
    // (10, 0, 0): the cubic is the straight line x = t.
    const uint8_t bytes[] = {
        2, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x41, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0x20, 0x41, 0, 0, 0, 0, 0, 0, 0, 0,
        10, 0, 0, 0, 0, 0, 0x20, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x41, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0x20, 0x41, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    // A record is a count of 4 bytes, then 40 bytes a point: a time and three vectors of three
    // floats. The bytes 0, 0, 0x20, 0x41 are the float 10 in little-endian order.
    static_assert(sizeof bytes == 4 + 2 * PATH_POINT_BYTES);
    ASSERT_TRUE(check_path_record(bytes, sizeof bytes));
    Bytes written = path_record({{0, {0, 0, 0}, {10, 0, 0}, {10, 0, 0}}, {10, {10, 0, 0}, {10, 0, 0}, {10, 0, 0}}});
    EXPECT_EQ(written, Bytes(bytes, bytes + sizeof bytes)) << "the writer gives the same bytes";
    for (float t : {0.0f, 2.5f, 7.0f, 10.0f}) {
        Vector p;
        eval_path_spline(bytes, t, &p);
        EXPECT_NEAR(+p.x, t, 1e-4) << t;
        EXPECT_FLOAT_EQ(+p.y, 0.0f);
    }
}

TEST_F(Paths, RecordsWithoutTwoPointsOrWithFallingTimesAreRefused) {
    const Bytes good = path_record(line_path(3));
    EXPECT_TRUE(check_path_record(good.data(), good.size()));
    EXPECT_FALSE(check_path_record(good.data(), good.size() - 1)) << "short";
    const Bytes one = path_record({{0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}});
    EXPECT_FALSE(check_path_record(one.data(), one.size()));
    auto falling = line_path(3);
    // The times become 0, 1, 0, 3, so the third point lies before the second.
    falling[2].time = 0;
    const Bytes f = path_record(falling);
    EXPECT_FALSE(check_path_record(f.data(), f.size()));
    auto equal = line_path(3);
    equal[2].time = 1;
    const Bytes e = path_record(equal);
    ASSERT_TRUE(check_path_record(e.data(), e.size())) << "equal times are a segment of no length";
    Vector p;
    // The times are 0, 1, 1, 3, and 1 is exactly where the segment of no length lies; dividing by
    // its length would give no finite number.
    eval_path_spline(e.data(), 1.0f, &p);
    EXPECT_TRUE(std::isfinite(p.x));
}

// A point's position and tangents become the alien's position through the
// cubic: one that is no number makes the record bad, a vast one is a path.
TEST_F(Paths, APointOrTangentThatIsNotFiniteMakesTheRecordBad) {
    const float INF = INFINITY, NaN = std::nanf("");
    const struct {
        const char* what;
        int point, field, axis;  // field: 0 position, 1 tangent in, 2 tangent out
        float value;
        bool good;
    } cases[] = {
        {"the first point's x", 0, 0, 0, -INF, false},
        {"a middle point's y", 2, 0, 1, NaN, false},
        {"a tangent in", 1, 1, 2, INF, false},
        {"the last tangent out", 3, 2, 0, NaN, false},
        {"a vast position", 1, 0, 0, 3e38f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto keys = line_path(3);
        // The three arrays are picked by the field number, so one assignment can spoil any
        // component of a point.
        float* fields[] = {keys[size_t(c.point)].position, keys[size_t(c.point)].tangent_in,
                           keys[size_t(c.point)].tangent_out};
        fields[c.field][c.axis] = c.value;
        const Bytes b = path_record(keys);
        EXPECT_EQ(check_path_record(b.data(), b.size()), c.good);
    }
}

TEST_F(Paths, LoopingEndingStoppingAndRunningBackward) {
    // With a factor of 1 a step adds the whole path speed to the time.
    game_timer.smoothed_factor = 1.0f;
    uint8_t* path = place(path_record(line_path(10)));
    struct Case {
        float time, speed;
        uint32_t flags;
        int16_t stop;
        float after;
        bool ended;
    } cases[] = {
        {8.2f, 1.0f, 0, -1, 0.2f, false},              // wraps at L - 1 = 9
        {7.5f, 1.0f, ALIEN_PATH_ENDS, -1, 8.0f, true},  // one way: ends at L - 2
        {4.5f, 2.0f, 0, 5, 5.0f, false},               // stops exactly at 5
        {0.3f, -1.0f, 0, -1, 8.3f, false},             // backward: loops to L - 1.7
        {0.3f, -1.0f, ALIEN_PATH_ENDS, -1, 0.0f, true},
    };
    // L is the last time, 10, and a loop is 9 long. Forward, 8.2 + 1 = 9.2 comes back as 0.2;
    // backward, 0.3 - 1 = -0.7 comes back as 8.3. The stop at 5 cuts short a step that would reach
    // 6.5.
    for (const Case& c : cases) {
        Alien* a = on_path(path, c.time, c.speed, c.flags);
        a->path_stop = c.stop;
        follow_alien_path(a);
        EXPECT_NEAR(+a->path_time, c.after, 1e-4) << c.time << " " << c.speed;
        // Reaching the end of a one-way path takes the path off the alien, yet it is still placed
        // at the final time.
        EXPECT_EQ(+a->path == nullptr, c.ended) << c.time;
        EXPECT_NEAR(+a->position.x, c.after, 1e-3) << "placed at the new time";
        if (c.stop >= 0) {
            follow_alien_path(a);
            EXPECT_FLOAT_EQ(+a->path_time, 5.0f) << "later frames leave it at the stop";
        }
    }
}

TEST_F(Paths, HeadingSideShiftPushAndEasing) {
    game_timer.smoothed_factor = 1.0f;
    game_timer.seconds = 1.0f / 30;
    uint8_t* path = place(path_record(line_path(10)));
    Alien* a = on_path(path, 2.0f, 1.0f);
    a->path_side_offset = 2.0f;
    a->path_heading_offset = -90.0f;
    follow_alien_path(a);
    EXPECT_NEAR(+a->position.y, 2.0f, 1e-3) << "a positive offset shifts to the left of travel";
    // The first step has already brought in the side shift, so this one moves the alien along +x
    // alone and its travel has heading 0.
    follow_alien_path(a);
    EXPECT_NEAR(+a->heading, 270.0f, 1e-2) << "travel along +x, less 90, wrapped";

    Alien* p = on_path(path, 2.0f, 1.0f, ALIEN_PATH_PUSH);
    p->position = {2, 0, 40};
    follow_alien_path(p);
    EXPECT_FLOAT_EQ(+p->position.x, 2.0f) << "the move becomes a push";
    // The step from x = 2 to 3 in 1/30 second is a push of 30 units a second. The height of 40
    // differs from the path's 5 to show that it is not taken from the path.
    EXPECT_NEAR(+p->push.x, 30.0f, 1e-2);
    EXPECT_FLOAT_EQ(+p->position.z, 40.0f) << "height kept";

    // Easing with distance 20: ahead eases toward 774, behind toward 782.
    hero->heading = 0;
    for (float x : {30.0f, -10.0f}) {
        Alien* e = on_path(path, 2.0f, 1.0f, ALIEN_PATH_EASED);
        e->easing = {20.0f, 0.5f, 1.0f, 3.0f};
        // The position is set after on_path, which has already put the alien on the curve. The
        // hero faces +x, so x = 30 is ahead and x = -10 is behind.
        e->position = {x, 0, 0};
        hero->position = {0, 0, 0};
        follow_alien_path(e);
        // The change in one frame is 2.5 * 0.5 / 30, about 0.0417: the alien ahead slows to 0.9583
        // and the one behind speeds up to 1.0417.
        EXPECT_NEAR(+e->path_speed, x > 0 ? 1.0f - 2.5f * 0.5f / 30 : 1.0f + 2.5f * 0.5f / 30, 1e-5) << x;
    }
}

}  // namespace
