// Doors between two arenas over frames with the hero walking in and out of
// their radius, their options, and the swinging alien's pendulum.
#include <cmath>
#include <cstring>

#include "tests/main/aliens/world/special_world.h"

namespace {

// Steps a door between two arenas, and then a swinging alien, through their updates and checks
// state, position and arena calls after each stage. The door fixture builds a closed-looking door
// by hand, without the script command, and the tests move the hero by x alone to bring him near or
// far. frame runs the world's step, whereas update_door, update_swing, update_pickup and
// update_falling_bomb are called directly where a single step matters. Calls to show an arena are
// recorded in world_record.shown, with a null entry for hiding.
struct DoorFrames : SpecialWorld {
    Alien* door = nullptr;
    void SetUp() override {
        SpecialWorld::SetUp();
        special_level();
        world_record.show_pass = false;
        door = create_enemy(&arenas[0], 0, 0, 0, 1, T_DOOR, nullptr, 1);
        door->flag_word = 0x1108000;
        AlienDoor d = door->door;
        d.other_arena = &arenas[1];
        d.open_anim = at("door_anim");
        d.close_anim = at("door_anim");
        d.lock_parts = 1u << 1;
        d.frame_parts = 1u << 2;
        door->door = d;
        door->heading = 90.0f;
    }
    uint32_t state() const { return door->door.link_flags; }
    void hero_at(float x) { hero->position = {x, 0, 0}; }
};

TEST_F(DoorFrames, OpensForTheHeroShowsTheArenaBehindAndClosesWhenHeLeaves) {
    struct Step {
        float hero_x;
        uint32_t state;           // link_flags after the frame
        size_t shown;             // show_arena calls so far
        uint32_t hidden;          // hidden parts: lock 2, frame 4
    };
    // The open and the close animation run three frames each.
    const Step steps[] = {
        {50, DOOR_CLOSED, 0, 6},  {15, DOOR_OPENING, 1, 2}, {15, DOOR_OPENING, 1, 2}, {15, DOOR_OPENING, 1, 2},
        {15, DOOR_OPEN, 1, 2},    {25, DOOR_CLOSING, 1, 2}, {25, DOOR_CLOSING, 1, 2}, {25, DOOR_CLOSING, 1, 2},
        {25, DOOR_CLOSED, 2, 6},  {25, DOOR_CLOSED, 2, 6},
    };
    int i = 0;
    for (const Step& s : steps) {
        hero_at(s.hero_x);
        frame();
        EXPECT_EQ(state(), s.state) << "frame " << i;
        EXPECT_EQ(world_record.shown.size(), s.shown) << "frame " << i;
        EXPECT_EQ(+door->hidden_parts, s.hidden) << "frame " << i;
        i++;
    }
    ASSERT_EQ(world_record.shown.size(), 2u);
    EXPECT_EQ(world_record.shown[0], &arenas[1]) << "the arena behind";
    EXPECT_EQ(world_record.shown[1], nullptr) << "hidden again once closed";
}

TEST_F(DoorFrames, FollowsTheHeroIntoTheOtherArenaTurnedAbout) {
    hero->current_arena = &arenas[1];
    hero->secondary_arena = &arenas[0];
    hero->secondary_active = 1;
    hero_at(5);
    frame(0);
    EXPECT_EQ(door->arena.get(), &arenas[1]) << "moved in the same update";
    EXPECT_EQ(arenas[1].aliens.get(), door);
    EXPECT_EQ(door->door.other_arena.get(), &arenas[0]);
    // The door is turned by half a circle, 90 + 180 = 270, since it is now seen from the other
    // arena.
    EXPECT_FLOAT_EQ(+door->heading, 270.0f);
    EXPECT_EQ(state(), DOOR_OPENING) << "its own step ran before the move";
    EXPECT_TRUE(world_record.shown.empty()) << "the arena behind it is the shown secondary";

    // Closed again, the secondary hidden: the arena it left is shown.
    AlienDoor d = door->door;
    // Set back to closed by hand so that the next frame starts a fresh opening, the only moment at
    // which the arena behind gets shown here.
    d.link_flags = DOOR_CLOSED;
    door->door = d;
    hero->secondary_active = 0;
    frame(1);
    EXPECT_EQ(state(), DOOR_OPENING);
    ASSERT_EQ(world_record.shown.size(), 1u);
    EXPECT_EQ(world_record.shown[0], &arenas[0]);
}

TEST_F(DoorFrames, OptionsLockHoldOpenAndHide) {
    struct Case {
        const char* what;
        uint32_t options;
        bool animated;
        float near_x, far_x;
        uint32_t after_near;      // state after 6 frames near
        uint32_t after_far;       // state after 6 more frames far
        uint32_t hidden_near;     // hidden parts after the near frames
        bool hidden_while_open;
    };
    // Near the hero, 4 means the lock part is visible and the frame part hidden, as on a locked
    // door. With the lock kept hidden both bits are set, giving 6. An open door hides only its
    // lock, giving 2.
    const Case cases[] = {
        {"locked", DOOR_LOCKED, true, 5, 50, DOOR_CLOSED, DOOR_CLOSED, 4, false},
        {"locked, lock kept hidden", DOOR_LOCKED | DOOR_LOCK_HIDDEN, true, 5, 50, DOOR_CLOSED, DOOR_CLOSED, 6, false},
        {"stays open", DOOR_STAYS_OPEN, true, 5, 50, DOOR_OPEN, DOOR_OPEN, 2, false},
        {"no animation", 0, false, 5, 50, DOOR_OPEN, DOOR_CLOSED, 2, false},
        {"hidden while open", DOOR_HIDDEN_OPEN, true, 5, 50, DOOR_OPEN, DOOR_CLOSED, 2, true},
    };
    for (const Case& c : cases) {
        AlienDoor d = door->door;
        d.link_flags = DOOR_CLOSED | c.options;
        d.open_anim = c.animated ? at("door_anim") : nullptr;
        d.close_anim = d.open_anim;
        door->door = d;
        // One door serves all the cases, so the running animation and the hidden flag of the case
        // before are cleared along with its state.
        door->anim = nullptr;
        door->flag_word &= ~ALIEN_HIDDEN;
        hero_at(c.near_x);
        // Six frames cover the three of the animation and the change to open in the fourth, so the
        // state has settled when it is read.
        for (int i = 0; i < 6; i++) frame();
        EXPECT_EQ(state() & 0xF, c.after_near) << c.what;
        EXPECT_EQ(state() & ~0xFu, c.options) << c.what << ": the options stay";
        EXPECT_EQ(+door->hidden_parts, c.hidden_near) << c.what;
        EXPECT_EQ((door->flag_word & ALIEN_HIDDEN) != 0, c.hidden_while_open) << c.what;
        hero_at(c.far_x);
        for (int i = 0; i < 6; i++) frame();
        EXPECT_EQ(state() & 0xF, c.after_far) << c.what;
        // A door may be hidden only while its open bit is set; closing has to make it visible
        // again.
        EXPECT_FALSE((door->flag_word & ALIEN_HIDDEN) && !(state() & DOOR_OPEN)) << c.what;
    }
}

TEST_F(DoorFrames, WithoutAnAnimationItOpensOnTheNextStepAndOpeningClearsBlownOpen) {
    AlienDoor d = door->door;
    d.open_anim = nullptr;
    d.link_flags = DOOR_CLOSED | DOOR_BLOWN_OPEN | 0x200;
    door->door = d;
    hero_at(5);
    // Stepped directly, so that the two state changes can be seen one at a time: closed to
    // opening, then opening to open. The blown-open bit outlasts the first step and goes with the
    // second.
    update_door(door);
    EXPECT_EQ(state(), DOOR_OPENING | DOOR_BLOWN_OPEN | 0x200u);
    update_door(door);
    EXPECT_EQ(state(), DOOR_OPEN | 0x200u) << "open on the next step; bits from 0x100 up kept";
}

// A pendulum released at 30 degrees from rest.
struct Swing : SpecialWorld {
    Alien* a = nullptr;
    void SetUp() override {
        SpecialWorld::SetUp();
        special_level();
        a = make(T_PLAIN, {0, 0, 10});
        // With the pivot at z 40 and a rope of 30, the alien hangs at z 10 when its pitch is 0.
        // Its starting position is that rest point although its pitch is 30; the first update puts
        // it where the pitch says.
        a->start_position = {0, 0, 40};
        a->pitch = 30.0f;
        a->heading = 0.0f;
        AlienSwing s{};
        s.swing_speed = 0.0f;
        s.rope_length = 30.0f;
        s.swing_gain = 0.4f;
        s.heading_target = 0.0f;
        a->swing = s;
        a->flag_word |= ALIEN_SWINGS;
    }
};

TEST_F(Swing, SwingsThroughTheBottomAndTurnsItsPlaneTowardTheHero) {
    hero->position = {0, 100, 0};  // 90 degrees off the swing plane: folded to -90..90, clamped to 15
    update_swing(a);
    EXPECT_FLOAT_EQ(+a->swing.heading_target, 15.0f) << "the release is a reversal: at most 15 degrees";
    EXPECT_NEAR(+a->heading, 10.0f / 30.0f, 1e-5) << "10 degrees a second";
    const Vector p = a->position;
    // At 30 degrees this gives x = 30 * 0.5 = 15 and z = 40 - 30 * 0.866 = 14.02.
    EXPECT_NEAR(p.x, 30.0f * std::sin(30.0f * float(M_PI) / 180), 1e-3) << "placed from the old pitch";
    EXPECT_NEAR(p.z, 40.0f - 30.0f * std::cos(30.0f * float(M_PI) / 180), 1e-3);
    float rope[6];
    memcpy(rope, a->lines[0], sizeof rope);
    EXPECT_FLOAT_EQ(rope[5], 40.0f) << "the rope ends at the pivot";
    EXPECT_EQ(+a->line_mask, 1);
    EXPECT_EQ(+a->line_colour, 1);

    float lowest = 30.0f;
    int reversals = 0, frames = 0;
    // Taken after the first update, because the release speed of 0 would make the product below 0
    // and count as a reversal at once.
    float prev_speed = a->swing.swing_speed;
    // The limit of 400 frames turns a pendulum that never reverses into a failed check instead of
    // an endless loop.
    while (reversals < 1 && frames < 400) {
        update_swing(a);
        const float speed = a->swing.swing_speed;
        if (speed * prev_speed <= 0.0f) reversals++;
        prev_speed = speed;
        lowest = std::fmin(lowest, +a->pitch);
        frames++;
    }
    EXPECT_EQ(reversals, 1);
    EXPECT_LT(lowest, -25.0f) << "through 0 to the other side";
    EXPECT_GT(+a->swing.swing_speed, 0.0f) << "reversed";
    EXPECT_NEAR(+a->heading, 15.0f + 10.0f / 30.0f, 1e-4)
        << "reached the first target at 10 a second, held there, and turns on toward the next";
    // The new target is set at the reversal from the heading reached by then: 15 + 15 = 30.
    EXPECT_NEAR(+a->swing.heading_target, 30.0f, 1e-4) << "the next turn of at most 15";
}

}  // namespace

