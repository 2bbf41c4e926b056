// The sound manager.
#include "main/app/sound.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/debuglog.h"
#include "main/app/soundhooks.h"
#include "main/app/w95sound.h"
#include "main/app/zeffopen.h"
#include "main/level/camera.h"
#include "main/render/maths.h"
#include "platform/space.h"
#include "share/readbin.h"

namespace {

// All state in one block of the game address space: records hold voices and
// samples as ref32.
struct SoundBlock {
    uint32_t state;
    SoundListener listener;
    int deferred_free;          // 1 while the layer runs: stopped voices are freed by the update
    SoundVoice active;          // sentinels of the two circular lists
    SoundVoice free;
    SoundVoice voices[SOUND_VOICE_COUNT];
    SoundSample samples[SOUND_SAMPLE_COUNT];
    SoundSample* free_samples;
    SoundSample* loaded;
    int64_t last_mode;          // mode bits of the last update, -1 before the first
};

SoundBlock* g;

// ---- what the manager reads of other modules ----
int setting_sound_fx() { return config.SoundFX; }
int setting_sound_music() { return config.SoundMusic; }
float frame_factor() { return game_timer.factor; }
// The zoom of the level camera; 2.4, its zoom after a reset, before the
// camera record exists.
float camera_zoom() { return camera ? camera->zoom : 2.4f; }

bool started() { return g && (g->state & SOUND_STARTED); }
bool available() { return g && (g->state & SOUND_AVAILABLE); }


void unlink(SoundVoice* v) {
    v->prev->next = v->next;
    v->next->prev = v->prev;
}

void link_front(SoundVoice* head, SoundVoice* v) {
    v->next = head->next;
    v->prev = head;
    head->next->prev = v;
    head->next = v;
}

// Clears the caller's variable when it still holds this voice, and forgets
// it, so that a later notice cannot clear a newer voice kept there.
void clear_owner(SoundVoice* v) {
    if (v->owner && v->owner->get() == v) *v->owner = nullptr;
    v->owner = nullptr;
}

bool voice_live(const SoundVoice* v) { return !(v->mode & (SND_ENDED | SND_STOPPED)); }

void source_point(const SoundVoice* v, float p[3]) {
    if (v->mode & SND_FIXED) {
        for (int i = 0; i < 3; i++) p[i] = v->offset[i];
    } else if ((v->mode & SND_POINT) && v->origin) {
        memcpy(p, v->origin, 3 * sizeof(float));
    } else if ((v->mode & SND_ATTACHED) && v->origin && v->frame) {
        float o[3], f[12];
        memcpy(o, v->origin, sizeof o);
        memcpy(f, v->frame, sizeof f);
        for (int i = 0; i < 3; i++)
            p[i] = o[i] + f[4 * i] * v->offset[0] + f[4 * i + 1] * v->offset[1] + f[4 * i + 2] * v->offset[2];
    } else {
        p[0] = p[1] = p[2] = 0.0f;
    }
}

// The source in listener space.
void listener_point(const SoundVoice* v, float* x, float* y, float* z) {
    float p[3];
    source_point(v, p);
    const float* L = g->listener.m;
    *x = L[0] * p[0] + L[1] * p[1] + L[2] * p[2] + L[3];
    *y = L[4] * p[0] + L[5] * p[1] + L[6] * p[2] + L[7];
    *z = L[8] * p[0] + L[9] * p[1] + L[10] * p[2] + L[11];
}

// Pitch from the change of distance since the last frame. A frame factor of
// 0 or less (a clock wrap, a frame shorter than a tick) gives no Doppler.
void apply_doppler(SoundVoice* v, float d) {
    if (!(v->mode & SND_DOPPLER) || v->last_distance < 0.0f) return;
    float factor = frame_factor();
    float f = 1.0f;
    if (factor > 0.0f) f = 1.0f + (v->last_distance - d) * 30.0f / (factor * 1100.0f);
    if (std::isnan(f)) f = 1.0f;
    if (f < 0.25f) f = 0.25f;
    if (f > 3.0f) f = 3.0f;
    v->frequency = int32_t(float(v->sample->frequency) * f * v->pitch);
    w95_set_frequency(v->chain, v->frequency);
}

// The source in listener space, its distance (at_listener when it stands on
// the listener) and the Doppler pitch from the change of that distance.
// False, and nothing changed, when the point in listener space is not
// finite (a script's infinite coordinate, a NaN listener): a model then
// leaves the voice as its last update left it rather than turning the NaN
// into a pan or volume. A finite point whose square overflows is infinitely
// far away, which the models take as it is.
bool listen(SoundVoice* v, float* x, float* y, float* z, float* d, float at_listener) {
    listener_point(v, x, y, z);
    if (!vector_finite(Vector{*x, *y, *z})) return false;
    float sum = *x * *x + *y * *y + *z * *z;
    *d = sum > 0.0f ? sqrtf(sum) : at_listener;
    apply_doppler(v, *d);
    return true;
}

void send_volume(SoundVoice* v) {
    if (v->last_distance >= 0.0f)
        w95_set_volume(v->chain, SOUND_ScaleVolume(v->sample->flags, v->current_volume));
}

}  // namespace

