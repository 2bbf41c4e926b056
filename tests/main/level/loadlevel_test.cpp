// The level load through the main loop's load-level pass, with the start-up
// services up on a copy of the sample data, and the level data's checks.
#include "main/level/loadlevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <filesystem>
#include <string>

#include "main/aliens/alien.h"
#include "main/aliens/levelscript.h"
#include "main/app/zeffopen.h"
#include "tools/zefdata/cmi.h"
#include "main/app/clock.h"
#include "main/aliens/script.h"
#include "main/app/bundle.h"
#include "main/app/colour.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/input.h"
#include "main/app/memblock.h"
#include "main/app/sound.h"
#include "main/app/soundset.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"
#include "main/level/newgame.h"
#include "main/level/traverse.h"
#include "main/render/overlay.h"
#include "main/render/sky.h"
#include "platform/testing.h"
#include "share/readbin.h"
#include "tests/main/app/applog.h"
#include "tests/support/programs.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/cmi.h"
#include "tools/zefdata/dti.h"
#include "tools/zefdata/levels.h"
#include "tests/main/level/level_services.h"

TEST_F(LevelLoad, EveryLevelLoadsAndLeaves) {
    for (int index = 0; index < LEVEL_COUNT; index++) {
        SCOPED_TRACE(index);
        int level = index + 1;
        uint8_t* level_base = memblock.level_base;
        load_pass(index);
        ASSERT_EQ(game_state.game_mode, MODE_LEVEL);
        ASSERT_EQ(arena_count, level % 2 == 0 ? 4 : 3);
        Damp* hero = hero_record();
        EXPECT_EQ(hero->current_arena.get(), named("HALL"));
        EXPECT_EQ(hero->position.x, 700.0f);
        EXPECT_EQ(hero->prev_position.y, 300.0f);
        EXPECT_EQ(hero->level_colour_count, 192);
        EXPECT_EQ(level_palette[0] | level_palette[1] | level_palette[2], 0);
        // The entry showed the start arena: its guard was made.
        EXPECT_EQ(+named("HALL")->flags, ARENA_OVERLAY | ARENA_MUSIC | ARENA_SPAWNED);
        EXPECT_EQ(+named("CPASS")->flags, 0u);
        EXPECT_EQ(+named("YARD")->camera_pitch, 15.0f);
        // Enemy types in directory order, the destroyed variant bound.
        EXPECT_STREQ(EnemyTypeTable[0].name, "EXPL");
        EXPECT_EQ(EnemyTypeTable[0].material_count, 1);
        EXPECT_STREQ(EnemyTypeTable[4].name, "GUARD");
        EXPECT_EQ(EnemyTypeTable[4].wreck.get(), &EnemyTypeTable[5]);
        EXPECT_EQ(EnemyTypeTable[5].wreck.get(), nullptr);
        EXPECT_EQ(EnemyTypeTable[7].is_overlay, 1);
        EXPECT_EQ(EnemyTypeTable[4].body_part, 0);
        EXPECT_EQ(+EnemyTypeTable[4].head_parts, 2u);
        // Hotspot names resolved, connections linked.
        Hotspot* hall = named("HALL")->hotspots;
        EXPECT_EQ(+hall[1].value, SAMPLE_CPASS);
        EXPECT_EQ(+hall[3].value, 4 << 16 | 1);  // GUARD, number 1
        EXPECT_EQ(+named("YARD")->hotspots[2].value, 6);  // MEDKIT
        EXPECT_EQ(+named("CPASS")->hotspots[2].value, SAMPLE_YARD);
        EXPECT_EQ(named("HALL")->script_alien.arena.get(), named("HALL"));
        EXPECT_NE(named("HALL")->script_alien.script_pos.get(), nullptr);
        // Samples, the corridor music of record "C", sky, sprites.
        EXPECT_NE(LevelSamples[SAMPLE_SNIPERSHOT], nullptr);
        EXPECT_NE(LevelSamples[SAMPLE_CORRIDOR_MUSIC1], nullptr);
        EXPECT_EQ(LevelSamples[SAMPLE_CORRIDOR_MUSIC2], SOUND_Find("CORRM2"));
        EXPECT_EQ(sky_picture.width, 1800);
        EXPECT_EQ(sky_picture.has_reflection, level % 2);
        EXPECT_NE(scope_picture, nullptr);
        EXPECT_EQ(level_sprites.bullet_hole.width, 8);
        EXPECT_EQ(loading_screen.step, LEVEL_LOAD_STEPS);
        // The last step drew the main bar full: (10, 290) to (590, 310).
        EXPECT_EQ(ViewBuffer[300 * VIEW_PITCH + 11], 3);
        EXPECT_EQ(ViewBuffer[300 * VIEW_PITCH + 589], 3);
        // Ramps as blue, green, red, weight.
        EXPECT_EQ(level_ramps[1][2], 255);
        EXPECT_EQ(level_ramps[1][0], 0);
        EXPECT_EQ(level_ramps[1][3], 64);
        EXPECT_EQ(level_ramps[3][0], 255);
        EXPECT_EQ(loading_screen.active, 0);
        uint32_t teleports;
        ASSERT_NE(teleport_table(&teleports), nullptr);
        EXPECT_EQ(teleports, 4u);
        EXPECT_NE(script_blob_size, 0u);
        EXPECT_EQ(debug_log(), "GUARD:1 (400,150,0,0) \"entry\"\n");
        delete_debug_log();

        leave_level();
        EXPECT_EQ(memblock.level_top, memblock.level_base);
        EXPECT_EQ(memblock.level_base, level_base);
        EXPECT_EQ(get_stream_remaining(), 0u);
        EXPECT_EQ(SOUND_Find("SNIPERSHOT"), nullptr);
        EXPECT_NE(SOUND_Find("SND_PUSH"), nullptr);  // the menu's click is back
        EXPECT_EQ(get_overlay_data(), nullptr);
        select_stream_pair("HALLM1", nullptr);        // no archive: nothing to stream
        EXPECT_EQ(get_stream_remaining(), 0u);
        EXPECT_EQ(current_bundle, nullptr);
        EXPECT_EQ(arena_count, 0);
    }
}

