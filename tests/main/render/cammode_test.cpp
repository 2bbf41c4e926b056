// The scripted camera: its command characters, the approach and orbit with
// their blend, the scene's alien filters for updates and drawing, the
// ending frame, and the shake and flash at the end of a level frame.
#include "main/render/cammode.h"

#include <gtest/gtest.h>

#include <memory>

#include <cmath>
#include <cstring>
#include <vector>

#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/memblock.h"
#include "main/app/display.h"
#include "main/render/sky.h"
#include "tests/main/render/alien_draws.h"
#include "tests/support/model_type.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/render/chunks.h"
#include "main/render/mesh.h"
#include "main/render/vertex.h"
#include "platform/space.h"
#include "share/setupob.h"
#include "tests/main/app/applog.h"
#include "tests/main/render/room_fixture.h"

namespace {

// Gives each test its own arena with a built room and resets the globals the scene code shares:
// the hero record, the camera, the scripted camera, the frame timer and the alien pool. Others,
// such as the level timer and the background mode, are put back by the tests that change them.
struct Scene : testing::Test {
    AppLogDir logdir{"cammode"};
    BuiltRoom room{test_room()};
    Arena* arena = static_cast<Arena*>(space_calloc(sizeof(Arena)));
    Damp* hero = hero_record();
    std::vector<std::unique_ptr<ModelType>> types;

    void SetUp() override {
        // The memory block and the view buffer outlive a test, so they are made only when still
        // absent.
        if (!memblock.base) {
            memblock.units = 64;
            init_memblock();
        }
        if (!ViewBuffer) alloc_view_buffer();
        alloc_camera();
        init_vertex_pool();
        reset_vertex_pool();
        reset_alien_pool();
        // No effect-object pool, as before a level, and an empty list for the
        // arena: a pool that an earlier test made lies in dropped level memory.
        chunk_pool = free_chunks = updating_chunk = nullptr;
        init_chunk_list(arena);
        set_arena_mesh(arena, room.mesh);
        memset(static_cast<void*>(hero), 0, sizeof *hero);
        memset(static_cast<void*>(camera), 0, sizeof *camera);
        camera->zoom = 2.4f;
        hero->current_arena = arena;
        hero->aliens_active = 1;
        scripted_camera = ScriptedCamera{};
        game_timer = FrameTimer{1.0f, 1, 4, 1.0f, 1.0f / 30, 0};
        alien_draws.clear();
    }
    void TearDown() override {
        memset(static_cast<void*>(hero), 0, sizeof *hero);
        // Aliens hold pointers to the model types and were allocated for the arena, so the pool is
        // emptied before either is freed.
        reset_alien_pool();
        types.clear();
        space_free(arena);
    }
    // Makes a living alien with a one-part model of its own. The name matters, because the camera
    // commands and the scene filters tell aliens apart by it. The alien holds just a pointer to
    // its type, so the fixture keeps the model in types until TearDown.
    Alien* alien(const char* type_name, Vector at, float heading = 0) {
        ObjectDesc d;
        d.parts = {box_part("BODY", {-1, -1, 0}, {1, 1, 2}, -4)};
        types.push_back(std::make_unique<ModelType>(d, type_name));
        Alien* a = alloc_alien(arena);
        a->type = types.back()->type;
        a->type_index = 1;
        a->position = at;
        a->heading = heading;
        a->scale = 1;
        a->hit_points = 10;
        return a;
    }
};

void expect_eye(const float* eye, Vector v, const char* what) {
    EXPECT_NEAR(eye[0], v.x, 1e-3f) << what;
    EXPECT_NEAR(eye[1], v.y, 1e-3f) << what;
    EXPECT_NEAR(eye[2], v.z, 1e-3f) << what;
}

}  // namespace

