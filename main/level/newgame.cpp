// New game, game reset, the level time limit, level staging and the loading
// screen.
#include "main/level/newgame.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/display.h"
#include "main/app/messages.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/frontend/intermission.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"
#include "main/render/bsp.h"

namespace {

// Puts the game back into its starting state, copies a level's files ahead of play, and runs down
// the level's time limit. A new game resets first and stages second, because the reset writes
// level_index 0 and the staging then writes the wanted index. The staging helpers share
// loading_screen: they read its step, add one after a file and redraw through the step setters.
// The countdown stands apart from that path and works on LevelTimers and the hero's flag word.
constexpr int LAST_LEVEL = 5;  // the sixth level has no time limit

// The result also decides what stage_level_files copies: 0 ends it at once, 2 stops after the two
// O files, 18 goes on to the rest.
int staging_steps() {
    switch (config.hduse) {
    case 2:
    case 3: return 2;
    case 4:
    case 5: return 18;
    default: return 0;
    }
}

void show_copy_progress(int32_t done, int32_t total) { set_loading_substep(done, total); }

// One staged file, then the next step.
void stage(const char* pattern, int folder, const char* slot) {
    char path[PATH_SIZE];
    // A pattern must take one string and then two integers; folder 3 turns the first one into
    // LEVEL3\LEVEL3O.MTO below the data folder.
    snprintf(path, sizeof path, pattern, game_state.level_data_folder, folder, folder);
    if (slot)
        stage_slot_copy(path, slot, show_copy_progress);
    else
        stage_scratch_copy(path, show_copy_progress);
    set_loading_step(loading_screen.step + 1, loading_screen.step_count);
}

// The name is used as it stands, so a caller whose file lies under the data folder has to put that
// folder in front itself.
void stage_shared_file(const char* name) {
    stage_scratch_copy(name, show_copy_progress);
    set_loading_step(loading_screen.step + 1, loading_screen.step_count);
}

}  // namespace

void reset_game_state() {
    zef_srand(GAME_RANDOM_SEED);
    game_state.LevelTimers = LevelTimerSet{LEVEL_TIMER_RESET, LEVEL_TIMER_RESET, LEVEL_TIMER_RESET};
    draw_this_frame = 1;
    camera_level = 1;
    game_state.level_index = 0;
    // Clearing comes before the zoom, which it would otherwise wipe; the same order holds for the
    // health below.
    memset(static_cast<void*>(camera), 0, sizeof *camera);
    camera->zoom = 2.4f;
    PlayerStats* stats = player_stats_record();
    memset(static_cast<void*>(stats), 0, sizeof *stats);
    stats->health = 100;
}

void start_new_game(int level_index) {
    reset_game_state();
    stage_level_files(level_index);
    intermission_enter(1);
}

void stage_level_files(int level_index) {
    // Set before the early return, so the index is right even when the install mode stages
    // nothing.
    game_state.level_index = level_index;
    int n = staging_steps();
    if (n == 0) return;
    // An index outside the table borrows the folder of entry 0, while level_index keeps the value
    // given.
    int folder = level_order_table[level_index >= 0 && level_index < LEVEL_COUNT ? level_index : 0].folder;
    loading_screen = LoadingScreen{};
    loading_screen.active = 1;
    loading_screen.text_key = "LOAD_CPY";
    set_loading_step(0, n);
    stage("%s\\LEVEL%d\\LEVEL%dO.MTO", folder, "TLEVEL.MTO");
    stage("%s\\LEVEL%d\\LEVEL%dO.SNI", folder, "TLEVEL.SNO");
    if (n == 18) {
        stage("%s\\LEVEL%d\\LEVEL%dS.MTI", folder, "TLEVEL.MTI");
        stage("%s\\LEVEL%d\\LEVEL%d.CMI", folder, "TLEVEL.CMI");
        stage("%s\\LEVEL%d\\LEVEL%d.DTI", folder, "TLEVEL.DTI");
        stage("%s\\LEVEL%d\\LEVEL%dS.SNI", folder, "TLEVEL.SNI");
        if (level_index < LAST_LEVEL) {
            char fall[32];
            // Numbered by level index plus one, not by folder: index 2 takes FALL3D_3.MTI.
            snprintf(fall, sizeof fall, "FALL3D\\FALL3D_%d.MTI", level_index + 1);
            stage_shared_file(fall);
            stage_shared_file("FALL3D\\FALL3D.SNI");
            stage_shared_file("FALL3D\\FALL3D.BNI");
        }
        char path[PATH_SIZE];
        for (const char* name : {"%s\\TRAVERSE.SNI", "%s\\TRAVSPRT.BNI"}) {
            snprintf(path, sizeof path, name, game_state.level_data_folder);
            stage_shared_file(path);
        }
        stage_shared_file("STREAM\\STREAM.BNI");
        stage_shared_file("STREAM\\STREAM.MTI");
    }
    loading_screen.active = 0;
}

void update_level_countdown() {
    LevelTimerSet& t = game_state.LevelTimers;
    Damp* hero = hero_record();
    // A time of 0 returns here, so the expiry below, which leaves it at 0, runs once and not again
    // in later frames.
    if (t.time_left <= 0 || game_state.level_index == LAST_LEVEL || hero->level_ending) return;
    t.time_left -= game_timer.factor;
    if (t.time_left > 0) return;
    t.time_left = 0;
    raise_screen_shake(5.0f);
    char key[32];
    int n = game_state.level_index + 1;
    // Bit 31 picks the outcome: at level index 2 it gives "OOT_L3A" and bit 29, without it
    // "OOT_L3" and bit 30.
    if (hero->global_flags & 0x80000000u) {
        snprintf(key, sizeof key, "OOT_L%dA", n);
        hero->global_flags |= 1u << 29;
    } else {
        snprintf(key, sizeof key, "OOT_L%d", n);
        hero->global_flags |= 1u << 30;
    }
    post_message(key, 3, 5.0f);
}
