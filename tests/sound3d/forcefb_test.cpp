// Force feedback on the test fake of the outside library: the directions
// and caps of the events, the gating, the state fields by game mode and in
// menus, the wall probes, the thrown items' jolts, the start and its
// failures, the pause, the exit.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/aliens/alien.h"
#include "main/aliens/update.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/input.h"
#include "main/app/winmain.h"
#include "main/frontend/optjoy.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/traverse.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "share/allocenm.h"
#include "sound3d/forcefb.h"
#include "tests/main/app/applog.h"
#include "tests/main/render/room_fixture.h"
#include "tests/main/level/level_services.h"

// The linker sends calls of show_text_screen here, under its mangled name with __wrap_ in front,
// hence the C linkage. The text is kept and no screen is shown, so a test can count the failure
// messages of a start.
static std::vector<std::string> text_screens;
extern "C" void __wrap__Z16show_text_screenPKc(const char* text) { text_screens.emplace_back(text); }

namespace {

// The tests look at force feedback from two sides: the fields of the global force_effect, which
// the ff_ calls fill, and the lines the fake library wrote to fake_log, which show what really
// reached it. The hero record, the configuration, the game state and the environment are shared by
// the whole process, so SetUp puts each of them to a known value first.
struct ForceFeedback3d : ::testing::Test {
    std::string dir = testing_temp_dir("ff");
    // Built from dir, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    std::string fake_log = dir + "/fake.log";

    void SetUp() override {
        services();
        testing_use_dirs(services().data.dir, "");
        text_screens.clear();
        // Each test loads the library afresh: which one is loaded, and
        // whether one is found at all, is what several of them check.
        testing_unload_libraries();
        // The start-up's input object, which a test that releases it takes away.
        if (!dinput_object()) init_dinput(win_module_instance(), main_window);
        // Back to the state before any start; otherwise a start made by an earlier test would
        // still count, and ff_init would not call the library again.
        force_feedback = ForceFeedbackState{};
        force_effect = make_force_effect();
        config.JoyOn = 1;
        game_state.menu_screen = MENU_NONE;
        game_state.game_mode = MODE_LEVEL;
        setenv("ZEF_FF_LIBRARY", ZEF_FAKE_FF, 1);
        setenv("ZEF_FF_FAKE_LOG", fake_log.c_str(), 1);
        // The fake reads these at each call and answers 0, success, when they are unset, so an
        // answer scripted by an earlier test must not stay behind.
        for (const char* v : {"ZEF_FF_FAKE_INIT", "ZEF_FF_FAKE_SIM", "ZEF_FF_FAKE_EXIT"}) unsetenv(v);
        joystick(true);
        Damp* hero = hero_record();
        hero->position = {0.0f, 0.0f, 0.0f};
        // A heading other than 0 matters: with 30 degrees, a direction worked out without the
        // heading comes out 30 degrees off and fails.
        hero->heading = 30.0f;
        // Without an arena the wall probes find nothing, until a test attaches a room.
        hero->current_arena = nullptr;
        hero->level_ending = 0;
    }
    void TearDown() override {
        config.JoyOn = 0;
        game_state.game_mode = MODE_FRONT_END;
        game_state.menu_screen = MENU_NONE;
        testing_dinput_joystick_none();
        joy_caps_pending = 1;
    }
    // Plugs in a test joystick with two axes and 12 buttons, with or without force feedback. The
    // pending flag is set after the change, so that the capabilities are read from the new device.
    void joystick(bool ff) {
        const DiObjectType xy[] = {DI_OBJ_XAXIS, DI_OBJ_YAXIS};
        testing_dinput_joystick(xy, 2, 12, ff);
        joy_caps_pending = 1;
    }
    // Sets by hand the flags that a start would set, and skips ff_init. Tests that use this read
    // force_effect directly and get no init line in the log.
    void make_live() {
        force_feedback.available = 1;
        force_feedback.started = 1;
    }
    // Reads the whole log again at each call. A log that was never written gives an empty list,
    // which the tests take as proof that no function of the library ran. The fake closes the file
    // after every line, so a call's line is there as soon as the call returns.
    std::vector<std::string> fake_lines() const {
        std::vector<std::string> lines;
        std::ifstream f(fake_log);
        for (std::string l; std::getline(f, l);) lines.push_back(l);
        return lines;
    }
    // The point at distance d from the hero, seen at heading a.
    static Vector seen_at(float a, float d = 10.0f) {
        // Degrees to radians. The hero stands at the origin, so the offset is also the position:
        // heading 210 at distance 10 gives about (-8.66, -5, 0).
        float r = a * 0.017453292519943295f;
        return {d * std::cos(r), d * std::sin(r), 0.0f};
    }
};

TEST_F(ForceFeedback3d, HitAndSourceDirectionsAreSeenFromTheHerosHeading) {
    make_live();
    // The direction is the hero's heading less the bearing of the point, brought into 0 to 359.
    // With heading 30, a point at 210 gives -180, so 180, and a point at 300 gives -270, so 90.
    struct {
        const char* what;
        float at;
        int direction;
    } cases[] = {{"ahead", 30.0f, 0}, {"behind", 210.0f, 180}, {"at heading h - 90", 300.0f, 90}};
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        Vector p = seen_at(c.at);
        ff_hit_from(4, &p);
        EXPECT_NEAR(force_effect.hit_direction, c.direction, 1);
        EXPECT_EQ(force_effect.hit_strength, 4);
        ff_set_source(6, &p);
        EXPECT_NEAR(force_effect.source_direction, c.direction, 1);
        EXPECT_EQ(force_effect.source_strength, 6);
        // The distance is kept squared: the point is 10 away and the field holds 100.
        EXPECT_NEAR(force_effect.source_distance, 100.0f, 1e-3);
    }
    // A stale value, so that the 0 expected below must have been written by the call.
    force_effect.hit_direction = 77;
    ff_hit_from(2, nullptr);
    EXPECT_EQ(force_effect.hit_direction, 0) << "a hit without a source comes from ahead";
    // The angle passed is 165. It points away from the source, so it is turned round before it is
    // compared with the heading: 30 + 180 - 165 = 45.
    ff_set_hit(3, 30.0f + 180.0f - 45.0f);  // the hit's heading, from its source to the hero
    EXPECT_EQ(force_effect.hit_direction, 45);
}

