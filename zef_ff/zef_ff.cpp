// A force-feedback library for game_d3d, standing for the outside one: it
// starts, takes the effect block once a frame and rumbles the first haptic
// device SDL finds on hits, jolts, landings and weapon fire, clearing the
// event fields it used. Without a device it still answers 0 to everything.
#include <SDL.h>

#include "sound3d/zefff.h"

namespace {

SDL_Haptic* haptic;
bool rumble;

void play(float strength, uint32_t ms) {
    if (!rumble) return;
    if (strength > 1.0f) strength = 1.0f;
    if (strength > 0.0f) SDL_HapticRumblePlay(haptic, strength, ms);
}

}  // namespace

extern "C" int32_t ZEFFF_InitSystem(const char*, const char*) {
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return 0;
    if (SDL_NumHaptics() > 0) haptic = SDL_HapticOpen(0);
    rumble = haptic && SDL_HapticRumbleInit(haptic) == 0;
    return 0;
}

extern "C" int32_t ZEFFF_SIM_Effect(ForceEffect* e) {
    if (!e || e->size != int32_t(sizeof(ForceEffect))) return 0;
    if (!e->active) return 0;
    if (e->hit_strength > 0) play(float(e->hit_strength) / 10.0f, 200);
    if (e->jolt_kind) play(float(e->jolt_magnitude) / 10000.0f, 400);
    if (e->landed) play(0.3f, 120);
    if (e->weapon_fired) play(0.2f, 60);
    e->hit_strength = 0;
    e->jolt_kind = e->jolt_magnitude = 0;
    e->landed = 0;
    e->weapon_fired = 0;
    return 0;
}

extern "C" int32_t ZEFFF_ExitSystem() {
    if (haptic) SDL_HapticClose(haptic);
    haptic = nullptr;
    rumble = false;
    return 0;
}
