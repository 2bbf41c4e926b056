// The hero record and the per-frame hero update: the movers by state, the
// camera roll's return, the controls for the next frame, the idle choice,
// death and knock-down, and the settling of the frame's animation request.
#include "main/level/player.h"

#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/input.h"
#include "main/app/memblock.h"
#include "main/app/winmain.h"
#include "main/frontend/optdispl.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/pickups.h"
#include "main/level/sniper.h"
#include "main/level/tornado.h"
#include "main/render/bsp.h"
#include "main/render/fans.h"
#include "main/render/sky.h"

// Runs one frame of the hero: a mover chosen by what he is doing moves him, then come the camera
// roll, the keys and controls, pickups, damage, and last the animation. The parts mostly do not
// switch his state themselves; they write the shared anim_request, and apply_anim_request weighs
// it against the running state's priority near the end. Controls are mapped after the mover, so a
// mover acts on what the frame before read. A lifted-off hero skips all this, and a death that
// leaves the level ends the frame early.
AnimRequest anim_request;
int32_t camera_roll_held;
int32_t player_alien_collision = 1;
int32_t alien_debug_boxes;

// The ridden alien keeps the control bit (flag byte 331, bit 1) while the
// hero may steer it.
constexpr uint32_t ALIEN_CONTROL_BIT = 0x02000000u;

void request_anim(int32_t state, int32_t priority) {
    // The last writer wins whatever the priorities, so a caller that must not displace a stronger
    // request has to look at anim_request.priority first.
    anim_request.state = state;
    anim_request.priority = priority;
}

void exit_player() {}

namespace {

void zero_speeds(Damp* hero) {
    hero->forward_speed = 0;
    hero->side_speed = 0;
    hero->turn_rate = 0;
    hero->zoom_speed = 0;
}

// Step 3: the rider of the ride kind, or the dismount when the alien has
// let go.
void update_riding(Damp* hero) {
    Alien* ridden = hero->held_alien;
    if (!(ridden->flag_word & ALIEN_CONTROL_BIT)) {
        dismount_alien();
        hero->held_alien = nullptr;
        return;
    }
    // The kind is bits 16 to 23 of the word. The tests run in order, so a word with both 1 and 2
    // set rides as a vehicle.
    const uint8_t kind = uint8_t(hero->ride_flags >> 16);
    if (kind & 1) {
        update_ride_vehicle();
    } else if (kind & 2) {
        update_snowboard();
    } else if (kind & 4) {
        update_bomb_ride();
    } else {
        log_debug_error("Unrecognised controlalien");
        // Without this bit try_mount will not take the same alien again on the next frame.
        ridden->flag_word &= ~ALIEN_CONTROL_BIT;
        hero->held_alien = nullptr;
        return;
    }
    handle_inventory_keys();
}

// Step 5's mount test.
void try_mount(Damp* hero) {
    // The object that carries him goes before the alien he touched. touched_alien is emptied at
    // the start of the frame and filled by move_player, so this test has to follow update_walk.
    Alien* candidate = hero->floor_object && hero->carried ? hero->floor_object.get() : hero->touched_alien.get();
    if (!candidate || !candidate->in_use || !(candidate->flag_word & ALIEN_CONTROL_BIT)) return;
    if (hero->held_alien || hero->player_firing) return;
    mount_alien(candidate);
}

// Step 6: the states that walking does not drive.
void update_held_states(Damp* hero) {
    zero_speeds(hero);
    if (hero->anim_state == ST_KNOCKED && (hero->knockback[0] != 0 || hero->knockback[1] != 0)) {
        Vector push{0, 0, 0};
        apply_conveyor_push(hero->current_arena, &push, hero->player_floor);
        move_player(push.x + hero->knockback[0], push.y + hero->knockback[1], 0, 0.75f, nullptr, nullptr);
        // The push fades by 0.1 a turn, so a knockback of 1.0 lasts about ten turns; both parts at
        // zero end the moving.
        decay_toward_zero(&hero->knockback[0], 0.1f);
        decay_toward_zero(&hero->knockback[1], 0.1f);
    }
    update_slide();
    // With no movement given stick_downhill does nothing, but gravity, landing and the fall still
    // run.
    update_jump(nullptr);
    update_look();
    handle_inventory_keys();
}

// Step 7: the roll returns to level unless a mover held it.
void decay_camera_roll() {
    if (camera_roll_held || !camera) return;
    float roll = camera->roll;
    // The step is 35% of the roll within 0.05 to 2.5 a turn: a roll of 10 gives 2.5, one of 4
    // gives 1.4, and the low bound lets a small roll reach 0 instead of creeping toward it.
    float step = std::fabs(roll) * 0.35f;
    step = step < 0.05f ? 0.05f : step > 2.5f ? 2.5f : step;
    step *= game_timer.smoothed_factor;
    if (roll > 0) {
        roll = roll > step ? roll - step : 0;
    } else if (roll < 0) {
        roll = roll < -step ? roll + step : 0;
    }
    camera->roll = roll;
}

// Step 11.
void choose_idle(Damp* hero) {
    if (hero->anim_priority != 0 || anim_request.priority != 0) return;
    // With nothing running or asked for, about one frame in twenty starts an idle; a rider just
    // stands.
    if (!hero->held_alien && random_below(100) < 5) {
        request_anim(ST_IDLE, 1);
    } else {
        request_anim(ST_STAND, 1);
        hero->drawn_state = 0;
    }
}

// Step 14.
void follow_carrier(Damp* hero) {
    Alien* carrier = hero->floor_object;
    if (!carrier || !hero->carried) return;
    hero->position.x = carrier->position.x;
    hero->position.y = carrier->position.y;
    const float z = carrier->position.z + hero->feet_height;
    // Raised but not lowered, so a jump above the carrier keeps its height while x and y stay
    // locked to the carrier.
    if (hero->position.z < z) hero->position.z = z;
}

// Step 15; true when the hero stays on the ground for now.
bool start_takeoff(Damp* hero) {
    if (!hero->level_ending) return false;
    if (hero->anim_state != ST_TAKEOFF) {
        leave_sniper_mode();
        zero_speeds(hero);
        // Set directly because apply_anim_request has already run this frame. At priority 10 no
        // request of 10 or less can replace it.
        hero->anim_state = ST_TAKEOFF;
        hero->anim_priority = 10;
        hero->anim_frame = 0;
        hero->drawn_state = 0;
    }
    if (hero->ground_flags & GROUND_ON_GROUND) return true;
    // From the next frame on this sends update_player straight to end_level_lift.
    hero->lifted_off = 1;
    hero->anim_state = ST_FLOAT;
    hero->anim_priority = 10;
    return false;
}

}  // namespace

