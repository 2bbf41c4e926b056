// The air strike's fly-by: its camera, its own loop to the end of the
// bomber's animation with pause and Esc, what it restores and what it leaves
// faded, and the part list of the player's strike.
#include "main/level/airstrike.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "main/aliens/alien.h"
#include "main/aliens/levelscript.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"
#include "main/render/chunks.h"
#include "main/render/sky.h"
#include "main/render/vertex.h"
#include "platform/space.h"
#include "platform/test_script.h"
#include "tests/main/level/level_services.h"
#include "tests/support/model_type.h"
#include "tools/zefdata/alanim.h"
#include "tools/zefdata/cmi.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/levelend.h"
#include "tools/zefdata/alpath.h"

namespace {

constexpr int STRIKE_TYPE = 3;
constexpr int ANIM_FRAMES = 20;
constexpr uint8_t WING_COLOUR = 90, BODY_COLOUR = 70;

// A bomber of two parts, a wing and a body in two flat colours, seen from
// reference point 1 behind and above it toward point 0 at its centre.
ObjectDesc bomber_desc() {
    ObjectDesc d;
    // A colour goes in as a negative face code: WING_COLOUR 90 is passed as -90 and turns up in
    // ViewBuffer as the byte 90, which view_shows() looks for.
    d.parts = {box_part("AWING", {-2, -12, 0}, {2, 12, 1}, -int16_t(WING_COLOUR)),
               box_part("HULL", {-6, -1, -2}, {6, 1, 0}, -int16_t(BODY_COLOUR))};
    d.ref_points = {{0, 0, 0}, {-30, 0, 6}};
    return d;
}

// Adds to LevelLoad one empty arena with the hero in it, a strike animation of ANIM_FRAMES frames
// and zeroed player statistics. No bomber type exists until a test calls add_bomber(), so the
// missing type can be tested as well.
struct AirStrike : LevelLoad {
    Arena* arena = nullptr;
    Damp* hero = hero_record();
    std::unique_ptr<ModelType> bomber;
    uint8_t* blob = nullptr;
    std::string script_path;

