/*
 * Checks the three things a fan record can do: lift bodies inside a box, push bodies standing on a
 * conveyor part, and scroll that part's texture. Most tests make a fan in arena A, call the lift
 * or push directly on a plain vector, and compare the result with numbers worked out by hand.
 * Ramps, scrolling and debris move on only through update_fans, which the tests call 30 times for
 * one second. Fans are found by name within one arena, so a fan is freed before another of the
 * same name is tested.
 */
#include "main/render/fans.h"

#include <algorithm>
#include <cmath>

#include "main/render/bsp.h"
#include "tests/main/render/debug_boxes.h"
#include "tests/main/render/effects_world.h"

namespace {

// Names live in the level script file; here in level memory.
char* name(const char* s) {
    char* p = static_cast<char*>(alloc_level_mem(uint32_t(strlen(s) + 1)));
    strcpy(p, s);
    return p;
}

struct Fans : EffectsWorld {
    const float box[6] = {0, 0, 0, 10, 10, 20};
    Fan* lift(int type, float strength, int uniform = 0) {
        return make_box_fan(name("LIFT"), A(), box, uniform, type, strength);
    }
    // The vertical speed after one lift at height z, starting from vz.
    float lifted(Fan* f, float z, float vz, uint32_t mask = FAN_HERO) {
        // The point is at the middle of the box in x and y, so only z decides the lift. v is a
        // local vector, so each call starts afresh from vz.
        const Vector p = {5, 5, z};
        Vector v = {0, 0, vz};
        fan_lift(f, &p, &v, mask);
        return v.z;
    }
};

TEST_F(Fans, ABoxFanKeepsItsBoxWithTheFloorLowered) {
    Fan* f = lift(1, 30.0f);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(static_cast<Fan*>(A()->fans), f);
    EXPECT_EQ(static_cast<Arena*>(f->arena), A());
    // The unary plus turns a field into a plain value, so the macro does not bind a reference to
    // the record's field itself.
    EXPECT_EQ(+f->id, 0);
    EXPECT_FLOAT_EQ(+f->box[2], -0.5f);
    EXPECT_FLOAT_EQ(+f->box[5], 20.0f);
    EXPECT_EQ(+f->affects, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(+f->strength, 30.0f);
    EXPECT_FLOAT_EQ(+f->target_strength, 30.0f);
    EXPECT_EQ(find_fan("LIFT", A()), f);
    EXPECT_EQ(find_fan("LIFT", B()), nullptr);
}

TEST_F(Fans, AHotspotFanOfTypeSixTurnsItsStrengthIntoTheLiftToItsTop) {
    Hotspot* spots = static_cast<Hotspot*>(alloc_level_mem(2 * sizeof(Hotspot)));
    memset(static_cast<void*>(spots), 0, 2 * sizeof(Hotspot));
    // The ids 3 and 4 differ from the array indexes, and only the second hotspot has a box, so a
    // search by index or one that stops at the first fan hotspot would fail.
    spots[0].type = HOTSPOT_FAN;
    spots[0].value = 3;
    spots[1].type = HOTSPOT_FAN;
    spots[1].value = 4;
    const float b[6] = {-5, -5, 0, 5, 5, 100};
    for (int i = 0; i < 6; i++) spots[1].box[i] = b[i];
    A()->hotspots = spots;
    A()->hotspot_count = 2;
    Fan* f = make_hotspot_fan(4, name("UP"), A(), 0, 6, 10.5f);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(+f->id, 4);
    // The height over the strength less 0.5: 100 / (10.5 - 0.5) = 10. The height is the one before
    // the floor is lowered; 100.5 would give 10.05.
    EXPECT_FLOAT_EQ(+f->strength, 10.0f);
    EXPECT_FLOAT_EQ(+f->box[2], -0.5f);
    EXPECT_FLOAT_EQ(+f->box[5], 100.0f);
    EXPECT_EQ(make_hotspot_fan(9, name("NONE"), A(), 0, 1, 1.0f), nullptr);
    EXPECT_NE(logdir.log().find("cannot find fan hotspot id 9 for fan NONE"), std::string::npos);
    // Strength 0.5 would divide by zero: the fan is not made.
    EXPECT_EQ(make_hotspot_fan(4, name("FLAT"), A(), 0, 6, 0.5f), nullptr);
    EXPECT_EQ(make_box_fan(name("FLAT"), A(), box, 0, 6, 0.5f), nullptr);
    EXPECT_NE(logdir.log().find("Fan FLAT ignored"), std::string::npos);
    EXPECT_EQ(find_fan("FLAT", A()), nullptr);
}

// Lift at relative height t = 0.5 of a box 20.5 high, strength 40, for a
// body at rest: its speed moves toward the lift by (L + 64) a second.
TEST_F(Fans, FalloffByType) {
    // The falloff is the share of the strength left at height t. Type 9 has no falloff of its own
    // and lifts at full strength, like type 0.
    struct Case {
        int type;
        float falloff;
    };
    const float t = 0.5f;
    for (const Case& c : {Case{0, 1}, Case{1, 1 - t * t}, Case{2, (1 - t) * (1 - t)}, Case{3, 1 - t},
                          Case{4, 1 - t * t * t}, Case{5, (1 - t) * (1 - t) * (1 - t)}, Case{9, 1}}) {
        Fan* f = lift(c.type, 40.0f);
        const float z = -0.5f + t * 20.5f;
        // One frame is 1/30 second. Type 1 gives a lift of 40 x 0.75 = 30 and a step of 94 / 30 =
        // 3.13. The min stops a step from passing the lift, but even the weakest lift here, 5 for
        // type 5, has a smaller step of 69 / 30 = 2.3.
        const float want = std::min(40.0f * c.falloff, (40.0f * c.falloff + 64.0f) / 30.0f);
        EXPECT_NEAR(lifted(f, z, 0.0f), want, 1e-4) << "type " << c.type;
        // A fast body is halved toward the lift.
        EXPECT_NEAR(lifted(f, z, 1000.0f), (1000.0f + 40.0f * c.falloff) / 2, 1e-3) << "type " << c.type;
        free_fan("LIFT", A());
    }
}

TEST_F(Fans, AboveTheTopTheLiftPullsDown) {
    Fan* f = lift(1, 40.0f);
    // 3 above the top: t > 1, falloff below 0, lift -64.
    EXPECT_FLOAT_EQ(lifted(f, 23.0f, 10.0f), (10.0f - 64.0f) / 2);
    // A body already at the lift's speed keeps it, as the mean of -64 and -64.
    EXPECT_FLOAT_EQ(lifted(f, 23.0f, -64.0f), -64.0f);
    // Outside the box and more than 5 above it nothing acts.
    const Vector above = {5, 5, 25.5f}, beside = {11, 5, 5};
    Vector v = {0, 0, 7};
    EXPECT_EQ(fan_lift(f, &above, &v, FAN_HERO), 0);
    EXPECT_EQ(fan_lift(f, &beside, &v, FAN_HERO), 0);
    EXPECT_FLOAT_EQ(v.z, 7.0f);
}

TEST_F(Fans, UniformFansOfTypesOneToFiveHoldBodiesAtRest) {
    // Types 0 and 6 are the controls: they push a body at rest upward even with the uniform flag
    // set.
    for (int type = 0; type <= 6; type++) {
        Fan* f = lift(type, 40.0f, 1);
        const float lift_at_rest = lifted(f, 5.0f, 0.0f);
        if (type >= 1 && type <= 5)
            EXPECT_FLOAT_EQ(lift_at_rest, 0.0f) << type;
        else
            EXPECT_GT(lift_at_rest, 0.0f) << type;
        free_fan("LIFT", A());
    }
}

TEST_F(Fans, TypeSixFluttersNearItsTop) {
    Fan* f = lift(6, 10.5f);  // lift 20.5 / 10 at its top
    // The flutter is global, not kept in the fan, so both its value and its direction are set to
    // make the run repeatable.
    fan_flutter = 0.0f;
    fan_flutter_rising = 1;
    std::vector<float> seen;
    // With steps of 0.1 it takes about 21 calls to rise past 2 and 41 more to fall past -2, so 100
    // calls see both turns.
    for (int i = 0; i < 100; i++) {
        lifted(f, 19.0f, 100.0f);
        seen.push_back(fan_flutter);
    }
    EXPECT_NEAR(seen[0], 0.1f, 1e-5);
    const float top = *std::max_element(seen.begin(), seen.end());
    const float bottom = *std::min_element(seen.begin(), seen.end());
    // It turns once it has passed 2 either way.
    EXPECT_NEAR(top, 2.05f, 0.06f);
    EXPECT_NEAR(bottom, -2.05f, 0.06f);
    // Lower down it does not move.
    const float at = fan_flutter;
    lifted(f, 5.0f, 0.0f);
    EXPECT_EQ(fan_flutter, at);
}

TEST_F(Fans, SwitchingOffFreesOnlyTheHero) {
    Fan* f = lift(0, 40.0f);
    switch_fan(A(), "LIFT", 0);
    // Only the lowest bit is cleared; the other groups of bodies keep theirs and are still lifted.
    EXPECT_EQ(+f->affects, 0xFFFFFFFEu);
    const Vector p = {5, 5, 5};
    for (uint32_t mask : {FAN_HERO, FAN_ALIENS, FAN_GRENADES, FAN_CHUNKS}) {
        Vector v = {0, 0, 0};
        EXPECT_EQ(apply_fan_lift(A(), &p, &v, mask), mask == FAN_HERO ? 0 : 1) << mask;
        EXPECT_EQ(v.z > 0.0f, mask != FAN_HERO) << mask;
    }
    switch_fan(A(), "LIFT", 1);
    Vector v = {0, 0, 0};
    EXPECT_EQ(apply_fan_lift(A(), &p, &v, FAN_HERO), 1);
    // An unknown name changes nothing, and a null arena counts as having no fans.
    switch_fan(A(), "MISSING", 0);
    EXPECT_EQ(apply_fan_lift(nullptr, &p, &v, FAN_HERO), 0);
}

TEST_F(Fans, ChunksRideTheLift) {
    lift(0, 90.0f);
    const Vector p0 = {4, 4, 2}, p1 = {6, 4, 2}, p2 = {5, 6, 2}, v = {0, 0, 0};
    const TexCoord uv = {0, 0};
    Chunk* c = make_shard_chunk(arena_chunks(A()), &p0, &p1, &p2, 0, &v, 1.0f, &uv, &uv, &uv, nullptr);
    // Long enough that the chunk cannot run out of life during the frames below.
    c->life = 1000;
    for (int i = 0; i < 10; i++) update_fans(A());  // only a few debris particles, at the floor
    float z = chunk_pos(c).z;
    for (int i = 0; i < 30; i++) update_chunks(A());
    EXPECT_GT(chunk_pos(c).z, z + 10.0f);
    // Chunk velocity is per frame: a lift of 90 a second allows at most 90 / 30 = 3.
    EXPECT_LE(+c->velocity.z, 90.0f / 30.0f + 1e-4);
}

TEST_F(Fans, StrengthRampsOverTheTime) {
    Fan* f = lift(0, 0.0f);
    set_fan_strength("LIFT", A(), 10.0f, 2.0f);
    // The ramp is the change per second: (10 - 0) / 2 = 5, so 30 frames bring the strength to 5.
    EXPECT_FLOAT_EQ(+f->ramp, 5.0f);
    for (int i = 0; i < 30; i++) update_fans(A());
    EXPECT_NEAR(+f->strength, 5.0f, 1e-3);
    // One frame more than the 30 still needed, so rounding cannot leave it short. The exact
    // comparisons below hold because the strength ends on the target itself and the ramp is
    // cleared.
    for (int i = 0; i < 31; i++) update_fans(A());
    EXPECT_EQ(+f->strength, 10.0f);
    EXPECT_EQ(+f->ramp, 0.0f);
    // A time of 0 sets the strength at once, with no ramp to divide by it.
    set_fan_strength("LIFT", A(), 3.0f, 0.0f);
    EXPECT_EQ(+f->strength, 3.0f);
    set_fan_strength("GONE", A(), 1.0f, 0.0f);
    EXPECT_NE(logdir.log().find("Fan GONE not found"), std::string::npos);
}

TEST_F(Fans, FreeingReturnsTheRecordAndThePoolHasThirtyTwo) {
    std::vector<Fan*> made;
    for (int i = 0; i < MAX_FANS; i++) made.push_back(alloc_fan(B()));
    for (Fan* f : made) ASSERT_NE(f, nullptr);
    EXPECT_EQ(alloc_fan(B()), nullptr);
    EXPECT_NE(logdir.log().find("No spare fans"), std::string::npos);
    made[5]->name = name("FIVE");
    free_fan("FIVE", B());
    // The pool was empty, so the one record it can hand out is the one just freed. It is taken for
    // no arena, which is why the next search in B fails.
    EXPECT_EQ(alloc_fan(nullptr), made[5]);
    free_fan("FIVE", B());
    EXPECT_NE(logdir.log().find("Fan FIVE not found"), std::string::npos);
}

TEST_F(Fans, ConveyorsPushWhatStandsOnTheirPartAndScrollIt) {
    Triangle* tris = static_cast<Triangle*>(alloc_level_mem(3 * sizeof(Triangle)));
    memset(static_cast<void*>(tris), 0, 3 * sizeof(Triangle));
    tris[0].part_id = 4;
    tris[1].part_id = 2;
    tris[2].part_id = 4;
    A()->triangles = tris;
    A()->triangle_count = 3;
    const Vector dir = {0, 2, 0};
    Fan* belt = make_conveyor(4, name("BELT"), A(), 6.0f, &dir, 64.0f, 0.0f);
    ASSERT_NE(belt, nullptr);
    EXPECT_EQ(+belt->type, FAN_CONVEYOR);
    // The direction (0, 2, 0) is scaled to length 1 and the inverse of its old length kept. The u
    // rate is scaled by it too: 64 x 0.5 = 32.
    EXPECT_FLOAT_EQ(+belt->direction.y, 1.0f);
    EXPECT_FLOAT_EQ(+belt->u_rate, 32.0f);
    EXPECT_FLOAT_EQ(+belt->inv_length, 0.5f);
    EXPECT_EQ(on_conveyor(A(), &tris[0]), 1);
    EXPECT_EQ(on_conveyor(A(), &tris[1]), 0);
    EXPECT_EQ(on_conveyor(A(), nullptr), 0);

    Vector body = {0, 0, 0};
    // Each call adds 6 / 30 = 0.2 along the belt, so 30 calls add 6.
    for (int i = 0; i < 30; i++) apply_conveyor_push(A(), &body, &tris[0]);
    EXPECT_NEAR(body.y, 6.0f, 1e-3);
    apply_conveyor_push(A(), &body, &tris[1]);
    EXPECT_NEAR(body.y, 6.0f, 1e-3);

    // 32 x 6 texels a second: after one second u moved 192 on part 4 only.
    for (int i = 0; i < 30; i++) update_fans(A());
    EXPECT_NEAR(tris[0].uv[1][0], 192.0f, 1e-2);
    EXPECT_NEAR(tris[2].uv[2][0], 192.0f, 1e-2);
    EXPECT_EQ(tris[1].uv[0][0], 0.0f);
    // Never more than about 512 from where it started.
    for (int i = 0; i < 3000; i++) update_fans(A());
    // The coordinates started at 0. One frame scrolls 192 / 30 = 6.4, so they may pass 512 by a
    // step, which the 7 allows for.
    for (int j = 0; j < 3; j++) EXPECT_LE(std::fabs(tris[0].uv[j][0]), 512.0f + 7.0f);
    EXPECT_LE(std::fabs(belt->u_scroll), 512.0f);

    // A stopped belt no longer counts as a conveyor underfoot, though its record stays in the
    // arena until it is freed.
    set_conveyor_speed("BELT", A(), 0.0f, 0.0f);
    EXPECT_EQ(on_conveyor(A(), &tris[0]), 0);
    free_conveyor("BELT", A());
    EXPECT_EQ(static_cast<Fan*>(A()->fans), nullptr);
}

TEST_F(Fans, AConveyorWithoutDirectionIsNotMade) {
    // A zero vector has no length to divide by, so it cannot be scaled to 1.
    const Vector none = {0, 0, 0};
    EXPECT_EQ(make_conveyor(1, name("STILL"), A(), 1.0f, &none, 1.0f, 1.0f), nullptr);
    EXPECT_NE(logdir.log().find("Conveyor STILL ignored"), std::string::npos);
}

TEST_F(Fans, LiftFansEmitDebrisFromTheirFloor) {
    lift(0, 10.0f);
    for (int i = 0; i < 80; i++) update_fans(A());
    std::vector<Chunk*> made = list_of(A());
    // A range, not an exact count, over 80 frames. update_chunks is not run, so the particles are
    // still as they were emitted: 0.25 above the lowered floor at -0.5, and not yet rising.
    EXPECT_GE(made.size(), 3u);
    EXPECT_LE(made.size(), 25u);
    for (Chunk* c : made) {
        EXPECT_EQ(+c->priority, 0);
        EXPECT_FLOAT_EQ(chunk_pos(c).z, -0.25f);
        EXPECT_GE(chunk_pos(c).x, 0.0f);
        EXPECT_LE(chunk_pos(c).x, 10.0f);
        EXPECT_EQ(+c->velocity.z, 0.0f);
        EXPECT_LT(+c->box_max.x, 0.5f) << "half-size debris";
    }
}

TEST_F(Fans, DebugBoxesAreDrawnForLiftFansOnly) {
    lift(0, 10.0f);
    const Vector dir = {1, 0, 0};
    make_conveyor(1, name("BELT"), A(), 1.0f, &dir, 0, 0);
    // Has to exist before the drawing call, since its constructor installs the hook that records
    // the boxes.
    WatchDebugBoxes watch;
    draw_fan_boxes(A());
    const std::vector<DebugBox>& boxes = WatchDebugBoxes::boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FLOAT_EQ(boxes[0].min.z, -0.5f);
    EXPECT_FLOAT_EQ(boxes[0].max.x, 10.0f);
    EXPECT_FLOAT_EQ(boxes[0].max.z, 20.0f);
}

}  // namespace
