// game_d3d's sound layer over the device stand-in. There is no thread: every
// check of a buffer's state happens inside a call from the game.
#include "sound3d/w95sound3d.h"

#include <cstring>

#include "main/app/config.h"
#include "main/app/debuglog.h"
#include "main/app/sound.h"
#include "platform/dsound.h"

SoundChain dsblist[SOUND_CHAIN_COUNT];
Sound3dLayer sound3d;

namespace {

constexpr uint32_t FLAGS_2D = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE |
                              DSBCAPS_STATIC;                                                    // 0xEA
constexpr uint32_t FLAGS_3D = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRL3D | DSBCAPS_STATIC;  // 0xB2
constexpr uint32_t FLAGS_PRIMARY = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;                        // 0x11
constexpr float MIN_DISTANCE = 20.0f, MAX_DISTANCE = 400.0f;
constexpr float FEET = 0.3048f;              // metres a world unit
constexpr float SOURCE_SPEED_SCALE = 10.0f;  // per-frame moves to velocities
constexpr float LISTENER_SPEED_SCALE = 5.0f;
constexpr float TOP[3] = {0.0f, 0.0f, -1.0f};

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool differs(const float* a, const float* b) { return a[0] != b[0] || a[1] != b[1] || a[2] != b[2]; }

void copy3(float* to, const float* from) {
    for (int k = 0; k < 3; k++) to[k] = from[k];
}

// The buffer that a chain plays on now.
DirectSoundBuffer* playing_buffer(const SoundChain* e) { return (e->flags & CHAIN_3D) ? e->dsb3dsec : e->dsb; }

bool is_playing(SoundChain* e) { return (w95_sound_get_status(e) & DSBSTATUS_PLAYING) != 0; }

void clear_chain(SoundChain* e) {
    e->owner = nullptr;
    e->flags = 0;
}

void tell_owner(SoundChain* e) {
    if (e->flags & CHAIN_NOTIFY) SOUND_FinishedCallback(e->owner);
}

// A duplicate goes back to the table; the sample's own chain keeps its
// format and makes its buffers again when next played.
void drop_duplicate(SoundChain* e) {
    w95_release_buffers(e);
    clear_chain(e);
}

// Takes a free chain for a second copy of the chain's sample: same format
// and data, no buffer yet.
SoundChain* take_duplicate(const SoundChain* master) {
    free_up_chains();
    SoundChain* e = get_free_chain();
    if (!e) return nullptr;
    e->flags |= CHAIN_DUPLICATE;
    e->channels = master->channels;
    e->block_align = master->block_align;
    e->bits = master->bits;
    e->rate = master->rate;
    e->length = master->length;
    e->data = master->data;
    return e;
}

// A play that did not start: no end notice will come, so the caller is
// told by a null result; a duplicate goes back, a lost buffer is released
// (made again on the next play).
SoundChain* play_failed(SoundChain* e, HRESULT r) {
    e->flags &= uint8_t(~(CHAIN_NOTIFY | CHAIN_LOOPING));
    e->owner = nullptr;
    if (e->flags & CHAIN_DUPLICATE)
        drop_duplicate(e);
    else if (r == DSERR_BUFFERLOST)
        w95_release_buffers(e);
    return nullptr;
}

SoundChain* start_buffer(SoundChain* e, DirectSoundBuffer* b, int loop, SoundVoice* owner) {
    e->flags &= uint8_t(~(CHAIN_NOTIFY | CHAIN_PAUSED | CHAIN_LOOPING));
    e->owner = owner;
    e->flags |= CHAIN_NOTIFY;
    DSBuffer_SetCurrentPosition(b, 0);
    if (HRESULT r = DSBuffer_Play(b, loop ? DSBPLAY_LOOPING : 0)) return play_failed(e, r);
    if (loop) e->flags |= CHAIN_LOOPING;
    return e;
}

// The chain to play a sample on: its own when it is silent (its previous
// owner told first), else a duplicate of its buffer of that kind.
SoundChain* chain_for_play(SoundChain* chain, bool three_d) {
    free_completed_sounds();
    if (!is_playing(chain)) {
        tell_owner(chain);
        return chain;
    }
    SoundChain* e = take_duplicate(chain);
    if (!e) return nullptr;
    DirectSoundBuffer* source = three_d ? chain->dsb3dsec : chain->dsb;
    if (!source) return e;
    DirectSoundBuffer** to = three_d ? &e->dsb3dsec : &e->dsb;
    if (DirectSound_DuplicateSoundBuffer(sound3d.ds, source, to) != DS_OK) {
        clear_chain(e);
        return nullptr;
    }
    return e;
}

void make_sound_buffer(SoundChain* e, bool three_d) {
    WaveFormat f{};
    f.format_tag = WAVE_FORMAT_PCM;
    f.channels = e->channels;
    f.samples_per_sec = e->rate;
    f.avg_bytes_per_sec = e->rate * e->block_align;
    f.block_align = e->block_align;
    f.bits_per_sample = e->bits;
    DSBufferDesc d{three_d ? FLAGS_3D : FLAGS_2D, e->length, &f};
    DirectSoundBuffer* b = nullptr;
    if (DirectSound_CreateSoundBuffer(sound3d.ds, &d, &b) != DS_OK) return;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (DSBuffer_Lock(b, 0, e->length, &p1, &n1, &p2, &n2, 0) != DS_OK) {
        DSBuffer_Release(b);
        return;
    }
    if (n1 < e->length) e->length = n1;
    memcpy(p1, e->data, e->length);
    DSBuffer_Unlock(b, p1, n1, p2, n2);
    if (!three_d) {
        e->dsb = b;
        return;
    }
    if (DSBuffer_Query3DBuffer(b, &e->ds3db) != DS_OK) {
        e->ds3db = nullptr;
        DSBuffer_Release(b);
        return;
    }
    e->dsb3dsec = b;
    DS3DBuffer_SetMinDistance(e->ds3db, MIN_DISTANCE, DS3D_DEFERRED);
    DS3DBuffer_SetMaxDistance(e->ds3db, MAX_DISTANCE, DS3D_DEFERRED);
    sound3d.commit_pending = 1;
}

// Every sound is cut for a switch of mode: owners told, buffers released,
// duplicates given back; samples keep their chains.
void cut_all_chains() {
    for (SoundChain& e : dsblist) {
        if (!(e.flags & CHAIN_IN_USE)) continue;
        if (e.dsb3dsec) DSBuffer_Stop(e.dsb3dsec);
        if (e.dsb) DSBuffer_Stop(e.dsb);
        tell_owner(&e);
        w95_release_buffers(&e);
        if (e.flags & CHAIN_DUPLICATE)
            clear_chain(&e);
        else
            e.flags &= uint8_t(~(CHAIN_NOTIFY | CHAIN_PAUSED | CHAIN_LOOPING | CHAIN_3D));
    }
}

void release_device() {
    if (sound3d.a3d) A3d_Release(sound3d.a3d);
    if (sound3d.ds) DirectSound_Release(sound3d.ds);
    sound3d.a3d = nullptr;
    sound3d.ds = nullptr;
    sound3d.primary = nullptr;
    sound3d.listener = nullptr;
    sound3d.ok = 0;
}

// Creates the device; the ok flag.
int open_device() {
    sound3d.tried = 1;
    int32_t r = a3d_create_direct_sound(nullptr, &sound3d.ds, nullptr);
    sound3d.ok = r == 0 || r == 1;
    if (sound3d.ok) {
        if (DirectSound_QueryA3d(sound3d.ds, IID_IA3D, &sound3d.a3d) == DS_OK)
            A3d_SetResourceManagerMode(sound3d.a3d, 3);
        else
            sound3d.a3d = nullptr;
        HRESULT c = DirectSound_SetCooperativeLevel(sound3d.ds, nullptr, DSSCL_EXCLUSIVE);
        if (c != DS_OK) {
            sound3d.ok = 0;
            if (c == DSERR_ALLOCATED) log_debug_error("SoundInit Failed: Resources in Use");
            if (c == DSERR_INVALIDPARAM) log_debug_error("SoundInit Failed: Invalid Parameter");
        }
        memset(dsblist, 0, sizeof dsblist);
    }
    if (!sound3d.ok) {
        log_debug_error("DirectSound Init Failed");
        // A device that answered but cannot be used is given back.
        if (r == 0 || r == 1 || r == 2) release_device();
        sound3d.ds = nullptr;
    }
    return sound3d.ok;
}

void open_listener() {
    DSBufferDesc d{FLAGS_PRIMARY, 0, nullptr};
    if (DirectSound_CreateSoundBuffer(sound3d.ds, &d, &sound3d.primary) != DS_OK) {
        sound3d.primary = nullptr;
        log_debug_error("Error creating 3D Primary buffer");
        return;
    }
    if (DSBuffer_QueryListener(sound3d.primary, &sound3d.listener) != DS_OK) {
        sound3d.listener = nullptr;
        log_debug_error("Error creating 3D Listener");
    }
}

}  // namespace

