// Arena streaming and music on the sample levels and on levels changed with
// zefdata: one action a step, the binding after the corridor steps, the
// special arenas' corridors, the music pairs and their fades.
#include "main/level/arenastream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/sound.h"
#include "main/app/soundset.h"
#include "main/level/damp.h"
#include "main/level/loadlevel.h"
#include "main/level/traverse.h"
#include "main/render/overlay.h"
#include "tests/main/level/level_services.h"
#include "tools/zefdata/cmi.h"
#include "tools/zefdata/dti.h"
#include "tools/zefdata/levels.h"
#include "tools/zefdata/mesh.h"
#include "tools/zefdata/mto.h"
#include "tools/zefdata/wav.h"

namespace {

struct Streaming : LevelLoad {
    Damp* hero = hero_record();
    void TearDown() override {
        if (game_state.game_mode == MODE_LEVEL) leave_level();
        LevelLoad::TearDown();
    }
    // The streaming is followed from the level as loaded, before its start
    // arenas are shown.
    static void load_pass(int index) { load_unshown(index); }
    static Bytes overlays(const std::vector<MtoBlock>& blocks) { return mto_file("LEVEL1O.MTO", blocks); }
};

Bytes tone_wav(double hz) { return write_tone_wav(WavSpec{}, hz, 0.2, 40); }

}  // namespace

TEST_F(Streaming, ABlockArrivesAPieceAStepAndIsBoundAfterTheCorridorSteps) {
    std::vector<MtoBlock> blocks = sample_level_overlays(1);
    blocks[0].anims.push_back({"BIG", Bytes(70000, 1)});
    Swap m("TRAVERSE/LEVEL1/LEVEL1O.MTO", overlays(blocks));
    load_pass(0);
    Arena* hall = named("HALL");
    Arena* pass = named("CPASS");
    load_arena(hall);
    EXPECT_EQ(hero->overlay_owner.get(), hall);
    ASSERT_GT(overlay_stream_total, 2 * OVERLAY_PIECE);
    int pieces = 1;  // the switch reads the first at once
    while (hero->overlay_streaming) {
        EXPECT_EQ(hero->corridor_pending, 0);
        step_overlay_stream();
        pieces++;
    }
    EXPECT_EQ(uint32_t(pieces), (overlay_stream_total + OVERLAY_PIECE - 1) / OVERLAY_PIECE);
    EXPECT_EQ(hero->corridor_pending, 1);
    EXPECT_EQ(hall->vertices.get(), nullptr);
    step_corridor_loading();  // the corridor joined to the hall
    EXPECT_NE(pass->vertices.get(), nullptr);
    EXPECT_EQ(hall->vertices.get(), nullptr);
    step_corridor_loading();  // nothing left: the bind
    EXPECT_NE(hall->vertices.get(), nullptr);
    EXPECT_EQ(hero->corridor_pending, 0);
    EXPECT_NE(hall->palette.get(), nullptr);
    EXPECT_EQ(game_palette[3 * 64 + 3 * 100], hall->palette.get()[3 * 100]);
    // The box of the hall and its passage, the script object in the middle.
    EXPECT_EQ(+hall->box_max.x, 840.0f);
    EXPECT_EQ(+hall->script_alien.position.x, 420.0f);
    // The hall's music: the second name plays as member 1.
    EXPECT_EQ(hero->music_arena.get(), hall);
    while (hero->music_streaming) step_music_stream();
    EXPECT_EQ(hero->music[0].get(), SOUND_Find("HALLM2"));
    EXPECT_EQ(hero->music[1].get(), SOUND_Find("HALLM1"));
    EXPECT_EQ(hero->music_volume, 0);
    EXPECT_EQ(debug_log(), "");
}