bool SOUND_ParseWav(const uint8_t* image, uint32_t size, SoundWav* out) {
    if (!image || size < 44) return false;
    uint32_t data_at = 44, length_at = 40;
    if (blob_u32(image + 16) == 18) {
        if (size >= 58 && memcmp(image + 38, "fact", 4) == 0) {
            data_at = 58;
            length_at = 54;
        } else {
            data_at = 46;
            length_at = 42;
        }
        if (size < data_at) return false;
    }
    uint32_t length = blob_u32(image + length_at);
    if (blob_u16(image + 20) != 1 || length > size - data_at) return false;  // PCM only, data inside the image
    SoundWav w;
    w.data = image + data_at;
    w.length = length;
    w.channels = int(blob_u16(image + 22));
    w.rate = blob_u32(image + 24);
    w.block_align = int(blob_u16(image + 32));
    w.bits = int(blob_u16(image + 34));
    if ((w.channels != 1 && w.channels != 2) || (w.bits != 8 && w.bits != 16)) return false;
    *out = w;
    return true;
}

// ---- start and stop ----

int SOUND_Init(int sound_enabled) {
    if (!g) g = static_cast<SoundBlock*>(space_calloc(sizeof(SoundBlock)));
    memset(g, 0, sizeof *g);
    g->active.next = g->active.prev = &g->active;
    g->free.next = g->free.prev = &g->free;
    for (int i = SOUND_VOICE_COUNT - 1; i >= 0; i--) link_front(&g->free, &g->voices[i]);
    for (int i = SOUND_SAMPLE_COUNT - 1; i >= 0; i--) {
        g->samples[i].next = g->free_samples;
        g->free_samples = &g->samples[i];
    }
    g->last_mode = -1;
    if (!sound_enabled || !w95_sound_initialize()) return 0;
    g->state = SOUND_STARTED | SOUND_AVAILABLE | SOUND_RANGE_MODE;
    g->deferred_free = 1;
    return 1;
}

void SOUND_Shutdown() {
    if (!started()) return;
    SOUND_StopAll();
    SOUND_FreeAll();
    g->state = 0;
    w95_sound_uninitialize();
}

static void set_pos_mode(uint32_t bits) {
    if (g) g->state = (g->state & ~SOUND_POS_MODES) | bits;
}

void SOUND_SetRangeMode() {
    sound_mode_changed();
    set_pos_mode(SOUND_RANGE_MODE);
}

void SOUND_SetViewMode() {
    sound_mode_changed();
    set_pos_mode(SOUND_VIEW_MODE);
}
uint32_t SOUND_State() { return g ? g->state : 0; }

// The settings come from the player's file as written: any int. The product
// is taken in 64 bits and kept inside the volume range: above it the sound
// layer's gain would be positive, which a buffer refuses, so the voice would
// keep whatever level it had.
int SOUND_ScaleVolume(uint32_t sample_flags, int volume) {
    int setting = sample_flags & SAMPLE_MUSIC ? setting_sound_music() : setting_sound_fx();
    int64_t scaled = int64_t(volume) * setting / 100;
    return scaled > 32767 ? 32767 : scaled < 0 ? 0 : int(scaled);
}

// ---- samples ----

SoundSample* SOUND_Find(const char* name) {
    if (!g || !name) return nullptr;
    for (SoundSample* s = g->loaded; s; s = s->next)
        if (match_name(name, s->name)) return s;
    return nullptr;
}