int s3d_on_setting() { return config.S3DOn ? 1 : 0; }
int s3d_doppler_setting() { return clamp(config.S3DDoppler, -10, 10); }
int s3d_falloff_setting() { return clamp(config.S3DFallOff, -10, 10); }

float s3d_factor(int n) {
    if (n >= 1) return float(n);
    if (n < 0) return 1.0f / float(-n);
    return 1.0f;
}

int32_t a3d_create_direct_sound(const DsGuid* guid, DirectSound** out, void* outer) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    CoInitialize(nullptr);
    DirectSound* ds = nullptr;
    if (CoCreateInstance(CLSID_A3D, outer, CLSCTX_INPROC_SERVER, &ds) == DS_OK) {
        int32_t result = 2;
        A3dCapsInterface* caps = nullptr;
        if (DirectSound_QueryA3dCaps(ds, IID_A3D_CAPS, &caps) == DS_OK) {
            A3dCapsRecord record{};
            record.size = sizeof record;
            A3dCaps_GetCaps(caps, &record);
            A3dCaps_SetMode(caps, 12);
            if (record.level >= 12) result = 1;
            A3dCaps_Release(caps);
        }
        if (DirectSound_Initialize(ds, guid) == DS_OK) {
            *out = ds;
            return result;
        }
    }
    return DirectSoundCreate(out);
}