// A hide trigger in the passage while the yard's block is still on its way:
// the block ends with no arena to take it, and the yard streams again when
// it is entered.
TEST_F(Streaming, ABlockWhoseArenaIsHiddenOnTheWayIsDroppedAndStreamedAgain) {
    std::vector<MtoBlock> blocks = sample_level_overlays(1);
    blocks[1].anims.push_back({"BIG", Bytes(60000, 1)});
    Swap m("TRAVERSE/LEVEL1/LEVEL1O.MTO", overlays(blocks));
    load_pass(0);
    Arena* hall = named("HALL");
    Arena* pass = named("CPASS");
    Arena* yard = named("YARD");
    load_arena(hall);
    finish_arena_streaming();
    hero->current_arena = pass;
    hero->secondary_arena = yard;
    load_arena(yard);
    ASSERT_EQ(hero->overlay_streaming, 1);
    ASSERT_EQ(hero->overlay_owner.get(), yard);
    hide_secondary_arena();
    while (hero->overlay_streaming) step_overlay_stream();
    EXPECT_EQ(hero->overlay_owner.get(), nullptr);
    EXPECT_EQ(hero->corridor_pending, 0);
    EXPECT_EQ(yard->vertices.get(), nullptr);
    EXPECT_EQ(yard->palette.get(), nullptr);

    show_arena(yard);  // the crossing's show
    EXPECT_EQ(hero->overlay_owner.get(), yard);
    EXPECT_NE(yard->vertices.get(), nullptr);
    EXPECT_NE(yard->palette.get(), nullptr);
    EXPECT_EQ(hero->overlay_streaming, 0);
    EXPECT_EQ(hero->corridor_pending, 0);
}

TEST_F(Streaming, SeventeenSoundsAreRefusedAndTheBlockIsBoundAtOnce) {
    std::vector<MtoBlock> blocks = sample_level_overlays(1);
    for (int i = 0; i < 17; i++) blocks[0].sounds.push_back({"S" + std::to_string(i), 0, 20000, tone_wav(300 + i), 0});
    Swap m("TRAVERSE/LEVEL1/LEVEL1O.MTO", overlays(blocks));
    load_pass(0);
    load_arena(named("HALL"));
    while (hero->overlay_streaming) step_overlay_stream();
    EXPECT_EQ(hero->corridor_pending, 0);
    EXPECT_NE(named("HALL")->vertices.get(), nullptr);
    EXPECT_EQ(named("CPASS")->vertices.get(), nullptr);
    EXPECT_EQ(hero->overlay_sounds[0].get(), nullptr);
    EXPECT_NE(debug_log().find("Too many overlay sounds"), std::string::npos);
}

TEST_F(Streaming, ShowingTheOwnerAgainOnlyBinds) {
    load_pass(0);
    load_arena(named("HALL"));
    finish_arena_streaming();
    uint32_t total = overlay_stream_total;
    overlay_stream_total = 0;
    load_arena(named("HALL"));
    EXPECT_EQ(hero->overlay_streaming, 0);
    EXPECT_EQ(overlay_stream_total, 0u);
    EXPECT_NE(total, 0u);
}

TEST_F(Streaming, AnOverlayArenaWithoutABlockStops) {
    std::vector<MtoBlock> blocks = sample_level_overlays(1);
    blocks.pop_back();  // no block for the yard
    Swap m("TRAVERSE/LEVEL1/LEVEL1O.MTO", overlays(blocks));
    load_pass(0);
    load_arena(named("HALL"));
    finish_arena_streaming();
    hero->secondary_arena = named("YARD");
    testing_close_after(2);
    EXPECT_EXIT(load_arena(named("YARD")), testing::ExitedWithCode(EXIT_999), testing::HasSubstr("Error finding YARD"));
}

namespace {

// A level of the special arena MEAT_3 joined to the corridors CMEAT_1 and
// CMEAT_3.
struct SpecialLevel {
    DtiLevel data;
    CmiFile script;
    std::vector<MtoBlock> blocks;
    std::vector<SoundSetItem> archive;
    SpecialLevel() {
        data = sample_level_data(1);
        float lo[3] = {0, 0, 0}, hi[3] = {0, 10, 10};
        data.arenas = {{"MEAT_3", 0, 0, {dti_box_hotspot(6, 1001, 0, lo, hi), dti_box_hotspot(6, 1002, 0, lo, hi)}},
                       {"CMEAT_1", 0, 0, {dti_box_hotspot(6, 1001, 1, lo, hi)}},
                       {"CMEAT_3", 0, 0, {dti_box_hotspot(6, 1002, 1, lo, hi)}}};
        data.teleports.clear();
        script = sample_level_script(1);
        script.arenas = {{"MEAT_3", {"", ""}, false, ""}, {"C", {"CORRM1", ""}, false, ""}};
        MtoBlock b = sample_level_overlays(1)[0];
        b.arena = "MEAT_3";
        blocks = {b};
        Bytes corridor = mesh_block(build_room_mesh(sample_level_room(1, SAMPLE_CPASS)));
        archive = {{"CMEAT_1", SOUNDSET_DATA_ITEM, 0, corridor, 0}, {"CMEAT_3", SOUNDSET_DATA_ITEM, 0, corridor, 0}};
    }
};

}  // namespace