SoundSample* SOUND_Load(const char* name, const uint8_t* image, uint32_t size, int volume, uint32_t flags) {
    if (!started() || !name) return nullptr;
    if (SOUND_Find(name)) {
        log_debug_errorf("Duplicate sound %s", name);
        return nullptr;
    }
    if (!g->free_samples) {
        log_debug_error("Out of sound samples");
        return nullptr;
    }
    SoundWav w;
    SoundChain* chain = nullptr;
    if (SOUND_ParseWav(image, size, &w))
        chain = w95_sound_load(w.data, w.length, w.bits, w.channels, w.rate, w.block_align,
                               SOUND_ScaleVolume(flags, volume));
    if (!chain) {
        log_debug_error("SndLoad failed");
        return nullptr;
    }
    SoundSample* s = g->free_samples;
    g->free_samples = s->next;
    s->next = g->loaded;
    g->loaded = s;
    s->flags = flags;
    s->volume = volume;
    s->frequency = int32_t(w.rate);
    s->chain = chain;
    s->name = name;
    return s;
}

// Its voices are stopped and reaped first: a buffer is never released under
// a voice that still plays it.
void SOUND_Free(SoundSample* s) {
    if (!s || !g) return;
    SOUND_StopSample(s);
    w95_reap_chains();
    w95_sound_free(s->chain);
    s->chain = nullptr;
    for (SoundSample** p = &g->loaded; *p; p = &(*p)->next)
        if (*p == s) {
            *p = s->next;
            s->next = g->free_samples;
            g->free_samples = s;
            return;
        }
}

void SOUND_FreeAll() {
    while (g && g->loaded) SOUND_Free(g->loaded);
}

// ---- voices ----

SoundVoice* SOUND_TakeVoice() {
    if (!available() || g->free.next == &g->free) return nullptr;
    SoundVoice* v = g->free.next;
    unlink(v);
    link_front(&g->active, v);
    return v;
}

void SOUND_FreeVoice(SoundVoice* v) {
    if (!v || !g) return;
    clear_owner(v);
    unlink(v);
    link_front(&g->free, v);
}

void SOUND_FinishedCallback(SoundVoice* v) {
    if (!v) return;
    v->mode |= SND_ENDED | SND_STOPPED;
    clear_owner(v);
}

static SoundVoice* play_voice(ref32<SoundVoice>* owner, SoundSample* s, uint32_t mode, const void* fixed_pos,
                              const void* origin, const void* frame, int volume, float pitch, int spare,
                              int frequency) {
    if (!s) return nullptr;
    SoundVoice* v = SOUND_TakeVoice();
    if (!v) return nullptr;
    v->sample = s;
    v->mode = mode;
    if (fixed_pos) memcpy(v->offset, fixed_pos, sizeof v->offset);
    v->owner = owner;
    if (owner) *owner = v;
    v->origin = origin;
    v->frame = frame;
    v->base_volume = volume;
    // On the 3D layer the distance does the fading: every voice starts at its
    // volume.
    int in_3d = sound_3d_active();
    v->current_volume = (mode & SND_FULL_VOLUME) || in_3d ? volume : 0;
    v->last_distance = -1.0f;
    v->pitch = pitch;
    v->spare = spare;
    v->pan = 0;
    v->frequency = frequency;
    int scaled = SOUND_ScaleVolume(s->flags, v->current_volume);
    if (in_3d && !(mode & SND_FULL_VOLUME)) {
        float p[3];
        source_point(v, p);
        v->chain = sound_play_3d(v, scaled, p);
    } else {
        v->chain = w95_sound_play(s->chain, scaled, v->frequency, v->pan, int(s->flags & SAMPLE_LOOPS), v);
    }
    if (!v->chain) {
        log_debug_errorf("SndPlay failed for %s", s->name);
        SOUND_FreeVoice(v);
        return nullptr;
    }
    return v;
}

SoundVoice* SOUND_Play(ref32<SoundVoice>* owner, SoundSample* s, uint32_t mode, const void* fixed_pos,
                       const void* origin, const void* frame, int volume, float pitch, int spare) {
    if (!s) return nullptr;
    return play_voice(owner, s, mode, fixed_pos, origin, frame, volume, pitch, spare,
                      int32_t(float(s->frequency) * pitch));
}

