// The hero on a built room: the rate functions, walking into walls, the
// jump, the parachute, landings and the kill height, the slide, random
// walks, the animation request and the frame steppers, footsteps, the
// throw, damage, knock-down and the dying hero.
#include "tests/main/level/hero_world.h"

#include <cmath>

#include "main/aliens/boxes.h"
#include "main/app/soundset.h"
#include "main/level/leveldraw.h"
#include "main/render/sky.h"

namespace {

// ---- rate functions ----

TEST(HeroRates, MoveTowardTheirTargetsWithoutCrossing) {
    // With f at 2 the scaled functions take their step twice: 1.0 decays by 0.25 * 2 to 0.5, and
    // 0.5 accelerates to 1.0. The unscaled rows add the step once, 0.5 + 0.25 = 0.75.
    set_frame_turns(2);  // f = 2
    struct Case {
        const char* what;
        int fn;  // 0 decay, 1 two rates, 2 accelerate, 3 unscaled
        // The meaning of a, b and c follows fn. A decay reads a alone as its rate; the two-rate
        // decay uses a inside the band, b outside it and c as the band's edge; both accelerations
        // take a as the signed step and b as the limit of the same sign.
        float value, a, b, c;
        float want;
    } cases[] = {
        {"decay from above", 0, 1.0f, 0.25f, 0, 0, 0.5f},
        {"decay stops at 0", 0, 0.3f, 0.25f, 0, 0, 0.0f},
        {"decay from below", 0, -0.3f, 0.1f, 0, 0, -0.1f},
        {"two rates outside the band", 1, 10.0f, 0.5f, 1.5f, 4.0f, 7.0f},
        {"two rates inside the band", 1, 3.0f, 0.5f, 1.5f, 4.0f, 2.0f},
        {"two rates stop at 0", 1, -0.5f, 0.5f, 1.5f, 4.0f, 0.0f},
        {"accelerate forward", 2, 0.5f, 0.25f, 2.0f, 0, 1.0f},
        {"accelerate to the limit", 2, 1.8f, 0.25f, 2.0f, 0, 2.0f},
        {"accelerate against the motion restarts", 2, 1.5f, -0.25f, -2.0f, 0, -0.5f},
        {"accelerate backward to its limit", 2, -1.9f, -0.25f, -2.0f, 0, -2.0f},
        {"unscaled step", 3, 0.5f, 0.25f, 2.0f, 0, 0.75f},
        {"unscaled against the motion", 3, -1.0f, 0.25f, 2.0f, 0, 0.25f},
    };
    // Three rules show in the rows: a decay that would cross 0 stops there (0.3 - 0.5 gives 0),
    // the two-rate decay picks its rate by the size of the value (10 loses 1.5 * 2, 3 loses 0.5 *
    // 2), and a step against the motion drops the old speed first, so 1.5 with -0.25 gives -0.5
    // and not 1.0.
    for (const Case& k : cases) {
        float v = k.value;
        if (k.fn == 0) decay_toward_zero(&v, k.a);
        if (k.fn == 1) decay_two_rates(&v, k.a, k.b, k.c);
        if (k.fn == 2) accelerate_to_limit(&v, k.a, k.b);
        if (k.fn == 3) accelerate_to_limit_unscaled(&v, k.a, k.b);
        EXPECT_FLOAT_EQ(v, k.want) << k.what;
    }
    // The turn count lives outside this test, so it goes back to 1, the value the per-frame
    // numbers of the later tests are worked out for.
    set_frame_turns(1);
}

// The result is the fraction of the way from a0 to a1 at which the line through b0 and b1 is met,
// or -1 if that lies off a's ends or the two run parallel. In the last row a meets the line x + y
// = 10 at (5, 5), halfway, hence 0.5.
TEST(HeroRates, SegmentCrossParameter) {
    struct Case {
        Vector a0, a1, b0, b1;
        float want;
    } cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {4, -1, 0}, {4, 1, 0}, 0.4f},    // crossing at x = 4
        {{0, 0, 0}, {10, 0, 0}, {4, 1, 0}, {4, 2, 0}, 0.4f},     // the line, not the segment, of b
        {{0, 0, 0}, {10, 0, 0}, {12, -1, 0}, {12, 1, 0}, -1.0f}, // beyond a's end
        {{0, 0, 0}, {10, 0, 0}, {-2, -1, 0}, {-2, 1, 0}, -1.0f}, // before a's start
        {{0, 0, 0}, {10, 0, 0}, {0, 1, 0}, {10, 1, 0}, -1.0f},   // parallel
        {{0, 0, 5}, {0, 10, 9}, {-1, 5, 0}, {1, 5, 0}, 0.5f},    // z is not used
        {{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}, 0.5f},
    };
    for (const Case& k : cases) EXPECT_FLOAT_EQ(segment_cross_param(&k.a0, &k.a1, &k.b0, &k.b1), k.want);
}

// The return tells where the walk began: 1 for a side crossed from outside, 2 for a start already
// inside, 0 for no contact. The slide point is where the hero may end instead: from (-5, 5) to (5,
// 7) the side x = 0 is met at y = 6, and the slide keeps the wanted y of 7.
TEST(HeroBoxes, SidesOfABoxAgainstAWalkingSegment) {
    // Minimum x, y, z first, then maximum x, y, z; the other boxes in these tests use the same
    // order.
    const float box[6] = {0, 0, 0, 10, 10, 10};
    struct Case {
        const char* what;
        Vector from, to;
        // For a start inside, the slide decides whether he gets out: toward the nearer side the
        // whole step is granted, toward the centre the slide is the start itself, so he cannot
        // walk deeper in.
        int want;
        Vector point, slide;
    } cases[] = {
        {"through the min x side", {-5, 5, 1}, {5, 7, 1}, 1, {0, 6, 1}, {0, 7, 1}},
        {"through the max y side", {5, 15, 1}, {6, 5, 1}, 1, {5.5f, 10, 1}, {6, 10, 1}},
        {"short of the side", {-5, 5, 1}, {-1, 5, 1}, 0, {}, {}},
        {"both ends below", {-5, 5, -2}, {5, 5, -1}, 0, {}, {}},
        {"both ends above", {-5, 5, 11}, {5, 5, 12}, 0, {}, {}},
        {"inside toward the nearer x side", {2, 5, 1}, {1, 5, 1}, 2, {2, 5, 1}, {1, 5, 1}},
        {"inside toward the centre", {2, 5, 1}, {3, 5, 1}, 2, {2, 5, 1}, {2, 5, 1}},
    };
    for (const Case& k : cases) {
        // Values that no row expects, so a contact reported without its points being written fails
        // the comparisons below.
        Vector p{-99, -99, -99}, s{-99, -99, -99};
        ASSERT_EQ(segment_hits_box_sides(&k.from, &k.to, box, &p, &s), k.want) << k.what;
        // A miss promises nothing about the two points, so they are compared on a contact alone.
        if (!k.want) continue;
        EXPECT_FLOAT_EQ(p.x, k.point.x) << k.what;
        EXPECT_FLOAT_EQ(p.y, k.point.y) << k.what;
        EXPECT_FLOAT_EQ(s.x, k.slide.x) << k.what;
        EXPECT_FLOAT_EQ(s.y, k.slide.y) << k.what;
    }
    // A shared face counts as overlap: both boxes have x = 10. The half unit of gap in the next
    // box is enough to part them.
    const float touching[6] = {10, 0, 0, 20, 10, 10};
    EXPECT_EQ(boxes_overlap(box, touching), 1);
    const float apart[6] = {10.5f, 0, 0, 20, 10, 10};
    EXPECT_EQ(boxes_overlap(box, apart), 0);
}

