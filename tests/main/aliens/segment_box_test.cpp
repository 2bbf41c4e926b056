// A segment against a box: the overlap of their spans and the entry test.
#include <gtest/gtest.h>

#include "main/aliens/boxes.h"
#include "main/render/maths.h"

namespace {

const float BOX[6] = {0, 0, 0, 10, 10, 10};

TEST(SegmentBox, TheSpansOverlap) {
    struct Case {
        Vector from, to;
        int overlap;
    } cases[] = {
        {{-5, 5, 5}, {15, 5, 5}, 1},    // through
        {{-5, -5, -5}, {-1, -1, -1}, 0},
        {{-5, 5, 5}, {0, 5, 5}, 1},     // touching the face
        {{12, 5, 5}, {11, 5, 5}, 0},
        {{-5, 20, 5}, {15, -20, 5}, 1}, // the spans overlap even where the line misses a corner
        {{5, 5, 11}, {5, 5, 30}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(segment_box_overlap(&c.from, &c.to, BOX), c.overlap);
}

TEST(SegmentBox, TheEntryPointThePlaneAndAStartInside) {
    struct Case {
        Vector from, to;
        int result;
        Vector point, plane;
    } cases[] = {
        {{-10, 5, 5}, {10, 5, 5}, 1, {0, 5, 5}, {0, 5, 5}},
        {{5, 5, 20}, {5, 5, 5}, 1, {5, 5, 10}, {5, 5, 10}},
        {{-10, 5, 5}, {0, 5, 5}, 1, {0, 5, 5}, {0, 5, 5}},     // the end on the face: fraction 1
        {{-10, 5, 5}, {-1, 5, 5}, 0, {}, {}},
        {{-10, 20, 5}, {10, 20, 5}, 0, {}, {}},                // beside the box
        {{5, 5, 5}, {50, 5, 5}, 2, {5, 5, 5}, {10, 5, 5}},     // from inside, outward past the centre
        {{2, 5, 5}, {4, 5, 5}, 2, {2, 5, 5}, {4, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.z << " to " << c.to.x << "," << c.to.z);
        Vector point{}, plane{};
        ASSERT_EQ(segment_hits_box(&c.from, &c.to, BOX, &point, &plane), c.result);
        if (!c.result) continue;
        EXPECT_FLOAT_EQ(+point.x, c.point.x);
        EXPECT_FLOAT_EQ(+point.z, c.point.z);
        EXPECT_FLOAT_EQ(+plane.x, c.plane.x);
        EXPECT_FLOAT_EQ(+plane.z, c.plane.z);
    }
    Vector from{-10, 5, 5}, to{10, 5, 5}, point{};
    EXPECT_EQ(segment_hits_box(&from, &to, BOX, &point, nullptr), 1);
}

}  // namespace