// A hit's angle comes from its source's heading, which a save or a script
// can leave at any size; the direction the device takes stays on its circle.
TEST_F(ForceFeedback3d, DirectionsOfAnySizeStayOnTheCircle) {
    make_live();
    // Each row has a value beyond the range of a 32-bit int, where a plain conversion from float
    // is undefined in C++. Even 3e9 is past the largest int, 2147483647, so the angle has to be
    // reduced to the circle while it is still a float. The upper bound is exclusive: a full turn
    // must come out as 0, not 360.
    struct {
        float heading, angle;
    } cases[] = {{3e38f, 0.0f}, {0.0f, 3e38f}, {0.0f, -3e38f}, {-1e30f, 45.0f}, {3e9f, 0.0f}};
    for (auto c : cases) {
        hero_record()->heading = c.heading;
        ff_set_hit(3, c.angle);
        EXPECT_GE(force_effect.hit_direction, 0) << c.heading << " " << c.angle;
        EXPECT_LT(force_effect.hit_direction, 360) << c.heading << " " << c.angle;
    }
}

// A hit's strength stops at 10 and a jolt's magnitude at 10000. With the joystick switched off in
// the configuration, hits, sources and jolts leave the block alone, while the other events still
// write their fields.
TEST_F(ForceFeedback3d, StrengthsAreCappedAndOnlyTheDirectedEventsAreGated) {
    make_live();
    ff_set_hit(25, 0.0f);
    EXPECT_EQ(force_effect.hit_strength, 10);
    ff_set_jolt(2, 12000);
    EXPECT_EQ(force_effect.jolt_kind, 2);
    EXPECT_EQ(force_effect.jolt_magnitude, 10000);
    // A fresh block, so that the zeros expected below are not mixed up with the capped values from
    // above.
    force_effect = make_force_effect();
    config.JoyOn = 0;
    Vector p = seen_at(0.0f);
    ff_set_hit(5, 0.0f);
    ff_hit_from(5, &p);
    ff_set_source(5, &p);
    ff_set_jolt(1, 5000);
    EXPECT_EQ(force_effect.hit_strength, 0);
    EXPECT_EQ(force_effect.source_strength, 0);
    EXPECT_EQ(force_effect.jolt_kind, 0);
    ff_set_weapon(3);
    ff_set_fire_loop(2);
    ff_set_health_gain(50);
    ff_set_special(1);
    ff_signal_footstep(2, 0x11, 0x22);
    for (void (*f)() : {ff_signal_fall, ff_signal_land, ff_signal_death, ff_signal_hang, ff_signal_chute}) f();
    const ForceEffect& e = force_effect;
    EXPECT_EQ(e.weapon_fired, 3);
    EXPECT_EQ(e.fire_loop, 2);
    EXPECT_EQ(e.health_gain, 50);
    EXPECT_EQ(e.special, 1);
    EXPECT_EQ(e.footstep, 2);
    EXPECT_EQ(e.footstep_a, 0x11u);
    EXPECT_EQ(e.footstep_b, 0x22u);
    // Five flags, each set to 1 by its own signal; one that stayed 0 would bring the sum to 4.
    EXPECT_EQ(e.fall_started + e.landed + e.death + e.hanging + e.parachute, 5);
}