TEST_F(LevelLoad, SkillSetsTheThreeTimers) {
    const float budgets[] = {81000.0f, 54000.0f, 36000.0f};
    int kept = config.Skill;
    for (int skill = 0; skill < 4; skill++) {
        config.Skill = skill;
        game_state.LevelTimers = LevelTimerSet{5, 6, 7};
        load_pass(0);
        float want = skill < 3 ? budgets[skill] : 5;
        EXPECT_EQ(game_state.LevelTimers.time_left, want) << skill;
        EXPECT_EQ(game_state.LevelTimers.time_budget, skill < 3 ? want : 6) << skill;
        EXPECT_EQ(game_state.LevelTimers.last_drawn, skill < 3 ? want : 7) << skill;
        leave_level();
    }
    config.Skill = kept;
}

TEST_F(LevelLoad, ContentSwitchChoosesTheBulletHole) {
    game_state.content_switch = 0;
    load_pass(1);
    uint8_t* hole2 = level_sprites.bullet_hole.pixels;
    EXPECT_EQ(hole2 - current_bundle, find_bundle_item("BHOLE2") + 4 - current_bundle);
    leave_level();
    game_state.content_switch = 1;
}

TEST_F(LevelLoad, ATeleportIntoACorridorWithoutGeometryBringsItsModel) {
    load_unshown(0);
    Arena* corridor = named("CPASS");
    ASSERT_EQ(corridor->vertices.get(), nullptr);
    teleport_player(corridor, 1000, 300, 0, 450);
    EXPECT_EQ(+hero_record()->heading, 90.0f) << "onto the circle";
    EXPECT_NE(corridor->vertices.get(), nullptr);
    EXPECT_GT(+corridor->triangle_count, 0);
    // The yard (the last overlay arena leading in) is prepared behind it.
    EXPECT_EQ(hero_record()->secondary_arena.get(), named("YARD"));
    EXPECT_EQ(hero_record()->current_arena.get(), corridor);
    EXPECT_EQ(background_mode, 0);
    leave_level();
    EXPECT_EQ(memblock.level_top, memblock.level_base);
}