SoundVoice* SOUND_PlayFreq(SoundSample* s, int frequency) {
    if (!s) return nullptr;
    return play_voice(nullptr, s, SND_FULL_VOLUME, nullptr, nullptr, nullptr, s->volume, 1.0f, 0, frequency);
}

SoundVoice* SOUND_PlayFlat(SoundSample* s) { return s ? SOUND_PlayFreq(s, s->frequency) : nullptr; }

SoundVoice* SOUND_PlayOnce(SoundSample* s, int restart) {
    if (restart) {
        SOUND_StopSample(s);
        return SOUND_PlayFlat(s);
    }
    SoundVoice* v = SOUND_FindVoice(s);
    return v ? v : SOUND_PlayFlat(s);
}

SoundVoice* SOUND_PlayFreqOnce(SoundSample* s, int restart, int frequency) {
    if (restart) {
        SOUND_StopSample(s);
        return SOUND_PlayFreq(s, frequency);
    }
    SoundVoice* v = SOUND_FindVoice(s);
    if (!v) return SOUND_PlayFreq(s, frequency);
    v->frequency = frequency;
    w95_set_frequency(v->chain, frequency);
    return v;
}

SoundVoice* SOUND_Restart(ref32<SoundVoice>* owner, SoundSample* s, uint32_t mode, const void* fixed_pos,
                          const void* origin, const void* frame, int volume, float pitch, int spare) {
    SOUND_StopSample(s);
    return SOUND_Play(owner, s, mode, fixed_pos, origin, frame, volume, pitch, spare);
}

void SOUND_StopVoice(SoundVoice* v) {
    if (!v || !available()) return;
    clear_owner(v);
    if (voice_live(v)) w95_sound_stop(v->chain);
    v->mode |= SND_STOPPED;
    if (!g->deferred_free) SOUND_FreeVoice(v);
    w95_reap_chains();
}

void SOUND_StopSample(SoundSample* s) {
    if (!s || !available()) return;
    for (SoundVoice *v = g->active.next, *next; v != &g->active; v = next) {
        next = v->next;
        if (v->sample == s) SOUND_StopVoice(v);
    }
}

void SOUND_StopAll() {
    if (!available()) return;
    for (SoundVoice *v = g->active.next, *next; v != &g->active; v = next) {
        next = v->next;
        SOUND_StopVoice(v);
    }
    SOUND_Update(nullptr);
}

SoundVoice* SOUND_FindVoice(SoundSample* s) {
    if (!s || !available()) return nullptr;
    w95_reap_chains();
    for (SoundVoice* v = g->active.next; v != &g->active; v = v->next)
        if (v->sample == s && voice_live(v)) return v;
    return nullptr;
}

int SOUND_IsPlaying(SoundSample* s) { return SOUND_FindVoice(s) ? 1 : 0; }

void SOUND_SetVolume(SoundVoice* v, int volume) {
    if (!v || !available()) return;
    v->base_volume = v->current_volume = volume;
    w95_set_volume(v->chain, SOUND_ScaleVolume(v->sample->flags, volume));
}

// Voices that have stopped are left alone: their chain may already serve
// another sample.
void SOUND_ApplyVolumes() {
    if (!available()) return;
    for (SoundVoice* v = g->active.next; v != &g->active; v = v->next)
        if (!(v->mode & SND_PAUSED) && voice_live(v))
            w95_set_volume(v->chain, SOUND_ScaleVolume(v->sample->flags, v->current_volume));
}

static void pause_voices(bool keep_music) {
    if (!available()) return;
    for (SoundVoice* v = g->active.next; v != &g->active; v = v->next) {
        if (v->mode & SND_PAUSED) continue;
        if (keep_music && (v->sample->flags & SAMPLE_MUSIC)) continue;
        w95_sound_pause(v->chain);
        v->mode |= SND_PAUSED;
    }
}

void SOUND_PauseAll() { pause_voices(false); }
void SOUND_PauseEffects() { pause_voices(true); }

void SOUND_ResumeAll() {
    if (!available()) return;
    for (SoundVoice* v = g->active.next; v != &g->active; v = v->next)
        if (v->mode & SND_PAUSED) {
            w95_sound_resume(v->chain);
            v->mode &= ~SND_PAUSED;
        }
    SOUND_ApplyVolumes();
}

