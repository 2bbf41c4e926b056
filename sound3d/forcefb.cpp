// Force feedback of game_d3d: the effect block, the library's binding and
// the game's side of every call.
#include "sound3d/forcefb.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/levelhelp.h"
#include "main/render/maths.h"
#include "main/render/trace.h"
#include "platform/win32.h"
#include "sound3d/joystick.h"

// Gathers what the game reports into one effect block and hands it to the library through
// sim_effect. ff_init binds and starts the library; from then on ff_update chooses the mode,
// refreshes the hero's fields when wanted and sends the block, while the ff_set_ and ff_signal_
// functions only store values for a later send. The available and started flags, together with
// config.JoyOn, decide whether anything is sent. A failed update clears available but leaves
// started set, so ff_exit still ends the library.
ForceEffect force_effect = make_force_effect();
ForceFeedbackState force_feedback;

ForceEffect make_force_effect() {
    ForceEffect e;
    memset(&e, 0, sizeof e);
    e.size = sizeof(ForceEffect);
    return e;
}

namespace {

constexpr const char* LIBRARY_NAME = "ZEF_FF.DLL";
constexpr const char* LIBRARY_LOG = "zeffflog.txt";
constexpr int32_t MAX_HIT = 10;
constexpr int32_t MAX_JOLT = 10000;
constexpr int32_t STATE_901 = 901;

// Raw 32 bits of the hero record at a byte offset (fields the library reads
// as it likes).
uint32_t hero_bits(const Damp* hero, size_t offset) {
    uint32_t v;
    memcpy(&v, reinterpret_cast<const uint8_t*>(hero) + offset, sizeof v);
    return v;
}
// fill_player_fields passes 132 and 160 to hero_bits as plain numbers; these checks stop the build
// if a change to Damp moves those fields.
static_assert(offsetof(Damp, gliding) == 132);
static_assert(offsetof(Damp, sniper_mode) == 160);
static_assert(offsetof(Damp, forward_speed) == 332);
static_assert(offsetof(Damp, side_speed) == 336);
static_assert(offsetof(Damp, floor_node) == 596);

bool live() { return force_feedback.available && force_feedback.started && config.JoyOn; }

// The direction of an angle seen from the hero's heading h: h - angle in
// 0..359, the sum truncated before the remainder. A heading or angle far off
// the circle (a save or a script keeps any size) still gives one on it.
int32_t direction_from(float angle) {
    float h = hero_record()->heading;
    // 1620 is four full turns plus a half turn. The half turn reverses an angle that runs from
    // source to hero, so the result points at the source: 0 is ahead, 90 is to the right. Heading
    // 90 with angle 180 gives 1530, which leaves 90.
    const int32_t d = trunc_i32(h + 1620.0f - angle) % 360;
    // The remainder keeps the sign of the sum, so -30 becomes 330.
    return d < 0 ? d + 360 : d;
}

// The heading from the source to the hero.
float heading_from(const Vector* source) {
    Vector at = hero_record()->position;
    return atan2_deg(at.y - source->y, at.x - source->x);
}

// The library in the process, loaded by its name from the program's folder
// or the system's library path (or, for tests, the file ZEF_FF_LIBRARY
// names), with its three entry points; 0 when anything is missing.
uintptr_t ff_load_dll() {
    // A copy already in the process is used first; the environment variable counts only when there
    // is none, and an empty one falls back to the usual name.
    WinModule h = GetModuleHandleA(LIBRARY_NAME);
    if (h <= 32) {
        const char* named = getenv("ZEF_FF_LIBRARY");
        h = LoadLibraryA(named && *named ? named : LIBRARY_NAME);
    }
    if (h <= 32) return 0;
    force_feedback.init_system = reinterpret_cast<ZefffInitSystem>(GetProcAddress(h, "ZEFFF_InitSystem"));
    force_feedback.exit_system = reinterpret_cast<ZefffExitSystem>(GetProcAddress(h, "ZEFFF_ExitSystem"));
    force_feedback.sim_effect = reinterpret_cast<ZefffSimEffect>(GetProcAddress(h, "ZEFFF_SIM_Effect"));
    // One missing entry point counts as no library, so InitForceFeedback returns before it calls
    // through any of them.
    if (!force_feedback.init_system || !force_feedback.exit_system || !force_feedback.sim_effect) return 0;
    return h;
}

bool wall_hit(const Arena* arena, const Vector& from, float dx, float dy) {
    if (!arena) return false;
    // The end point keeps the height of the start, so the probe is level.
    Vector to = {from.x + dx, from.y + dy, from.z};
    return trace_segment(&from, &to, arena->nodes, arena->triangles, arena->vertices, nullptr) != nullptr;
}

void fill_player_fields() {
    const Damp* hero = hero_record();
    ForceEffect& e = force_effect;
    e.hero_gliding = hero_bits(hero, 132);
    // Rising without a floor is not falling: the vertical speed must be below zero too.
    e.falling = !hero->floor_node && hero->vertical_speed < 0.0f;
    e.state_901 = hero->anim_state == STATE_901;
    e.scope = hero_bits(hero, 160);
    float s, c;
    sin_cos_deg(hero->heading, &s, &c);
    Vector p = hero->position;
    p.z += 4.0f;
    const Arena* arena = hero->current_arena;
    // (c, s) is the unit vector along the heading. At heading 0 the four probes reach 2 units
    // along +x, 10 along -x, 4 along -y for the right and 4 along +y for the left.
    e.wall_ahead = wall_hit(arena, p, 2.0f * c, 2.0f * s);
    e.wall_behind = wall_hit(arena, p, -10.0f * c, -10.0f * s);
    e.wall_right = wall_hit(arena, p, 4.0f * s, -4.0f * c);
    e.wall_left = wall_hit(arena, p, -4.0f * s, 4.0f * c);
}

// The mode field and whether the hero's fields are refreshed.
bool set_mode_by_game_mode() {
    ForceEffect& e = force_effect;
    e.active = 1;
    switch (game_state.game_mode) {
    case MODE_FALL:
        e.mode = 0;
        return false;
    case MODE_LEVEL:
        // While the level ends the hero's fields are not refreshed and keep their last values.
        if (hero_record()->level_ending) {
            e.mode = 2;
            return false;
        }
        e.mode = 1;
        return true;
    case MODE_STREAM:
        e.mode = 3;
        return false;
    default:
        e.active = 0;
        // The mode is left as it was, so the hero's fields go on being refreshed if the last mode
        // was the level's.
        return e.mode == 1;
    }
}

}  // namespace