TEST_F(ForceFeedback3d, TheModeAndActiveFollowTheGameMode) {
    make_live();
    Damp* hero = hero_record();
    // These values would set all three fields checked below: the sniper mode gives scope,
    // animation state 901 gives state_901, and a downward speed with no floor node gives falling.
    // Whether they are copied then depends on the game mode alone.
    hero->sniper_mode = 1;
    hero->anim_state = 901;
    hero->vertical_speed = -3.0f;
    hero->floor_node = nullptr;
    // Only plain level play copies the hero's fields. The same game mode with level_ending set
    // becomes mode 2, and an intermission shares mode 3 with the stream but is inactive.
    struct {
        const char* what;
        uint8_t game_mode;
        int32_t ending;
        int mode, active;
        bool fields;
    } cases[] = {
        {"free fall", MODE_FALL, 0, 0, 1, false},   {"level", MODE_LEVEL, 0, 1, 1, true},
        {"tornado", MODE_LEVEL, 1, 2, 1, false},    {"stream", MODE_STREAM, 0, 3, 1, false},
        {"intermission", MODE_INTERMISSION, 0, 3, 0, false},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, since the 1s written by the level row would otherwise still be
        // there in the rows that must not write them.
        force_effect.scope = force_effect.state_901 = force_effect.falling = 0;
        game_state.game_mode = c.game_mode;
        hero->level_ending = c.ending;
        ff_update();
        EXPECT_EQ(force_effect.mode, c.mode);
        EXPECT_EQ(force_effect.active, c.active);
        EXPECT_EQ(force_effect.scope, c.fields ? 1u : 0u);
        EXPECT_EQ(force_effect.state_901, c.fields ? 1 : 0);
        EXPECT_EQ(force_effect.falling, c.fields ? 1 : 0);
    }
    // In a menu during level play: inactive, the hero's fields still fresh.
    game_state.game_mode = MODE_LEVEL;
    hero->level_ending = 0;
    ff_update();
    // The update just before left scope at 1, so the 0 read in the menu shows that the fields were
    // copied again.
    hero->sniper_mode = 0;
    game_state.menu_screen = MENU_SOUND;
    ff_update();
    EXPECT_EQ(force_effect.active, 0);
    EXPECT_EQ(force_effect.mode, 1);
    EXPECT_EQ(force_effect.scope, 0u);
    // The hero record outlives the test and SetUp does not reset these two fields.
    hero->anim_state = 0;
    hero->vertical_speed = 0.0f;
}

