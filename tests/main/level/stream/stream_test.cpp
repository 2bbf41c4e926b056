// The stream on a copy of the sample data: the difficulty table, the ramp,
// the palette phases as the screen shows them, Bones' rescue, the pick-up,
// the late stream's planet and death fade, wall hits, the tube's rings,
// planes and slots, the background's wrap, wall culling, the 16-bit update
// stamp, the pool's end and the data checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "main/aliens/alien.h"
#include "main/app/bundle.h"
#include "main/app/clock.h"
#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/level/pickups.h"
#include "main/level/stream.h"
#include "main/level/streamtube.h"
#include "main/render/bsp.h"
#include "main/render/vertex.h"
#include "platform/space.h"
#include "tests/main/level/level_services.h"
#include "tests/support/viewbuffer.h"
#include "tools/zefdata/stream.h"

namespace {

// A copy of the last palette the screen was given, 256 colours of three bytes. The hook copies it,
// so a test can compare it after the frame has returned.
std::vector<uint8_t> shown_palette;
int palettes_shown;
void watch_palette(const uint8_t* rgb) {
    shown_palette.assign(rgb, rgb + 768);
    palettes_shown++;
}

int32_t health() { return player_stats_record()->health; }
void set_health(int32_t h) { player_stats_record()->health = h; }
// A stream actor keeps its place along the tube in hover_height, counted in segments: 16.4 is two
// fifths of the way through segment 16.
float segment_of(const Alien* a) { return a->hover_height; }

// Skill, brightness and health are program-wide and decide the difficulty, the palettes and when
// Bones comes, so the set-up fixes all three before a test starts its stream. A test that needs
// other values sets them before start().
struct StreamRun : LevelLoad {
    int kept_skill = 0;
    void SetUp() override {
        LevelLoad::SetUp();
        init_vertex_pool();
        kept_skill = config.Skill;
        config.Skill = 0;
        config.Brightness = 0;
        set_health(100);
        draw_this_frame = 1;
        palettes_shown = 0;
        testing_on_palette_shown(watch_palette);
    }
    void TearDown() override {
        // The hook goes first, so that no palette shown during the teardown reaches the test's
        // copy.
        testing_on_palette_shown(nullptr);
        if (game_state.game_mode == MODE_STREAM) end_stream();
        config.Skill = kept_skill;
        draw_this_frame = 1;
        LevelLoad::TearDown();
    }
    // The level index is set first because the start chooses by it: index 0 gives a pick-up and no
    // gunta, index 4 the reverse. A failed assertion here returns from this helper alone, and the
    // calling test goes on.
    static void start(int level) {
        game_state.level_index = level;
        start_stream();
        ASSERT_EQ(game_state.game_mode, MODE_STREAM);
    }
    // Frames until the stream ends or the limit; the frames run.
    static int run_until_done(int limit, int* result = nullptr) {
        // The frame that ends the stream is not counted: an end on the third call gives 2. When
        // the limit runs out the result stays 0, so a test that expects 1 also catches a stream
        // that never ends.
        int n = 0;
        int r = 0;
        while (n < limit && !(r = run_stream_frame())) n++;
        if (result) *result = r;
        return n;
    }
    static int actors_in_lists() {
        int n = 0;
        for (int s = 0; s < STREAM_SEGMENTS; s++)
            for (Alien* a = stream.actors[s]; a; a = a->next) n++;
        return n;
    }
};

// ---- tables ----

TEST(StreamTables, DifficultyBySkillAndLevel) {
    // The rows fit a bend of 6 + 2 x skill + level, with the skill held to 0..2 first: skill 7 at
    // level 2 counts as 2 and gives 6 + 4 + 2 = 12, and skill -1 counts as 0 and gives 8.
    struct Case {
        int skill, level;
        float bend, max_radius, min_radius;
    } cases[] = {
        {0, 0, 6, 17, 10}, {0, 3, 9, 16, 9}, {1, 0, 8, 17, 10}, {1, 3, 11, 14, 9},
        {2, 4, 14, 11, 8}, {2, 5, 15, 11, 8},
        // out of 0..2: the nearest end, never a collapsed tube
        {-1, 2, 8, 16, 9}, {7, 2, 12, 12, 9},
    };
    for (const Case& c : cases) {
        StreamDifficulty d = stream_difficulty(c.skill, c.level);
        EXPECT_EQ(d.max_bend, c.bend) << c.skill << " " << c.level;
        EXPECT_EQ(d.max_radius, c.max_radius) << c.skill << " " << c.level;
        EXPECT_EQ(d.min_radius, c.min_radius) << c.skill << " " << c.level;
    }
}

TEST(StreamTables, RampColoursRunThroughTheKeysInEightSteps) {
    uint8_t ramp[STREAM_RAMP_COLOURS][3];
    stream_ramp_colours(ramp);
    // Every eighth index is a key and the steps between are cut to whole numbers: red at index 1
    // is 222 - 82 / 8 = 211.75, stored as 211. After the last key at 56 the ramp heads back to the
    // first: red at 63 is 123 + 99 x 7 / 8 = 209.
    struct Case {
        int index;
        uint8_t rgb[3];
    } cases[] = {
        {0, {222, 206, 90}},   {1, {211, 195, 82}},  {8, {140, 123, 33}}, {12, {131, 86, 20}},
        {56, {123, 49, 8}},    {63, {209, 186, 79}}, {40, {214, 198, 231}},
    };
    for (const Case& c : cases)
        for (int k = 0; k < 3; k++) EXPECT_EQ(ramp[c.index][k], c.rgb[k]) << c.index << " component " << k;
}

TEST(StreamTables, BanksByDistanceFromTheTail) {
    // Both sides of the bank edges are covered. The pairs fit (distance - 1) / 5 in whole numbers,
    // with distance 0 in bank 0: 10 gives 1, 11 gives 2 and 30 gives 5.
    const int want[][2] = {{0, 0}, {5, 0}, {6, 1}, {10, 1}, {11, 2}, {16, 3}, {21, 4}, {25, 4}, {26, 5}, {30, 5}};
    for (const auto& w : want) EXPECT_EQ(stream_bank(w[0]), w[1]) << w[0];
    // A wall code is a bank and a shade packed as bank x 64 + shade, then counted down from -1029:
    // 5 x 64 + 63 = 383.
    EXPECT_EQ(stream_wall_code(5, 63), -1029 - 383);
}

TEST(StreamTables, PaletteFormulas) {
    memset(stream.palette, 100, sizeof stream.palette);
    // With every component at 100, the white fade at 0.5 gives 100 + 155 / 2 = 177 and the black
    // fade 50. In the death rows above 1 the red gains 255 x (2 - f): 227 at 1.5 and nothing at 2.
    // At exactly 1 it would be 355 and stops at 255.
    struct Case {
        int late;
        int32_t health;
        float f;
        // Stands for blue as well, since the fades treat the two alike; red alone differs, and
        // that in the death rows.
        uint8_t red, green;
    } cases[] = {
        {0, 50, 0.5f, 177, 177},  // towards white
        {0, 50, 0.0f, 255, 255},  {0, 50, 1.0f, 100, 100},
        {1, 50, 0.5f, 50, 50},    // towards black
        {1, 0, 1.5f, 227, 100},   // death: the red rises
        {1, 0, 2.0f, 100, 100},   {1, 0, 0.5f, 128, 50}, {1, 0, 1.0f, 255, 100},
    };
    for (const Case& c : cases) {
        stream.late = c.late;
        set_health(c.health);
        uint8_t out[768];
        make_stream_palette(c.f, out);
        EXPECT_EQ(out[3 * 70], c.red) << c.late << " " << c.health << " " << c.f;
        EXPECT_EQ(out[3 * 70 + 1], c.green) << c.late << " " << c.health << " " << c.f;
        EXPECT_EQ(out[3 * 70 + 2], c.green) << c.late << " " << c.health << " " << c.f;
    }
    // The stream record is global and this test has no fixture to clean up after it, so the late
    // flag must not stay set for the next one.
    stream.late = 0;
}

// ---- the sequence ----

TEST_F(StreamRun, FadesInRidesAndBonesComesAfterTail177) {
    set_health(100000);  // no wall hit brings Bones before his time
    start(0);
    EXPECT_EQ(stream.tail, 0);
    EXPECT_EQ(stream.head, STREAM_LIVE_SEGMENTS);
    // Six banks of 64 shades, one table for each value from 0 to 383 that a wall code can carry.
    EXPECT_EQ(level_colour_table_count, 384);
    ASSERT_NE(stream.pickup, nullptr);
    EXPECT_EQ(stream.gunta, nullptr);
    // The fade-in: every shown palette is the formula's, up to the stream palette.
    run_stream_frame();
    // The first frame has to be inside the fade. At a factor of 1 the formula returns the stream
    // palette unchanged, and the comparison below would prove nothing about fading.
    ASSERT_GT(stream.palette_factor, 0.0f);
    ASSERT_LT(stream.palette_factor, 1.0f);
    uint8_t want[768];
    make_stream_palette(stream.palette_factor, want);
    ASSERT_EQ(shown_palette.size(), 768u);
    // The first 192 bytes, 64 colours, are left out; the other 576 bytes are the remaining 192
    // colours.
    EXPECT_EQ(0, memcmp(shown_palette.data() + 192, want + 192, 576));
    // The bound keeps a factor that stops rising from hanging the test. The exact comparison with
    // 1 afterwards needs the factor to end on 1 itself and not step over it.
    for (int i = 0; i < 100 && stream.palette_factor < 1.0f; i++) run_stream_frame();
    EXPECT_EQ(stream.palette_factor, 1.0f);
    EXPECT_EQ(0, memcmp(shown_palette.data() + 192, stream.palette + 192, 576));

    int tail_at_rescue = -1;
    for (int i = 0; i < 3000 && !stream.bones; i++) {
        run_stream_frame();
        // The tail is read in the very frame Bones appears, because it moves on in later frames.
        if (stream.bones) tail_at_rescue = stream.tail;
    }
    ASSERT_NE(stream.bones, nullptr);
    EXPECT_EQ(tail_at_rescue, 178);
    EXPECT_EQ(stream.hero->anim.get(), stream.anim_bones);
    // With the loop flag cleared the rescue animation plays through once instead of starting over.
    EXPECT_EQ(stream.hero->flag_word & ALIEN_ANIM_LOOPS, 0u);
    EXPECT_EQ(stream.finish, 0);
    int result = 0;
    run_until_done(2000, &result);
    EXPECT_EQ(result, 1);
    // The rescue ends after Bones passes animation frame 80. This is why the data checks below
    // refuse a BONESANIM of 81 frames, whose last frame is number 80.
    EXPECT_GT(+stream.bones->anim_frame, 80);
    EXPECT_GE(health(), 1);
    // The closing fade ends white.
    for (int i = 0; i < 768; i++) ASSERT_EQ(shown_palette[i], 255) << i;
}

TEST_F(StreamRun, HealthOfOneBringsBonesAtOnce) {
    set_health(1);
    start(1);
    run_stream_frame();
    ASSERT_NE(stream.bones, nullptr);
    // In the stream type_index holds the slot of the list an actor hangs in, not an enemy type, so
    // equal values put both in one list.
    EXPECT_EQ(+stream.bones->type_index, +stream.hero->type_index) << "in the hero's slot";
    EXPECT_EQ(stream.tail, 0);
}

TEST_F(StreamRun, ThePickUpSetsHealth150AndIsGone) {
    set_health(40);
    start(0);
    Alien* p = stream.pickup;
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(+p->move_speed, 5.48f, 1e-6);
    // Put it just ahead of the hero in his segment.
    p->hover_height = segment_of(stream.hero) + 0.1f;
    // Changing hover_height does not move the actor to another list. This call does, and the cast
    // picks the right segment even when the added 0.1 carries it over a boundary.
    move_stream_actor(p, int(p->hover_height));
    // In the stream start_position is the offset from the tube's centre line. With the hero's own
    // offset the pick-up lies straight ahead of him and cannot be missed to the side.
    p->start_position = stream.hero->start_position;
    run_stream_frame();
    // Starting from 40 shows that the pick-up sets the health and does not add 150 to it.
    EXPECT_EQ(health(), 150);
    EXPECT_EQ(stream.pickup, nullptr);
}

TEST_F(StreamRun, LateStreamEndsAtThePlanetInBlack) {
    // Enough health that wall hits cannot kill the hero on the way, so the end that is reached is
    // the planet's and not the death fade's.
    set_health(100000);
    start(4);
    ASSERT_NE(stream.gunta, nullptr);
    EXPECT_EQ(stream.pickup, nullptr);
    int result = 0;
    run_until_done(4000, &result);
    EXPECT_EQ(result, 1);
    // The tube stops growing here, with the planet's segment 184 three short of the head.
    EXPECT_EQ(stream.head, 187);
    ASSERT_NE(stream.planet_actor, nullptr);
    EXPECT_EQ(int(segment_of(stream.planet_actor)), 184);
    EXPECT_EQ(stream.bones, nullptr) << "no rescue after level 5";
    for (int i = 0; i < 768; i++) ASSERT_EQ(shown_palette[i], 0) << i;
}

// Pushes the hero against the wall and runs one frame.
void hit_once() {
    Vector o = stream.hero->start_position;
    o.x = 40.0f;
    o.z = 0.0f;
    stream.hero->start_position = o;
    run_stream_frame();
}

TEST_F(StreamRun, AWallHitCostsHealthBySkillAndSlowsTheHero) {
    struct Case {
        // The cost varies within a range, so the rows hold its ends. A skill outside 0..2 costs
        // nothing here, unlike the difficulty table, which takes the nearest skill.
        int skill;
        int32_t lowest, highest;
    } cases[] = {{0, 2, 2}, {1, 2, 3}, {2, 4, 6}, {7, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        config.Skill = c.skill;
        // High enough that the hits of a case, 6 points each at most in the rows, leave the health
        // far above 1, where Bones would come and end the flight.
        set_health(149);
        start(0);
        hit_once();
        // 5.4 is nine tenths of a full speed of 6.
        EXPECT_NEAR(+stream.hero->move_speed, 5.4f, 1e-5) << "0.9 of full speed";
        for (int i = 0; i < 5; i++) {
            int32_t before = health();
            hit_once();
            int32_t cost = before - health();
            EXPECT_GE(cost, c.lowest) << c.skill;
            EXPECT_LE(cost, c.highest) << c.skill;
            // The push was towards +x, so a heading above 90 leans to -x, back to the centre line.
            EXPECT_GT(+stream.hero->heading, 90.0f) << "turned back towards the centre";
        }
        // The slowing has a floor. Five more cuts by a tenth would leave 5.4 x 0.59 = 3.19, but
        // the speed stays at 4.5 or just above.
        EXPECT_GE(+stream.hero->move_speed, 4.5f);
        EXPECT_LT(+stream.hero->move_speed, 4.6f);
        end_stream();
    }
}

TEST_F(StreamRun, AWallHitInTheLateStreamCanKillWithTheRedFade) {
    config.Skill = 2;
    // Less than the 4 to 6 points a hit costs at skill 2, so the health would fall below zero; it
    // must stop at 0. The late stream has no rescue, and the hit sets finish instead.
    set_health(3);
    start(4);
    hit_once();
    EXPECT_EQ(health(), 0);
    EXPECT_EQ(stream.finish, 1);
    int result = 0, reds = 0;
    while (!result && reds < 500) {
        result = run_stream_frame();
        // The frame that returns the result already shows the closing black, so it is kept out of
        // the red check.
        if (!result && stream.palette_factor > 1.0f) {
            reds++;
            EXPECT_GT(shown_palette[3 * 100], stream.palette[3 * 100]) << "red rises while above 1";
        }
    }
    EXPECT_EQ(result, 1);
    // Without this a fade that never went above 1 would skip the red check and pass.
    EXPECT_GT(reds, 0);
    for (int i = 0; i < 768; i++) ASSERT_EQ(shown_palette[i], 0) << i;
}

TEST_F(StreamRun, EveryActorUpdatesOnceAFrameAcrossTheStampWrap) {
    start(0);
    // The low 16 bits are 32765, so the six frames cross 32767, where a signed 16-bit stamp turns
    // negative. The three whole turns above them make the counter itself larger than any 16-bit
    // stamp, so the two can match only when compared at the same width.
    stream_frame_counter = 65536 * 3 + 32765;
    for (int f = 0; f < 6; f++) {
        // The lights and their places are collected before the frame runs, because the frame moves
        // actors from list to list and may free some.
        std::vector<std::pair<Alien*, float>> lights;
        for (int s = 0; s < STREAM_SEGMENTS; s++)
            for (Alien* a = stream.actors[s]; a; a = a->next)
                if (!a->type && a->move_speed != 0.0f) lights.push_back({a, segment_of(a)});
        ASSERT_FALSE(lights.empty());
        const float dt = game_timer.seconds;  // the frame moves by the last frame's time
        run_stream_frame();
        for (auto& [a, s] : lights) {
            // Behind the tail a light waits, not updated, until its slot is
            // made again; one that moves there is freed.
            if (!a->in_use || int(s) < stream.tail) continue;
            // An actor that moves into a later slot could be met there again in the same frame. A
            // second update would show as twice the speed times dt, a missed one as no movement.
            EXPECT_NEAR(segment_of(a) - s, a->move_speed * dt, 1e-4) << "frame " << f;
        }
    }
}

TEST_F(StreamRun, EndingLeavesNoBlockAndLeavesTheActorsOutOfThePool) {
    // The first stream of a program also makes what lasts (the pool, the
    // type table, the sound manager's voices).
    start(2);
    for (int i = 0; i < 40; i++) run_stream_frame();
    end_stream();
    // Measured after a whole stream has come and gone, so what is made once and kept is already in
    // the figure and the second stream must give back all it took.
    const size_t before = space_bytes_in_use();
    start(2);
    for (int i = 0; i < 40; i++) run_stream_frame();
    end_stream();
    EXPECT_EQ(space_bytes_in_use(), before);
    EXPECT_EQ(level_colour_tables, nullptr);
    EXPECT_EQ(actors_in_lists(), 0);
    // A second stream finds its sounds again.
    start(2);
    EXPECT_NE(stream.wind, nullptr);
    EXPECT_NE(stream.hurt[6], nullptr);
}

TEST_F(StreamRun, AnEmptyPoolRefusesActorsAndStopsTheGame) {
    start(0);
    // Stands in for a pool with every actor taken.
    alien_free_list = nullptr;
    // The log is emptied first, so the text found below must come from this call.
    delete_debug_log();
    EXPECT_EQ(add_stream_actor(3.0f, 3), nullptr);
    EXPECT_EQ(game_state.quit_requested, 1);
    // The request to quit is global and would otherwise be left for the following tests.
    game_state.quit_requested = 0;
    EXPECT_NE(debug_log().find("No Aliens available in stream!"), std::string::npos);
    // An actor that no list holds. Its type_index sends the search to slot 5, where it is not
    // found, and the call logs that.
    Alien stray{};
    stray.type_index = 5;
    free_stream_actor(&stray);
    EXPECT_NE(debug_log().find("Alien not in list to be freed"), std::string::npos);
}

TEST_F(StreamRun, MovingActorsBetweenSlots) {
    start(0);
    Alien* p = stream.pickup;
    // A segment n is live while tail <= n < head, so both neighbours of that range are refused.
    // The refused moves must leave the pick-up in segment 16, as the third call confirms.
    EXPECT_EQ(move_stream_actor(p, stream.head), 0) << "at the head: not live";
    EXPECT_EQ(move_stream_actor(p, stream.tail - 1), 0);
    EXPECT_EQ(move_stream_actor(p, 16), 1) << "already there";
    EXPECT_EQ(move_stream_actor(p, 20), 1);
    EXPECT_EQ(stream.actors[20], p) << "at the front of its new list";
    EXPECT_EQ(+p->type_index, 20);
}

// ---- the tube ----

TEST_F(StreamRun, RingsAndPlanesOfEverySegment) {
    start(3);
    // Long enough for the tail to pass 40, so all 32 slots have been filled a second time and the
    // checks run on reused ones.
    for (int i = 0; i < 400; i++) run_stream_frame();
    ASSERT_GT(stream.tail, 40) << "the ring has turned over";
    EXPECT_GE(stream.radius, stream.min_radius);
    EXPECT_LE(stream.radius, stream.max_radius);
    for (int n = stream.tail; n < stream.head; n++) {
        const int slot = n & 31;
        const Matrix m = stream.segment_matrix[slot];
        // The fourth column of a segment's matrix is the ring's centre.
        const Vector c = {m.m[3], m.m[7], m.m[11]};
        for (const Vector& v : stream.ring[slot]) {
            const float r = std::sqrt((v.x - c.x) * (v.x - c.x) + (v.y - c.y) * (v.y - c.y) + (v.z - c.z) * (v.z - c.z));
            // A ring's radius stays between the two limits and a single point may be a tenth off
            // it. For skill 0 at level 3, with limits 9 and 16, that allows 8.1 to 17.6.
            EXPECT_GE(r, stream.min_radius * 0.9f - 1e-3f) << n;
            EXPECT_LE(r, stream.max_radius * 1.1f + 1e-3f) << n;
        }
        if (n == stream.head - 1) continue;  // its walls come with the next segment
        const Vector mid = stream_centre_point(float(n) + 0.5f);
        for (const StreamPlane& w : stream.wall_planes[slot]) {
            const Vector nn = w.normal;
            // The normals must have length 1, or the plane's value would not be a distance in
            // units and the margin of 1.5 would mean something else on each wall.
            EXPECT_NEAR(nn.x * nn.x + nn.y * nn.y + nn.z * nn.z, 1.0f, 1e-4);
            // The normals point inwards, so the value is positive inside the tube. Above 1.5 at
            // the middle of the centre line means that flying there touches no wall.
            EXPECT_GT(nn.x * mid.x + nn.y * mid.y + nn.z * mid.z + w.d, 1.5f) << n;
        }
    }
}

TEST_F(StreamRun, TheFirstSegmentHasNoWallsAndAReusedSlotFreesItsActors) {
    start(0);
    // The mask lets callers pass a segment number: 40 looks at slot 8.
    auto clear = [](int slot) {
        for (const StreamPlane& w : stream.wall_planes[slot & 31])
            if (w.d != 0.0f || w.normal.x != 0.0f || w.normal.y != 0.0f || w.normal.z != 0.0f) return false;
        return true;
    };
    EXPECT_TRUE(clear(stream.head - 1)) << "the newest ring is joined by the next segment";
    EXPECT_FALSE(clear(stream.head - 2));
    // The lines below wipe the planes and move tail and head, so the record is kept whole and put
    // back before the test goes on with the live stream.
    StreamState kept = stream;
    memset(static_cast<void*>(stream.wall_planes), 0, sizeof stream.wall_planes);
    // Equal tail and head mean that no segment comes before the new one. The walls of segment 39
    // would need a ring 39 to join to ring 40, so none may be made.
    stream.tail = stream.head = 40;
    add_stream_segment();
    EXPECT_TRUE(clear(39)) << "a first segment makes a ring and no walls";
    EXPECT_TRUE(clear(40));
    stream = kept;
    // A stale actor in the slot the next segment takes.
    const int slot = stream.head & 31;
    // Segments 32 apart share a slot, so this actor sits in the list that the next segment takes
    // over.
    Alien* a = add_stream_actor(float(stream.head - 32), stream.head - 32);
    ASSERT_NE(a, nullptr);
    add_stream_segment();
    for (Alien* x = stream.actors[slot]; x; x = x->next) EXPECT_NE(x, a);
    EXPECT_TRUE(a->in_use == 0 || a->type_index != slot) << "freed (and maybe taken again by the new light)";
}

TEST_F(StreamRun, AWallHitCountsFrom1Point5Units) {
    start(0);
    // The signed distance of a point from a wall, positive on the inside, because the normals have
    // length 1 and point inwards.
    auto value = [](const StreamPlane& w, const Vector& p) {
        return w.normal.x * p.x + w.normal.y * p.y + w.normal.z * p.z + w.d;
    };
    // Inside an even wall triangle (V[k], W[k + 1], V[k + 1]) of segment n
    // (rings n and n + 1), d units in from its plane at its centroid, where
    // every other plane of the segment is further than the margin.
    int tested = 0;
    for (int n = 1; n < stream.head - 1 && !tested; n++)
        for (int k = 0; k < 16 && !tested; k++) {
            // The segment number serves as the slot without a mask because the stream has just
            // started and the live segments are all below 32.
            const Vector* V = stream.ring[n];
            const Vector* W = stream.ring[n + 1];
            const StreamPlane& w = stream.wall_planes[n][2 * k];
            const Vector a = V[k], b = W[(k + 1) & 15], e = V[(k + 1) & 15];
            const Vector g = {(a.x + b.x + e.x) / 3, (a.y + b.y + e.y) / 3, (a.z + b.z + e.z) / 3};
            // Moves the centroid along the normal by d less its present value, so the result lies
            // d from the plane whatever rounding left at the centroid.
            auto in_by = [&](float d) {
                const float off = value(w, g);
                return Vector{g.x + w.normal.x * (d - off), g.y + w.normal.y * (d - off),
                              g.z + w.normal.z * (d - off)};
            };
            const Vector near_wall = in_by(1.4f), clear = in_by(1.6f);
            // A second wall within the margin would count as a hit too and could change the
            // returned fraction, so a triangle is used only where the other 31 planes are clear of
            // both points.
            bool alone = true;
            for (int q = 0; q < 32; q++)
                if (q != 2 * k && (value(stream.wall_planes[n][q], near_wall) <= 1.5f ||
                                   value(stream.wall_planes[n][q], clear) <= 1.5f))
                    alone = false;
            if (!alone) continue;
            tested++;
            const float s = float(n) + 0.5f;
            EXPECT_EQ(stream_wall_hit(&clear, s), -1.0f) << n << " " << k;
            const float t = stream_wall_hit(&near_wall, s);
            const Vector c = stream_centre_point(s);
            // How much further from the wall the whole way to the centre line leads. The point
            // lacks 1.5 - 1.4 = 0.1, so the expected fraction is 0.1 divided by this: with a gain
            // of 10 units it is 0.01.
            const float towards = w.normal.x * (c.x - near_wall.x) + w.normal.y * (c.y - near_wall.y) +
                                  w.normal.z * (c.z - near_wall.z);
            EXPECT_NEAR(t, 0.1f / towards, 1e-4) << n << " " << k;
            // Moved that fraction of the way to the centre line, the point is
            // back at the margin.
            const Vector back = {near_wall.x + t * (c.x - near_wall.x), near_wall.y + t * (c.y - near_wall.y),
                                 near_wall.z + t * (c.z - near_wall.z)};
            EXPECT_NEAR(value(w, back), 1.5f, 1e-3) << n << " " << k;
        }
    EXPECT_EQ(tested, 1) << "no wall of the live segments stands alone";
}

TEST_F(StreamRun, TheCameraIsSetBeforeTheFirstFrameAndKeepsItsAxesLookingDown) {
    start(0);
    // The first frame's frames along the tube read the camera's down axis:
    // it is set already, so their across axis is whole.
    const float s = segment_of(stream.hero);
    const Matrix f = stream_frame_at(s, s + 1.0f);
    // The first column is the across axis and the second the along axis. Built from a down axis of
    // zero, the across axis would not come out with length 1.
    EXPECT_NEAR(f.m[0] * f.m[0] + f.m[4] * f.m[4] + f.m[8] * f.m[8], 1.0f, 1e-5);
    EXPECT_NEAR(f.m[0] * f.m[1] + f.m[4] * f.m[5] + f.m[8] * f.m[9], 0.0f, 1e-5) << "across is square to along";
    // Looking straight along the kept down axis: the axes stay, the eye moves.
    run_stream_frame();
    const Matrix kept = camera->axes;
    const Vector eye = camera->eye, centre = stream_centre_point(s + 2.0f);
    Vector forward = {centre.x - eye.x, centre.y - eye.y, centre.z - eye.z};
    normalize_vector(&forward);
    const Vector down = stream_view.camera_down;
    // Down and forward are now the same direction, and two parallel directions give no third axis
    // square to both. The camera must keep its old axes here instead of taking on a zero or a
    // not-a-number.
    stream_view.camera_down = forward;
    set_stream_camera(&eye, s + 2.0f);
    // The skipped entries 3, 7 and 11 are not part of the axes.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_EQ(camera->axes.m[i], kept.m[i]) << i;
    EXPECT_EQ(stream_view.camera_down.x, forward.x);
    stream_view.camera_down = down;
}

TEST_F(StreamRun, LightsAreScaledByDepthAndNotDrawnBehindTheEye) {
    start(0);
    run_stream_frame();
    const Matrix axes = camera->axes;
    // The camera keeps its axes in rows, the third being forward and the first sideways, while the
    // frames along the tube keep theirs in columns.
    const Vector eye = camera->eye, forward = {axes.m[8], axes.m[9], axes.m[10]};
    Alien* light = add_stream_actor(segment_of(stream.hero), int(segment_of(stream.hero)));
    ASSERT_NE(light, nullptr);
    light->anim = stream.light.pixels;
    light->scale = 4.0f;
    ViewObject o{};
    o.object = light;
    // At depth 10 the size is 600 x 4 / 24 = 100, and 100 / 256 of 64 pixels is 25. At 0.04 the
    // same sum would give a picture 6250 pixels wide, so a light that close is left out, like one
    // behind the eye.
    struct Case {
        float depth;
        int width;  // trunc(600 x 4 / (depth x 2.4)) / 256 of the 64-pixel picture
    } cases[] = {{10.0f, 25}, {20.0f, 12}, {0.04f, 0}, {-5.0f, 0}};
    for (const Case& c : cases) {
        light->position = {eye.x + forward.x * c.depth, eye.y + forward.y * c.depth, eye.z + forward.z * c.depth};
        memset(ViewBuffer, 0, VIEW_BYTES);
        draw_stream_light(&o);
        int left = VIEW_WIDTH, right = -1;
        for (int y = 0; y < VIEW_HEIGHT; y++)
            for (int x = 0; x < VIEW_WIDTH; x++)
                if (ViewBuffer[y * VIEW_PITCH + x]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        const int width = right < 0 ? 0 : right - left + 1;
        EXPECT_NEAR(width, c.width, 2) << c.depth;
        if (width) {
            EXPECT_NEAR((left + right) / 2.0, 300.0, 2.0) << "centred on the view's centre";
        }
    }
    // Ten ahead but beyond every screen to the side, or at no number: nothing.
    const Vector side = {axes.m[0], axes.m[1], axes.m[2]};
    // Projected, these offsets give values no int can hold, and converting such a float is
    // undefined in C++. A not-a-number also fails every ordered comparison, so a test for being
    // off the screen has to be written to reject it.
    for (float off : {3e38f, -3e38f, INFINITY, NAN}) {
        light->position = {eye.x + forward.x * 10 + side.x * off, eye.y + forward.y * 10 + side.y * off,
                           eye.z + forward.z * 10 + side.z * off};
        memset(ViewBuffer, 0, VIEW_BYTES);
        draw_stream_light(&o);
        EXPECT_TRUE(std::all_of(ViewBuffer, ViewBuffer + VIEW_BYTES, [](uint8_t p) { return p == 0; })) << off;
    }
}

TEST(StreamBackground, TheWrappedCopyPixelForPixel) {
    ensure_view_buffer();
    std::vector<uint8_t> bg(600 * 360);
    // Neighbours differ by 7 across and 13 down, so a copy shifted by one pixel either way shows
    // up as wrong.
    for (int y = 0; y < 360; y++)
        for (int x = 0; x < 600; x++) bg[y * 600 + x] = uint8_t((x * 7 + y * 13) & 255);
    // The start at 599, 359 is the hardest: from the second column and the second row on, the copy
    // has wrapped both ways and reads from the picture's first pixel.
    const int cases[][2] = {{0, 0}, {1, 0}, {0, 1}, {599, 359}, {250, 100}};
    for (const auto& c : cases) {
        fill_stream_background(bg.data(), c[0], c[1]);
        int wrong = 0;
        for (int r = 0; r < 360; r++)
            for (int x = 0; x < 600; x++)
                wrong += ViewBuffer[r * VIEW_PITCH + x] != bg[((c[1] + r) % 360) * 600 + (c[0] + x) % 600];
        EXPECT_EQ(wrong, 0) << c[0] << " " << c[1];
    }
}

TEST_F(StreamRun, AWallFacingAwayIsNotDrawn) {
    start(0);
    run_stream_frame();
    ScreenVertex v[3];
    const Vector pts[3] = {{-30, 20, -30}, {30, 20, -30}, {0, 20, 30}};
    for (int i = 0; i < 3; i++) transform_vertex(&camera->view_matrix, &pts[i], &v[i]);
    const Vector e = camera->eye;
    // A plane through the triangle: the eye in front of it, then behind it.
    StreamPlane facing{{0, -1, 0}, 20.0f}, away{{0, 1, 0}, -20.0f};
    ASSERT_GT(e.y, -1e6f);
    // The facing plane is the one with a positive value at the eye. At an eye y of 0 that is -y +
    // 20 = 20; past 20 the signs change over, so the two planes trade places.
    if (e.y > 20.0f) std::swap(facing, away);
    for (int k = 0; k < 2; k++) {
        memset(ViewBuffer, 0, VIEW_BYTES);
        // Both passes draw the same three vertices in the same order, so the plane alone decides
        // whether the wall shows.
        draw_stream_wall(&v[0], &v[1], &v[2], k == 0 ? &facing : &away, stream_wall_code(0, 5));
        int drawn = 0;
        for (int i = 0; i < VIEW_BYTES; i++) drawn += ViewBuffer[i] != 0;
        if (k == 0)
            EXPECT_GT(drawn, 0);
        else
            EXPECT_EQ(drawn, 0);
    }
}

// ---- the data checks ----

struct StreamData : StreamRun {
    // Start-up's item checks over a bundle of the sample items with one changed.
    static void take(std::vector<BniItem> items) {
        Bytes b = make_bni_bundle(items);
        // The level memory, the pool and the stream record are emptied first, so nothing an
        // earlier load left can stand in for an item the check should miss.
        clear_level_mem();
        reset_alien_pool();
        memset(static_cast<void*>(&stream), 0, sizeof stream);
        uint8_t* at = static_cast<uint8_t*>(alloc_level_mem(uint32_t(b.size())));
        memcpy(at, b.data(), b.size());
        use_bundle(at, uint32_t(b.size()), STREAM_BUNDLE);
        testing_close_after(2);  // the error screen waits for a key
        load_stream_items();
    }
    static std::vector<BniItem> with(const char* name, Bytes bytes) {
        std::vector<BniItem> items = sample_stream_items();
        // A name that matches no item changes nothing, and the caller would then be testing the
        // good bundle.
        for (BniItem& i : items)
            if (i.name == name) i.bytes = bytes;
        return items;
    }
};

// Shows that the unchanged items get through take(), so a refusal in the next test comes from the
// item it changed.
TEST_F(StreamData, TheSampleItemsPass) {
    take(sample_stream_items());
    EXPECT_EQ(stream.bg.width, 600);
    EXPECT_EQ(stream.light.width, SAMPLE_STREAM_LIGHT_SIZE);
    end_stream();
}

TEST_F(StreamData, BadItemsAreDataErrors) {
    AnimRecord short_bones;
    short_bones.frames = 81;  // ends at frame 80: the rescue would never end
    // One row short of the 360 that the background copy reads.
    Bytes small_bg = bni_image(600, 359, Bytes(600 * 359, 1));
    Bytes short_pal(700, 9);
    // The header promises 64 x 64 = 4096 pixels, but 100 bytes follow it.
    Bytes cut_light;
    put_u16(cut_light, 64);
    put_u16(cut_light, 64);
    cut_light.resize(4 + 100, 1);
    struct Case {
        const char* what;
        std::vector<BniItem> items;
    } cases[] = {
        {"BG of 600 x 359", with("BG", small_bg)},
        {"PAL of 700 bytes", with("PAL", short_pal)},
        {"BONESANIM of 81 frames", with("BONESANIM", stream_anim_item(short_bones))},
    };
    // EXPECT_EXIT runs take() in a child process, so the exit and the cleared memory do not touch
    // this one.
    for (const Case& c : cases)
        EXPECT_EXIT(take(c.items), testing::ExitedWithCode(EXIT_999),
                    testing::HasSubstr("Error in data in STREAM\\STREAM.BNI")) << c.what;
    // The last item of the bundle: its pixels would run past the end.
    std::vector<BniItem> items = sample_stream_items();
    // It must come last: anywhere else the missing pixels would be read from the item after it and
    // stay inside the bundle.
    items.push_back({"LIGHT", cut_light});
    // Removes the sample's own LIGHT and spares the one just added at the end. The end is worked
    // out again on each turn because erasing shifts it.
    for (auto it = items.begin(); it != items.end() - 1;)
        it = it->name == "LIGHT" ? items.erase(it) : it + 1;
    EXPECT_EXIT(take(items), testing::ExitedWithCode(EXIT_999), testing::HasSubstr("Error in data in"));
    // A missing item is reported by its name, unlike a damaged one, though both leave with the
    // same exit code.
    std::vector<BniItem> no_planet = sample_stream_items();
    for (auto it = no_planet.begin(); it != no_planet.end();) it = it->name == "PLANET" ? no_planet.erase(it) : it + 1;
    EXPECT_EXIT(take(no_planet), testing::ExitedWithCode(EXIT_999), testing::HasSubstr("Error finding PLANET"));
}

}  // namespace