// The level file's start heading comes onto the circle, as a command's does.
TEST_F(LevelLoad, TheStartHeadingIsBroughtOntoTheCircle) {
    const struct {
        float heading, want;
    } cases[] = {{90.0f, 90.0f}, {450.0f, 90.0f}, {-90.0f, 270.0f}, {360.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        DtiLevel l = sample_level_data(1);
        l.heading = c.heading;
        Swap s("TRAVERSE/LEVEL1/LEVEL1.DTI", dti_file("LEVEL1.DTI", l));
        load_pass(0);
        EXPECT_EQ(+hero_record()->heading, c.want);
        leave_level();
    }
    for (float far : {1e30f, -3e38f}) {
        SCOPED_TRACE(far);
        DtiLevel l = sample_level_data(1);
        l.heading = far;
        Swap s("TRAVERSE/LEVEL1/LEVEL1.DTI", dti_file("LEVEL1.DTI", l));
        load_pass(0);
        EXPECT_GE(+hero_record()->heading, 0.0f);
        EXPECT_LT(+hero_record()->heading, 360.0f);
        leave_level();
    }
}

TEST_F(LevelLoad, HotspotNamesAndArenaKinds) {
    DtiLevel l = sample_level_data(2);
    l.arenas[SAMPLE_HALL].hotspots[3].name = "MEDKIT";  // type 6 of the generator number 1
    l.arenas[SAMPLE_HALL].hotspots[3].value = 0x10005;
    l.arenas[SAMPLE_YARD].hotspots[2].type = 2;
    l.arenas[SAMPLE_YARD].hotspots[2].name = "GONE";
    l.arenas[SAMPLE_YARD].hotspots[2].value = 9;
    l.arenas[SAMPLE_CBACK].name = "cback";
    l.arenas[SAMPLE_CPASS].name = "Cpass";
    Swap s("TRAVERSE/LEVEL2/LEVEL2.DTI", dti_file("LEVEL2.DTI", l));
    CmiFile script = sample_level_script(2);
    script.arenas.pop_back();  // no record "C"
    Swap c("TRAVERSE/LEVEL2/LEVEL2.CMI", cmi_file("LEVEL2.CMI", script));
    load_unshown(1);
    // The type index goes above the low 16 bits, which stay.
    EXPECT_EQ(+named("HALL")->hotspots[3].value, 0x10005 | 6 << 16);
    EXPECT_EQ(+named("YARD")->hotspots[2].value, 9);
    EXPECT_EQ(+named("cback")->flags, 0u);
    EXPECT_EQ(+named("Cpass")->flags, 0u);
    EXPECT_EQ(+named("YARD")->flags, ARENA_OVERLAY | ARENA_MUSIC);
    EXPECT_EQ(LevelSamples[SAMPLE_CORRIDOR_MUSIC1], nullptr);
    EXPECT_EQ(LevelSamples[SAMPLE_CORRIDOR_MUSIC2], nullptr);
    EXPECT_NE(debug_log().find("HotGen GONE not found"), std::string::npos) << debug_log();
    leave_level();
}

TEST_F(LevelLoad, BadHotspotsAreLoggedAndDisabled) {
    DtiLevel l = sample_level_data(1);
    l.arenas[SAMPLE_HALL].hotspots[0].value = 7;                 // a show trigger to no arena
    l.arenas[SAMPLE_CPASS].hotspots[0].value = 999;              // a connection below 1000
    l.arenas[SAMPLE_YARD].hotspots[2].name = "NOSUCH";            // a pick-up of no type
    l.arenas[SAMPLE_CPASS].hotspots[2].value = SAMPLE_YARD;       // a connection already linked to the yard
    Swap s("TRAVERSE/LEVEL1/LEVEL1.DTI", dti_file("LEVEL1.DTI", l));
    load_pass(0);
    EXPECT_EQ(+named("HALL")->hotspots[0].type, HOTSPOT_NONE);
    EXPECT_EQ(+named("CPASS")->hotspots[0].type, HOTSPOT_NONE);
    EXPECT_EQ(+named("YARD")->hotspots[2].value, 0);
    std::string log = debug_log();
    EXPECT_NE(log.find("Trigger 0 of HALL: arena 7 not in the level"), std::string::npos) << log;
    EXPECT_NE(log.find("Connection 0 of CPASS: arena 999 not in the level"), std::string::npos) << log;
    EXPECT_NE(log.find("HotPick NOSUCH not found"), std::string::npos) << log;
    // The hall's connection 1 lost its partner.
    EXPECT_NE(log.find("Unmatched connect HALL : connect_1"), std::string::npos) << log;
    // The passage's link to the yard is kept as it stands and leads there.
    EXPECT_EQ(log.find("Connection 2 of CPASS"), std::string::npos) << log;
    EXPECT_EQ(+named("CPASS")->hotspots[2].type, HOTSPOT_CONNECT);
    EXPECT_EQ(+named("CPASS")->hotspots[2].value, SAMPLE_YARD);
    Vector from{1150, 300, 0}, to{1170, 300, 0};
    EXPECT_EQ(find_crossed_connection(named("CPASS"), &from, &to), named("YARD"));
    leave_level();
}

// The load's writes in place (the HotGen type index above a value's low 16
// bits) reach a hotspot list that a damaged file lays over the teleport
// count: the count stays the one the load checked.
TEST_F(LevelLoad, TheTeleportCountIsTheOneTheLoadChecked) {
    DtiLevel l = sample_level_data(1);
    // The yard's list at ramp 3's blue: its count 1, its one record's type
    // (ramp 3's weight) a generator whose value is the teleport count and
    // whose name, over entry 0's z, is a type of the level.
    l.ramps[3][2] = 1;
    l.ramps[3][3] = HOTSPOT_GEN;
    memcpy(&l.teleports[0].z, "XG\0\0", 4);
    DtiOffsets at;
    dti_image("LEVEL1.DTI", l, &at);
    ASSERT_EQ(at.teleports, at.start + 116);
    l.arenas[SAMPLE_YARD].hotspot_offset = at.start + 108;
    Swap s("TRAVERSE/LEVEL1/LEVEL1.DTI", dti_file("LEVEL1.DTI", l));
    load_unshown(0);
    ASSERT_EQ(+named("YARD")->hotspots[0].type, HOTSPOT_GEN);
    ASSERT_NE(+named("YARD")->hotspots[0].value, 4);  // written over
    uint32_t count = 0;
    EXPECT_NE(teleport_table(&count), nullptr);
    EXPECT_EQ(count, 4u);
    leave_level();
}

TEST_F(LevelLoad, DamagedLevelFilesStopWithTheirNames) {
    Bytes dti;
    read_file(services().data.path("TRAVERSE/LEVEL1/LEVEL1.DTI"), &dti);
    Bytes truncated(dti.begin(), dti.begin() + 200);
    set_u32(truncated, 0, uint32_t(truncated.size() - 4));
    DtiLevel bad_start = sample_level_data(1);
    bad_start.start_arena = 3;
    DtiLevel bad_colours = sample_level_data(1);
    bad_colours.level_colours = 193;
    DtiLevel bad_teleport = sample_level_data(1);
    bad_teleport.teleports[0].arena = 3;
    DtiLevel nan_x = sample_level_data(1);
    nan_x.start[0] = std::nanf("");
    DtiLevel inf_heading = sample_level_data(1);
    inf_heading.heading = std::numeric_limits<float>::infinity();
    DtiLevel nan_pitch = sample_level_data(1);
    nan_pitch.arenas[SAMPLE_HALL].camera_pitch = std::nanf("");
    DtiLevel nan_teleport = sample_level_data(1);
    nan_teleport.teleports[2].y = -std::numeric_limits<float>::infinity();
    DtiLevel inf_generator = sample_level_data(1);
    inf_generator.arenas[SAMPLE_HALL].hotspots[6].f[0] = std::numeric_limits<float>::infinity();
    DtiLevel nan_trigger = sample_level_data(1);
    nan_trigger.arenas[SAMPLE_CPASS].hotspots[1].f[5] = std::nanf("");  // the prepare trigger's top
    // The yard's hotspot list laid over the arena table: its one record's
    // type is the arena count (3, a prepare trigger) and its value the hall's
    // name, no arena; disabling it in place writes 0 over the count.
    DtiLevel over_count = sample_level_data(1);
    uint32_t one = 1;
    memcpy(&over_count.teleports.back().heading, &one, 4);  // the list's count, just before the table
    DtiOffsets at;
    dti_image("LEVEL1.DTI", over_count, &at);
    over_count.arenas[SAMPLE_YARD].hotspot_offset = at.arenas - 4;
    Bytes cmi;
    read_file(services().data.path("TRAVERSE/LEVEL1/LEVEL1.CMI"), &cmi);
    Bytes bad_dir = cmi;
    set_u32(bad_dir, 4 + 16, 1000);  // directory 1 claims 1000 entries
    CmiFile no_material = sample_level_script(1);
    no_material.types[0].model = no_material.types[1].model;  // record 0 without a material
    CmiFile nan_model = sample_level_script(1);
    ObjectDesc nan_item = sample_item_model(-3);
    nan_item.parts[0].vertices[2].y = std::nanf("");
    nan_model.types.back().model = object_model_block(nan_item, false);
    struct Case {
        const char* what;
        const char* file;
        Bytes bytes;
        const char* message;
    };
    const char* const DTI = "TRAVERSE/LEVEL1/LEVEL1.DTI";
    const char* const DTI_ERROR = "Error in data in TRAVERSE\\LEVEL1\\LEVEL1.DTI";
    const char* const CMI = "TRAVERSE/LEVEL1/LEVEL1.CMI";
    const char* const CMI_ERROR = "Error in data in TRAVERSE\\LEVEL1\\LEVEL1.CMI";
    const Case cases[] = {
        {"a truncated level data file", DTI, truncated, DTI_ERROR},
        {"a start arena beyond the table", DTI, dti_file("LEVEL1.DTI", bad_start), DTI_ERROR},
        {"193 level colours", DTI, dti_file("LEVEL1.DTI", bad_colours), DTI_ERROR},
        {"a teleport to no arena", DTI, dti_file("LEVEL1.DTI", bad_teleport), DTI_ERROR},
        {"a start x not a number", DTI, dti_file("LEVEL1.DTI", nan_x), DTI_ERROR},
        {"an infinite start heading", DTI, dti_file("LEVEL1.DTI", inf_heading), DTI_ERROR},
        {"a camera pitch not a number", DTI, dti_file("LEVEL1.DTI", nan_pitch), DTI_ERROR},
        {"a teleport to an infinite y", DTI, dti_file("LEVEL1.DTI", nan_teleport), DTI_ERROR},
        {"a generator at an infinite x", DTI, dti_file("LEVEL1.DTI", inf_generator), DTI_ERROR},
        {"a trigger box's top not a number", DTI, dti_file("LEVEL1.DTI", nan_trigger), DTI_ERROR},
        {"a hotspot disabled over the arena count", DTI, dti_file("LEVEL1.DTI", over_count), DTI_ERROR},
        {"a damaged script directory", CMI, bad_dir, CMI_ERROR},
        {"record 0 without a material", CMI, cmi_file("LEVEL1.CMI", no_material), CMI_ERROR},
        {"a model vertex not a number", CMI, cmi_file("LEVEL1.CMI", nan_model), CMI_ERROR},
    };
    for (const Case& c : cases) {
        Swap s(c.file, c.bytes);
        EXPECT_EXIT(load_pass_to_error(0), testing::ExitedWithCode(EXIT_999), testing::HasSubstr(c.message)) << c.what;
    }
}

// The sample scripts in the loaded level: the hall's arena script, its
// guard made once when the hall is shown with its entry script, then its
// main script, the arena variable the arena script set, and the overlay
// type built from the hall's overlay.
TEST_F(LevelLoad, TheSampleScriptsRunInTheLevel) {
    load_pass(0);
    Arena* hall = named("HALL");
    show_arena(hall);
    show_arena(hall);
    int guards = 0;
    Alien* guard = nullptr;
    for (Alien* a = hall->aliens; a; a = a->next)
        if (a->in_use && match_name(a->type->name, "GUARD")) guards++, guard = a;
    ASSERT_EQ(guards, 1);
    EXPECT_EQ(+guard->instance_id, 1);
    game_timer.seconds = 1.0f / 30;
    for (int frame = 0; frame < 40; frame++) {
        run_alien_script(&hall->script_alien);
        for (Alien* a = hall->aliens; a; a = a->next)
            if (a->in_use && a->script_pos) run_alien_script(a);
    }
    std::string log = debug_log();
    auto count = [&](const char* what) {
        int n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count("EXPL:0 (420,300,150,0) \"arena HALL\""), 1) << log;  // at the centre of the hall's bounds
    EXPECT_EQ(count("\"tick HALL\""), 1) << log;
    EXPECT_EQ(count("GUARD:1 (400,150,0,0) \"entry\""), 1) << log;
    EXPECT_EQ(count("\"main\""), 1) << log;
    EXPECT_EQ(count("\"report\""), 2) << log;
    EXPECT_EQ(count("\"arena variable 3\""), 2) << log;
    EXPECT_LT(log.find("\"entry\""), log.find("\"main\""));
    EXPECT_EQ(+hall->script_vars[0], 0x40400000);
    // The overlay type comes from the hall's overlay block (streamed here
    // whole: the level's streaming is not part of this pass).
    select_overlay("HALL");
    while (stream_overlay()) {
    }
    int xover = find_enemy_type("XOVER");
    ASSERT_GE(xover, 0);
    EnemyType* clone = clone_enemy_type(&EnemyTypeTable[xover]);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(+clone->part_count, 1);
    free_enemy_clone(clone);
    leave_level();
}

TEST_F(LevelLoad, ALevelIndexOutsideTheTableStops) {
    EXPECT_EXIT(load_pass_to_error(6), testing::ExitedWithCode(EXIT_999), "Level index 6 is not one of 0..5");
}

TEST(LevelData, ChecksAcceptTheSampleAndRefuseBrokenSections) {
    DtiLevel good = sample_level_data(2);
    Bytes b = dti_image("LEVEL2.DTI", good);
    EXPECT_TRUE(check_level_data(b.data(), uint32_t(b.size())));
    EXPECT_FALSE(check_level_data(b.data(), 35));
    // The sky one byte short.
    EXPECT_FALSE(check_level_data(b.data(), uint32_t(b.size() - 1)));
    DtiLevel no_arenas = good;
    no_arenas.arenas.clear();
    no_arenas.start_arena = 0;
    Bytes n = dti_image("X.DTI", no_arenas);
    EXPECT_FALSE(check_level_data(n.data(), uint32_t(n.size())));
    DtiLevel far_list = good;
    far_list.arenas[1].hotspot_offset = uint32_t(b.size() - 8);
    Bytes f = dti_image("X.DTI", far_list);
    EXPECT_FALSE(check_level_data(f.data(), uint32_t(f.size())));
}

// Each hotspot type's floats as play reads them: a box (triggers,
// connections, fans) or a point (generators, pick-ups, points), each to be
// a number; what no one reads may hold anything.
TEST(LevelData, HotspotFloatsThatPlayReadsAreNumbers) {
    const float NaN = std::nanf(""), INF = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        int32_t type;
        int field;
        float value;
        bool refused;
    } cases[] = {
        {"a show trigger's top", 1, 5, NaN, true},
        {"a generator's x", 2, 0, INF, true},
        {"a prepare trigger's min y", 3, 1, -INF, true},
        {"a pick-up's z", 4, 2, NaN, true},
        {"a point's x", 5, 0, NaN, true},
        {"a connection's max x", 6, 3, INF, true},
        {"a fan's min z", 7, 2, NaN, true},
        {"a numbered point's y", 8, 1, INF, true},
        {"a point's name bytes", 5, 3, NaN, false},
        {"a disabled hotspot", 0, 0, NaN, false},
        {"a type no one reads", 9, 0, NaN, false},
        {"a vast box", 1, 4, 3e38f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DtiLevel l = sample_level_data(1);
        DtiHotspot h;
        h.type = c.type;
        const float box[6] = {10, 20, 0, 30, 40, 50};
        for (int i = 0; i < 6; i++) h.f[i] = box[i];
        h.f[c.field] = c.value;
        l.arenas[SAMPLE_YARD].hotspots.push_back(h);
        Bytes b = dti_image("LEVEL1.DTI", l);
        EXPECT_EQ(check_level_data(b.data(), uint32_t(b.size())), !c.refused);
    }
}
