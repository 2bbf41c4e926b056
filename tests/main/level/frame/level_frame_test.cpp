// The level frame through the main loop on a copy of the sample data, with
// a hero double that walks a fixed step a frame: the crossing into the next
// arena, the triggers, the release of arenas no longer live, the scope's
// entry, a hero update that leaves the level, the end request, and
// leave_level from several states.
#include <gtest/gtest.h>

#include <cstring>

#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/input.h"
#include "main/app/memblock.h"
#include "main/app/window.h"
#include "main/app/sound.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/arenastream.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"
#include "main/level/loadlevel.h"
#include "main/level/traverse.h"
#include "main/render/chunks.h"
#include "main/render/overlay.h"
#include "platform/testing.h"
#include "tests/main/level/level_services.h"
#include "tools/zefdata/dti.h"
#include "tools/zefdata/levels.h"

namespace {

struct HeroDouble {
    Vector step{3.0f, 0, 0};
    int leave_at = -1;      // the frame whose hero update leaves game mode 3
    int calls = 0;
};
HeroDouble hero_double;

}  // namespace

extern "C" void __wrap__Z13update_playerv() {
    Damp* hero = hero_record();
    hero->prev_position = hero->position;
    Vector p = hero->position;
    hero->position = Vector{p.x + hero_double.step.x, p.y + hero_double.step.y, p.z + hero_double.step.z};
    if (hero_double.calls++ == hero_double.leave_at) game_state.game_mode = MODE_FRONT_END;
}