    void SetUp() override {
        LevelLoad::SetUp();
        game_state.game_mode = MODE_LEVEL;
        game_state.game_paused = 0;
        init_vertex_pool();
        reset_vertex_pool();
        reset_alien_pool();
        arena = static_cast<Arena*>(space_calloc(sizeof(Arena)));
        memcpy(arena->name, "ROOM", 4);
        init_chunk_list(arena);
        memset(static_cast<void*>(hero), 0, sizeof *hero);
        hero->current_arena = arena;
        memset(static_cast<void*>(player_stats_record()), 0, sizeof(PlayerStats));
        background_mode = 1;
        load_anim();
    }
    // The pointers into the blob are cleared before the blob is freed, and the hero, whose
    // current_arena points at the arena, is zeroed before the arena goes, so neither is left
    // holding a dead address.
    void TearDown() override {
        unsetenv("ZEF_TEST_SCRIPT");
        test_script_reset();
        reset_alien_pool();
        level_sprites.strike_anim = nullptr;
        ScriptBlob = nullptr;
        script_blob_size = 0;
        if (blob) space_free(blob);
        memset(static_cast<void*>(hero), 0, sizeof *hero);
        space_free(arena);
        game_state.game_paused = 0;
        LevelLoad::TearDown();
    }
    void add_bomber(const char* name = "X_STRIKB") {
        bomber = std::make_unique<ModelType>(bomber_desc(), name);
        // The table gets a copy of the type, while the member keeps the ModelType itself alive
        // during the strike. A second call replaces both.
        EnemyTypeTable[STRIKE_TYPE] = *bomber->type;
    }
    // A script file whose data holds the level's strike animation.
    void load_anim() {
        // cmi_image() reports in labels where the label strike landed in the image. The animation
        // pointer is that offset added to the blob, so it points into the same block as ScriptBlob
        // and is not freed on its own.
        AnimRecord r;
        r.frames = ANIM_FRAMES;
        CmiFile f;
        f.source = "strike:\n" + bytes_as_data(anim_record(r));
        std::map<std::string, uint32_t> labels;
        Bytes b = cmi_image("TEST.CMI", f, &labels);
        blob = static_cast<uint8_t*>(space_calloc(b.size()));
        memcpy(blob, b.data(), b.size());
        ScriptBlob = blob;
        script_blob_size = uint32_t(b.size());
        level_sprites.strike_anim = blob + labels["strike"];
    }
    // Keys reach the sequence through a script file named in ZEF_TEST_SCRIPT. The file is closed
    // before the variable is set and the script state reset, so its text is complete when it is
    // next read.
    void use_keys(const KeyScript& k) {
        script_path = services().data.root + "/strike_keys.txt";
        FILE* f = fopen(script_path.c_str(), "w");
        fputs(k.text.c_str(), f);
        fclose(f);
        setenv("ZEF_TEST_SCRIPT", script_path.c_str(), 1);
        test_script_reset();
        // A key whose release a shorter run never saw is up again.
        memset(static_cast<void*>(&input), 0, sizeof input);
    }
    // Passes of the sequence's loop (each adds one to the frame count).
    int32_t play(int mode) {
        // The passes are taken as a difference because frame_count is not reset between runs. The
        // type slot is blanked right after the strike, so each run that wants a bomber needs its
        // own add_bomber().
        const int32_t before = game_state.frame_count;
        play_air_strike(mode);
        EnemyTypeTable[STRIKE_TYPE] = EnemyType{};
        return game_state.frame_count - before;
    }
    int live_aliens() const {
        int n = 0;
        for (const Alien* a = arena->aliens; a; a = a->next) n += a->in_use;
        return n;
    }
    // The buffer still holds the last picture drawn, so a search after play() tells what the
    // sequence left on view; one pixel is enough.
    bool view_shows(uint8_t colour) const {
        for (int i = 0; i < VIEW_WIDTH * VIEW_HEIGHT; i++)
            if (ViewBuffer[i] == colour) return true;
        return false;
    }
};

TEST_F(AirStrike, TheFlyByPlaysTheAnimationToItsEndAndPutsEverythingBack) {
    add_bomber();
    // A pattern in every byte gives the final memcmp its force: a field that the sequence changed
    // and did not restore would no longer read 0x5A.
    memset(static_cast<void*>(camera), 0x5A, sizeof(Camera));
    Camera before;
    memcpy(&before, camera, sizeof before);
    hero->scope_phase = 3;
    const int32_t passes = play(0);
    EXPECT_LE(passes, ANIM_FRAMES);
    EXPECT_GE(passes, ANIM_FRAMES - 3);
    EXPECT_EQ(live_aliens(), 0) << "the bomber is removed";
    EXPECT_EQ(memcmp(&before, camera, sizeof before), 0) << "the camera comes back byte for byte";
    EXPECT_EQ(hero->scope_faded, 1) << "left faded out for sniper mode to fade in";
    EXPECT_EQ(hero->scope_phase, 2);
    EXPECT_TRUE(view_shows(WING_COLOUR));
    EXPECT_TRUE(view_shows(BODY_COLOUR));
}

TEST_F(AirStrike, TheAirStrikeFlagShowsOnlyTheListedPartsOfThePlayersBomber) {
    add_bomber();
    player_stats_record()->air_strike_called = 1;
    play(0);
    EXPECT_TRUE(view_shows(WING_COLOUR));
    EXPECT_FALSE(view_shows(BODY_COLOUR));
}

// Without add_bomber() the lookup by name fails. The fade has still happened, but the steps after
// the loop have not, which is why scope_faded becomes 1 while scope_phase stays at 3.
TEST_F(AirStrike, AMissingTypeEndsAtOnceWithThePaletteFadedOut) {
    hero->scope_phase = 3;
    delete_debug_log();
    EXPECT_EQ(play(0), 0);
    EXPECT_EQ(hero->scope_faded, 1);
    EXPECT_EQ(hero->scope_phase, 3) << "the end steps do not run";
    EXPECT_NE(debug_log().find("ENEMY name X_STRIKB not found"), std::string::npos);
}

// A script can call the fly-by where no view is set up (a level not drawn yet).
TEST_F(AirStrike, WithoutACameraNothingHappens) {
    add_bomber("X_STRIKD");
    Camera* kept = camera;
    camera = nullptr;
    EXPECT_EQ(play(1), 0);
    camera = kept;
    EXPECT_EQ(live_aliens(), 0);
    EXPECT_EQ(hero->scope_faded, 0);
}

// The fixture loads strike_anim and no overlay animation, so mode 1 has nothing to run its loop by
// and makes zero passes, though a bomber type is there.
TEST_F(AirStrike, TheScriptedFormWithoutItsOverlayAnimationSkipsTheLoop) {
    add_bomber("X_STRIKD");
    hero->scope_phase = 3;
    EXPECT_EQ(play(1), 0);
    EXPECT_EQ(live_aliens(), 0);
    EXPECT_EQ(hero->scope_phase, 3) << "only the player's strike goes back to the scope";
}

// Keys by pump pass: the sequence's passes are the pump's.
TEST_F(AirStrike, PauseHoldsTheBomberEscEndsItAndEscWhilePausedOnlyResumes) {
    constexpr int P = 25;
    // The pass ranges follow from the taps. A pause from pass 4 to pass 10 adds six passes to the
    // 20 frames, about 26, and 24 to 27 are accepted; one from 4 to 8 adds four, and 22 to 25 are
    // accepted.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> taps;  // pass, key
        int min_passes, max_passes;
    } cases[] = {
        {"Esc ends it early", {{4, SCRIPT_ESC}}, 3, 6},
        {"a pause of six passes", {{4, P}, {10, P}}, ANIM_FRAMES + 4, ANIM_FRAMES + 7},
        {"Esc while paused resumes", {{4, P}, {8, SCRIPT_ESC}}, ANIM_FRAMES + 2, ANIM_FRAMES + 5},
    };
    for (const Case& c : cases) {
        add_bomber();
        KeyScript k;
        for (auto [pass, key] : c.taps) k.tap(uint32_t(pass), key);
        use_keys(k);
        const int32_t passes = play(0);
        EXPECT_GE(passes, c.min_passes) << c.what;
        EXPECT_LE(passes, c.max_passes) << c.what;
        EXPECT_EQ(game_state.game_paused, 0) << c.what;
        EXPECT_EQ(live_aliens(), 0) << c.what;
        // The next case adds its bomber to an empty arena, so the pool and the list head that
        // pointed into it are cleared together.
        reset_alien_pool();
        arena->aliens = nullptr;
    }
}