TEST_F(Scene, CommandCharacters) {
    Alien* caller = alien("XCALL", {5, 6, 7}, 30);
    Alien* xbn = alien("XBN", {10, 20, -30}, 0);
    Alien* gun = alien("XGUNTAM", {100, 200, 10}, 90);
    struct Case {
        int character;
        int expected;        // the character afterwards
        int sub_mode;        // -1: unchanged
        Alien* followed;
    };
    // The expected character separates three outcomes: the command is stored, it clears the field
    // to 0, or it leaves the earlier 'X' alone. '7' changes the sub-mode without being stored,
    // while 'Q' is stored without changing the sub-mode.
    const Case cases[] = {
        {'4', '4', SCENE_APPROACH, xbn},
        {'=', '=', SCENE_FIXED, gun},
        {'[', '[', SCENE_WATCHING, caller},
        {']', ']', SCENE_WATCHING, caller},
        {'7', 'X', SCENE_ORBIT_RISING, nullptr},
        {'5', 0, -1, nullptr},
        {'\\', 0, -1, nullptr},
        {'Q', 'Q', -1, nullptr},
        {'a', 'X', -1, nullptr},
        {0, 'X', -1, nullptr},
    };
    for (const Case& c : cases) {
        // Known starting values make an untouched field distinguishable from one the command
        // wrote, so they are set again for every case.
        hero->camera_character = 'X';
        hero->player_firing = 1;
        scripted_camera = ScriptedCamera{};
        scripted_camera.sub_mode = 5;
        camera_command(caller, c.character);
        EXPECT_EQ(hero->camera_character, c.expected) << char(c.character);
        EXPECT_EQ(scripted_camera.sub_mode, c.sub_mode < 0 ? 5 : c.sub_mode) << char(c.character);
        EXPECT_EQ(scripted_camera.followed, c.followed) << char(c.character);
        // Taking the camera for a scene ends sniper mode and the firing.
        bool takes = c.character == '4' || c.character == '=' || c.character == '[' || c.character == ']';
        EXPECT_EQ(hero->player_firing, takes ? 0 : 1) << char(c.character);
    }
    camera_command(caller, '=');
    const ScriptedCamera& s = scripted_camera;
    // The gun stands at (100, 200, 10) with heading 90, so 45 along +y gives y = 245. From there
    // the gun lies in direction -90, and the camera heading is 90 minus that, 180.
    expect_eye(s.eye, {100, 245, 13}, "=");  // 45 along the gun's heading, 3 above it
    EXPECT_FLOAT_EQ(s.distance, 45.0f);
    EXPECT_FLOAT_EQ(s.pitch, -20.0f);
    EXPECT_FLOAT_EQ(s.heading, 180.0f);
    camera_command(caller, '[');
    expect_eye(s.eye, {-121, 3347, -350}, "[");
    camera_command(caller, ']');
    expect_eye(s.eye, {1158, 5006, 315}, "]");
    // '4' and '=' need their alien alive in the current arena.
    xbn->in_use = 0;
    gun->in_use = 0;
    // Both fields start empty, so a command that accepted a dead alien would show up in one of the
    // two checks below.
    scripted_camera = ScriptedCamera{};
    hero->camera_character = 0;
    camera_command(caller, '4');
    camera_command(caller, '=');
    EXPECT_EQ(hero->camera_character, 0);
    EXPECT_EQ(scripted_camera.followed, nullptr);
}

// The '3' command is stored as 'G' and moves the hero onto the caller: same x, y and heading. The
// caller ends 4 further along y, at 64, while the hero and the eye keep the y of 60 it had before.
TEST_F(Scene, TheAirStrikeRideStartsFromTheCaller) {
    Alien* caller = alien("X_STRIKE", {50, 60, 70}, 30);
    hero->heading = 100;
    scripted_camera.sub_mode = 7;
    camera_command(caller, '3');
    EXPECT_EQ(hero->camera_character, 'G');
    EXPECT_EQ(scripted_camera.sub_mode, 7);  // left as it was
    EXPECT_EQ(scripted_camera.followed, caller);
    EXPECT_EQ(hero->position.x, 50.0f);
    EXPECT_EQ(hero->position.y, 60.0f);
    EXPECT_EQ(hero->heading, 30.0f);
    EXPECT_EQ(+caller->position.y, 64.0f);
    EXPECT_EQ(hero->anim_state, 100);
    EXPECT_EQ(hero->drawn_state, 100);
    // The eye is 10 lower in x than the caller's starting point and 8 above it: 50 - 10 = 40 and
    // 70 + 8 = 78. The heading below is 90 - 30 = 60.
    expect_eye(scripted_camera.eye, {40, 60, 78}, "3");
    EXPECT_FLOAT_EQ(scripted_camera.distance, 10.0f);
    EXPECT_FLOAT_EQ(scripted_camera.heading, 60.0f);
}

