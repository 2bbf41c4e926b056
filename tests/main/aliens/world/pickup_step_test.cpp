// The pick-up step: the parachute of a dropped pick-up, its landing and
// folding, the big health that runs from the hero, and the turning of the
// others.
#include <cmath>

#include "tests/main/aliens/world/special_world.h"

namespace {

// Each test builds a special level, places pick-ups through pickup() and calls update_pickup by
// hand. No other game step runs between calls, so whatever the step reads, such as contact,
// position or the landed bit, has to be set by the test first.
struct PickupStep : SpecialWorld {
    Alien* pickup(int type, Vector at, float vz) {
        Alien* p = make(type, at);
        p->flag_word = ALIEN_PICKUP | ALIEN_FALLS | ALIEN_COLLIDES | ALIEN_NOT_TARGET;
        p->velocity = {0, 0, vz};
        p->heading = 0.0f;
        return p;
    }
    Alien* chute_of(Alien* p) { return p->pickup.parachute; }
};

TEST_F(PickupStep, AFallingPickupGetsItsParachuteOnlyOnceItFallsFast) {
    struct Case {
        const char* what;
        float vz;
        bool chute_type;
        float vz_after;
        bool chute;
    };
    const Case cases[] = {
        {"thrown upward", 10.0f, true, 10.0f, false},
        {"falling slowly", -15.0f, true, -15.0f, false},
        {"falling fast", -20.0f, true, -15.0f, true},
        {"no SW_CHUTE", -20.0f, false, -15.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument lists the names the level goes without. The level is built afresh for
        // each case because only the last one lacks the parachute's type. That case shows the fall
        // is still held to -15 when no parachute can be made.
        special_level("", 10, c.chute_type ? std::vector<std::string>{} : std::vector<std::string>{"SW_CHUTE"});
        Alien* p = pickup(T_ITEM, {10, 10, 80}, c.vz);
        update_pickup(p);
        EXPECT_FLOAT_EQ(+p->velocity.z, c.vz_after);
        Alien* chute = chute_of(p);
        ASSERT_EQ(chute != nullptr, c.chute);
        if (!chute) continue;
        EXPECT_EQ(+chute->type_index, T_CHUTE);
        EXPECT_EQ(+chute->flag_word, 0x820u);
        EXPECT_EQ(+chute->move_mode, 74);
        EXPECT_EQ(chute->target.get(), p);
        EXPECT_EQ(+chute->target_a, 0);
        update_pickup(p);
        EXPECT_EQ(chute_of(p), chute) << "one parachute";
        remove_alien(chute);
        remove_alien(p);
    }
}

TEST_F(PickupStep, ItLandsAboveTheFloorAndFoldsItsParachuteInFourFifthsOfASecond) {
    special_level();
    Alien* p = pickup(T_ITEM, {10, 10, 80}, -20.0f);
    update_pickup(p);
    Alien* chute = chute_of(p);
    ASSERT_NE(chute, nullptr);
    EXPECT_FLOAT_EQ(+chute->scale, 1.0f);
    // Nothing moves the pick-up here, so the landing is staged: floor contact and z 0 are set by
    // hand, and the next update lifts it to its hover height, 0 + 1.5.
    p->contact = CONTACT_FLOOR;
    p->position = {10, 10, 0};
    update_pickup(p);
    EXPECT_FLOAT_EQ(+p->hover_height, 1.5f);
    EXPECT_FLOAT_EQ(+p->position.z, 1.5f);
    EXPECT_TRUE(p->flag_word & 0x20000) << "landed";
    int updates = 0;
    // At 30 updates a second, 0.8 s is 24 updates; one more is allowed for rounding. The limit of
    // 100 ends the loop if the parachute never goes.
    while (chute_of(p) && updates < 100) {
        update_pickup(p);
        updates++;
    }
    EXPECT_GE(updates, 24);
    EXPECT_LE(updates, 25);
    EXPECT_EQ(+chute->in_use, 0) << "removed";
}

TEST_F(PickupStep, TheBigHealthRunsWhileTheHeroIsNearAndIdlesBeyond) {
    special_level();
    Alien* p = pickup(T_H150, {0, 0, 0}, 0.0f);
    p->flag_word = ALIEN_PICKUP | ALIEN_NOT_TARGET | 0x20000;  // landed
    play_level_anim(p, level_sprites.idle_anim, 0.0f);
    struct Step {
        float hero_x;
        bool running;
    };
    // The hero west of it: it flees east (heading 0).
    const Step steps[] = {{-25, false}, {-19, true}, {-25, true}, {-31, true}, {-32, false}, {-25, false}};
    // The steps share one pick-up and their order matters. At 25 away it idles, runs or idles
    // again depending on what it did before: running starts by 19 and stops only between 31 and
    // 32.
    for (const Step& s : steps) {
        hero->position = {s.hero_x, 0, 0};
        p->push = {0, 0, 0};
        update_pickup(p);
        EXPECT_EQ(p->anim.get() == level_sprites.run_anim, s.running) << "hero at " << s.hero_x;
        EXPECT_EQ((p->flag_word & ALIEN_ANIM_LOOPS) != 0, s.running) << "the run loops, the idle does not";
        EXPECT_FLOAT_EQ(+p->hover_height, 0.0f);
    }
    // Running: pushed along its heading, turning away from the hero at 270 a second.
    hero->position = {0, -10, 0};
    p->heading = 0.0f;
    play_level_anim(p, level_sprites.run_anim, 0.0f);
    update_pickup(p);
    // Exactly 40 on x means the push uses heading 0, from before this update's turn; after it, x
    // would be 40 cos 9, about 39.5. The turn is 270 / 30 = 9.
    EXPECT_FLOAT_EQ(+p->push.x, 40.0f);
    EXPECT_FLOAT_EQ(+p->heading, 9.0f) << "toward 90, 270 degrees a second";
    EXPECT_TRUE(p->flag_word & ALIEN_FALLS);
}

TEST_F(PickupStep, LyingPickupsTurnButTheSealAndBoneDoNot) {
    special_level();
    Alien* turning = pickup(T_ITEM, {0, 0, 0}, 0.0f);
    Alien* seal = pickup(T_SEAL, {5, 0, 0}, 0.0f);
    turning->flag_word = seal->flag_word = ALIEN_PICKUP;
    // Ten updates at 180 / 30 = 6 degrees each make 60.
    for (int i = 0; i < 10; i++) {
        update_pickup(turning);
        update_pickup(seal);
    }
    EXPECT_NEAR(+turning->heading, 60.0f, 1e-3) << "180 degrees a second";
    EXPECT_FLOAT_EQ(+seal->heading, 0.0f);
}

}  // namespace