int32_t InitForceFeedback(const char* hd_folder, const char* cd_folder) {
    force_feedback.library = ff_load_dll();
    if (!force_feedback.library) {
        OutputDebugStringA("Error loading ZEF_FF.DLL");
        return FF_NO_LIBRARY;
    }
    int32_t r = force_feedback.init_system(hd_folder, cd_folder);
    if (r != 0) OutputDebugStringA("Failed Initialization of Force Feedback object!");
    return r;
}

int32_t UpdateEffect() {
    // Without the entry point this returns 0, which callers read as success.
    if (!force_feedback.sim_effect) return 0;
    int32_t r = force_feedback.sim_effect(&force_effect);
    if (r != 0) {
        char text[64];
        // The cast through uint32_t keeps a negative code at eight hex digits where long is 64
        // bits: -1 prints as FFFFFFFF.
        snprintf(text, sizeof text, "ZEFFF_SIM_Effect() failed. Return code: %lX\n", (unsigned long)uint32_t(r));
        OutputDebugStringA(text);
    }
    return r;
}

int32_t ExitForceFeedback() {
    if (!force_feedback.exit_system) return 0;
    int32_t r = force_feedback.exit_system();
    if (r != 0) OutputDebugStringA("Unable to Exit from SWForce system!");
    return r;
}

int ff_is_available() { return force_feedback.available; }