int w95_sound_initialize_mode(int mode) {
    if (sound3d.ds) {
        if (mode == sound3d.mode) return 0;
        cut_all_chains();
    } else if (sound3d.tried || !open_device()) {
        return 0;
    }
    if (mode == 1 && !sound3d.primary) {
        sound3d.mode = 1;
        open_listener();
        w95_set_listener_factors();
        sound3d.heard = ListenerState{};
        sound3d.commit_pending = 1;
    }
    sound3d.mode = mode;
    return sound3d.ok;
}

int w95_sound_initialize() { return w95_sound_initialize_mode(s3d_on_setting()); }

DirectSound* w95_sound_device() { return sound3d.ds; }
int w95_sound_initialize2d() { return w95_sound_initialize_mode(0); }
int w95_sound_initialize3d() { return w95_sound_initialize_mode(1); }

// Also forgets a start that failed, so that a new start tries again.
void w95_sound_uninitialize() {
    if (sound3d.ok) release_device();
    memset(dsblist, 0, sizeof dsblist);
    sound3d = Sound3dLayer{};
}

SoundChain* get_free_chain() {
    for (SoundChain& e : dsblist)
        if (!(e.flags & CHAIN_IN_USE)) {
            e.flags = CHAIN_IN_USE;
            return &e;
        }
    return nullptr;
}

SoundChain* w95_sound_load(const uint8_t* data, uint32_t length, int bits, int channels, uint32_t rate,
                           int block_align, int /*volume*/) {
    if (!sound3d.ok) return nullptr;
    SoundChain* e = get_free_chain();
    if (!e) return nullptr;
    e->data = data;
    e->length = length;
    e->bits = uint8_t(bits);
    e->channels = uint8_t(channels);
    e->rate = rate;
    e->block_align = uint8_t(block_align);
    return e;
}

void w95_release_buffers(SoundChain* e) {
    if (!e) return;
    if (e->dsb) {
        if (w95_sound_get_status(e) & DSBSTATUS_PLAYING) DSBuffer_Stop(e->dsb);
        DSBuffer_Release(e->dsb);
    }
    if (e->ds3db) DS3DBuffer_Release(e->ds3db);
    if (e->dsb3dsec) {
        DSBuffer_Stop(e->dsb3dsec);
        DSBuffer_Release(e->dsb3dsec);
    }
    e->dsb = e->dsb3dsec = nullptr;
    e->ds3db = nullptr;
}

void w95_sound_free(SoundChain* e) {
    if (!sound3d.ok || !e) return;
    free_up_chains();
    w95_release_buffers(e);
    memset(e, 0, sizeof *e);
}