TEST_F(Scene, TheApproachTurnsIntoTheOrbitAtTwelveAndBlends) {
    hero->camera_character = '4';
    // The object is 11.9 from the eye across the ground but 25 above it, 27.7 in a straight line.
    // The approach still holds, so the limit of 12 is not measured in three dimensions.
    Alien* o = alien("XBN", {423 + 11.9f, 85, -2000});
    scripted_camera.followed = o;
    update_scripted_camera();
    const ScriptedCamera& s = scripted_camera;
    EXPECT_EQ(s.sub_mode, SCENE_APPROACH);
    expect_eye(s.eye, {423, 85, -2025}, "approach");
    EXPECT_NEAR(s.heading, 90.0f, 1e-3f);  // 90 - 0: the object lies along +x
    // The camera aims 3 above the object, and the eye is 25 below it, hence the height of 28 in
    // the angle.
    EXPECT_NEAR(s.pitch, -std::atan2(28.0f, 11.9f) * float(RAD_TO_DEG), 1e-3f);
    EXPECT_EQ(s.blend_countdown, SCENE_BLEND_TURNS);
    // The approach never goes below -2260.
    o->position = Vector{423 + 12.0f, 85, -3000};
    update_scripted_camera();
    // Following the object at 25 below would give -3025, so the limit decides the height here. The
    // sub-mode changes in this same frame, but the eye is still the one the approach computed.
    EXPECT_NEAR(s.eye[2], -2260.0f, 1e-3f);
    EXPECT_EQ(s.sub_mode, SCENE_ORBIT_NEAR);
    // In the orbit the eye and both angles move a fifth of the way.
    float eye0[3] = {s.eye[0], s.eye[1], s.eye[2]};
    float pitch0 = s.pitch, heading0 = s.heading, distance0 = s.distance;
    // With three turns in one frame the countdown must fall by 3, which shows that it counts turns
    // and not frames. The distance below still takes a single step.
    game_timer.turns = 3;
    update_scripted_camera();
    // Each orbit frame keeps nine tenths of the distance and adds 1.2, so it settles at 12, where
    // 12 * 0.9 + 1.2 = 12. The eye's target stands at 150 degrees around the object.
    float d = distance0 * 0.9f + 1.2f;
    float a = 150.0f * float(DEG_TO_RAD);
    const float target[3] = {435 + d * std::cos(a), 85 + d * std::sin(a), -2258.0f};
    for (int k = 0; k < 3; k++) EXPECT_NEAR(s.eye[k], 0.8f * eye0[k] + 0.2f * target[k], 1e-2f) << k;
    // An eye at 150 degrees looks back at the object along -30, so the heading it turns towards is
    // 90 + 30 = 120.
    EXPECT_NEAR(s.heading, 0.8f * heading0 + 0.2f * (90 - 0 + 30), 1e-3f);
    EXPECT_EQ(s.blend_countdown, SCENE_BLEND_TURNS - 3);
    // The pitch is aimed from the eye after its blending, not from the target position, so s.eye
    // is read after the update.
    float expected_pitch = -std::atan2(-3000 + 3 - s.eye[2], std::hypot(435 - s.eye[0], 85 - s.eye[1]));
    EXPECT_NEAR(s.pitch, 0.8f * pitch0 + 0.2f * expected_pitch * float(RAD_TO_DEG), 1e-2f);
    // Once the blend has run out the eye goes straight to its target.
    scripted_camera.blend_countdown = 0;
    heading0 = s.heading;
    update_scripted_camera();
    d = d * 0.9f + 1.2f;
    EXPECT_NEAR(s.eye[0], 435 + d * std::cos(a), 1e-2f);
    EXPECT_NEAR(s.eye[2], -2258.0f, 1e-3f);
    // Without the blend the eye jumps to its target, but the heading is still smoothed, now moving
    // three tenths of the way per frame.
    EXPECT_NEAR(s.heading, 0.7f * heading0 + 0.3f * 120.0f, 1e-3f);
    // The camera record follows the scene in the normal view's window.
    Vector e = {s.eye[0], s.eye[1], s.eye[2]};
    EXPECT_NEAR(camera->eye.x, e.x, 1e-3f);
    EXPECT_EQ(camera->view_width, 600);
    EXPECT_EQ(camera->window_left, 0);
    EXPECT_EQ(camera->projection, 2.4f);
    EXPECT_FLOAT_EQ(camera->yaw, s.heading);
    Vector at;
    // A view matrix built for this eye puts the eye itself at depth zero; one left from an earlier
    // position would generally not. The loose tolerance allows for float rounding with coordinates
    // in the thousands.
    transform_point(&camera->view_matrix, &e, &at);
    EXPECT_NEAR(at.z, 0.0f, 1e-2f);
}