namespace {

struct LevelFrame : LevelLoad {
    Damp* hero = hero_record();
    void SetUp() override {
        LevelLoad::SetUp();
        hero_double = HeroDouble{};
        // Three units a frame: no position lands on a door's plane.
        hero_double.step = Vector{3.0f, 0, 0};
    }
    void TearDown() override {
        if (game_state.game_mode == MODE_LEVEL) leave_level();
        LevelLoad::TearDown();
    }
    // One pass of the main loop in the level.
    void frame() { run_main_pass(); }
    void enter(int index) {
        load_pass(index);
        ASSERT_EQ(game_state.game_mode, MODE_LEVEL);
    }
    static int presents() { return testing_dd_counts().flips + testing_dd_counts().blts; }
};

TEST_F(LevelFrame, WalkingThroughTheTriggersAndAcrossTheConnections) {
    enter(0);
    Arena* hall = named("HALL");
    Arena* pass = named("CPASS");
    Arena* yard = named("YARD");
    ASSERT_EQ(hero->current_arena.get(), hall);
    EXPECT_EQ(hero->secondary_arena.get(), nullptr);
    bool shown = false, crossed = false, prepared = false;
    for (int f = 0; f < 260 && !prepared; f++) {
        // A spark in the hall just before the frame that drops it: the hall
        // is then neither updated nor drawn, only released.
        if (hero->position.x >= 1090) {
            ASSERT_NE(alloc_chunk(arena_chunks(hall), 1), nullptr);
        }
        Arena* was = hero->current_arena;
        frame();
        ASSERT_EQ(game_state.game_mode, MODE_LEVEL);
        float x = hero->position.x;
        if (!shown && x >= 743) {
            // The show trigger: the passage becomes the active secondary.
            EXPECT_EQ(hero->secondary_arena.get(), pass) << x;
            EXPECT_EQ(hero->secondary_active, 1);
            EXPECT_EQ(hero->current_arena.get(), hall);
            shown = true;
        }
        if (was == hall && hero->current_arena.get() == pass) {
            EXPECT_GT(x, 840.0f);
            EXPECT_LE(x, 843.0f);
            EXPECT_EQ(hero->secondary_arena.get(), hall);
            EXPECT_EQ(hero->secondary_active, 1);
            EXPECT_EQ(hero->last_current_arena.get(), pass);
            EXPECT_EQ(hero->last_secondary_arena.get(), hall);
            crossed = true;
        }
        if (!prepared && hero->secondary_arena.get() == yard) {
            // The prepare trigger: the yard is loaded behind, not shown.
            EXPECT_EQ(hero->secondary_arena.get(), yard) << x;
            EXPECT_EQ(hero->secondary_active, 0);
            EXPECT_EQ(hero->current_arena.get(), pass);
            // The hall is neither current nor secondary: released this frame.
            EXPECT_EQ(arena_chunks(hall)->next.get(), arena_chunks(hall));
            EXPECT_EQ(hero->last_secondary_arena.get(), yard);
            prepared = true;
        }
    }
    EXPECT_TRUE(shown && crossed && prepared);
    // Into the yard: current, with the passage the active secondary.
    for (int f = 0; f < 60 && hero->current_arena.get() != yard; f++) frame();
    EXPECT_EQ(hero->current_arena.get(), yard);
    EXPECT_EQ(hero->secondary_arena.get(), pass);
    EXPECT_EQ(hero->secondary_active, 1);
}

TEST_F(LevelFrame, ATriggerToNoArenaHidesTheSecondary) {
    enter(0);
    show_arena(named("CPASS"));
    ASSERT_EQ(hero->secondary_arena.get(), named("CPASS"));
    // The hall's third trigger (x 100..120) names arena -1.
    hero->position = Vector{130, 300, 0};
    hero_double.step = Vector{-4, 0, 0};
    for (int f = 0; f < 8; f++) frame();
    EXPECT_EQ(hero->secondary_arena.get(), nullptr);
    EXPECT_EQ(hero->secondary_active, 0);
}

// Only one overlay arena's block is in memory: loading another takes the
// old owner's geometry, though that arena may still be current or the active
// secondary, and the frames go on drawing, tracing and colliding it.
TEST_F(LevelFrame, AnOverlayArenaLoadedFromAnotherLeavesItWithoutGeometry) {
    const float lo[3] = {690, 250, 0}, hi[3] = {710, 350, 200};
    const float door_lo[3] = {840, 250, 0}, door_hi[3] = {840, 350, 200};
    struct Case {
        const char* what;
        DtiLevel level;
        int frames;
    };
    Case cases[] = {{"the yard prepared at the start", sample_level_data(1), 10},
                    {"the yard shown at the start", sample_level_data(1), 10},
                    {"the hall joined to the yard", sample_level_data(1), 60}};
    cases[0].level.arenas[SAMPLE_HALL].hotspots.push_back(dti_box_hotspot(HOTSPOT_PREPARE, SAMPLE_YARD, 0, lo, hi));
    cases[1].level.arenas[SAMPLE_HALL].hotspots.push_back(dti_box_hotspot(HOTSPOT_SHOW, SAMPLE_YARD, 0, lo, hi));
    DtiLevel& joined = cases[2].level;
    joined.arenas[SAMPLE_HALL].hotspots[0].type = HOTSPOT_NONE;   // the passage's show trigger
    joined.arenas[SAMPLE_CPASS].hotspots[0].type = HOTSPOT_NONE;  // the passage's side of the hall door
    joined.arenas[SAMPLE_YARD].hotspots[0] = dti_box_hotspot(HOTSPOT_CONNECT, 1001, 0, door_lo, door_hi);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Swap s("TRAVERSE/LEVEL1/LEVEL1.DTI", dti_file("LEVEL1.DTI", c.level));
        hero_double = HeroDouble{};
        enter(0);
        Arena* hall = named("HALL");
        Arena* yard = named("YARD");
        for (int f = 0; f < c.frames; f++) {
            frame();
            ASSERT_EQ(game_state.game_mode, MODE_LEVEL);
        }
        EXPECT_EQ(hero->overlay_owner.get(), yard);
        EXPECT_NE(yard->vertices.get(), nullptr);
        EXPECT_GT(+yard->triangle_count, 0);
        // The hall keeps nothing of the block it lost: it is unpacked whole
        // when it comes back.
        EXPECT_EQ(hall->vertices.get(), nullptr);
        EXPECT_EQ(hall->triangles.get(), nullptr);
        EXPECT_EQ(hall->nodes.get(), nullptr);
        EXPECT_EQ(hall->palette.get(), nullptr);
        EXPECT_EQ(+hall->vertex_count, 0);
        EXPECT_EQ(+hall->triangle_count, 0);
        EXPECT_EQ(+hall->node_count, 0);
        if (&c == &cases[2]) {
            EXPECT_EQ(hero->current_arena.get(), yard);
            // Back across the door: the hall current again.
            hero->current_arena = hall;
            hero->secondary_arena = yard;
        }
        show_arena(hall);
        EXPECT_EQ(hero->overlay_owner.get(), hall);
        EXPECT_NE(hall->vertices.get(), nullptr);
        EXPECT_GT(+hall->triangle_count, 0);
        frame();
        leave_level();
    }
}