// The hero looks along +x, so his right is towards y = 0 and his left towards y = 100. From the
// middle every wall is 50 away and no probe reaches one; the other rows put him 1, 8, 2 and 2
// units from a single wall, and only the probe on that side may answer.
TEST_F(ForceFeedback3d, TheWallProbesOfARoom) {
    make_live();
    Room r;
    room_box(r, {0, 0, 0}, {100, 100, 50}, {{-10}, {-11}, {-12}, {-13}, {-14}, {-15}});
    BuiltRoom room(r);
    Arena* arena = static_cast<Arena*>(space_calloc(sizeof(Arena)));
    room.attach(arena);
    Damp* hero = hero_record();
    hero->current_arena = arena;
    hero->heading = 0.0f;  // looking along +x
    struct {
        const char* what;
        Vector at;
        int ahead, behind, right, left;
    } cases[] = {
        {"the middle", {50, 50, 0}, 0, 0, 0, 0},
        {"facing a wall", {99, 50, 0}, 1, 0, 0, 0},
        {"a wall behind", {8, 50, 0}, 0, 1, 0, 0},
        {"a wall on the right", {50, 2, 0}, 0, 0, 1, 0},
        {"a wall on the left", {50, 98, 0}, 0, 0, 0, 1},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        hero->position = c.at;
        ff_update();
        EXPECT_EQ(force_effect.wall_ahead, c.ahead);
        EXPECT_EQ(force_effect.wall_behind, c.behind);
        EXPECT_EQ(force_effect.wall_right, c.right);
        EXPECT_EQ(force_effect.wall_left, c.left);
    }
    // The position is the one that gave a hit ahead in the table, so the 0 is due to the missing
    // arena. Clearing the pointer also keeps the hero from holding the arena that is freed below.
    hero->current_arena = nullptr;
    hero->position = {99, 50, 0};
    ff_update();
    EXPECT_EQ(force_effect.wall_ahead, 0) << "no arena: no hit";
    space_free(arena);
}

// A thrown grenade going off and a thrown nuke settling jolt the pad; the
// falling bomb goes off the same way, but not as a jolt.
TEST_F(ForceFeedback3d, ThrownItemsJoltThePadWhenTheyGoOffOrBecomeTheNuke) {
    ff_init();
    // This test needs a real start, because it reads the block from the fake's log and not from
    // force_effect.
    ASSERT_EQ(force_feedback.started, 1);
    LevelLoad::load_pass(0);
    ASSERT_EQ(game_state.game_mode, MODE_LEVEL);
    const Damp* hero = hero_record();
    const int type = find_enemy_type("SW_NUKE");
    ASSERT_GT(type, 0);
    struct {
        int kind;
        int jolt, magnitude;
    } cases[] = {{5, 1, 5000}, {7, 2, 5000}, {129, 0, 0}};
    for (auto c : cases) {
        SCOPED_TRACE(c.kind);
        // A jolt left from the row before would be sent again, and the last row expects none.
        force_effect.jolt_kind = force_effect.jolt_magnitude = 0;
        // Far from the hero, so that no blast reaches him and jolts as well.
        const Vector at = {hero->position.x + 300.0f, hero->position.y, hero->position.z};
        Alien* a = create_enemy(hero->current_arena, at.x, at.y, at.z, 1, type, nullptr, 0);
        ASSERT_NE(a, nullptr);
        a->last_position = at;
        a->flag_word |= 0x818a6;  // a thrown item that falls and collides
        AlienThrown t = a->thrown;
        t.item_kind = c.kind;
        t.countdown = 150;
        a->thrown = t;
        // The floor contact stands in for the landing, so a single update is enough to set the
        // item off. That update puts the jolt into force_effect, and ff_update then hands the
        // block to the library.
        a->contact = CONTACT_FLOOR;
        update_thrown_item(a);
        ff_update();
        const std::vector<std::string> lines = fake_lines();
        ASSERT_FALSE(lines.empty());
        // Skips the word "sim"; what follows are the 30 numbers of the block.
        std::istringstream words(lines.back().substr(3));
        std::vector<int> w;
        for (int v; words >> v;) w.push_back(v);
        ASSERT_EQ(w.size(), 30u) << lines.back();
        // Byte offsets 80 and 84 in a block of 4-byte words, so words 20 and 21. Reading by offset
        // checks the layout the library sees, which a test of the named fields would miss.
        EXPECT_EQ(w[80 / 4], c.jolt);
        EXPECT_EQ(w[84 / 4], c.magnitude);
    }
    leave_level();
}