TEST_F(Scene, TheRisingOrbitFollowsTheObjectsRiseUpToItsLimit) {
    hero->camera_character = '4';
    Alien* o = alien("XBN", {0, 0, -2300});
    scripted_camera = ScriptedCamera{SCENE_ORBIT_RISING, 0, 0, o, 0, 25, {0, 0, -2280}, nullptr, 0};
    // There is no earlier height to compare with, so the eye must stay at -2280. This call also
    // records the height the next one measures from.
    update_scripted_camera();  // the first frame has no rise yet
    EXPECT_NEAR(scripted_camera.eye[2], -2280.0f, 1e-3f);
    o->position = Vector{0, 0, -2290};
    update_scripted_camera();
    // The object rose by 10, from -2300 to -2290, and the eye rises with it from -2280 to -2270.
    EXPECT_NEAR(scripted_camera.eye[2], -2270.0f, 1e-3f);
    o->position = Vector{0, 0, -2250};
    update_scripted_camera();
    // A rise of 40 would take the eye to -2230, so it stops at the limit of -2246.
    EXPECT_NEAR(scripted_camera.eye[2], -2246.0f, 1e-3f);
    // Watching from ']' keeps the stored eye; the camera still moves.
    float x = scripted_camera.eye[0];
    hero->camera_character = ']';
    o->position = Vector{5, 0, -2250};
    update_scripted_camera();
    EXPECT_EQ(scripted_camera.eye[0], x);
    // The object's move to x = 5 appears in the camera record alone; the stored eye checked above
    // does not take it up.
    EXPECT_NEAR(camera->eye.x, x + 5, 1e-3f);
}

TEST_F(Scene, WhichAliensTakePartByMode) {
    // In front of the fixed eye, which looks along +y.
    Alien* flap = alien("XM5_FLAP", {10, 30, 10});
    Alien* bolt = alien("BOLT", {12, 30, 10});
    Alien* plain = alien("XG", {14, 30, 10});
    Alien* thrown = alien("XG", {16, 30, 10});
    thrown->flag_word = ALIEN_THROWN;
    Alien* pickup = alien("XG", {18, 30, 10});
    pickup->flag_word = ALIEN_PICKUP;
    // The order here is the column order of updated and drawn in the cases below.
    Alien* all[] = {flap, bolt, plain, thrown, pickup};
    struct Case {
        int character;
        bool updated[5];
        bool drawn[5];
    };
    // Under '4' the type name decides who takes part, and even the plain XG is left out. '=' and
    // 'G' leave out the thrown alien and the pickup, which share the XG name with the plain one,
    // so there the flags decide.
    const Case cases[] = {
        {'4', {true, true, false, false, false}, {true, false, false, false, false}},  // BOLT updates only
        {'[', {true, true, true, true, true}, {true, true, true, true, true}},
        {'=', {true, true, true, false, false}, {true, true, true, false, false}},
        {'G', {true, true, true, false, false}, {true, true, true, false, false}},
    };
    camera->view_matrix = look_view({0, 10, 12}, 0, 0);
    for (const Case& c : cases) {
        hero->camera_character = c.character;
        // An update copies the position into last_position. Every alien stands at a nonzero x, so
        // a zero left here afterwards means it was not updated.
        for (Alien* a : all) a->last_position = Vector{0, 0, 0};
        scripted_camera = ScriptedCamera{SCENE_FIXED, 0, 0, flap, 0, 10, {0, 10, 12}, nullptr, 0};
        camera_mode_frame();
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(all[i]->last_position.x != 0, c.updated[i]) << char(c.character) << " alien " << i;
        // The frame may have drawn aliens already, so the record is emptied to hold just what the
        // direct call below draws.
        alien_draws.clear();
        hero->anim_state = 100;  // the hero's call-back takes the state over when it runs
        hero->drawn_state = 0;
        draw_camera_arena(arena);
        bool drawn[5] = {};
        const bool hero_drawn = hero->drawn_state == 100;
        for (int k = 0; k < int(alien_draws.size()); k++) {
            for (int i = 0; i < 5; i++)
                if (alien_draws[k].copy.object == all[i]) drawn[i] = true;
        }
        for (int i = 0; i < 5; i++) EXPECT_EQ(drawn[i], c.drawn[i]) << char(c.character) << " alien " << i;
        EXPECT_EQ(hero_drawn, c.character == 'G') << char(c.character);
    }
}