// A level that starts in a corridor: the corridor's model is read before it
// is first drawn, as a teleport into one does.
TEST_F(LevelFrame, ALevelCanStartInACorridor) {
    DtiLevel l = sample_level_data(1);
    l.start_arena = SAMPLE_CPASS;
    l.start[0] = 1000;
    Swap s("TRAVERSE/LEVEL1/LEVEL1.DTI", dti_file("LEVEL1.DTI", l));
    hero_double.step = Vector{0, 0, 0};
    enter(0);
    Arena* pass = named("CPASS");
    ASSERT_EQ(hero->current_arena.get(), pass);
    EXPECT_NE(pass->vertices.get(), nullptr);
    for (int f = 0; f < 100; f++) frame();
    EXPECT_EQ(game_state.game_mode, MODE_LEVEL);
    EXPECT_EQ(hero->current_arena.get(), pass);
    EXPECT_NE(pass->vertices.get(), nullptr);
    EXPECT_GT(+pass->triangle_count, 0);
}

TEST_F(LevelFrame, ScopeEntryTakesTwoFrames) {
    enter(0);
    hero_double.step = Vector{0, 0, 0};
    hero->sniper_mode = 1;
    hero->scope_phase = 1;
    camera->pitch = 12;
    ASSERT_NE(LevelSamples[SAMPLE_BREATH], nullptr);
    EXPECT_FALSE(SOUND_IsPlaying(LevelSamples[SAMPLE_BREATH]));
    frame();
    EXPECT_EQ(hero->scope_phase, 2);
    EXPECT_TRUE(SOUND_IsPlaying(LevelSamples[SAMPLE_BREATH]));  // the scope's breathing
    EXPECT_EQ(hero->scope_faded, 1);
    EXPECT_EQ(scope_overlay, 1);
    EXPECT_EQ(hero->scope_scale[1], 1.0f);
    EXPECT_NE(get_scope_picture(), nullptr);
    // The scope tables: red blends over the palette now shown.
    EXPECT_NE(memcmp(level_colour_tables + 4 * 256, level_colour_tables + 7 * 256, 256), 0);
    frame();
    EXPECT_EQ(hero->scope_phase, 3);
    EXPECT_EQ(hero->scope_faded, 0);
    frame();
    EXPECT_EQ(hero->scope_phase, 3);
}

TEST_F(LevelFrame, AHeroUpdateThatLeavesTheLevelEndsTheFrameAtOnce) {
    enter(0);
    frame();
    int32_t counter = hero->frame_counter;
    int before = presents();
    memset(ViewBuffer, 7, VIEW_BYTES);
    hero_double.leave_at = hero_double.calls;
    frame();
    EXPECT_EQ(game_state.game_mode, MODE_FRONT_END);
    EXPECT_EQ(hero->frame_counter, counter);   // nothing after the update
    EXPECT_EQ(presents(), before);             // no present
    EXPECT_EQ(ViewBuffer[180 * VIEW_PITCH + 300], 7);  // no drawing
    game_state.game_mode = MODE_LEVEL;
}