// ---- walking ----

TEST_F(HeroWorld, AWallEndsTheRun) {
    // Heading 0 faces along +x, with the room's wall 10 units ahead at x = 400.
    reset_hero({390, 150, 0}, 0);
    settle();
    int running = 0;
    for (int i = 0; i < 30; i++) {
        frame(forward_controls());
        // Running frames are counted so that a hero who stood still from the start could not pass
        // as one stopped by the wall.
        if (hero->anim_state == ST_RUN) running++;
    }
    EXPECT_GT(running, 0);
    // His body keeps 0.6 between his centre and the wall, so he should rest near 399.4; the 0.01
    // less here is slack for rounding.
    EXPECT_LT(hero->position.x, 400.0f - 0.59f);
    EXPECT_GT(hero->position.x, 395.0f);
    // Pressed against the wall he stands instead of running on the spot.
    EXPECT_TRUE(hero->anim_state == ST_STAND || hero->anim_state == ST_IDLE) << hero->anim_state;
    // Exact equality is meant: another frame pushed into the wall must not creep or jitter, even
    // by a rounding error.
    const float x = hero->position.x;
    frame(forward_controls());
    EXPECT_EQ(hero->position.x, x);
}

// A box-model alien in the way: the hero stops at its part's box grown by
// his own half-extents and touches it; hidden aliens and hidden parts let
// him through.
TEST_F(HeroWorld, AliensPartsBlockTheWalk) {
    struct Case {
        const char* what;
        // flag_word and hidden_parts are separate ways out of the collision: the first takes the
        // whole alien out, the second a part of it. With a single part in the type, hiding that
        // part leaves nothing to hit.
        uint32_t flags, hidden_parts;
        bool blocks;
    } cases[] = {
        {"a plain alien", 0, 0, true},
        {"a hidden alien", ALIEN_HIDDEN, 0, false},
        {"a minor object", ALIEN_MINOR, 0, false},
        {"its part hidden", 0, 1, false},
    };
    for (const Case& k : cases) {
        // He starts 10 units short of the box, which spans x 100 to 110, and on its middle line y
        // = 250, so walking straight he cannot slip round a side.
        reset_hero({90, 250, 0}, 0);
        settle();
        Alien* a = new_alien();
        // A type with one part is built by hand and zeroed, so that every field not set below
        // reads as 0 or null instead of whatever the memory held.
        EnemyType* type = static_cast<EnemyType*>(alloc_level_mem(sizeof(EnemyType)));
        ModelPart* part = static_cast<ModelPart*>(alloc_level_mem(sizeof(ModelPart)));
        memset(static_cast<void*>(type), 0, sizeof *type);
        memset(static_cast<void*>(part), 0, sizeof *part);
        const float box[6] = {100, 240, 0, 110, 260, 10};
        // The part and the whole alien get the same box, so a check of the alien's outer box and
        // one of its part agree on where he must stop.
        memcpy(part->world_box, box, sizeof box);
        memcpy(a->world_box, box, sizeof box);
        type->part_count = 1;
        type->parts = part;
        a->type = type;
        a->in_use = 1;
        a->hit_points = 10;
        a->flag_word = k.flags;
        a->hidden_parts = k.hidden_parts;
        a->position = {105, 250, 0};
        // The arena's list becomes this one alien, which keeps the earlier cases' aliens out of
        // the way.
        arena->aliens = a;
        bool touched = false;
        for (int i = 0; i < 30; i++) {
            frame(forward_controls());
            // Contact is gathered over all frames, since the last frame alone need not be one in
            // which he touched it.
            touched |= hero->touched_alien.get() == a;
        }
        if (k.blocks) {
            // The near side is x = 100 and his half-extent 0.6, so he stops at 99.4.
            EXPECT_NEAR(hero->position.x, 100.0f - 0.6f, 0.01f) << k.what;
            EXPECT_TRUE(touched) << k.what;
        } else {
            // Beyond x = 110, the far side, he has walked through the whole box and not merely
            // into it.
            EXPECT_GT(hero->position.x, 110.0f) << k.what;
        }
        arena->aliens = nullptr;
    }
}

// A speed restored past the float range or at no number (a save holds any
// float) gives a step that is no number, or one past the range: the hero
// takes no such step and stays somewhere, with walls or without.
TEST_F(HeroWorld, AStepThatIsNoNumberIsNotTaken) {
    const float NaN = std::nanf(""), INF = INFINITY;
    // Both paths are tried because the wall checks could by themselves reject a bad step; with
    // collisions off the step has to be refused without them.
    for (int collide : {1, 0}) {
        for (float speed : {3e38f, -3e38f, INF, -INF, NaN}) {
            SCOPED_TRACE(testing::Message() << "speed " << speed << " collisions " << collide);
            reset_hero({200, 250, 0}, 0);
            settle();
            hero->collision_on = collide;
            for (int i = 0; i < 4; i++) {
                // The speeds are written anew before each frame, because a frame may limit or
                // reset them and the next one would then test an ordinary step.
                hero->forward_speed = speed;
                hero->side_speed = speed;
                frame(forward_controls());
                const Vector p = hero->position;
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
            }
            // Collisions go back on before the next speed, so that its settling stands on the
            // floor as usual.
            hero->collision_on = 1;
        }
    }
}

