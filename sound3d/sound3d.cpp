// game_d3d's forms of the sound manager's program hooks: with S3DOn set,
// positional voices play on 3D buffers placed where their sources are, and
// the hero is the listener (in every game mode), looking along his heading.
#include "main/app/control.h"
#include "main/app/sound.h"
#include "main/app/soundhooks.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/render/maths.h"
#include "sound3d/w95sound3d.h"

int sound_3d_active() { return s3d_on_setting(); }

void sound_mode_changed() {
    if (s3d_on_setting()) w95_sound_mode_hook(1);
}

SoundChain* sound_play_3d(SoundVoice* v, int scaled_volume, const float point[3]) {
    SoundSample* s = v->sample;
    return w95_sound_play3d(s->chain, scaled_volume, v->frequency, v->pan, int(s->flags & SAMPLE_LOOPS), v, point);
}

// The scope's zoom scales the fall-off while the view model runs.
void sound_update_listener(int view_mode) {
    const Damp* hero = hero_record();
    Vector at = hero->position;
    float s, c;
    sin_cos_deg(hero->heading, &s, &c);
    const float position[3] = {at.x, at.y, at.z};
    const float front[3] = {c, s, 0.0f};
    float velocity[3];
    float zoom = view_mode ? (camera ? camera->zoom : 2.4f) : 0.0f;
    w95_update_listener(position, front, velocity, zoom);
}

void sound_place_voice(SoundVoice* v, const float point[3]) { w95_sound_update3d(v->chain, point); }