TEST_F(LevelFrame, TheEndRequestStartsTheTornadoAfterThePresent) {
    enter(0);
    hero_double.step = Vector{0, 0, 0};
    frame();
    hero->teleport_request = ref32<Arena>::raw(TELEPORT_END_LEVEL);
    hero->player_firing = 1;
    int before = presents();
    frame();
    EXPECT_GT(presents(), before);
    EXPECT_EQ(hero->teleport_request.raw(), TELEPORT_NONE);
    EXPECT_EQ(hero->aliens_active, 0);
    EXPECT_EQ(hero->player_firing, 0);
    EXPECT_EQ(hero->level_ending, 1);         // the tornado runs until it sets level_finished
    game_state.level_finished = 1;
    frame();                                  // the main loop leaves the level
    EXPECT_NE(game_state.game_mode, MODE_LEVEL);
    EXPECT_EQ(game_state.level_finished, 0);
}

TEST_F(LevelFrame, ATeleportRequestToNoArenaOfTheLevelIsDropped) {
    enter(0);
    hero_double.step = Vector{0, 0, 0};
    Arena* hall = named("HALL");
    hero->teleport_request = reinterpret_cast<Arena*>(reinterpret_cast<uint8_t*>(hall) + 4);
    frame();
    EXPECT_EQ(hero->teleport_request.raw(), TELEPORT_NONE);
    EXPECT_EQ(hero->current_arena.get(), hall);
    EXPECT_NE(debug_log().find("Teleport request to no arena"), std::string::npos);
    hero->teleport_request = named("YARD");
    hero->teleport_point = Vector{1500, 300, 0};
    hero->teleport_heading = 180;
    frame();
    EXPECT_EQ(hero->current_arena.get(), named("YARD"));
    EXPECT_EQ(hero->heading, 180.0f);
}

// Entry waits until every key is let go; a window closed while one is held
// ends the wait, since the lost focus lets the keys go (in a child process:
// the window is gone afterwards).
TEST_F(LevelFrame, AClosedWindowEndsTheWaitForReleasedKeys) {
    EXPECT_EXIT(
        {
            testing_key(true, 30, false);
            pump_messages();
            poll_input();
            testing_close_window();
            wait_keys_released();
            exit(game_state.quit_requested ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(LevelFrame, EnteringForASaveShowsNoArena) {
    load_unshown(0);
    EXPECT_EQ(game_state.game_mode, MODE_LEVEL);
    for (int32_t i = 0; i < arena_count; i++) {
        EXPECT_EQ(arena_table[i].aliens.get(), nullptr) << i;
        EXPECT_EQ(arena_table[i].flags & ARENA_SPAWNED, 0u) << i;
    }
    EXPECT_EQ(hero->overlay_owner.get(), nullptr);
}

TEST_F(LevelFrame, LeavingFromSeveralStatesEmptiesLevelMemory) {
    struct Case {
        const char* what;
        void (*set_up)(LevelFrame*);
    };
    const Case cases[] = {
        {"right after entry", [](LevelFrame*) {}},
        {"walking, with a secondary", [](LevelFrame* t) { for (int f = 0; f < 40; f++) t->frame(); }},
        {"while the hall streams again", [](LevelFrame* t) {
             t->frame();
             teleport_player(named("YARD"), 1500, 300, 0, 0);
             load_arena(named("HALL"));
         }},
        {"in the scope", [](LevelFrame* t) {
             t->hero->sniper_mode = 1;
             t->hero->scope_phase = 1;
             t->frame();
         }},
        {"entered for a save", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.set_up) {
            enter(0);
            c.set_up(this);
        } else {
            load_unshown(0);
        }
        leave_level();
        EXPECT_EQ(memblock.level_top, memblock.level_base);
        EXPECT_EQ(get_overlay_data(), nullptr);
        EXPECT_EQ(SOUND_Find("SNIPERSHOT"), nullptr);  // the level's samples went
        EXPECT_NE(SOUND_Find("SND_PUSH"), nullptr);    // the menu's click is back
        EXPECT_EQ(arena_count, 0);
        EXPECT_EQ(level_colour_tables, nullptr);
    }
    game_state.game_mode = MODE_FRONT_END;
    leave_level();  // with nothing loaded
    EXPECT_EQ(memblock.level_top, memblock.level_base);
}

}  // namespace