TEST_F(Scene, NothingIsDrawnBeforeTheRendererIsReady) {
    Alien* flap = alien("XM5_FLAP", {10, 10, 10});
    hero->camera_character = '[';
    // The backdrop in colour 16 shows whether the scene was drawn.
    background_mode = 1;
    // The two passes differ only in renderer_ready; the draw flag, the scene and the first row of
    // the buffer are set up afresh in both.
    for (int ready : {0, 1}) {
        renderer_ready = ready;
        draw_this_frame = 1;
        memset(ViewBuffer, 0xAB, VIEW_WIDTH);
        scripted_camera = ScriptedCamera{SCENE_FIXED, 0, 0, flap, 0, 10, {0, 10, 12}, nullptr, 0};
        camera_mode_frame();
        EXPECT_EQ(ViewBuffer[5], ready ? 16 : 0xAB) << ready;
        // The scene goes on whether drawn or not.
        EXPECT_NE(+flap->last_position.x, 0.0f) << ready;
        // Cleared so that the second pass cannot succeed on the value left by the first.
        flap->last_position = Vector{0, 0, 0};
    }
    // SetUp does not reset this mode, so it is put back for the tests that follow.
    background_mode = 0;
}

TEST_F(Scene, TheEndingFrameRunsOnlyTheCountdown) {
    Alien* flap = alien("XM5_FLAP", {10, 10, 10});
    hero->camera_character = 'Q';
    game_state.level_index = 0;
    game_state.LevelTimers.time_left = 100;
    game_timer.factor = 2.0f;
    camera_mode_frame();
    // The timer falls by the frame factor, 100 - 2 = 98. The two checks after it show that neither
    // the alien nor the hero's frame counter advanced.
    EXPECT_FLOAT_EQ(game_state.LevelTimers.time_left, 98.0f);
    EXPECT_EQ(+flap->last_position.x, 0.0f);
    EXPECT_EQ(hero->frame_counter, 0);
    game_state.LevelTimers.time_left = 0;
}

