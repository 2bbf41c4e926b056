// Alien settings, flags and variables: every setter's bytes in the record,
// and the commands whose edge cases matter.
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/main/aliens/actions/actions_world.h"

namespace {

using Settings = ActionWorld;

// A run of bytes expected at an offset from the start of the alien record. The setter test
// compares these bytes and lets nothing outside them change.
struct Write {
    // Counted in bytes, so it can point at a single byte inside a wider field, as the rows for the
    // flags do with offsets of flags plus 1 and plus 2.
    size_t offset;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> f32(float v) {
    std::vector<uint8_t> b(4);
    // Copies the bit pattern, so a float field is held to its exact bytes and not to a tolerance.
    memcpy(b.data(), &v, 4);
    return b;
}
std::vector<uint8_t> le(uint32_t v, int n) {
    std::vector<uint8_t> b;
    // Lowest byte first, and bytes past n are dropped: le(0x2345, 2) gives 0x45, 0x23.
    for (int i = 0; i < n; i++) b.push_back(uint8_t(v >> (8 * i)));
    return b;
}

// Consecutive floats from the offset.
Write floats(size_t offset, std::initializer_list<float> vs) {
    // Starts without bytes and grows by four for each float, so six floats cover 24 bytes from the
    // offset.
    Write w{offset, {}};
    for (float v : vs) {
        std::vector<uint8_t> b = f32(v);
        w.bytes.insert(w.bytes.end(), b.begin(), b.end());
    }
    return w;
}
// n copies of a 16-bit number from the offset.
Write repeat16(size_t offset, uint16_t v, int n) {
    Write w{offset, {}};
    // Low byte first as well: the value 5 sixteen times gives 5, 0, 5, 0 and so on over 32 bytes.
    // From offset 782 that ends at 814, exactly where the compared part of the record ends.
    for (int i = 0; i < n; i++) w.bytes.insert(w.bytes.end(), {uint8_t(v), uint8_t(v >> 8)});
    return w;
}

// One command with the bytes it must leave behind. An empty list of writes means that the command
// must leave the record as it was.
struct Setter {
    const char* line;
    std::vector<Write> writes;  // everything else of the record stays
};

TEST_F(Settings, EachSetterWritesItsFieldAndNothingElse) {
    // Some rows show a conversion: the id 0x12345 keeps its low 16 bits, 0x2345, and the name
    // holder's 0x10005 likewise becomes 5. Animation frame 4 is stored as 3, and the animation
    // rate for 2.0 is 90 / 2.0 = 45. VISIBLE and SPIN_ALLOWED set a bit when given 0, because
    // those flags are stored the other way round. The flag rows name whole bytes, so they count on
    // a new alien having the other bits of those bytes clear.
    const Setter setters[] = {
        {"OP_SET_GROUP_RANK 7", {{offsetof(Alien, group_rank), {7}}}},
        {"OP_SET_OBEY_LIMIT 200", {{offsetof(Alien, obey_limit), {200}}}},
        {"OP_SET_HIT_FLAG 3", {{offsetof(Alien, hit_flag), {3}}}},
        {"OP_SET_ID 0x12345", {{offsetof(Alien, instance_id), le(0x2345, 2)}}},
        {"OP_SET_SPEED_A 12.5", {{offsetof(Alien, speed_a), f32(12.5f)}}},
        {"OP_SET_SPEED_A @2.1", {{offsetof(Alien, speed_a), f32(4.0f)}}},
        {"OP_SET_SPEED_B 2", {{offsetof(Alien, speed_b), f32(2)}}},
        {"OP_SET_SPEED_C 3", {{offsetof(Alien, speed_c), f32(3)}}},
        {"OP_SET_MOVE_SPEED 4", {{offsetof(Alien, move_speed), f32(4)}}},
        {"OP_SET_GRAVITY 5", {{offsetof(Alien, gravity), f32(5)}}},
        {"OP_SET_FRICTION 6", {{offsetof(Alien, friction), f32(6)}}},
        {"OP_SET_ANIM_RATE 7", {{offsetof(Alien, anim_rate), f32(7)}}},
        {"OP_SET_ANIM_RATE_BY_SPEED 0 2.0", {{offsetof(Alien, anim_rate), f32(45.0f)}}},
        {"OP_SET_ANIM_RATE_BY_SPEED 0 0.0", {}},
        {"OP_SET_ANIM_RATE_BY_SPEED 0 1e-38", {}},  // 90 / 1e-38 is past the f32 range
        {"OP_SET_HOVER_HEIGHT 8", {{offsetof(Alien, hover_height), f32(8)}}},
        {"OP_SET_PATH_SPEED 9", {{offsetof(Alien, path_speed), f32(9)}}},
        {"OP_SET_PATH_HEADING_OFFSET 10.5", {{offsetof(Alien, path_heading_offset), f32(10.5f)}}},
        {"OP_SET_PATH_SIDE_OFFSET 11", {{offsetof(Alien, path_side_offset), f32(11)}}},
        {"OP_SET_ROLL_RADIUS 12", {{806, f32(12)}}},
        {"OP_SET_KIND_WORD 13", {{770, f32(13)}}},
        {"OP_SET_BLAST_RANGE 14", {{offsetof(Alien, blast_range), f32(14)}}},
        {"OP_SET_HIT_BOX_SCALE 1.5", {{offsetof(Alien, hit_box_scale), f32(1.5f)}}},
        {"OP_SET_PITCH 15", {{offsetof(Alien, pitch), f32(15)}}},
        {"OP_SET_PITCH_ALT 16", {{offsetof(Alien, pitch), f32(16)}}},
        {"OP_SET_ANIM_SOUND 4 \"\"", {{offsetof(Alien, anim_sound_frame), le(3, 2)}}},
        {"OP_SET_COLLIDES 5", {{offsetof(Alien, flags), {0x04}}}},
        {"OP_SET_FALLS 1", {{offsetof(Alien, flags), {0x02}}}},
        {"OP_SET_VISIBLE 0", {{offsetof(Alien, flags), {0x10}}}},
        {"OP_SET_SPIN_ALLOWED 0", {{offsetof(Alien, flags), {0x80}}}},
        {"OP_SET_TILT 1", {{offsetof(Alien, flags), {0x01}}, {770, le(1, 4)}}},
        {"OP_SET_STANDABLE 1", {{offsetof(Alien, flags) + 1, {0x01}}}},
        {"OP_SET_STANDABLE 2", {{offsetof(Alien, flags) + 1, {0x01}}, {offsetof(Alien, flags) + 2, {0x80}}}},
        {"OP_SET_LIMIT_BOX 1 2 3 4 5 6", {floats(offsetof(Alien, limit_box), {1, 2, 3, 4, 5, 6})}},
        {"OP_SET_LINES 1 1 2 3 4 5 6 7 8 9 10 11 12",
         {{offsetof(Alien, line_colour), {1}}, {offsetof(Alien, line_mask), {0xFF}},
          floats(offsetof(Alien, lines), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})}},
        {"OP_MAKE_NAME_HOLDER \"\" 3 0x10005 9",
         {{offsetof(Alien, flags) + 1, {0x20}}, {774, le(3, 4)}, {778, le(9, 4)}, repeat16(782, 5, 16)}},
        {"OP_SET_LURE_MODE 1", {{offsetof(Alien, lure_mode), {1}}}},
    };
    for (const Setter& s : setters) {
        SCOPED_TRACE(s.line);
        Alien* a = alien();
        // Gives the rows that derive the animation rate from the speed a known speed to work with.
        a->move_speed = 3.0f;
        a->script_vars[1] = 0;
        // The variables hold plain four-byte words, so the float goes in as bits. The operand @2.1
        // reads it back as 4.0, which is what its row expects in speed_a.
        const float four = 4.0f;
        memcpy(&a->script_vars[1], &four, 4);
        // The snapshot comes after the preparation above, so the speed and the variable set there
        // don't count as changes made by the command.
        std::vector<uint8_t> before(814);
        memcpy(before.data(), a, 814);
        run(a, s.line);
        std::vector<uint8_t> after(814);
        memcpy(after.data(), a, 814);
        // Marks the bytes that a row accounts for; the last loop holds the unmarked ones to the
        // snapshot.
        std::vector<bool> written(814, false);
        for (const Write& w : s.writes) {
            for (size_t i = 0; i < w.bytes.size(); i++) {
                // The unary plus turns a byte into an int, so a failure prints a number and not a
                // character.
                EXPECT_EQ(+after[w.offset + i], +w.bytes[i]) << "byte " << w.offset + i;
                written[w.offset + i] = true;
            }
        }
        // The script position is the call's own.
        const size_t pos = offsetof(Alien, script_pos);
        for (size_t i = 0; i < 814; i++) {
            // Running a script moves the four bytes of script_pos whatever the command does, so
            // they are left out of the comparison.
            if (!written[i] && (i < pos || i >= pos + 4)) {
                EXPECT_EQ(+after[i], +before[i]) << "byte " << i;
            }
        }
        unlink_alien(a);
    }
}

// Adding -20 to 15 must stop at 0 and kill, not leave -5. 40000 is past the signed 16-bit range
// and must still count as a living, positive number. 65000 raises the hit flag when it is set, and
// an alien that already has 65000 loses nothing to an added -20.
TEST_F(Settings, HitPointsKillAtZeroAndNotFrom65000) {
    struct Case {
        const char* line;
        int32_t before, after;
        bool alive;
        uint8_t hit_flag;
    } cases[] = {
        {"OP_SET_HIT_POINTS 0", 10, 0, false, 0},
        {"OP_SET_HIT_POINTS 65000", 10, 65000, true, 1},
        {"OP_SET_HIT_POINTS 40000", 10, 40000, true, 0},
        {"OP_ADD_HIT_POINTS -20", 15, 0, false, 0},
        {"OP_ADD_HIT_POINTS -5", 15, 10, true, 0},
        {"OP_ADD_HIT_POINTS 5", 15, 20, true, 0},
        {"OP_ADD_HIT_POINTS -20", 65000, 65000, true, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        // Without this, a "went on" printed for an earlier row would still be found and a kill
        // would look as if the script had continued.
        delete_debug_log();
        Alien* a = alien();
        a->hit_points = k.before;
        // The print follows in the same script, so its text in the log tells whether the call went
        // past the command.
        run(a, std::string(k.line) + "\n OP_DEBUG_PRINT 0 \"went on\"");
        // The plus also makes a copy of the field. The record is packed, and the test macros take
        // their arguments by reference, which a packed field can't be bound to.
        EXPECT_EQ(+a->hit_points, k.after);
        EXPECT_EQ(a->in_use != 0, k.alive);
        EXPECT_EQ(+a->hit_flag, +k.hit_flag);
        EXPECT_EQ(log().find("went on") != std::string::npos, k.alive) << "a kill ends the call";
    }
    delete_debug_log();
    Alien* a = alien();
    // Removing the alien ends the call in the same way as a kill by hit points.
    run(a, "OP_REMOVE\n OP_DEBUG_PRINT 0 \"went on\"");
    EXPECT_EQ(+a->in_use, 0);
    EXPECT_EQ(log().find("went on"), std::string::npos);
}

// At a rate of 3.0 one run grows the scale by 0.1 but shrinks it by 0.05. The targets 1.05 and
// 0.99 are nearer than those steps, so they must be hit exactly and not passed. The form without
// "to" stores its value at once.
TEST_F(Settings, ScaleStepsTowardItsTargetOrTakesAValue) {
    struct Case {
        const char* line;
        float from, to;
    } cases[] = {
        {"OP_SCALE to 2.0 3.0", 1.0f, 1.1f},
        {"OP_SCALE to 0.5 3.0", 1.0f, 0.95f},
        {"OP_SCALE to 1.05 3.0", 1.0f, 1.05f},  // stops on the target
        {"OP_SCALE to 0.99 3.0", 1.0f, 0.99f},
        {"OP_SCALE to 1.0 3.0", 1.0f, 1.0f},
        {"OP_SCALE 2.5", 1.0f, 2.5f},
        {"OP_SCALE @2.1", 1.0f, 4.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        Alien* a = alien();
        const float four = 4.0f;
        memcpy(&a->script_vars[1], &four, 4);
        a->scale = k.from;
        run(a, k.line);
        EXPECT_NEAR(+a->scale, k.to, 1e-6);
    }
}

TEST_F(Settings, VariablesAndFlagWords) {
    Alien* a = alien();
    // The leading 2 picks the alien's own variables and flags; with 0, as at the end of this test,
    // the flag goes to the hero's global word.
    run(a, "OP_SET_VAR 2 0 0x12345678");
    EXPECT_EQ(+a->script_vars[0], 0x12345678) << "four bytes as they stand";
    run(a, "OP_SET_VAR 2 7 0x7");
    EXPECT_EQ(+a->script_vars[0], 7) << "an index past 3 is variable 0";
    float v;
    // 0x3FC00000 is 1.5 as a float. Adding 2.0 gives 3.5, and 3.0 per second over a frame of 1/30
    // s adds the last 0.1.
    run(a, "OP_SET_VAR 2 1 0x3FC00000\n OP_ADD_VAR 2 1 2.0\n OP_ADD_VAR_PER_SECOND 2 1 3.0");
    memcpy(&v, &a->script_vars[1], 4);
    EXPECT_FLOAT_EQ(v, 3.5f + 0.1f);
    // The bit number is taken modulo 32: 33 sets bit 1, giving 0x2, and 32 toggles bit 0, turning
    // 0x2 into 0x3.
    struct Case {
        const char* line;
        uint32_t before, after;
    } flags[] = {
        {"OP_SET_FLAG 2 33", 0, 0x2},       // only the low five bits count
        {"OP_SET_FLAG 2 31", 0, 0x80000000u},
        {"OP_CLEAR_FLAG 2 1", 0x3, 0x1},
        {"OP_TOGGLE_FLAG 2 0", 0x3, 0x2},
        {"OP_TOGGLE_FLAG 2 32", 0x2, 0x3},
    };
    for (const Case& k : flags) {
        SCOPED_TRACE(k.line);
        a->script_flags = k.before;
        run(a, k.line);
        EXPECT_EQ(+a->script_flags, k.after);
    }
    // Cleared first because the check below compares the whole word with 1 << 4, not just that
    // bit.
    hero->global_flags = 0;
    run(a, "OP_SET_FLAG 0 4");
    EXPECT_EQ(+hero->global_flags, 0x10u);
}

TEST_F(Settings, LinesOffReadOneByteAndPrintsKeepTheirText) {
    load("s: OP_SET_LINES 0\nn: .end");
    Alien* a = alien();
    ScriptCommand c;
    // Decoded without being run, so that the length of the command itself can be checked.
    ASSERT_TRUE(decode_script_command(script_op(242), at("s"), a, &c));
    // The command code and the 0, nothing more. If the off form also took the colour and twelve
    // floats of the on form, it would read past the .end that follows.
    EXPECT_EQ(c.end - c.start, 2);
    // Starts from a mask that isn't zero, so that switching the lines off has something to clear.
    a->line_mask = 3;
    a->script_pos = at("s");
    run_alien_script(a);
    EXPECT_EQ(+a->line_mask, 0);
    run(a, "OP_DEBUG_PRINT 0 \"100%d %s\"");
    EXPECT_NE(log().find("\"100%d %s\""), std::string::npos) << "the text is an argument, not the format";
}

TEST_F(Settings, FreezingCopiesTheRotationOnce) {
    Alien* a = alien();
    // Each row of the matrix is three rotation numbers and a translation. 40, 80 and 120 are the
    // translation, which the nine expected numbers leave out.
    a->world_matrix = Matrix{{1, 2, 3, 40, 5, 6, 7, 80, 9, 10, 11, 120}};
    run(a, "OP_FREEZE_ORIENTATION 1");
    EXPECT_TRUE(a->flag_word & ALIEN_ROLLS);
    float r[9];
    memcpy(r, a->roll.orientation, sizeof r);
    const float want[9] = {1, 2, 3, 5, 6, 7, 9, 10, 11};
    for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(r[i], want[i]) << i;
    // With a zero matrix, a second copy would show at once as a zero in the frozen rotation.
    a->world_matrix = Matrix{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    run(a, "OP_FREEZE_ORIENTATION 1");
    EXPECT_FLOAT_EQ(+a->roll.orientation[0], 1.0f) << "already frozen: kept";
    // Unfreezing drops the flag but leaves the stored rotation alone.
    run(a, "OP_FREEZE_ORIENTATION 0");
    EXPECT_FALSE(a->flag_word & ALIEN_ROLLS);
    EXPECT_FLOAT_EQ(+a->roll.orientation[0], 1.0f);
}

TEST_F(Settings, TheSpinSwitchesClearTheSpin) {
    Alien* a = alien();
    a->spin = 30.0f;
    // Both flags start set, so each command below has one to clear. Allowing the spin again keeps
    // the 30; switching the tilt off is what zeroes it.
    a->flag_word = ALIEN_NO_SPIN | ALIEN_TILT;
    run(a, "OP_SET_SPIN_ALLOWED 1");
    EXPECT_FALSE(a->flag_word & ALIEN_NO_SPIN);
    EXPECT_FLOAT_EQ(+a->spin, 30.0f);
    run(a, "OP_SET_TILT 0");
    EXPECT_FALSE(a->flag_word & ALIEN_TILT);
    EXPECT_FLOAT_EQ(+a->spin, 0.0f);
}

TEST_F(Settings, LureModesAndTheRidingHero) {
    // Decoy and hero lie at right angles from the alien, along x and along y, so a heading of 0 or
    // 90 tells which of them it turned to.
    Alien* decoy = alien({100, 0, 0});
    hero->decoy_item = decoy;
    hero->position = {0, 100, 0};
    Alien* a = alien({0, 0, 0});
    // The call's player point is the decoy until mode 2 puts the hero back
    // within the same call.
    run(a, "OP_FACE_PLAYER");
    EXPECT_FLOAT_EQ(+a->heading, 0.0f);
    run(a, "OP_SET_LURE_MODE 2\n OP_FACE_PLAYER");
    EXPECT_FLOAT_EQ(+a->heading, 90.0f);
    EXPECT_EQ(+a->lure_mode, 2);
    // Mode 0 on the alien that lure_alien names must also clear that global pointer.
    lure_alien = a;
    run(a, "OP_SET_LURE_MODE 0");
    EXPECT_EQ(lure_alien, nullptr);
    hero->decoy_item = nullptr;

    // Made unstandable under the hero's feet, the platform drops him out of
    // sniper mode.
    a->flag_word |= ALIEN_STANDABLE | ALIEN_STANDABLE_2;
    // With the hero's floor set to this alien, changes to its flags reach him. Going down to mode
    // 1 takes the second flag and leaves his sniper mode alone; mode 0 ends it.
    hero->floor_object = a;
    hero->sniper_mode = 1;
    run(a, "OP_SET_STANDABLE 1");
    EXPECT_EQ(+hero->sniper_mode, 1);
    EXPECT_FALSE(a->flag_word & ALIEN_STANDABLE_2);
    run(a, "OP_SET_STANDABLE 0");
    EXPECT_EQ(+hero->sniper_mode, 0);
    EXPECT_FALSE(a->flag_word & ALIEN_STANDABLE);
    hero->floor_object = nullptr;
}

TEST_F(Settings, NamesAndTheDeathScriptPointIntoTheBlob) {
    Alien* a = alien();
    // The label d stands after the first .end, so the main script never runs into it and it serves
    // just as the address to store.
    run(a, "OP_SET_DEATH_SOUND \"BANG\"\n OP_SET_HIT_EFFECT \"PUFF\"\n OP_SET_ANIM_SOUND 1 \"STEP\"\n"
           " OP_SET_DEATH_SCRIPT d\n OP_MAKE_NAME_HOLDER \"XG1_\" 4 7 0\n .end\nd: .end");
    EXPECT_STREQ(a->death_sound.get(), "BANG");
    EXPECT_STREQ(a->hit_effect.get(), "PUFF");
    EXPECT_STREQ(a->anim_sound.get(), "STEP");
    EXPECT_EQ(+a->anim_sound_frame, 0);
    EXPECT_EQ(a->death_script.get(), at("d"));
    EXPECT_STREQ(a->named.part_prefix.get(), "XG1_");
    // An operand of 0 clears the death script, and an empty name is stored as null, not as a
    // pointer to an empty string. Code that tests these pointers relies on that difference.
    run(a, "OP_SET_DEATH_SCRIPT 0\n OP_SET_DEATH_SOUND \"\"");
    EXPECT_EQ(a->death_script.get(), nullptr);
    EXPECT_EQ(a->death_sound.get(), nullptr) << "the empty name is none";
}

}  // namespace
