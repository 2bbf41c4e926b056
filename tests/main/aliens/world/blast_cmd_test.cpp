// Explosions, contact damage and blasts: the explosion point's operand
// forms, contact damage per touching part and against other aliens with
// its options, the blow-up and the direct hurt.
#include "main/aliens/worldcmd.h"
#include "tests/main/aliens/world/world_fixture.h"

namespace {

// These tests run explosion and damage commands from small scripts, or call contact_damage
// directly, and compare the recorded explosions, blasts and damages with worked-out values.
// Contact is decided by boxes, which the tests write by hand as six floats so that no placement or
// movement is needed first. Commands that end the alien are also checked for stopping its script,
// by a debug print behind them that must not reach the log.
void set_box(float* box, Vector lo, Vector hi) {
    // Low corner first, then high, so x is at 0 and 3 and z at 2 and 5; tests below use these
    // indexes directly. The box must have room for six floats.
    const float b[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    memcpy(box, b, sizeof b);
}

struct Blasting : WorldCommands {
    void SetUp() override {
        WorldCommands::SetUp();
        world_record.blasts_pass = false;
    }
    // A guard whose box and parts' boxes are those placement would give
    // at (x, 0, 0): body x-2..x+2, head x-1..x+1 above it.
    Alien* placed(const char* label, float x) {
        Alien* a = guard(label, {x, 0, 0});
        set_box(a->world_box, {x - 2, -2, 0}, {x + 2, 2, 8});
        // Part boxes are reached through the type, so aliens that share a type share them and the
        // latest placed() call sets them for each. A test that relies on part boxes should place
        // that alien last.
        ModelPart* parts = a->type->parts;
        set_box(parts[0].world_box, {x - 2, -2, 0}, {x + 2, 2, 6});
        set_box(parts[1].world_box, {x - 1, -1, 6}, {x + 1, 1, 8});
        return a;
    }
};

TEST_F(Blasting, TheExplosionPointsOperandForms) {
    // The first operand picks how the point is read: 3 is a reference point, 1 an offset from the
    // alien, 2 a point in its own frame, 0 a point in the world. At heading 0 the frame's first
    // axis runs against x, so 10 from an alien at 100 gives 90.
    level("s: OP_EXPLOSION 3 1 2.0\n OP_EXPLOSION 1 1 2 3 1.5\n OP_EXPLOSION 2 10 0 0 1.0\n"
          " OP_EXPLOSION 0 7 8 9 0.5\n OP_EXPLOSION 3 8 1.0\n"
          " OP_EXPLOSION_BLAST 3 1 2.0 15.9 -20.7 3\n .end\n");
    Alien* a = guard("s", {100, 100, 10}, 0.0f);
    a->ref_points[1] = {4, 5, 6};
    run_alien_script(a);
    ASSERT_EQ(world_record.explosions.size(), 5u) << "reference point 8 makes none";
    struct Case {
        Vector at;
        float scale;
    } cases[] = {{{4, 5, 6}, 2.0f}, {{101, 102, 13}, 1.5f}, {{90, 100, 10}, 1.0f}, {{7, 8, 9}, 0.5f},
                 {{4, 5, 6}, 2.0f}};
    for (int i = 0; i < 5; i++) {
        const WorldRecord::Explosion& e = world_record.explosions[i];
        // x and y get a tolerance while z, scale and arena are compared exactly.
        EXPECT_NEAR(e.point.x, cases[i].at.x, 1e-4) << i;
        EXPECT_NEAR(e.point.y, cases[i].at.y, 1e-4) << i;
        EXPECT_EQ(e.point.z, cases[i].at.z) << i;
        EXPECT_EQ(e.scale, cases[i].scale) << i;
        EXPECT_EQ(e.arena, &arenas[0]) << i;
    }
    ASSERT_EQ(world_record.blasts.size(), 1u);
    const WorldRecord::Blast& b = world_record.blasts[0];
    // Radius and damage lose their fractions toward zero: 15.9 becomes 15 and -20.7 becomes -20,
    // not -21.
    EXPECT_EQ(b.radius, 15.0f);
    EXPECT_EQ(b.damage, -20);
    EXPECT_EQ(b.count_kills, 1);
    EXPECT_EQ(b.source, nullptr);
    EXPECT_EQ(b.targets, 3);
    EXPECT_EQ(b.kind, -5);
    EXPECT_EQ(b.point.y, 5.0f);
}

TEST_F(Blasting, EachTouchingVisiblePartHurtsThePlayerOnce) {
    level("s: .end\n");
    Alien* a = placed(nullptr, 0);
    struct Case {
        const char* what;
        Vector lo, hi;
        uint32_t hidden;
        // The body spans z 0 to 6 and the head 6 to 8, so a hero reaching up to 3 meets the body
        // alone. Hidden value 2 is the bit of part 1, the head.
        size_t hurts;
    } cases[] = {
        {"both parts", {-1, -1, 0}, {1, 1, 10}, 0, 2},
        {"the body only", {-1, -1, 0}, {1, 1, 3}, 0, 1},
        {"the head hidden", {-1, -1, 0}, {1, 1, 10}, 2, 1},
        {"outside the alien's box", {5, 5, 0}, {6, 6, 10}, 0, 0},
    };
    for (const Case& k : cases) {
        world_record.damages.clear();
        set_box(hero->box, k.lo, k.hi);
        a->hidden_parts = k.hidden;
        // The result says whether anything was hit, not how often: two hurts still return 1.
        EXPECT_EQ(contact_damage(a, 0x01, 7, 0), k.hurts ? 1 : 0) << k.what;
        ASSERT_EQ(world_record.damages.size(), k.hurts) << k.what;
        for (const WorldRecord::Damage& d : world_record.damages) {
            EXPECT_EQ(d.damage, 7);
            EXPECT_FALSE(d.by_angle);
        }
    }
}

TEST_F(Blasting, OtherAliensAreHurtUnlessFlaggedOrUnhurtable) {
    level("s: .end\n");
    Alien* a = placed(nullptr, 0);
    // Unusual values, so that the victim's hit heading and pitch can be seen to come from the
    // alien that hurt it.
    a->heading = 33.0f;
    a->pitch = 4.0f;
    // Placed at 3, its box runs from 1 to 5 and overlaps the attacker's -2 to 2; the one at 30
    // starts at 28 and is out of reach.
    Alien* victim = placed(nullptr, 3);
    Alien* not_target = placed(nullptr, 3);
    not_target->flag_word |= ALIEN_NOT_TARGET;
    Alien* shot = placed(nullptr, 3);
    shot->flags[1] |= 0x08;
    Alien* tough = placed(nullptr, 3);
    tough->hit_points = 65000;
    Alien* dies = placed(nullptr, 3);
    // As many points as the damage: 5 - 5 leaves 0, which already kills.
    dies->hit_points = 5;
    Alien* away = placed(nullptr, 30);
    // Mask 0x02 hurts other aliens and 0x01 the player, so no player damage may be recorded here.
    EXPECT_EQ(contact_damage(a, 0x02, 5, 0), 1);
    EXPECT_EQ(+victim->hit_points, 5);
    EXPECT_EQ(+victim->hit_mark, 0xFD);
    EXPECT_EQ(+victim->hit_kind, -4);
    EXPECT_EQ(+victim->hit_heading, 33.0f);
    EXPECT_EQ(+victim->hit_pitch, 4.0f);
    EXPECT_EQ(+not_target->hit_points, 10);
    EXPECT_EQ(+not_target->hit_mark, 0);
    EXPECT_EQ(+shot->hit_points, 10);
    EXPECT_EQ(+tough->hit_points, 65000);
    EXPECT_EQ(+tough->hit_mark, 0xFD) << "marked though it takes no damage";
    EXPECT_EQ(+dies->in_use, 0) << "killed";
    EXPECT_EQ(+away->hit_mark, 0);
    EXPECT_EQ(+a->hit_points, 10) << "never itself";
    EXPECT_TRUE(world_record.damages.empty());
}

TEST_F(Blasting, TheOptionsKillTheAlienOrJumpOnAHit) {
    // The operands are the mask, the damage and the option; option 1 kills the alien that hit, and
    // option 2 takes one more operand, the label to go to.
    level("kill: OP_CONTACT_DAMAGE 2 1 1\n OP_DEBUG_PRINT 0 \"went on\"\n .end\n"
          "jump: OP_CONTACT_DAMAGE 2 1 2 hit\n OP_DEBUG_PRINT 0 \"no hit\"\n .end\n"
          "hit: OP_DEBUG_PRINT 0 \"jumped\"\n .end\n");
    Alien* victim = placed(nullptr, 3);
    // Enough points to outlive the hits of 1, so the same victim serves both the killer and the
    // jumper.
    victim->hit_points = 100;
    Alien* killer = placed("kill", 0);
    run_alien_script(killer);
    EXPECT_EQ(+killer->in_use, 0);
    EXPECT_EQ(log().find("went on"), std::string::npos);

    Alien* jumper = placed("jump", 0);
    run_alien_script(jumper);
    EXPECT_NE(log().find("\"jumped\""), std::string::npos);
    EXPECT_EQ(log().find("\"no hit\""), std::string::npos);
    EXPECT_EQ(jumper->script_pos.get(), at("hit"));

    victim->world_box[0] = 50;  // moved away
    victim->world_box[3] = 51;
    // The script now stands at "hit", so it is set back to run the command again, this time with
    // nothing in reach. The log must first have been checked for having no "no hit" line, as it
    // keeps what was printed.
    jumper->script_pos = at("jump");
    run_alien_script(jumper);
    EXPECT_NE(log().find("\"no hit\""), std::string::npos);
}

TEST_F(Blasting, BlowingUpKillsWithOrWithoutABlast) {
    // The operands are radius, damage and the scale of the box. With radius 0 the blast is left
    // out, but the alien still dies and its script goes no further.
    level("s: OP_BLOW_UP 0 50 1\n OP_DEBUG_PRINT 0 \"went on\"\n .end\n"
          "b: OP_BLOW_UP 40.8 25.5 0.5\n .end\n");
    Alien* quiet = placed("s", 0);
    run_alien_script(quiet);
    EXPECT_TRUE(world_record.blasts.empty()) << "radius 0: no blast";
    EXPECT_EQ(+quiet->in_use, 0);
    EXPECT_EQ(log().find("went on"), std::string::npos);

    Alien* loud = placed("b", 10);
    loud->death_script = at("s");  // keeps the record alive to look at
    run_alien_script(loud);
    ASSERT_EQ(world_record.blasts.size(), 1u);
    const WorldRecord::Blast& b = world_record.blasts[0];
    // Cut to whole numbers like the explosion's: 40.8 gives 40 and 25.5 gives 25.
    EXPECT_EQ(b.radius, 40.0f);
    EXPECT_EQ(b.damage, 25);
    EXPECT_EQ(b.count_kills, 0);
    EXPECT_EQ(b.targets, -1);
    EXPECT_EQ(b.kind, -5);
    EXPECT_EQ(b.point.x, 10.0f);
    EXPECT_TRUE(loud->flag_word & ALIEN_NOT_TARGET);
    EXPECT_EQ(+loud->world_box[2], 2.0f) << "z 0..8 halved about 4";
    EXPECT_EQ(+loud->world_box[5], 6.0f);
    EXPECT_EQ(loud->script_pos.get(), at("s")) << "its death script takes over";
}

TEST_F(Blasting, TheDirectHurtTakesTheAliensHeading) {
    level("s: OP_DAMAGE_PLAYER 12\n .end\n");
    Alien* a = guard("s", {0, 0, 0}, 135.0f);
    run_alien_script(a);
    ASSERT_EQ(world_record.damages.size(), 1u);
    // Damage from the command carries an angle, the alien's heading, whereas contact damage is
    // recorded without one.
    EXPECT_TRUE(world_record.damages[0].by_angle);
    EXPECT_EQ(world_record.damages[0].damage, 12);
    EXPECT_EQ(world_record.damages[0].angle, 135.0f);
}

}  // namespace