TEST_F(Streaming, TheSpecialArenaChoosesItsCorridorsByTheHerosY) {
    SpecialLevel l;
    Swap d("TRAVERSE/LEVEL1/LEVEL1.DTI", dti_file("LEVEL1.DTI", l.data));
    Swap c("TRAVERSE/LEVEL1/LEVEL1.CMI", cmi_file("LEVEL1.CMI", l.script));
    Swap m("TRAVERSE/LEVEL1/LEVEL1O.MTO", overlays(l.blocks));
    Bytes archive_kept;
    std::string archive_path = services().data.path("TRAVERSE/LEVEL1/LEVEL1O.SNI");
    read_file(archive_path, &archive_kept);
    ASSERT_TRUE(write_sound_archive_file(archive_path, "LEVEL1O.SNI", l.archive));
    struct Case {
        float y;
        const char* kept;
        const char* freed;
    };
    // 4000.0 exactly keeps the '1' corridors.
    for (const Case& k : {Case{4000.0f, "CMEAT_1", "CMEAT_3"}, Case{4000.5f, "CMEAT_3", "CMEAT_1"}}) {
        SCOPED_TRACE(k.y);
        load_pass(0);
        Arena* meat = named("MEAT_3");
        ASSERT_EQ(hero->current_arena.get(), meat);
        load_corridor_model(named(k.freed));
        hero->position.y = k.y;
        load_arena(meat);
        while (hero->overlay_streaming) step_overlay_stream();
        step_corridor_loading();
        EXPECT_EQ(named(k.freed)->vertices.get(), nullptr);
        EXPECT_EQ(named(k.kept)->vertices.get(), nullptr);
        step_corridor_loading();
        EXPECT_NE(named(k.kept)->vertices.get(), nullptr);
        EXPECT_EQ(meat->vertices.get(), nullptr);
        step_corridor_loading();
        EXPECT_NE(meat->vertices.get(), nullptr);
        EXPECT_EQ(hero->corridor_pending, 0);
        // While the special arena owns the buffer, loading the current arena
        // sets the corridor step again.
        load_arena(meat);
        EXPECT_EQ(hero->corridor_pending, 1);
        finish_arena_streaming();
        leave_level();
    }
    write_file(archive_path, archive_kept);
}

TEST_F(Streaming, StartingMusicSwapsFadesAndReplaces) {
    load_pass(0);
    SoundSample* a = SOUND_Find("HALLM1");
    SoundSample* b = SOUND_Find("HALLM2");
    SoundSample* c = SOUND_Find("CORRM1");
    SoundSample* d = SOUND_Find("CORRM2");
    ASSERT_TRUE(c && d);
    if (!a) a = SOUND_Load("HALLM1", tone_wav(500).data(), uint32_t(tone_wav(500).size()), 20000, 2);
    if (!b) b = SOUND_Load("HALLM2", tone_wav(600).data(), uint32_t(tone_wav(600).size()), 20000, 2);
    Arena* pass = named("CPASS");
    LevelSamples[SAMPLE_CORRIDOR_MUSIC1] = c;
    LevelSamples[SAMPLE_CORRIDOR_MUSIC2] = d;
    // Already playing: nothing changes.
    hero->music[0] = c;
    hero->music[1] = d;
    hero->music_volume = 1000;
    start_arena_music(pass);
    EXPECT_EQ(hero->music_volume, 1000);
    EXPECT_EQ(hero->fading_music[0].get(), nullptr);
    // Fading out: it swaps back with the volumes.
    hero->music[0] = a;
    hero->fading_music[0] = c;
    hero->fading_volume = 700;
    start_arena_music(pass);
    EXPECT_EQ(hero->music[0].get(), c);
    EXPECT_EQ(hero->fading_music[0].get(), a);
    EXPECT_EQ(hero->music_volume, 700);
    EXPECT_EQ(hero->fading_volume, 1000);
    // Anything else: the fading one stops, the playing one fades, the new one starts silent.
    hero->music[0] = a;
    hero->fading_music[0] = b;
    hero->music_volume = 2000;
    SOUND_PlayOnce(b, 0);
    start_arena_music(pass);
    EXPECT_EQ(hero->music[0].get(), c);
    EXPECT_EQ(hero->fading_music[0].get(), a);
    EXPECT_EQ(hero->fading_volume, 2000);
    EXPECT_EQ(hero->music_volume, 0);
    EXPECT_FALSE(SOUND_IsPlaying(b));
    EXPECT_TRUE(SOUND_IsPlaying(c));
}