TEST_F(HeroWorld, RandomMovesNeverEndInAWall) {
    reset_hero({100, 150, 0}, 30);
    settle();
    for (int i = 0; i < 3000; i++) {
        ControlState c{};
        // Four bits choose the move: 1 forward, 2 backward if 1 is clear, 4 a turn one way, 8 the
        // other way if 4 is clear. A draw of 6 therefore walks backward while turning by 1.5.
        const int r = random_below(16);
        c.forward_step = r & 1 ? 0.3f : r & 2 ? -0.2f : 0;
        // The limit must carry the sign of its step. For a step of 0 the negative limit is chosen,
        // which does no harm as there is nothing to accelerate.
        c.forward_limit = c.forward_step > 0 ? 2.0f : -1.5f;
        c.turn_step = r & 4 ? 1.5f : r & 8 ? -1.5f : 0;
        c.turn_limit = c.turn_step > 0 ? 8.0f : -8.0f;
        c.side_step = random_below(4) == 0 ? 0.3f : 0;
        c.side_limit = 1.5f;
        c.jump = random_below(20) == 0;
        frame(c);
        const Vector p = hero->position;
        // The room spans 400 by 300. The bounds sit 0.5 inside its walls, a little less than his
        // half-extent of 0.6, so rounding passes but sinking into a wall does not.
        ASSERT_GT(p.x, 0.5f) << i;
        ASSERT_LT(p.x, 399.5f) << i;
        ASSERT_GT(p.y, 0.5f) << i;
        ASSERT_LT(p.y, 299.5f) << i;
        ASSERT_GE(p.z, -0.01f) << i;
        // The pillar covers x 300 to 320 and y 40 to 60, shrunk by the same 0.5; its height is not
        // asked about, so he may not be above it either.
        const bool in_pillar = p.x > 300.5f && p.x < 319.5f && p.y > 40.5f && p.y < 59.5f;
        ASSERT_FALSE(in_pillar) << i;
        // The block is 15 high and can be jumped onto, so its check has a ceiling: standing on top
        // at z = 15 is allowed, being inside below 14.5 is not.
        const bool in_block = p.x > 150.5f && p.x < 199.5f && p.y > 100.5f && p.y < 199.5f && p.z < 14.5f;
        ASSERT_FALSE(in_block) << i << " at " << p.x << "," << p.y << "," << p.z;
    }
}

// A positive turn step lowers the heading, which wraps at 360: from 0 a turn of 2 gives 358.
// Moving backward shares the running state and differs in run_direction alone.
TEST_F(HeroWorld, TurningAndRunningBackwardRequestTheirStates) {
    settle();
    ControlState turn{};
    turn.turn_step = 2.0f;
    turn.turn_limit = 6.0f;
    frame(turn);
    EXPECT_EQ(hero->anim_state, ST_TURN);
    EXPECT_FLOAT_EQ(hero->heading, 358.0f);  // unscaled: the rate 2, the heading turns by 2 f
    ControlState back = forward_controls(-0.2f, -1.0f);
    frame(back);
    EXPECT_EQ(hero->anim_state, ST_RUN);
    EXPECT_EQ(hero->run_direction, -1);
}

// ---- jumping, the parachute and landings ----

// The vertical speed after the take-off frame and the next one, the jump
// key held on the second or not.
TEST_F(HeroWorld, ReleasingJumpAtTakeOffTakesTwentyOffTheSpeed) {
    // Gravity takes 64 / 30 = 2.1333 off the speed in each frame. After two frames a held key
    // leaves 40 - 4.2667 = 35.7333, a released one 20 less, 15.7333.
    for (bool held : {false, true}) {
        reset_hero({50, 150, 0}, 0);
        settle();
        ASSERT_TRUE(on_ground());
        ControlState jump{};
        jump.jump = 1;
        frame(jump);
        EXPECT_EQ(hero->anim_state, ST_JUMP);
        EXPECT_NEAR(hero->vertical_speed, 40.0f - 2.1333333f, 1e-4);
        frame(held ? jump : ControlState{});
        const float want = 40.0f - 2 * 2.1333333f - (held ? 0 : 20.0f);
        EXPECT_NEAR(hero->vertical_speed, want, 1e-3) << held;
        float top = 0;
        // The peak is taken over the whole flight, up to the landing or 40 frames.
        for (int i = 0; i < 40; i++) {
            frame(held ? jump : ControlState{});
            top = std::max(top, hero->position.z);
            if (on_ground()) break;
        }
        // At a full 40 the rise is about 40 * 40 / (2 * 64) = 12.5, a little less in whole frames.
        // The short hop gets one fast frame of about 1.3 and then some 2 more from 15.7.
        EXPECT_GT(top, held ? 10.0f : 2.0f) << held;
        EXPECT_LT(top, held ? 13.0f : 4.0f) << held;
    }
}

// A save brings the boost back as any word: held, it runs out at 0 from
// the bottom of the word too.
TEST_F(HeroWorld, AJumpBoostAtTheBottomOfTheWordRunsOutAtZero) {
    settle();
    ControlState jump{};
    jump.jump = 1;
    frame(jump);
    // The boost matters during a jump, so the jump has to be running before its counter is
    // overwritten.
    ASSERT_NE(hero->jumping, 0);
    // One more step down from here would wrap to a huge positive count and keep the boost going;
    // the count has to end at 0 instead.
    hero->jump_boost = INT32_MIN;
    frame(jump);
    EXPECT_EQ(hero->jump_boost, 0);
}

// The states of every frame are collected because the end state alone would not show a detour: a
// fall state between the jump and the landing would make the animation flicker on a plain hop.
TEST_F(HeroWorld, AStandingJumpLandsDirectlyIntoTheLanding) {
    settle();
    ControlState jump{};
    jump.jump = 1;
    frame(jump);
    std::vector<int> states;
    for (int i = 0; i < 60 && !(hero->anim_state == ST_LAND); i++) {
        frame();
        states.push_back(hero->anim_state);
    }
    EXPECT_EQ(hero->anim_state, ST_LAND);
    for (int s : states) EXPECT_TRUE(s == ST_JUMP || s == ST_LAND) << s;
}