namespace {

// Kind data that a script overwrote (or an alien a script made a door) is
// not followed: references that name nothing of the level are none.
TEST_F(DoorFrames, KindDataThatNamesNothingIsNotFollowed) {
    AlienDoor d = door->door;
    d.other_arena = ref32<Arena>::raw(ref32<Arena>(&arenas[1]).raw() + 7);  // inside a record, not one
    d.sound_opening = ref32<char>::raw(ref32<Alien>(door).raw());           // no blob text
    door->door = d;
    hero_at(5);
    frame();
    EXPECT_EQ(state(), DOOR_OPENING) << "it still opens";
    EXPECT_TRUE(world_record.shown.empty()) << "but shows no arena";
    // With a valid link this would make the door follow the hero, as in the test above; here it
    // has to stay in its own arena.
    hero->current_arena = &arenas[1];
    frame();
    EXPECT_EQ(door->arena.get(), &arenas[0]) << "and follows into none";

    Alien* p = make(T_ITEM, {0, 0, 0});
    p->flag_word = ALIEN_PICKUP;
    p->pickup.parachute = ref32<Alien>::raw(ref32<Alien>(door).raw() + 4);
    update_pickup(p);
    // The update clears the bad reference itself, and the door alien it pointed into is left in
    // use.
    EXPECT_EQ(+p->pickup.parachute.raw(), 0u) << "no parachute to fold";
    EXPECT_EQ(+door->in_use, 1);

    Alien* b = make(T_ITEM, {0, 0, 50});
    b->flag_word = 0x40000806;
    b->bomb.fall_target = ref32<Vector>::raw(ref32<Alien>(door).raw() + 3);
    update_falling_bomb(b);
    EXPECT_FLOAT_EQ(+b->position.x, 0.0f) << "no target to drift to";
}

}  // namespace
