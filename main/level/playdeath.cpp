// The hero's knock-down after a burst of damage and his death: the dying
// countdown, the flash to white, the continue-save and the way back to the
// front end.
#include <cstring>

#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/display.h"
#include "main/app/forcefb.h"
#include "main/app/input.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/frontend/options.h"
#include "main/frontend/savegame.h"
#include "main/level/arena.h"
#include "main/level/pickups.h"
#include "main/level/player.h"
#include "main/level/traverse.h"
#include "main/render/trace.h"

// Each frame update_player_damage takes one of two ways: while the hero is dying it brightens the
// flash until the death sequence runs, otherwise the hit stun gathered by the damage code decides
// whether he is knocked down. For a dead hero update_player also runs the countdown, and the 1 it
// settles at opens the dying way even if the dying animation never started. A fall is done through
// an animation request, so these calls must come before apply_anim_request. The death sequence
// leaves the level, so a caller must stop at a true result.
constexpr float KNOCK_DOWN_STUN = 5.0f;
constexpr float KNOCK_DOWN_SAFE_SECONDS = 3.0f;
constexpr int32_t DYING_TURNS = 240;

namespace {

bool hero_dead() { return player_stats_record()->health == 0 && !game_state.no_die; }

void stop_firing(Damp* hero) {
    if (!hero->player_firing) return;
    hero->player_firing = 0;
    set_fire_sound(0);
}

// A hero in the air goes down only once the ground is within 13 units, and
// then fast.
bool ready_to_fall(Damp* hero) {
    if (hero->vertical_speed == 0 && (hero->ground_flags & GROUND_ON_GROUND)) return true;
    Arena* arena = hero->current_arena;
    if (!arena) return false;
    const Vector feet = hero->position;
    const Vector below{feet.x, feet.y, feet.z - 13.0f};
    Vector hit;
    if (!trace_segment(&feet, &below, arena->nodes, arena->triangles, arena->vertices, &hit)) return false;
    // Raises the rate of fall to at least 64 downward: a drift at -8 under the parachute becomes
    // -64, a drop at -100 is kept.
    if (hero->vertical_speed > -64.0f) hero->vertical_speed = -64.0f;
    return true;
}

void knock_down(Damp* hero) {
    leave_sniper_mode();
    if (hero->scope_faded) {
        fade_palette_in(1, game_palette);
        hero->scope_faded = 0;
    }
    if (!hero_dead()) {
        // Priority 9 outranks throws, crashes and the sniper moves at 8; dying at 10 outranks this
        // one.
        request_anim(ST_KNOCKED, 9);
    } else if (demo_playing) {
        savegame_end_demo();
        clear_keys();
        game_state.demo_advance = 1;
    } else {
        request_anim(ST_DYING, 10);
    }
    hero->look_offset = 0;
    hero->hit_stun = 0;
    hero->invulnerable_time = KNOCK_DOWN_SAFE_SECONDS;
    stop_firing(hero);
}

void knock_down_test(Damp* hero) {
    const float dt = game_timer.seconds;
    bool due = hero->hit_stun >= KNOCK_DOWN_STUN;
    if (hero_dead()) {
        // Held at the threshold, so a dead hero's fall stays due through the frames until the
        // ground is near.
        hero->hit_stun = KNOCK_DOWN_STUN;
        due = true;
    }
    // Hanging or riding holds back even a dead hero's fall; the countdown still brings his end.
    if (hero->hanging || hero->held_alien) due = false;
    if (due && ready_to_fall(hero)) knock_down(hero);
    // Capped after the test, so a burst of 30 is gone in 2.5 seconds. A live hero who could not
    // fall this frame drops under the threshold at once and needs fresh damage.
    if (hero->hit_stun > KNOCK_DOWN_STUN) hero->hit_stun = KNOCK_DOWN_STUN;
    if (hero->hit_stun > 0) {
        hero->hit_stun -= 2.0f * dt;
        if (hero->hit_stun < 0) hero->hit_stun = 0;
    }
    if (hero->invulnerable_time > 0) hero->invulnerable_time -= dt;
}

}  // namespace

void run_dying_countdown() {
    Damp* hero = hero_record();
    int32_t& countdown = hero->dying_countdown;
    if (countdown == 0) {
        countdown = DYING_TURNS;
        if (program_kind == PROGRAM_D3D) ff_signal_death();
        return;
    }
    // Taken whole: a save brings the countdown back as any word, and it
    // never goes below 1.
    int64_t left = int64_t(countdown) - game_timer.turns;
    // With 211 left and 2 turns gone, a hero who is not falling goes to 179, a falling one to 209.
    if (left < 210 && hero->position.z >= hero->prev_position.z) left -= 30;
    countdown = left < 1 ? 1 : int32_t(left);
}

bool update_player_damage() {
    Damp* hero = hero_record();
    if (hero->anim_state == ST_DYING || hero->dying_countdown == 1) {
        // From the flash's level: a save brings the word back as any.
        const float flash = float(flash_level(hero->damage_flash)) + 100.0f * game_timer.seconds;
        hero->damage_flash = trunc_i32(flash);
        if (hero->damage_flash > 255) {
            run_death_sequence();
            return true;
        }
        return false;
    }
    knock_down_test(hero);
    return false;
}

void run_death_sequence() {
    Damp* hero = hero_record();
    hero->damage_flash = 0;
    PlayerStats* stats = player_stats_record();
    stats->deaths = wrap_add_i32(stats->deaths, 1);
    static Thumbnail thumbnail;
    make_thumbnail(&thumbnail);
    char path[PATH_SIZE];
    // The 4 is the extension; the strict test leaves room for the closing zero.
    if (make_save_path("LASTGAME", path) && strlen(path) + 4 < sizeof path) {
        strcat(path, ".SAV");
        savegame_write(path, &thumbnail, 1);
    }
    fade_to_black(60);
    clear_screen();
    leave_level();
    options_enter(1);
}