// Holding jump in the air opens the parachute, so the key stays down from the start. The 40 frames
// sink him by little more than 10 of his 90 units, which leaves enough height for the release
// below.
TEST_F(HeroWorld, TheParachuteSinksAtEight) {
    reset_hero({50, 150, 90}, 0);
    ControlState jump{};
    jump.jump = 1;
    for (int i = 0; i < 40; i++) frame(jump);
    EXPECT_EQ(hero->anim_state, ST_CHUTE);
    EXPECT_EQ(hero->gliding, 1);
    EXPECT_NEAR(hero->vertical_speed, -8.0f, 1e-3);  // measured back from the move
    // Released: the parachute closes and the full fall comes back.
    int frames = 0;
    while (hero->anim_state != ST_FALL && frames++ < 20) frame();
    EXPECT_EQ(hero->anim_state, ST_FALL);
    frame();
    // One frame of plain gravity from the parachute's -8 gives -10.13; the speed must be at least
    // that fast, so the limit of 8 is really gone.
    EXPECT_LT(hero->vertical_speed, -8.0f - 64.0f / 30.0f + 0.01f);
}

// A fall from the height: the landing and its damage by skill, none on the
// snowboard or from low enough.
TEST_F(HeroWorld, HardLandingsHurtBySkill) {
    Alien& board = *new_alien();
    struct Case {
        const char* what;
        float height;
        int skill;
        bool snowboard;
        // Here ST_FALL stands for a landing that asks for no new state: the check below turns it
        // into a request of 0.
        int health, state;
    } cases[] = {
        {"a low fall", 60, 1, false, 100, ST_FALL},
        {"skill 0", 90, 0, false, 94, ST_CRASH},
        {"skill 1", 90, 1, false, 90, ST_CRASH},
        {"skill 2", 90, 2, false, 80, ST_CRASH},
        {"on the snowboard", 90, 1, true, 100, 0},
    };
    for (const Case& k : cases) {
        // Skill scales one and the same hit: the fall from 90 costs 6, 10 or 20 points. The fall
        // from 60 lands too slowly to cost anything.
        reset_hero({50, 150, k.height}, 0);
        stats->health = 100;
        config.Skill = k.skill;
        hero->anim_state = ST_FALL;
        if (k.snowboard) {
            hero->held_alien = &board;
            hero->ride_flags = RIDE_SNOWBOARD;
        }
        float fastest = 0;
        for (int i = 0; i < 200 && !on_ground(); i++) {
            // The vertical step is driven alone, without a whole frame around it, so the request
            // is cleared and the previous position kept by hand. After the loop anim_request thus
            // holds what the landing frame asked for.
            anim_request = AnimRequest{};
            hero->prev_position = hero->position;
            // Kept for the failure message, where the speed of impact explains why a fall did or
            // did not count as hard.
            fastest = std::min(fastest, hero->vertical_speed);
            update_vertical_motion();
        }
        ASSERT_TRUE(on_ground()) << k.what;
        EXPECT_EQ(stats->health, k.health) << k.what;
        EXPECT_EQ(anim_request.state, k.state == ST_FALL ? 0 : k.state) << k.what << " " << fastest;
        EXPECT_EQ(hero->vertical_speed, 0.0f);
        EXPECT_NEAR(hero->position.z, 0.0f, 0.02f) << k.what;
        // The ride is taken off again, or the next case would land on the snowboard as well.
        hero->held_alien = nullptr;
        hero->ride_flags = 0;
    }
}

// The kill height is judged after the move, so he may lie a little under -50. Falling 50 under a
// gravity of 64 gives a speed of at most about 80, less than 3 units a frame, well above the -60
// allowed.
TEST_F(HeroWorld, FiftyBelowTheFloorLevelKills) {
    reset_hero({600, 150, 0}, 0);  // outside the room: nothing below
    for (int i = 0; i < 300 && stats->health; i++) {
        hero->prev_position = hero->position;
        update_vertical_motion();
    }
    EXPECT_EQ(stats->health, 0);
    EXPECT_LE(hero->position.z, -50.0f);
    EXPECT_GT(hero->position.z, -60.0f);
    EXPECT_EQ(hero->vertical_speed, 0.0f);
    // He counts as standing afterwards although nothing is below him, which ends the fall.
    EXPECT_TRUE(on_ground());
}

// The order is jump, fall against the side, hang, climb. A forward speed of just 0.05 holds him
// close to the side while the jump carries him up, from x = 148.5 to where the ledge is in reach.
TEST_F(HeroWorld, GrabsTheLedgeAndClimbsOntoIt) {
    reset_hero({148.5f, 150, 0}, 0);  // facing the block's side at x = 150
    settle();
    ControlState c = forward_controls(0.05f, 0.05f);
    c.jump = 1;
    for (int i = 0; i < 6; i++) frame(c);  // the whole boost
    c.jump = 0;
    bool hung = false;
    for (int i = 0; i < 60 && !hung; i++) {
        frame(c);
        hung = hero->anim_state == ST_HANG;
    }
    ASSERT_TRUE(hung);
    EXPECT_EQ(hero->hanging, 2);
    EXPECT_FLOAT_EQ(hero->heading, 0.0f);
    // The grab snaps him into place: 1 unit out from the side at 150, and LEDGE_HEIGHT under the
    // block's top at 15, wherever in the air he caught it.
    EXPECT_NEAR(hero->position.x, 149.0f, 0.01f);
    EXPECT_NEAR(hero->position.z, 15.0f - LEDGE_HEIGHT, 0.01f);
    // The climb needs no key: with all steps at 0 it runs to its end by itself.
    for (int i = 0; i < 60 && hero->hanging; i++) frame(forward_controls(0, 0));
    EXPECT_EQ(hero->hanging, 0);
    for (int i = 0; i < 10; i++) frame();
    EXPECT_GT(hero->position.x, 150.0f);
    EXPECT_NEAR(hero->position.z, 15.0f, 0.3f);  // on the block
}

// ---- the slide ----

TEST_F(HeroWorld, AFlatSlideEndsAtExactlyZeroIntoTheGettingUp) {
    settle();
    start_slide();
    // Index 0 is the speed along x. It is set after start_slide so that the slide has a known push
    // to lose on the flat floor.
    hero->slide_velocity[0] = 3.0f;
    EXPECT_EQ(hero->anim_state, ST_SLIP);
    int frames = 0;
    while (hero->sliding && frames++ < 400) frame();
    ASSERT_EQ(hero->sliding, 0);
    EXPECT_EQ(hero->slide_velocity[0], 0.0f);
    EXPECT_EQ(hero->anim_state, ST_KNOCKED);
    // The knock-down runs through two lists with one index: Q_BANG first, then Q_BFLIP. Its frame
    // is found by taking Q_BANG's count off, so an index equal to that count draws frame 0 of
    // Q_BFLIP.
    EXPECT_GE(hero->anim_frame, anim_count(Q_BANG));  // the second half only
    EXPECT_EQ(player_frame, anim_frame(Q_BFLIP, hero->anim_frame - anim_count(Q_BANG)));
    EXPECT_GT(hero->position.x, 50.5f);
}

