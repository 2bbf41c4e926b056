// Door and swing commands: one door made by both arenas' scripts, its
// settings, and the swing's rope.
#include "main/aliens/worldcmd.h"
#include "tests/main/aliens/world/world_fixture.h"

namespace {

// Feeds door and swing commands to the script interpreter and checks what they leave on the
// aliens. Each test loads its script text with level, aims an alien's script_pos at a label and
// calls run_alien_script. Loading has to come first, because at and guard refer to labels of that
// text. arena_script reuses the arena's own script alien, so a command acts for that arena, while
// the settings and swing tests run on a guard.
struct Doors : WorldCommands {
    // The arena's own script alien running the label.
    Alien* arena_script(int arena, const char* label) {
        Alien* s = &arenas[arena].script_alien;
        s->arena = &arenas[arena];
        s->script_pos = at(label);
        return s;
    }
};

TEST_F(Doors, BothArenasScriptsMakeOneDoor) {
    level("one: OP_MAKE_DOOR 10 20 0 90 3 \"DOOR\" \"ROOM2\" ds\n .end\n"
          "two: OP_MAKE_DOOR 99 99 0 0 3 \"DOOR\" \"ROOM1\" 0\n .end\n"
          "bad: OP_MAKE_DOOR 0 0 0 0 4 \"DOOR\" \"NOWHERE\" 0\n .end\n"
          "ds: .end\n");
    run_alien_script(arena_script(0, "one"));
    std::vector<Alien*> doors = of_type("DOOR", 0);
    ASSERT_EQ(doors.size(), 1u);
    Alien* d = doors[0];
    EXPECT_EQ(+d->position.x, 10.0f);
    EXPECT_EQ(+d->heading, 90.0f);
    EXPECT_EQ(+d->instance_id, 3);
    // Script "one" names ROOM2, which is arenas[1], and "two" names ROOM1. Both use number 3 and
    // the name DOOR, and the second run makes no second door.
    EXPECT_EQ(d->door.other_arena.get(), &arenas[1]);
    EXPECT_EQ(+d->flag_word, 0x1108000u);
    EXPECT_EQ(+d->door.open_radius, 20.0f);
    EXPECT_EQ(+d->door.link_flags, 8u) << "closed";
    EXPECT_EQ(+d->door.lock_parts, 1u << 1) << "the part named LOCK";
    EXPECT_EQ(+d->door.frame_parts, 1u << 2) << "the part whose name begins with HC";
    EXPECT_EQ(d->script_pos.get(), at("ds"));

    // The other side finds it; while its arena is shown it stays there.
    run_alien_script(arena_script(1, "two"));
    EXPECT_EQ(of_type("DOOR", 0).size(), 1u);
    EXPECT_TRUE(of_type("DOOR", 1).empty());

    // Its arena neither current nor secondary: it moves to the other side.
    hero->current_arena = &arenas[1];
    run_alien_script(arena_script(1, "two"));
    EXPECT_TRUE(of_type("DOOR", 0).empty());
    ASSERT_EQ(of_type("DOOR", 1).size(), 1u);
    EXPECT_EQ(d->arena.get(), &arenas[1]);
    // The same alien has moved, and its link now points back to the arena it left.
    EXPECT_EQ(d->door.other_arena.get(), &arenas[0]);

    run_alien_script(arena_script(0, "bad"));
    EXPECT_NE(log().find("arena NOWHERE not found"), std::string::npos);
    EXPECT_EQ(of_type("DOOR", 0).size() + of_type("DOOR", 1).size(), 1u);
}

TEST_F(Doors, TheSettingsWriteTheDoorsFields) {
    level("s: OP_SET_DOOR_SOUNDS \"OPENING\" \"CLOSING\" \"OPENED\" \"CLOSED\"\n OP_SET_DOOR_OPTIONS 0x4F\n"
          " OP_SET_DOOR_RADIUS 35.5\n OP_SET_DOOR_ANIMS open close\n .end\n"
          "quiet: OP_SET_DOOR_SOUNDS \"NONE\" \"NONE\" \"NONE\" \"NONE\"\n .end\n"
          "open: .u32 1\n .u32 0\nclose: .u32 2\n .u32 0\n");
    Alien* d = guard("s", {0, 0, 0});
    d->flag_word = 0x1108000;
    d->door.link_flags = 0x23;
    run_alien_script(d);
    AlienDoor door = d->door;
    EXPECT_STREQ(door.sound_opening.get(), "OPENING");
    EXPECT_STREQ(door.sound_closing.get(), "CLOSING");
    EXPECT_STREQ(door.sound_opened.get(), "OPENED");
    EXPECT_STREQ(door.sound_closed.get(), "CLOSED");
    // The low four bits come from the old 0x23 and the rest from the operand 0x4F: 0x03 | 0x40 =
    // 0x43. The old 0x20 is replaced, not merged.
    EXPECT_EQ(+door.link_flags, 0x43u) << "the options set, the state kept";
    EXPECT_EQ(+door.open_radius, 35.5f);
    EXPECT_EQ(door.open_anim.get(), at("open"));
    EXPECT_EQ(door.close_anim.get(), at("close"));

    d->script_pos = at("quiet");
    run_alien_script(d);
    // The local door is a copy, so it has to be read again after the second run.
    door = d->door;
    EXPECT_EQ(door.sound_opening.get(), nullptr);
    EXPECT_EQ(door.sound_closing.get(), nullptr);
    EXPECT_EQ(door.sound_opened.get(), nullptr);
    EXPECT_EQ(door.sound_closed.get(), nullptr);
}

TEST_F(Doors, ASwingHangsFromItsPivot) {
    level("s: OP_SWING 5 6 40 90 0.5\n .end\n");
    Alien* a = guard("s", {5, 6, 10}, 270.0f);
    run_alien_script(a);
    EXPECT_EQ(+a->start_position.z, 40.0f);
    // The pivot's height less the alien's: 40 - 10 = 30.
    EXPECT_EQ(+a->swing.rope_length, 30.0f);
    EXPECT_EQ(+a->swing.swing_speed, 90.0f);
    EXPECT_EQ(+a->swing.swing_gain, 0.5f);
    EXPECT_EQ(+a->swing.heading_target, 270.0f);
    EXPECT_TRUE(a->flag_word & ALIEN_SWINGS);
}

}  // namespace