void ff_init() {
    if (!has_joystick()) {
        force_feedback.available = 0;
        return;
    }
    force_feedback.available = 1;
    // available is already 1 here, even with JoyOn off. After a failed update, another call
    // therefore lets sending resume without starting the library a second time.
    if (!config.JoyOn || force_feedback.started) return;
    clear_view();
    char text[] = "Initializing Forcefeedback\\nJoystick";
    menu_print_lines(100, text);
    present_view();
    DeleteFileA(LIBRARY_LOG);
    int32_t r = InitForceFeedback(config.hddata, config.cddata);
    if (r != 0) {
        char message[64];
        snprintf(message, sizeof message, "InitForceFeedback Failed 0x%X", unsigned(r));
        show_text_screen(message);
        // started stays 0 on this path, so ff_exit will not call the library's exit.
        force_feedback.available = 0;
        return;
    }
    clear_view();
    present_view();
    force_feedback.started = 1;
}

void ff_send_effect() {
    if (!live()) return;
    int32_t r = UpdateEffect();
    if (r != 0) {
        log_debug_errorf("UpdateEffect %d", int(r));
        // This makes live() false, so a failing library is not called again every frame; only
        // ff_init sets available back to 1.
        force_feedback.available = 0;
    }
}

void ff_update() {
    if (!live()) return;
    bool refresh;
    if (game_state.menu_screen != MENU_NONE) {
        // The block is still sent while a menu is up, with active 0, so the library learns of the
        // change.
        force_effect.active = 0;
        refresh = force_effect.mode == 1;
    } else {
        refresh = set_mode_by_game_mode();
    }
    if (refresh) fill_player_fields();
    ff_send_effect();
}

void ff_pause(int32_t paused) {
    if (!live()) return;
    // Sent at once instead of waiting for ff_update, which works out active afresh on its next
    // run.
    force_effect.active = paused ? 0 : 1;
    ff_send_effect();
}

// Once the library started, it is ended, even after an update failed; and
// only once, however often the input is released.
void ff_exit() {
    if (!force_feedback.started) return;
    // Cleared before the call, so a second ff_exit does nothing even if this one fails.
    force_feedback.started = 0;
    int32_t r = ExitForceFeedback();
    if (r != 0) log_debug_errorf("ExitForceFeedback Fail %d", int(r));
}

void ff_set_hit(int32_t damage, float angle) {
    if (!live()) return;
    force_effect.hit_direction = direction_from(angle);
    // Only the upper end is limited: 25 becomes 10, 4 stays 4.
    force_effect.hit_strength = damage > MAX_HIT ? MAX_HIT : damage;
}

void ff_hit_from(int32_t damage, const Vector* source) {
    if (!live()) return;
    // With no source, heading plus 180 cancels the half turn in direction_from and the hit comes
    // from straight ahead, direction 0.
    ff_set_hit(damage, source ? heading_from(source) : hero_record()->heading + 180.0f);
}

void ff_set_source(int32_t strength, const Vector* source) {
    // A null source leaves the previous direction, strength and distance in place.
    if (!live() || !source) return;
    force_effect.source_direction = direction_from(heading_from(source));
    force_effect.source_strength = strength;
    Vector at = hero_record()->position;
    const float a[3] = {at.x, at.y, at.z}, b[3] = {source->x, source->y, source->z};
    force_effect.source_distance = get_distance_squared(a, b);
}

void ff_set_jolt(int32_t kind, int32_t magnitude) {
    if (!live()) return;
    force_effect.jolt_kind = kind;
    force_effect.jolt_magnitude = magnitude > MAX_JOLT ? MAX_JOLT : magnitude;
}

// From here down the setters do not test live(): a value stored while nothing is being sent stays
// in the block for a later send.
void ff_set_weapon(int32_t weapon) { force_effect.weapon_fired = weapon; }
void ff_set_special(int32_t kind) { force_effect.special = kind; }
void ff_set_fire_loop(int32_t loop) { force_effect.fire_loop = loop; }
void ff_set_health_gain(int32_t gain) { force_effect.health_gain = gain; }
void ff_signal_fall() { force_effect.fall_started = 1; }
void ff_signal_land() { force_effect.landed = 1; }
void ff_signal_death() { force_effect.death = 1; }
void ff_signal_hang() { force_effect.hanging = 1; }
void ff_signal_chute() { force_effect.parachute = 1; }

void ff_signal_footstep(int32_t step, uint32_t value_a, uint32_t value_b) {
    force_effect.footstep = step;
    force_effect.footstep_a = value_a;
    force_effect.footstep_b = value_b;
}