void apply_anim_request() {
    Damp* hero = hero_record();
    // On a tie the running state stays. Code that wants to replace a state with a request of the
    // same priority therefore sets anim_priority to 0 first.
    if (anim_request.priority <= hero->anim_priority) return;
    hero->anim_state = anim_request.state;
    hero->anim_priority = anim_request.priority;
}

void update_player() {
    Damp* hero = hero_record();
    hero->touched_alien = nullptr;
    camera_roll_held = 0;
    hero->forward_input = 0;
    if (hero->lifted_off) {
        end_level_lift();
        return;
    }
    anim_request = AnimRequest{};
    switch (hero->anim_state) {
    case ST_SHOOT: case ST_TURN: case ST_SIDE: case ST_RUN: case ST_RUN_FIRE:
        // These states last just as long as they are asked for: at priority 0 even the stand
        // request at 1 replaces them once the input stops.
        hero->anim_priority = 0;
        break;
    default:
        break;
    }
    if (hero->held_alien) {
        update_riding(hero);
    } else if (hero->sniper_mode) {
        if (hero->scope_phase != 0) {
            update_sniper_mode();
            select_sniper_weapon();
        } else {
            // sniper_key starts the mode at phase 0; until the phase changes he is held still and
            // the scope is not run.
            zero_speeds(hero);
        }
    } else if (hero->anim_state < ST_HANG) {
        // The state numbers are ordered for this test: standing, running, falling, the parachute
        // and the jumps lie below ST_HANG at 800.
        update_walk();
        handle_inventory_keys();
        try_mount(hero);
    } else {
        update_held_states(hero);
    }
    decay_camera_roll();
    run_development_keys();
    map_controls();
    PlayerStats* stats = player_stats_record();
    if (stats->health == 0 && !game_state.no_die) {
        // Emptied after map_controls has filled it, so the dead hero's next frame runs without
        // input.
        controls = ControlState{};
        run_dying_countdown();
    }
    collect_touched_pickups();
    choose_idle(hero);
    if (update_player_damage()) return;
    apply_anim_request();
    follow_carrier(hero);
    start_takeoff(hero);
}

// ---- development keys ----