// ---- the animation request and the frame steppers ----

TEST_F(HeroWorld, TheHigherRequestTakesOver) {
    // A request has to be strictly higher to win. The priority afterwards is the higher of the two
    // in either case: 9 over 7 leaves 9, and 9 against the dying state's 10 leaves 10.
    struct Case {
        int state, priority, request, request_priority, want;
    } cases[] = {
        {ST_STAND, 1, ST_RUN, 6, ST_RUN},
        {ST_RUN, 6, ST_JUMP, 6, ST_RUN},     // equal priority: the running state stays
        {ST_JUMP, 7, ST_CHUTE, 7, ST_JUMP},
        {ST_JUMP, 7, ST_KNOCKED, 9, ST_KNOCKED},
        {ST_KNOCKED, 0, ST_STAND, 1, ST_STAND},  // an ended animation gives way to anything
        {ST_DYING, 10, ST_KNOCKED, 9, ST_DYING},
    };
    for (const Case& k : cases) {
        hero->anim_state = k.state;
        hero->anim_priority = k.priority;
        // Asking and applying are separate steps, so several parts of a frame can ask before one
        // of them is chosen.
        request_anim(k.request, k.request_priority);
        apply_anim_request();
        EXPECT_EQ(hero->anim_state, k.want) << k.state << " " << k.request;
        EXPECT_EQ(hero->anim_priority, std::max(k.priority, k.request_priority));
    }
}

// A wrap does not carry the excess: 18 plus 3 turns in a list of 20 gives 0, not 1, and 1 minus 4
// gives the last frame, 19. The old frame is handed back so that callers can tell which frames a
// step passed.
TEST_F(HeroWorld, FrameSteppersWrapBothWays) {
    struct Case {
        int position, direction, turns;
        bool same;
        int want, old;
    } cases[] = {
        {3, 1, 2, true, 5, 3},
        {19, 1, 1, true, 0, 19},     // Q_RUNFIR has 20 frames
        {18, 1, 3, true, 0, 18},
        {1, -1, 1, true, 0, 1},
        {0, -1, 1, true, 19, 0},
        {1, -1, 4, true, 19, 1},
        {7, 1, 1, false, 0, 0},      // a new state starts at 0
        {50, 1, 1, true, 0, 50},     // a position from a save past the end
    };
    for (const Case& k : cases) {
        hero->anim_state = ST_RUN_FIRE;
        // A drawn state that differs from the current one marks a new animation; both the result
        // and the old frame are then 0, whatever position was left over.
        hero->drawn_state = k.same ? ST_RUN_FIRE : ST_STAND;
        hero->anim_frame = k.position;
        set_frame_turns(k.turns);
        int old = -1;
        EXPECT_EQ(step_anim_frame(Q_RUNFIR, k.direction, &old), k.want) << k.position << " " << k.direction;
        EXPECT_EQ(old, k.old);
    }
    set_frame_turns(1);
}

// The run frame is a fraction that moves faster with speed: 1.125 a frame at speed 1, 0.8125 at
// 0.5, and the same backward with the sign turned. Speed 0 falls on the backward side and steps by
// -0.25, from 5 to 4.75.
TEST_F(HeroWorld, TheRunFrameFollowsTheSpeed) {
    struct Case {
        float speed, rate;
    } cases[] = {{1.0f, 0.25f * 1.5f + 0.75f}, {0.5f, 0.75f * 0.75f + 0.25f}, {-0.5f, -0.75f * 0.75f - 0.25f},
                 {-1.0f, -0.25f * 1.5f - 0.75f}, {0.0f, -0.25f}};
    for (const Case& k : cases) {
        hero->anim_state = hero->drawn_state = ST_RUN;
        hero->run_frame = 5.0f;
        hero->forward_speed = k.speed;
        int old = -1;
        step_anim_frame_by_speed(Q_RUN, &old);
        EXPECT_EQ(old, 5);
        EXPECT_FLOAT_EQ(hero->run_frame, 5.0f + k.rate) << k.speed;
    }
    hero->run_frame = 17.9f;
    hero->forward_speed = 1.0f;
    int old;
    EXPECT_EQ(step_anim_frame_by_speed(Q_RUN, &old), 1);  // 18 frames: 19.025 wraps to 1.025
    // Starting over means from 0 with this frame's step still taken: 0 + 1.125, cut to 1.
    hero->run_frame = std::nanf("");
    EXPECT_EQ(step_anim_frame_by_speed(Q_RUN, &old), 1);  // a saved position that is no number starts over
}

// The second footstep (frame 13 of the run) flips the toggle, forward and
// backward alike.
TEST_F(HeroWorld, FootstepsFallOnTheSameFramesBothWays) {
    for (float speed : {1.0f, -1.0f}) {
        hero->anim_state = hero->drawn_state = ST_RUN;
        hero->run_direction = speed > 0 ? 1 : -1;
        hero->forward_speed = speed;
        // Each run starts three frames before frame 13 in its own direction. 40 steps of 1.125
        // cover 45 frames of an 18-frame list, so frame 13 is passed more than once.
        hero->run_frame = speed > 0 ? 10.0f : 16.0f;
        footstep_toggle = 0;
        std::vector<std::pair<int, int>> flips;
        for (int i = 0; i < 40; i++) {
            // Both values are read before the call, so each flip is stored with the frames on
            // either side of it.
            const int before = hero->anim_frame, toggle = footstep_toggle;
            animate_hero();
            if (footstep_toggle != toggle) flips.push_back({before, hero->anim_frame});
        }
        ASSERT_GE(flips.size(), 2u) << speed;
        for (auto [from, to] : flips) {
            if (speed > 0) {
                // The second half accepts a step that jumps from below 13 past the list's end.
                // Backward, the same two ways are mirrored.
                EXPECT_TRUE((from < 13 && to >= 13) || (to < from && from < 13)) << from << "->" << to;
            } else {
                EXPECT_TRUE((from > 13 && to <= 13) || (to > from && from > 13)) << from << "->" << to;
            }
        }
    }
}