TEST_F(ForceFeedback3d, TheStartLoadsTheLibraryOnceAndDeletesItsLog) {
    std::ofstream(services().data.dir + "/zeffflog.txt") << "old";
    snprintf(config.hddata, sizeof config.hddata, "HD");
    snprintf(config.cddata, sizeof config.cddata, "CD");
    ff_init();
    EXPECT_EQ(force_feedback.started, 1);
    EXPECT_EQ(ff_is_available(), 1);
    EXPECT_TRUE(text_screens.empty());
    EXPECT_FALSE(std::filesystem::exists(services().data.dir + "/zeffflog.txt"));
    // The library is already started, so this second call must not add another init line.
    ff_init();
    ff_update();
    // A pause sends the block at once, without waiting for the next update. That makes five lines:
    // the init, the update, the pause, the resume and the exit.
    ff_pause(1);
    ff_pause(0);
    ff_exit();
    std::vector<std::string> lines = fake_lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "init HD|CD") << "once, with the configured folders";
    // A rfind from position 0 is a test for a prefix. The first word is 120, the size of the block
    // in bytes (30 words of 4), and the second is the active field, which the pause turns to 0.
    EXPECT_EQ(lines[1].rfind("sim 120 1 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("sim 120 0 ", 0), 0u) << "paused: " << lines[2];
    EXPECT_EQ(lines[3].rfind("sim 120 1 ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "exit");
}

TEST_F(ForceFeedback3d, EachFailedStartShowsOneTextScreen) {
    struct {
        const char* what;
        const char* library;
        const char* init_result;
        std::string screen;
    } cases[] = {
        {"no library", "/nonexistent/ZEF_FF.so", nullptr, "InitForceFeedback Failed 0x80070101"},
        {"the start fails", ZEF_FAKE_FF, "7", "InitForceFeedback Failed 0x7"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        text_screens.clear();
        // Each row must begin as a first start, with nothing kept from the failure before it.
        force_feedback = ForceFeedbackState{};
        setenv("ZEF_FF_LIBRARY", c.library, 1);
        // A null result leaves the variable unset. In the second row the library loads and its
        // init answers 7, and that answer is the number on the screen.
        if (c.init_result) setenv("ZEF_FF_FAKE_INIT", c.init_result, 1);
        ff_init();
        ASSERT_EQ(text_screens.size(), 1u);
        EXPECT_EQ(text_screens[0], c.screen);
        EXPECT_EQ(ff_is_available(), 0);
        EXPECT_EQ(force_feedback.started, 0);
        unsetenv("ZEF_FF_FAKE_INIT");
    }
}

TEST_F(ForceFeedback3d, ALibraryWithoutAllThreeExportsFails) {
    // This build of the fake has no ZEFFF_SIM_Effect. The failure has the same code as a missing
    // library, and the empty log shows that init is not called before all three functions are
    // found.
    setenv("ZEF_FF_LIBRARY", ZEF_FAKE_FF_NOSIM, 1);
    ff_init();
    ASSERT_EQ(text_screens.size(), 1u);
    EXPECT_EQ(text_screens[0], "InitForceFeedback Failed 0x80070101");
    EXPECT_EQ(ff_is_available(), 0);
    EXPECT_TRUE(fake_lines().empty());
}

TEST_F(ForceFeedback3d, AFailedUpdateIsLoggedOnceAndTheExitStillRuns) {
    AppLogDir logdir("ffsim");
    ff_init();
    ASSERT_EQ(force_feedback.started, 1);
    // Set only after the start: the fake reads it at each call, so init has succeeded and the next
    // effect fails with 5.
    setenv("ZEF_FF_FAKE_SIM", "5", 1);
    ff_update();
    ff_update();
    // After the failed update neither another update nor a pause may reach the library, which is
    // why just one sim line is counted below.
    ff_pause(1);
    EXPECT_EQ(ff_is_available(), 0);
    std::string log = logdir.log();
    EXPECT_NE(log.find("UpdateEffect 5"), std::string::npos);
    // The first and the last match are at the same place, so the text occurs once.
    EXPECT_EQ(log.find("UpdateEffect 5"), log.rfind("UpdateEffect 5")) << "once";
    ff_exit();
    std::vector<std::string> lines = fake_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "exit");
    int sims = 0;
    for (const std::string& l : lines) sims += l.rfind("sim", 0) == 0;
    EXPECT_EQ(sims, 1);
}

// An unplugged joystick is forgotten at the next poll; the started library
// is still ended when the input is released.
TEST_F(ForceFeedback3d, TheLibraryIsEndedAfterTheJoystickWasUnplugged) {
    read_joystick_caps();
    ff_init();
    ASSERT_EQ(force_feedback.started, 1);
    testing_dinput_joystick_unplug();
    float axes[6] = {};
    uint32_t buttons = 0;
    // Two polls are needed: the first reports the loss and the second gives the joystick up. The
    // release must then end the library although no joystick is left.
    poll_joystick(3, axes, &buttons);
    poll_joystick(3, axes, &buttons);
    release_dinput();
    std::vector<std::string> lines = fake_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "exit");
}

// The game releases its input once, tests release it again: the ended
// library is not ended a second time.
TEST_F(ForceFeedback3d, TwoReleasesEndTheLibraryOnce) {
    read_joystick_caps();
    ff_init();
    ASSERT_EQ(force_feedback.started, 1);
    release_dinput();
    // A new input object gives the second release something to release; only the library's state
    // can then hold back a second exit.
    init_dinput(win_module_instance(), main_window);
    release_dinput();
    std::vector<std::string> lines = fake_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "exit"), 1);
    EXPECT_EQ(force_feedback.started, 0);
}