namespace {

void clamp_to(float* v, float lo, float hi) { *v = *v < lo ? lo : *v > hi ? hi : *v; }

void step_while_held(float* v, int down, int up, float step, float lo, float hi) {
    // Both keys together cancel out. The bounds apply just while a key is down, so a value set
    // elsewhere beyond them stays until then.
    if (down) *v -= step;
    if (up) *v += step;
    if (down || up) clamp_to(v, lo, hi);
}

void toggle_gravity(Damp* hero) {
    hero->gravity_on = !hero->gravity_on;
    // move_player skips the arena sweep without collision, so he also passes through walls while
    // gravity is off.
    hero->collision_on = hero->gravity_on;
    if (hero->gravity_on || hero->scope_phase != 0) return;
    // With gravity off update_vertical_motion returns early and would not end a jump or fall, so
    // what belongs to it is cleared here.
    hero->anim_state = ST_STAND;
    hero->drawn_state = 0;
    hero->anim_priority = 0;
    anim_request.priority = 0;
    hero->vertical_speed = 0;
    hero->hanging = 0;
    hero->gliding = 0;
    hero->air_time = 0;
    hero->jumping = 0;
    hero->jump_boost = 0;
    hero->jump_latch = 0;
    hero->takeoff_latch = 0;
}

void camera_keys(Damp* hero, const FixedKeyFlags& k) {
    const float f = game_timer.smoothed_factor;
    step_while_held(&top_down_height, k.held_home, k.held_end, f, 20.0f, 200.0f);
    if (camera) {
        if (k.held_insert) camera->zoom *= 1.05f;
        // The factor is 1 / 1.05, so one frame of Delete undoes one frame of Insert.
        if (k.held_delete) camera->zoom *= 0.952381f;
        Arena* arena = hero->current_arena;
        if (arena && (k.held_lbracket || k.held_rbracket)) {
            float pitch = arena->camera_pitch;
            step_while_held(&pitch, k.held_lbracket, k.held_rbracket, 0.8f * f, -30.0f, 30.0f);
            arena->camera_pitch = pitch;
            // Written to the arena and to the camera, so both hold the same pitch.
            camera->pitch = pitch;
        }
        float drop = camera->eye_drop;
        step_while_held(&drop, k.held_keypad7, k.held_w, 0.1111111f * f, -25.0f, 25.0f);
        camera->eye_drop = drop;
    }
    if (k.shift_held && k.held_up) hero->sprite_offset = wrap_sub_i32(hero->sprite_offset, 1);
    if (k.shift_held && k.held_down) hero->sprite_offset = wrap_add_i32(hero->sprite_offset, 1);
}

}  // namespace

// The keys: Home/End the top-down height, G gravity and collision, J the
// aliens, B the background, Page Up/Down the hero's height, Insert/Delete
// the zoom, [ and ] the arena pitch, keypad 7/W the eye height, Shift with
// Up/Down the sprite offset, = the detail, \ the boxes, Q quits (hardware
// programs), T the wire colour, N the memory report.
void run_development_keys() {
    Damp* hero = hero_record();
    const FixedKeyFlags& k = input.fixed;
    const bool free_keys = game_state.pause_enabled && game_state.letter_flag_m;
    if (game_state.letter_flag_v) camera_keys(hero, k);
    if (free_keys && k.new_g) toggle_gravity(hero);
    if (game_state.debug_mode && k.new_j) hero->aliens_active = !hero->aliens_active;
    // The presses go 0, 1, -1 and back to 0.
    if (game_state.debug_mode && k.new_b) background_mode = background_mode == 0 ? 1 : background_mode == 1 ? -1 : 0;
    if (free_keys && (k.held_page_up || k.held_page_down)) {
        const float step = 66.66667f * game_timer.seconds;
        // With both keys down Page Up wins. The vertical speed is zeroed so that no fall builds up
        // against the move.
        hero->position.z += k.held_page_up ? step : -step;
        hero->vertical_speed = 0;
    }
    if (k.new_equals) optdispl_toggle_detail();
    if (game_state.debug_mode && k.new_backslash) {
        hero->dev_boxes = !hero->dev_boxes;
        alien_debug_boxes = !alien_debug_boxes;
    }
    if (game_state.debug_mode && k.held_q && program_kind != PROGRAM_SOFT) game_state.quit_requested = 1;
    if (game_state.debug_mode && k.new_t) wire_colour = !wire_colour;
    if (game_state.debug_mode && k.new_n && hero->current_arena) {
        // The ninth byte stays zero and ends a name that fills its 8 bytes.
        char name[9] = {};
        memcpy(name, hero->current_arena->name, 8);
        log_debug_errorf("Stats arena %s", name);
        report_memblock();
    }
}