TEST_F(Scene, TheShakeDecaysToAQuarterAndEndsOnlyWhenCentred) {
    // 20 and 60 are the centred offsets. A shake may move them almost the same distance either
    // way, to 1 and 39 across and to 1 and 119 down.
    hero->shake_x = hero->shake_old_x = 20;
    hero->shake_y = hero->shake_old_y = 60;
    // A strong shake moves the view within its margins.
    hero->shake = 400.0f;
    // A fixed seed makes the random offsets the same on every run, so a failure can be repeated.
    zef_srand(3);
    for (int i = 0; i < 40; i++) {
        present_level_view();
        EXPECT_GE(hero->shake_x, 1);
        EXPECT_LE(hero->shake_x, 39);
        EXPECT_GE(hero->shake_y, 1);
        EXPECT_LE(hero->shake_y, 119);
        // Presenting the view lowers the shake, so it is raised again to keep all forty frames
        // strong.
        hero->shake = 400.0f;
    }
    // At most 1.0 the view stays centred; it never decays below 0.25 until
    // the last three positions were centred.
    hero->shake = 1.0f;
    // Two off-centre positions start the history: 7, then 5. Each call adds a centred 20 and drops
    // the oldest, so three centred ones are first reached on the third call. Until then the shake
    // loses 0.25 a call, from 1.0 to 0.75 and 0.5.
    hero->shake_x = 5, hero->shake_old_x = 7;
    present_level_view();
    EXPECT_FLOAT_EQ(hero->shake, 0.75f);
    present_level_view();
    EXPECT_FLOAT_EQ(hero->shake, 0.5f);
    EXPECT_EQ(hero->shake_x, 20);
    EXPECT_EQ(hero->shake_old_x, 20);
    present_level_view();  // now three centred positions
    EXPECT_EQ(hero->shake, 0.0f);
    hero->shake = 0.3f;
    hero->shake_old_x = 7;
    present_level_view();
    // 0.3 - 0.25 would leave 0.05, but the 7 still in the history keeps the shake alive, so it is
    // held at 0.25.
    EXPECT_FLOAT_EQ(hero->shake, 0.25f);
    // With the scope up the offsets go to the scope instead.
    hero->sniper_mode = 1;
    hero->scope_phase = 3;
    hero->shake = 50.0f;
    present_level_view();
    // The scope takes the distance from the centre, so offsets within the margins become -19 to 19
    // across and -59 to 59 down.
    EXPECT_FLOAT_EQ(hero->scope_shake[0], float(hero->shake_x - 20));
    EXPECT_FLOAT_EQ(hero->scope_shake[1], float(hero->shake_y - 60));
}

// A shake restored at any float moves the view within its margins as a
// strong one does.
TEST_F(Scene, AShakeOfAnySizeStaysWithinTheMargins) {
    zef_srand(5);
    // None of these fits a 32-bit integer, whose largest value is about 2.147e9; 2.2e9 lies just
    // beyond it. Converting such a float directly to int is undefined in C++, so the size has to
    // be limited before any conversion.
    for (float shake : {3e38f, INFINITY, 1e30f, 2.2e9f}) {
        for (int i = 0; i < 20; i++) {
            hero->shake = shake;
            present_level_view();
            EXPECT_GE(hero->shake_x, 1) << shake;
            EXPECT_LE(hero->shake_x, 39) << shake;
            EXPECT_GE(hero->shake_y, 1) << shake;
            EXPECT_LE(hero->shake_y, 119) << shake;
        }
    }
}

TEST_F(Scene, FlashesFadeByFourATurnButNotTheDamageFlashWhileDying) {
    struct Case {
        int state, countdown;
        int damage_after;
    };
    // Two turns take 2 * 4 = 8 from a flash of 10 and leave 2. The damage flash stays at 10 in
    // state 1002 or with the dying countdown at 1, but fades again with the countdown at 2.
    const Case cases[] = {{0, 0, 2}, {1002, 0, 10}, {0, 1, 10}, {0, 2, 2}};
    for (const Case& c : cases) {
        hero->flash_a = 10;
        hero->damage_flash = 10;
        hero->anim_state = c.state;
        hero->dying_countdown = c.countdown;
        game_timer.turns = 2;
        present_level_view();
        EXPECT_EQ(hero->flash_a, 2);
        EXPECT_EQ(hero->damage_flash, c.damage_after) << c.state << " " << c.countdown;
        // The applied values are those from before the fade, so the frame shows the full 10 and
        // the lower value waits for the next one.
        EXPECT_EQ(hero->flash_a_applied, 10);
        EXPECT_EQ(hero->damage_flash_applied, 10);
    }
    hero->flash_a = 3;
    present_level_view();
    // The turns are still 2, so the step of 8 is larger than the 3 left, and the flash stops at 0
    // instead of going negative.
    EXPECT_EQ(hero->flash_a, 0);
}