TEST_F(ForceFeedback3d, NoJoystickOrNoFeedbackMeansNothingStarts) {
    joystick(false);
    ff_init();
    EXPECT_EQ(ff_is_available(), 0);
    EXPECT_TRUE(fake_lines().empty());
    // A joystick switched on in the joystick screen starts it when the screen is left.
    joystick(true);
    config.JoyOn = 0;
    ff_init();
    EXPECT_EQ(ff_is_available(), 1);
    // Available and started are separate: the device can do feedback, but with the joystick
    // switched off nothing is loaded.
    EXPECT_EQ(force_feedback.started, 0);
    optjoy_enter();
    optjoy_enabled = 1;
    // Leaving the screen stores the switch in the configuration and then starts the library, with
    // no further ff_init from the test.
    optjoy_leave();
    EXPECT_EQ(config.JoyOn, 1);
    EXPECT_EQ(force_feedback.started, 1);
    ASSERT_FALSE(fake_lines().empty());
    EXPECT_EQ(fake_lines()[0].rfind("init ", 0), 0u);
}

TEST_F(ForceFeedback3d, TheLibraryIsNeverTakenFromTheDataFolders) {
    unsetenv("ZEF_FF_LIBRARY");
    std::string hd = dir + "/hd", cd = dir + "/cd";
    for (const std::string& d : {hd, cd}) {
        std::filesystem::create_directories(d);
        std::filesystem::copy_file(ZEF_FAKE_FF, d + "/ZEF_FF.so");
    }
    // The data folder is shared with other tests, so a copy may already be there, and this one is
    // removed at the end.
    std::filesystem::copy_file(ZEF_FAKE_FF, services().data.dir + "/ZEF_FF.so",
                               std::filesystem::copy_options::overwrite_existing);
    snprintf(config.hddata, sizeof config.hddata, "%s", hd.c_str());
    snprintf(config.cddata, sizeof config.cddata, "%s", cd.c_str());
    ff_init();
    ASSERT_EQ(text_screens.size(), 1u);
    EXPECT_EQ(text_screens[0], "InitForceFeedback Failed 0x80070101");
    // The log path is still set, so a copy loaded from any of the three folders would have left an
    // init line.
    EXPECT_TRUE(fake_lines().empty());
    std::filesystem::remove(services().data.dir + "/ZEF_FF.so");
}

}  // namespace