TEST_F(Streaming, FadesRunOverFramesAndTheCountdownsLoseTurns) {
    load_pass(0);
    SoundSample* a = SOUND_Find("CORRM1");
    hero->music[0] = a;
    hero->music_volume = 32767 - 100;
    hero->fading_music[1] = SOUND_Find("CORRM2");
    hero->fading_volume = 300;
    hero->alert_counter = 3;
    hero->remove_countdown = 0;
    game_timer.turns = 2;
    update_music_fades();
    EXPECT_EQ(hero->music_volume, 32767);
    EXPECT_EQ(hero->fading_volume, 44);
    EXPECT_EQ(hero->alert_counter, 1);
    EXPECT_EQ(hero->remove_countdown, 0);
    update_music_fades();
    EXPECT_EQ(hero->fading_music[1].get(), nullptr);
    EXPECT_EQ(hero->alert_counter, -1);
    game_timer.turns = 1;
}

// A save can bring the volumes back at the word's limits: the rising one
// comes to the top, the falling one stops.
TEST_F(Streaming, FadesFromVolumesAtTheWordsLimits) {
    load_pass(0);
    for (int32_t playing : {INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(playing);
        hero->music[0] = SOUND_Find("CORRM1");
        hero->music_volume = playing;
        hero->fading_music[1] = SOUND_Find("CORRM2");
        hero->fading_volume = INT32_MIN;
        update_music_fades();
        EXPECT_EQ(hero->music_volume, playing == INT32_MAX ? 32767 : INT32_MIN + 128);
        EXPECT_EQ(hero->fading_music[1].get(), nullptr);
    }
}

TEST_F(Streaming, MusicRequests) {
    load_pass(0);
    // A record without music names loses the arena its music flag.
    Arena* pass = named("CPASS");
    pass->flags |= ARENA_MUSIC;
    Arena* before = hero->music_arena;
    request_arena_music(pass);
    EXPECT_FALSE(+pass->flags & ARENA_MUSIC);
    EXPECT_EQ(hero->music_arena.get(), before);
    // A freed arena sample leaves the fading pair.
    Arena* hall = named("HALL");
    request_arena_music(hall);
    while (hero->music_streaming) step_music_stream();
    hero->current_arena = hall;
    start_arena_music(hall);
    SoundSample* old = LevelSamples[SAMPLE_ARENA_MUSIC1];
    ASSERT_NE(old, nullptr);
    hero->fading_music[1] = old;
    hero->fading_volume = 5000;
    request_arena_music(named("YARD"));
    EXPECT_EQ(hero->fading_music[1].get(), nullptr);
    EXPECT_EQ(hero->fading_volume, 0);
    EXPECT_EQ(hero->music[1].get(), nullptr);
    EXPECT_EQ(LevelSamples[SAMPLE_ARENA_MUSIC1], nullptr);
    EXPECT_EQ(hero->music_arena.get(), named("YARD"));
}

// A count of the arena's own colours past the 192 after entry 64 (a save
// keeps the count with the hero's record) copies 192 of them.
TEST_F(Streaming, AnArenasColoursStopAtTheEndOfThePalette) {
    load_pass(0);
    Arena* hall = named("HALL");
    hero->level_colour_count = 1000;
    load_arena(hall);
    while (hero->overlay_streaming) step_overlay_stream();
    while (hero->corridor_pending) step_corridor_loading();
    ASSERT_NE(hall->palette.get(), nullptr);
    EXPECT_EQ(arena_colour_count(), ARENA_OWN_COLOURS);
    EXPECT_EQ(0, memcmp(game_palette + 3 * 64, hall->palette.get(), 3 * ARENA_OWN_COLOURS));
    hero->level_colour_count = -5;
    EXPECT_EQ(arena_colour_count(), 0);
}