uint32_t w95_sound_get_status(SoundChain* e) {
    if (!e) return 0;
    DirectSoundBuffer* b = (sound3d.mode == 1 && (e->flags & CHAIN_3D) && e->dsb3dsec) ? e->dsb3dsec : e->dsb;
    uint32_t status = 0;
    if (!b || DSBuffer_GetStatus(b, &status) != DS_OK) return 0;
    return status;
}

void free_completed_sounds() {
    for (SoundChain& e : dsblist) {
        if (!(e.flags & CHAIN_IN_USE) || (e.flags & CHAIN_PAUSED) || is_playing(&e)) continue;
        tell_owner(&e);
        if (e.flags & CHAIN_DUPLICATE)
            drop_duplicate(&e);
        else
            e.flags &= uint8_t(~CHAIN_NOTIFY);
    }
}

void free_up_chains() {
    for (SoundChain& e : dsblist) {
        uint8_t f = e.flags;
        if (!(f & CHAIN_IN_USE) || !(f & CHAIN_DUPLICATE) || (f & CHAIN_PAUSED) || is_playing(&e)) continue;
        tell_owner(&e);
        drop_duplicate(&e);
    }
}

void w95_reap_chains() {
    free_completed_sounds();
    free_up_chains();
}

SoundChain* w95_sound_play(SoundChain* chain, int volume, int frequency, int /*pan*/, int loop, SoundVoice* owner) {
    if (!sound3d.ok || !chain) return nullptr;
    SoundChain* e = chain_for_play(chain, false);
    if (!e) return nullptr;
    if (!e->dsb) make_sound_buffer(e, false);
    if (!e->dsb) return (e->flags & CHAIN_DUPLICATE) ? play_failed(e, DS_OK) : nullptr;
    e->flags &= uint8_t(~CHAIN_3D);
    DSBuffer_SetVolume(e->dsb, w95_volume_to_db(volume));
    DSBuffer_SetFrequency(e->dsb, uint32_t(frequency));
    return start_buffer(e, e->dsb, loop, owner);
}

SoundChain* w95_sound_play3d(SoundChain* chain, int volume, int frequency, int pan, int loop, SoundVoice* owner,
                             const float position[3]) {
    if (!sound3d.ok || !chain) return nullptr;
    if (sound3d.mode != 1) return w95_sound_play(chain, volume, frequency, pan, loop, owner);
    SoundChain* e = chain_for_play(chain, true);
    if (!e) return nullptr;
    if (!e->dsb3dsec) make_sound_buffer(e, true);
    if (e->dsb3dsec && !e->ds3db && DSBuffer_Query3DBuffer(e->dsb3dsec, &e->ds3db) != DS_OK) e->ds3db = nullptr;
    if (!e->dsb3dsec || !e->ds3db) return (e->flags & CHAIN_DUPLICATE) ? play_failed(e, DS_OK) : nullptr;
    e->flags |= CHAIN_3D;
    // The manager's scaled volume, so the effects setting counts here too;
    // the distance does the rest.
    DSBuffer_SetVolume(e->dsb3dsec, w95_volume_to_db(volume));
    DSBuffer_SetFrequency(e->dsb3dsec, uint32_t(frequency));
    DS3DBuffer_SetPosition(e->ds3db, position[0], position[1], position[2], DS3D_DEFERRED);
    copy3(e->last_position, position);
    sound3d.commit_pending = 1;
    return start_buffer(e, e->dsb3dsec, loop, owner);
}

void w95_sound_stop(SoundChain* e) {
    if (!sound3d.ok || !e) return;
    e->flags &= uint8_t(~CHAIN_PAUSED);
    if (DirectSoundBuffer* b = playing_buffer(e)) DSBuffer_Stop(b);
}

void w95_sound_pause(SoundChain* e) {
    if (!sound3d.ok || !e) return;
    free_completed_sounds();
    if ((e->flags & CHAIN_PAUSED) || !(e->flags & CHAIN_NOTIFY)) return;
    if (DirectSoundBuffer* b = playing_buffer(e)) DSBuffer_Stop(b);
    e->flags |= CHAIN_PAUSED;
}

void w95_sound_resume(SoundChain* e) {
    if (!sound3d.ok || !e || !(e->flags & CHAIN_PAUSED)) return;
    if (DirectSoundBuffer* b = playing_buffer(e)) DSBuffer_Play(b, (e->flags & CHAIN_LOOPING) ? DSBPLAY_LOOPING : 0);
    e->flags &= uint8_t(~CHAIN_PAUSED);
}