// The throw has no flag of its own here, so bar_timer tells of it: the state's first frame sets it
// to 60, and so does the throw itself.
TEST_F(HeroWorld, TheThrowHappensOnceAtFrameEight) {
    for (int turns : {1, 3}) {
        set_frame_turns(turns);
        hero->anim_state = ST_THROW;
        hero->drawn_state = 0;
        animate_hero();
        EXPECT_EQ(stats->bar_timer, 60);
        int throws = 0, at = -1;
        for (int i = 0; i < 20; i++) {
            // Cleared before every frame, so that a 60 afterwards can only come from that frame.
            stats->bar_timer = 0;
            const int before = hero->anim_frame;
            animate_hero();
            if (stats->bar_timer == 60) throws++, at = before;
        }
        EXPECT_EQ(throws, 1) << turns;
        // The step must pass frame 8, not hit it: with 3 turns the frames go 0, 3, 6, 9, so the
        // throw falls on the step from 6. An equality test on 8 would miss it.
        EXPECT_LT(at, 8);
        EXPECT_GE(at + turns, 8);
        // The animation holds its last frame and gives up its priority, so the next request of any
        // rank can take over.
        EXPECT_EQ(hero->anim_frame, anim_count(Q_SPWEP) - 1);
        EXPECT_EQ(hero->anim_priority, 0);
    }
    set_frame_turns(1);
}

// A state number outside the known ones must not trap him: its priority drops to 0, so the next
// request replaces it.
TEST_F(HeroWorld, UnknownStatesAreLoggedAndGiveWay) {
    frame();  // a drawn frame to keep
    const RleSprite* shown = player_frame;
    ASSERT_NE(shown, nullptr);
    hero->anim_state = 555;
    hero->anim_priority = 5;
    animate_hero();
    EXPECT_EQ(hero->anim_priority, 0);
    EXPECT_EQ(player_frame, shown) << "the hero stays on screen as he was";
    EXPECT_NE(logdir.log().find("Unknown Damp Animation"), std::string::npos);
}

// Every state draws a frame inside its list, whatever its position.
TEST_F(HeroWorld, EveryStateDrawsAFrameOfItsLists) {
    const int states[] = {100, 101, 200, 201, 300, 400, 500, 600, 601, 700, 701, 702, 703, 800, 801,
                          803, 804, 805, 806, 807, 808, 809, 810, 900, 901, 1000, 1001, 1002};
    // The positions cover below the list, its start, its middle, past the end of short lists, and
    // a number far beyond them all, as a save could hold.
    for (int s : states)
        for (int pos : {-5, 0, 3, 40, 1 << 30})
            for (bool same : {false, true}) {
                reset_hero({50, 150, 0}, 123.0f);
                hero->anim_state = s;
                // A drawn state of 0 sends the state through its first-frame path, the same state
                // through its continuing one.
                hero->drawn_state = same ? s : 0;
                hero->anim_frame = pos;
                // The side conditions vary with the position, so looking up or down and gliding
                // are met without a loop of their own.
                hero->look_offset = pos > 3 ? 20.0f : -10.0f;
                hero->gliding = pos == 40;
                hero->hanging = 2;
                hero->player_firing = 1;
                hero->frame_counter = 1;
                animate_hero();
                ASSERT_NE(player_frame, nullptr) << s;
                const uint8_t* p = reinterpret_cast<const uint8_t*>(player_frame);
                // Being non-null is not enough: a bad index could give a pointer past the lists,
                // so the frame has to lie within the buffer that holds them.
                EXPECT_TRUE(p > anim_bytes && p < anim_bytes + 4 * 1024 * 1024) << s;
            }
}

// A mid-level save brings back the anchor and the offset as any words: an
// anchor far off the view stays off it, and the sum of the two is taken
// whole.
TEST_F(HeroWorld, ASpriteAnchorFarOffTheViewDrawsNothingOnIt) {
    constexpr int32_t MAX = INT32_MAX, MIN = INT32_MIN;
    // The drawn row is sprite_y plus the offset. MAX + MAX wraps to -2 in 32 bits and MIN + MIN to
    // 0, close to or on the view, so a narrow sum would draw there. MAX + (MIN + 200) is truly 199
    // and must be drawn.
    struct Case {
        int32_t x, y, offset;
        bool drawn;
    } cases[] = {
        {300, 280, -101, true}, {MAX, 280, -101, false}, {300, MAX, MAX, false},
        {300, MIN, MIN, false}, {MIN, MIN, MAX, false},   {300, MAX, MIN + 200, true},
    };
    for (const Case& c : cases) {
        reset_hero({50, 150, 0}, 0);
        hero->anim_state = ST_STAND;
        animate_hero();
        ASSERT_NE(player_frame, nullptr);
        // The first call chose a frame and also drew it, so the view is cleared before the call
        // whose pixels are counted.
        memset(ViewBuffer, 0, VIEW_BYTES);
        hero->sprite_x = c.x;
        hero->sprite_y = c.y;
        hero->sprite_offset = c.offset;
        animate_hero();
        size_t lit = 0;
        for (int i = 0; i < VIEW_BYTES; i++) lit += ViewBuffer[i] != 0;
        EXPECT_EQ(lit > 0, c.drawn) << c.x << " " << c.y << " + " << c.offset << ": " << lit << " pixels";
    }
}

// ---- damage ----

TEST_F(HeroWorld, DamageBySkillAndTheFlash) {
    // Skill 0 softens a hit but still takes at least 1 point, skill 1 takes it as it is, skill 2
    // doubles it. The flash rises by 75 for the small hits and 150 for 6 points taken, and ends at
    // 180 at most.
    struct Case {
        int skill, damage, flash, health, flash_after;
    } cases[] = {
        {0, 1, 0, 99, 75},   // at least 1
        {0, 3, 0, 98, 75},
        {2, 3, 0, 94, 150},
        {1, 8, 0, 92, 180},  // capped
        {1, 2, 170, 98, 180},
        {1, 0, 10, 100, 10}, // nothing taken, no flash
        {1, 2, INT32_MAX, 98, 180},  // a save's word: the cap
    };
    for (const Case& k : cases) {
        reset_hero({50, 150, 0}, 0);
        stats->health = 100;
        config.Skill = k.skill;
        hero->damage_flash = k.flash;
        damage_player(k.damage, nullptr);
        EXPECT_EQ(stats->health, k.health) << k.skill << " " << k.damage;
        EXPECT_EQ(hero->damage_flash, k.flash_after) << k.skill << " " << k.damage;
    }
}