TEST_F(AirStrike, TheCameraLooksFromTheEyeAtTheTargetWithXRightAndYDown) {
    Camera saved;
    memcpy(&saved, camera, sizeof saved);
    const Vector eye{10, 20, 5}, target{20, 20, 5};
    set_air_strike_camera(&eye, &target);
    EXPECT_FLOAT_EQ(camera->zoom, 0.35265395f);
    EXPECT_EQ(camera->view_width, 600);
    EXPECT_EQ(camera->centre_y, 180);
    // One world unit beside or above the line of sight is scaled by these factors, about 5.671
    // across and 9.452 upwards. So (20, 19, 5), one unit to the right, becomes (5.671, 0, 10), its
    // depth being the plain distance 20 - 10.
    const float sx = 1.0f / (0.5f * 0.35265395f), sy = 1.0f / (0.35265395f * 0.6f * 0.5f);
    struct Case {
        Vector world, view;
    } cases[] = {
        {{20, 20, 5}, {0, 0, 10}},        // the target: straight ahead
        {{20, 19, 5}, {sx, 0, 10}},       // right of the look (looking along +x)
        {{20, 20, 6}, {0, -sy, 10}},      // above it: up the screen
        {{10, 20, 5}, {0, 0, 0}},         // the eye
    };
    const Matrix view = camera->view_matrix, axes = camera->axes;
    for (const Case& c : cases) {
        Vector v;
        transform_point(&view, &c.world, &v);
        EXPECT_NEAR(v.x, c.view.x, 1e-3f);
        EXPECT_NEAR(v.y, c.view.y, 1e-3f);
        EXPECT_NEAR(v.z, c.view.z, 1e-3f);
        // The axes matrix is checked for depth alone: its z has to equal the view's, 10 for the
        // target and 0 for the eye.
        Vector l;
        transform_point(&axes, &c.world, &l);
        EXPECT_NEAR(l.z, c.view.z, 1e-3f) << "the listener's forward axis";
    }
    EXPECT_EQ(camera->eye.x, 10.0f);
    memcpy(camera, &saved, sizeof saved);
}

}  // namespace

// The sample's fourth level: its bombers and both their animations, as the
// level load keeps them.
struct AirStrikeLevel : LevelLoad {
    void TearDown() override {
        player_stats_record()->air_strike_called = 0;
        leave_level();
        LevelLoad::TearDown();
    }
    // Takes a part's face code, not its colour: negating the code gives the byte to look for, so
    // -90 would search for 90.
    static bool view_shows(int16_t code) {
        const uint8_t colour = uint8_t(-code);
        for (int i = 0; i < VIEW_WIDTH * VIEW_HEIGHT; i++)
            if (ViewBuffer[i] == colour) return true;
        return false;
    }
};

TEST_F(AirStrikeLevel, TheScriptedStrikeShowsEveryPartWhateverTheFlagThePlayersOnlyTheListed) {
    load_pass(TORNADO_LEVEL - 1);
    ASSERT_EQ(game_state.game_mode, MODE_LEVEL);
    // The flag is on for both cases, so the mode alone decides whether the part at STRIKE_PARTS[3]
    // shows.
    player_stats_record()->air_strike_called = 1;
    struct Case {
        int mode;
        bool bay_shown;
    } cases[] = {{1, true}, {0, false}};
    // With the scripted strike first, the bay's colour is already in the view when the player's
    // strike starts, so the second case passes only if that picture is drawn over.
    for (const Case& c : cases) {
        const int32_t before = game_state.frame_count;
        play_air_strike(c.mode);
        const int32_t passes = game_state.frame_count - before;
        const int frames = c.mode == 1 ? STRIKE_SCRIPTED_FRAMES : STRIKE_PLAYER_FRAMES;
        EXPECT_LE(passes, frames) << c.mode;
        EXPECT_GE(passes, frames - 4) << c.mode;
        EXPECT_TRUE(view_shows(STRIKE_PARTS[0].code)) << c.mode;
        EXPECT_EQ(view_shows(STRIKE_PARTS[3].code), c.bay_shown) << c.mode;
    }
}
