/*
 * Tests the shared vertex pool, which works as a stack: runs are handed out in order and must be
 * released newest first. Saved positions form a second stack that rewinds the pool in one step.
 * Misuse is checked through the log text and the vertex count, since a refused call must leave the
 * pool as it was.
 */
#include "main/render/vertex.h"

#include <gtest/gtest.h>

#include "main/app/clock.h"
#include "platform/space.h"
#include "tests/main/app/applog.h"

namespace {

struct PoolTest : testing::Test {
    AppLogDir logdir{"vertex"};
    // The pool, quit flag and frame flag are globals that outlive a test, so each test puts them
    // back to a known state.
    void SetUp() override {
        init_vertex_pool();
        reset_vertex_pool();
        game_state.quit_requested = 0;
        draw_this_frame = 1;
    }
    void TearDown() override { draw_this_frame = 1; }
};

TEST_F(PoolTest, PoolLivesInTheSpaceAndHandsOutRunsInOrder) {
    EXPECT_TRUE(space_contains(vertex_pool));
    EXPECT_TRUE(space_contains(vertex_pool + VERTEX_POOL_SIZE - 1));
    ScreenVertex* a = alloc_vertices(10);
    ScreenVertex* b = alloc_vertices(5);
    EXPECT_EQ(a, vertex_pool);
    EXPECT_EQ(b, vertex_pool + 10);
    EXPECT_EQ(vertices_in_use(), 15);
    free_vertices(b, 5);
    free_vertices(a, 10);
    EXPECT_EQ(vertices_in_use(), 0);
    // With everything released, the next run starts at the beginning of the pool again.
    EXPECT_EQ(alloc_vertices(3), vertex_pool);
    EXPECT_EQ(logdir.log(), "");
}

TEST_F(PoolTest, ExactlyTheRestSucceedsAndOneMoreSetsTheQuitFlag) {
    // 96 and the remaining 4000 fill the pool exactly, which is allowed. Only the request after
    // that fails.
    ASSERT_NE(alloc_vertices(96), nullptr);
    ScreenVertex* rest = alloc_vertices(VERTEX_POOL_SIZE - 96);
    ASSERT_EQ(rest, vertex_pool + 96);
    EXPECT_EQ(game_state.quit_requested, 0);
    EXPECT_EQ(alloc_vertices(1), nullptr);
    EXPECT_EQ(game_state.quit_requested, 1);
    EXPECT_EQ(vertices_in_use(), VERTEX_POOL_SIZE);
    EXPECT_EQ(logdir.log(), "Too many vertices requested: 1 req, 4096 in use\n");
}

TEST_F(PoolTest, OverflowOnAnUndrawnFrameSaysMore) {
    draw_this_frame = 0;
    // One more than the whole pool fails even when it is empty, and nothing is handed out in part.
    EXPECT_EQ(alloc_vertices(VERTEX_POOL_SIZE + 1), nullptr);
    EXPECT_EQ(logdir.log(), "Too many vertices requested: 4097 req, 0 in use\nGuess what?\n");
    EXPECT_EQ(vertices_in_use(), 0);
}

TEST_F(PoolTest, WrongReleasesAreRefusedAndChangeNothing) {
    ScreenVertex* a = alloc_vertices(10);
    ScreenVertex* b = alloc_vertices(5);
    free_vertices(a, 10);  // not the newest run
    // A release must end exactly at the 15 in use. From b at 10, a count of 4 ends at 14 and is
    // out of order, while 6 ends at 16, past the end, and gets the other message.
    free_vertices(b, 4);
    free_vertices(b, 6);
    EXPECT_EQ(vertices_in_use(), 15);
    EXPECT_EQ(logdir.log(),
              "Vertices released in wrong order or not enough vertices released\n"
              "Vertices released in wrong order or not enough vertices released\n"
              "Too many vertices released for this pointer\n");
    free_vertices(b, 5);
    EXPECT_EQ(vertices_in_use(), 10);
}

TEST_F(PoolTest, StackOfEightSavedPositions) {
    int expect[8];
    for (int i = 0; i < 8; i++) {
        alloc_vertices(i + 1);
        // The saved counts are running sums: 1, 3, 6 and so on up to 36.
        expect[i] = vertices_in_use();
        push_vertex_pool();
    }
    alloc_vertices(100);
    push_vertex_pool();  // a ninth push saves nothing
    EXPECT_EQ(logdir.log(), "No more vertex stack space\n");
    // The ninth push was refused, so the first pop goes from 136 back to 36, the eighth saved
    // position.
    for (int i = 7; i >= 0; i--) {
        pop_vertex_pool();
        EXPECT_EQ(vertices_in_use(), expect[i]);
        EXPECT_EQ(alloc_vertices(1), vertex_pool + expect[i]);  // the next free vertex went back too
        free_vertices(vertex_pool + expect[i], 1);
    }
    // Popping with nothing saved only logs. The count stays at the first saved position.
    pop_vertex_pool();
    EXPECT_EQ(vertices_in_use(), expect[0]);
    EXPECT_EQ(logdir.log(), "No more vertex stack space\ncannot pop from vertex stack\n");
}

}  // namespace