// ---- the positional models ----

// On the 3D layer the models only hand on where the source is: the layer
// does volume, pan and pitch from it.
static bool placed_in_3d(SoundVoice* v) {
    if (!sound_3d_active()) return false;
    float p[3];
    source_point(v, p);
    sound_place_voice(v, p);
    return true;
}

void SOUND_PosRange(SoundVoice* v) {
    if (!(v->mode & SND_POSITIONAL) || placed_in_3d(v)) return;
    float x, y, z, d;
    if (!listen(v, &x, &y, &z, &d, 1.0f)) return;
    if (v->mode & SND_PAN) {
        float k = 1.0f / d;
        x *= k;
        y *= k;
        z *= k;
        const float* L = g->listener.m;
        v->pan = int32_t((z * L[8] - x * L[9]) * 32767.0f);
        if (v->last_distance >= 0.0f) w95_set_pan(v->chain, v->pan);
    }
    if (v->mode & SND_DISTANCE) {
        if (d < 20.0f)
            v->current_volume = v->base_volume;
        else if (d > 250.0f)
            v->current_volume = 0;
        else
            v->current_volume = int32_t(double(v->base_volume) * (250.0f - d) * 0.004347826086956522);
        send_volume(v);
    }
    v->last_distance = d;
}

// While the player looks through the scope: loud in the middle of the view,
// fading toward its edges, silent behind.
void SOUND_PosView(SoundVoice* v) {
    if (!(v->mode & SND_POSITIONAL) || placed_in_3d(v)) return;
    float x, y, z, d;
    if (!listen(v, &x, &y, &z, &d, 0.0f)) return;
    if (v->mode & SND_DISTANCE) {
        float zoom = camera_zoom();
        float r2 = x * x + y * y;
        if (r2 > 4.0f) {
            float r = sqrtf(r2);
            x = (x - 2.0f * x / r) * 2.0f / zoom;
            y = (y - 2.0f * y / r) * 2.0f / (zoom * 280.0f / 384.0f);
        } else {
            x = y = 0.0f;
        }
        if (z > 0.0f) {
            v->current_volume = 0;
        } else {
            // A source at the listener itself (z = 0, on the axis) counts as
            // straight ahead.
            float az = fabsf(z);
            float off = sqrtf(x * x + y * y);
            float g1 = az > 0.0f ? (400.0f / zoom) * 0.75f / az : 1.0f;
            if (!(g1 < 1.0f)) g1 = 1.0f;
            float spread = off == 0.0f ? 0.0f : az > 0.0f ? off / az : INFINITY;
            float k = g1 * (1.3f - spread);
            if (!(k > 0.0f)) k = 0.0f;
            float vol = float(v->base_volume) * k;
            v->current_volume = vol > 32767.0f ? 32767 : int32_t(vol);
        }
        send_volume(v);
    }
    v->last_distance = d;
}

void SOUND_Update(const SoundListener* listener) {
    if (!available()) return;
    uint32_t mode = g->state & SOUND_POS_MODES;
    void (*model)(SoundVoice*) = SOUND_PosRange;
    if (mode == SOUND_VIEW_MODE)
        model = SOUND_PosView;
    else if (mode != SOUND_RANGE_MODE && g->last_mode != int64_t(mode))
        log_debug_errorf("Unknown sound mode %x", mode);
    g->last_mode = mode;
    if (listener && sound_3d_active()) sound_update_listener(mode == SOUND_VIEW_MODE);
    if (listener) g->listener = *listener;
    for (SoundVoice *v = g->active.next, *next; v != &g->active; v = next) {
        next = v->next;
        if (v->mode & SND_ENDED) {
            SOUND_FreeVoice(v);
            continue;
        }
        if (v->mode & (SND_STOPPED | SND_PAUSED)) continue;
        if ((v->mode & SND_SETTLE) && v->last_distance >= 0.0f) {
            model(v);
            if (v->mode & SND_POSITIONAL) v->mode = (v->mode & ~SND_POSITIONAL) | SND_FULL_VOLUME;
            v->mode &= ~SND_SETTLE;
        } else {
            model(v);
        }
    }
}