// Who pays is decided before the health is touched: the down states and the safe time refuse the
// hit, a ridden vehicle takes it from its own points (30 - 12 = 18), and the snowboard protects
// nobody.
TEST_F(HeroWorld, DamageIsBlockedWhileDownAndGoesToARiddenVehicle) {
    for (int state : {ST_CRASH, ST_KNOCKED, ST_DYING}) {
        reset_hero({50, 150, 0}, 0);
        hero->anim_state = state;
        hero->hit_stun = 3;
        damage_player(5, nullptr);
        EXPECT_EQ(stats->health, 100) << state;
        // A refused hit also wipes the stun gathered so far, so he does not get up and fall over
        // again at once.
        EXPECT_EQ(hero->hit_stun, 0.0f);
    }
    reset_hero({50, 150, 0}, 0);
    hero->invulnerable_time = 0.5f;
    damage_player_at(5, 0);
    EXPECT_EQ(stats->health, 100);
    // This entry goes past the safe time and returns the points it took.
    EXPECT_EQ(damage_player_always(5, nullptr), 5);  // not stopped by it
    EXPECT_EQ(stats->health, 95);
    reset_hero({50, 150, 0}, 0);
    Alien& vehicle = *new_alien();
    vehicle.hit_points = 30;
    hero->held_alien = &vehicle;
    hero->ride_flags = RIDE_VEHICLE;
    damage_player(12, nullptr);
    EXPECT_EQ(stats->health, 95);
    EXPECT_EQ(+vehicle.hit_points, 18);
    hero->ride_flags = RIDE_SNOWBOARD;
    damage_player(5, nullptr);
    EXPECT_EQ(stats->health, 90);
    hero->held_alien = nullptr;
    stats->health = 0;
    EXPECT_EQ(damage_player_always(7, nullptr), 7);  // dead: unscaled, nothing changes
    EXPECT_EQ(stats->health, 0);
}

// Hits add up in a store that drains with time. Five points at once fill it far enough for the
// next frame to knock him down; one point a second drains away before the next arrives.
TEST_F(HeroWorld, FiveQuickPointsKnockDownATrickleNever) {
    settle();
    for (int i = 0; i < 5; i++) damage_player(1, nullptr);
    frame();
    EXPECT_EQ(hero->anim_state, ST_KNOCKED);
    // The knock-down grants 3 seconds of safety, and the same frame already takes its 1/30 off.
    EXPECT_FLOAT_EQ(hero->invulnerable_time, 3.0f - 1.0f / 30);
    // This hit falls in the safe time, so the health stays at the 95 left by the five points.
    damage_player(20, nullptr);
    EXPECT_EQ(stats->health, 95);
    for (int i = 0; i < 100; i++) frame();  // 3.3 s: safe no more
    EXPECT_LE(hero->invulnerable_time, 0.0f);
    EXPECT_NE(hero->anim_state, ST_KNOCKED);
    damage_player(1, nullptr);
    EXPECT_EQ(stats->health, 94);

    reset_hero({50, 150, 0}, 0);
    stats->health = 100;
    settle();
    for (int second = 0; second < 20; second++) {
        damage_player(1, nullptr);
        for (int i = 0; i < 30; i++) {
            frame();
            ASSERT_NE(hero->anim_state, ST_KNOCKED) << second;
        }
    }
    // 20 seconds at a point each: the trickle did land every time, so it was the slow pace that
    // kept him on his feet.
    EXPECT_EQ(stats->health, 80);
}

// The countdown starts with the death itself, the dying state not until the floor is within 13.
// From then on he is driven down at 64 or faster, so that the animation plays on the ground and
// not in the air.
TEST_F(HeroWorld, ADeathInTheAirIsSlammedDownOnceTheGroundIsNear) {
    reset_hero({50, 150, 40}, 0);
    stats->health = 0;
    frame();
    EXPECT_NE(hero->anim_state, ST_DYING);  // 40 up: the ground is not within 13
    EXPECT_EQ(hero->dying_countdown, 240);
    for (int i = 0; i < 100 && hero->anim_state != ST_DYING; i++) frame();
    EXPECT_EQ(hero->anim_state, ST_DYING);
    EXPECT_LE(hero->position.z, 13.0f);
    EXPECT_LE(hero->vertical_speed, -64.0f);
    EXPECT_FLOAT_EQ(hero->invulnerable_time, 3.0f - 1.0f / 30);
}

// The controls are wiped after the frame has used them, so input lasts one frame into death. On
// the ground the countdown and the dying state start together.
TEST_F(HeroWorld, TheDeadHeroTakesNoInputAndTheCountdownRuns) {
    settle();
    stats->health = 0;
    frame(forward_controls());
    EXPECT_EQ(hero->forward_speed, 0.3f);  // this frame's own input still moved him
    EXPECT_EQ(controls.forward_step, 0.0f);
    EXPECT_EQ(hero->dying_countdown, 240);
    EXPECT_EQ(hero->anim_state, ST_DYING);

    // Riding, no dying state can play: the countdown carries the death.
    reset_hero({50, 150, 0}, 0);
    stats->health = 100;
    settle();
    Alien& vehicle = *new_alien();
    vehicle.in_use = 1;
    vehicle.flag_word = 0x02000000u;
    hero->held_alien = &vehicle;
    hero->ride_flags = RIDE_VEHICLE;
    stats->health = 0;
    // The first frame sets the countdown to 240 and each of the other ten takes 1 off, which gives
    // 230.
    for (int i = 0; i < 11; i++) frame();
    EXPECT_EQ(hero->dying_countdown, 230);
    frame();
    while (hero->dying_countdown > 1) frame();
    EXPECT_EQ(hero->damage_flash, 3);  // the flash starts with the countdown's end
    EXPECT_NE(hero->anim_state, ST_DYING);
    hero->held_alien = nullptr;
}

