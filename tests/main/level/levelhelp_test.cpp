// The level helpers' distances and cue frames.
#include "main/level/levelhelp.h"

#include <gtest/gtest.h>

TEST(LevelHelp, Distances) {
    const float a[3] = {1, 2, 3}, b[3] = {4, 6, 15};
    EXPECT_FLOAT_EQ(get_distance_squared(a, b), 9 + 16 + 144);
    EXPECT_FLOAT_EQ(get_distance(a, b), 13.0f);
    EXPECT_FLOAT_EQ(get_flat_distance(a, b), 5.0f);
}

TEST(LevelHelp, FramePassedForwardBackwardAndWrapped) {
    struct Case {
        float v;
        int direction;
        float from, to;
        bool passed;
    };
    const Case cases[] = {
        {5, 1, 4, 6, true},    {4, 1, 4, 6, false},  {6, 1, 4, 6, true},   {7, 1, 4, 6, false},
        {9, 1, 8, 2, true},    {1, 1, 8, 2, true},   {5, 1, 8, 2, false},  // wrapped forward
        {5, 0, 6, 4, true},    {6, -1, 6, 4, false}, {4, -1, 6, 4, true},
        {1, -1, 2, 8, true},   {9, -1, 2, 8, true},  {5, -1, 2, 8, false},  // wrapped backward
        {3, 1, 3, 3, false},   {3, -1, 3, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_passed(c.v, c.direction, c.from, c.to), c.passed)
            << c.v << " " << c.direction << " " << c.from << " " << c.to;
}