void w95_set_volume(SoundChain* e, int volume) {
    if (!sound3d.ok || !e) return;
    int db = w95_volume_to_db(volume);
    if (e->dsb) DSBuffer_SetVolume(e->dsb, db);
    if (sound3d.mode == 1 && e->dsb3dsec) DSBuffer_SetVolume(e->dsb3dsec, db);
}

void w95_set_frequency(SoundChain* e, int hz) {
    if (!sound3d.ok || !e) return;
    if (e->dsb) DSBuffer_SetFrequency(e->dsb, uint32_t(hz));
    if (sound3d.mode == 1 && e->dsb3dsec) DSBuffer_SetFrequency(e->dsb3dsec, uint32_t(hz));
}

void w95_set_pan(SoundChain* e, int pan) {
    if (!sound3d.ok || !e) return;
    int p = w95_pan_to_device(pan);
    if (e->dsb) DSBuffer_SetPan(e->dsb, p);
    if (sound3d.mode == 1 && e->dsb3dsec) DSBuffer_SetPan(e->dsb3dsec, p);
}

void w95_sound_update3d(SoundChain* e, const float position[3]) {
    if (!sound3d.ok || !e || !e->ds3db) return;
    float v[3];
    for (int k = 0; k < 3; k++) v[k] = (position[k] - e->last_position[k]) * SOURCE_SPEED_SCALE;
    if (differs(position, e->last_position)) {
        DS3DBuffer_SetPosition(e->ds3db, position[0], position[1], position[2], DS3D_DEFERRED);
        copy3(e->last_position, position);
        sound3d.commit_pending = 1;
    }
    if (differs(v, e->last_velocity)) {
        DS3DBuffer_SetVelocity(e->ds3db, v[0], v[1], v[2], DS3D_DEFERRED);
        copy3(e->last_velocity, v);
        sound3d.commit_pending = 1;
    }
}

void w95_update_listener(const float position[3], const float front[3], float velocity_out[3],
                         float rolloff_scale) {
    DirectSound3DListener* l = sound3d.listener;
    if (!l) return;
    ListenerState& h = sound3d.heard;
    for (int k = 0; k < 3; k++) velocity_out[k] = (position[k] - h.position[k]) * LISTENER_SPEED_SCALE;
    if (differs(position, h.position)) {
        DS3DListener_SetPosition(l, position[0], position[1], position[2], DS3D_DEFERRED);
        copy3(h.position, position);
        sound3d.commit_pending = 1;
    }
    if (differs(front, h.front)) {
        DS3DListener_SetOrientation(l, front[0], front[1], front[2], TOP[0], TOP[1], TOP[2], DS3D_DEFERRED);
        copy3(h.front, front);
        sound3d.commit_pending = 1;
    }
    if (differs(velocity_out, h.velocity)) {
        DS3DListener_SetVelocity(l, velocity_out[0], velocity_out[1], velocity_out[2], DS3D_DEFERRED);
        copy3(h.velocity, velocity_out);
        sound3d.commit_pending = 1;
    }
    if (rolloff_scale != h.rolloff_scale) {
        h.rolloff_scale = rolloff_scale;
        w95_set_rolloff();
        sound3d.commit_pending = 1;
    }
    if (sound3d.commit_pending) {
        DS3DListener_CommitDeferredSettings(l);
        sound3d.commit_pending = 0;
    }
}

void w95_set_listener_factors() {
    if (sound3d.mode != 1 || !sound3d.listener) return;
    DS3DListener_SetDistanceFactor(sound3d.listener, FEET, DS3D_IMMEDIATE);
    DS3DListener_SetDopplerFactor(sound3d.listener, s3d_factor(s3d_doppler_setting()), DS3D_IMMEDIATE);
    w95_set_rolloff();
}

void w95_set_rolloff() {
    if (!sound3d.listener) return;
    float factor = s3d_factor(s3d_falloff_setting());
    if (sound3d.heard.rolloff_scale != 0.0f) factor *= sound3d.heard.rolloff_scale;
    DS3DListener_SetRolloffFactor(sound3d.listener, factor, DS3D_DEFERRED);
}

void w95_sound_mode_hook(int) {}