// A save brings the countdown back as any word: it runs down to 1 from
// the bottom of the word as from any other.
TEST_F(HeroWorld, TheDyingCountdownFromEitherEndOfTheWord) {
    // The steps are uneven: 211 loses 1, 210 loses 31, and 20 lands on 1 instead of passing it. A
    // plain subtraction from the bottom of the word would wrap to a large count and put the death
    // off.
    struct Case {
        int32_t from, want;
    } cases[] = {{INT32_MIN, 1}, {INT32_MIN + 5, 1}, {INT32_MAX, INT32_MAX - 1}, {211, 210}, {210, 179}, {20, 1}};
    for (const Case& c : cases) {
        hero->dying_countdown = c.from;
        run_dying_countdown();
        EXPECT_EQ(hero->dying_countdown, c.want) << c.from;
    }
}

// ---- sniper mode ----

TEST_F(HeroWorld, LeavingSniperModePutsTheWalkingViewBack) {
    leave_sniper_mode();  // off already: nothing
    EXPECT_EQ(hero->anim_state, 0);
    // Each field starts at a value other than the one expected back, so a field that leaving
    // forgets to restore shows up.
    hero->sniper_mode = 1;
    hero->scope_phase = 3;
    hero->camera_distance = 0;
    hero->camera_height = 4.0f;
    hero->sprite_offset = 12;
    hero->look_offset = 20;
    hero->forward_speed = 3;
    hero->anim_priority = 8;
    scope_overlay = 1;
    camera->zoom = 6.0f;
    arena->camera_pitch = 10.0f;
    leave_sniper_mode();
    EXPECT_EQ(hero->sniper_mode, 0);
    EXPECT_EQ(hero->scope_phase, 0);
    EXPECT_EQ(scope_overlay, 0);
    EXPECT_EQ(camera->zoom, 2.4f);
    // The pitch is not a fixed number: it comes back from the arena's camera_pitch, set to 10
    // above.
    EXPECT_EQ(camera->pitch, 10.0f);
    EXPECT_EQ(hero->camera_distance, 8.0f);
    EXPECT_EQ(hero->camera_height, 4.5f);
    EXPECT_EQ(hero->sprite_offset, -101);
    EXPECT_EQ(hero->look_offset, 0.0f);
    EXPECT_EQ(hero->forward_speed, 0.0f);
    // With the priority at 0 the standing state holds nothing up, and the first request after the
    // scope takes over.
    EXPECT_EQ(hero->anim_priority, 0);
    EXPECT_EQ(hero->anim_state, ST_STAND);
}

// ---- development keys ----

TEST_F(HeroWorld, DevelopmentKeysActBehindTheirGates) {
    // These switches belong to the shared game state, so their values are kept here and put back
    // at the end for the tests that follow.
    const int debug = game_state.debug_mode, pause = game_state.pause_enabled, m = game_state.letter_flag_m,
              v = game_state.letter_flag_v;
    game_state.debug_mode = 1;
    game_state.pause_enabled = 1;
    game_state.letter_flag_m = 1;
    game_state.letter_flag_v = 1;
    // G: gravity and collision off together, the hero reset to standing.
    hero->anim_state = ST_JUMP;
    hero->vertical_speed = 12;
    hero->jumping = 1;
    // Keys are pressed by writing the input fields directly. Nothing clears them between calls
    // here, so each is released by hand, or the next call would act on it again.
    input.fixed.new_g = 1;
    run_development_keys();
    input.fixed.new_g = 0;
    EXPECT_EQ(hero->gravity_on, 0);
    EXPECT_EQ(hero->collision_on, 0);
    EXPECT_EQ(hero->anim_state, ST_STAND);
    EXPECT_EQ(hero->vertical_speed, 0.0f);
    EXPECT_EQ(hero->jumping, 0);
    // B steps the background 0, 1, -1, 0.
    background_mode = 0;
    std::vector<int> modes;
    for (int i = 0; i < 3; i++) {
        input.fixed.new_b = 1;
        run_development_keys();
        modes.push_back(background_mode);
    }
    input.fixed.new_b = 0;
    EXPECT_EQ(modes, (std::vector<int>{1, -1, 0}));
    // Home lowers the top-down height, never below 20.
    top_down_height = 21.0f;
    // Two calls are made from 21, so the second would go below the limit if it were not held at
    // 20.
    input.fixed.held_home = 1;
    run_development_keys();
    run_development_keys();
    input.fixed.held_home = 0;
    EXPECT_EQ(top_down_height, 20.0f);
    top_down_height = 50.0f;
    // Shift with Up held moves the sprite a pixel every frame, as the other
    // held rows do; only the first frame is a new press.
    hero->sprite_offset = -101;
    input.fixed.shift_held = 1;
    input.fixed.held_up = 1;
    // The press flag is dropped after the first of three calls while held_up stays set, so a move
    // tied to the press would give one pixel instead of three.
    input.fixed.new_up = 1;
    for (int i = 0; i < 3; i++) {
        run_development_keys();
        input.fixed.new_up = 0;
    }
    input.fixed.held_up = 0;
    input.fixed.held_down = 1;
    run_development_keys();
    input.fixed.held_down = input.fixed.shift_held = 0;
    // Three frames up and one down: -101 - 3 + 1 = -103.
    EXPECT_EQ(hero->sprite_offset, -103);
    // The detail key is the display screen's switch: saved with the settings.
    const int32_t detail = config.ForcePCorrect;
    // Cleared first, so that the 1 found afterwards was set by the key.
    config.settings_changed = 0;
    input.fixed.new_equals = 1;
    run_development_keys();
    input.fixed.new_equals = 0;
    EXPECT_EQ(config.ForcePCorrect, !detail);
    EXPECT_EQ(config.settings_changed, 1);
    config.ForcePCorrect = detail;
    config.settings_changed = 0;
    // \ toggles both box views; N reports the arena and the memory.
    input.fixed.new_backslash = 1;
    input.fixed.new_n = 1;
    run_development_keys();
    input.fixed.new_backslash = input.fixed.new_n = 0;
    EXPECT_EQ(hero->dev_boxes, 1);
    EXPECT_EQ(alien_debug_boxes, 1);
    EXPECT_NE(logdir.log().find("Stats arena ROOM"), std::string::npos);
    // Without the debug switch the aliens key does nothing.
    game_state.debug_mode = 0;
    // The other switches are still on, so the debug switch alone is what holds this key back.
    input.fixed.new_j = 1;
    run_development_keys();
    input.fixed.new_j = 0;
    EXPECT_EQ(hero->aliens_active, 1);
    alien_debug_boxes = 0;
    game_state.debug_mode = debug;
    game_state.pause_enabled = pause;
    game_state.letter_flag_m = m;
    game_state.letter_flag_v = v;
}

}  // namespace
