// game_d3d's sound layer over the device stand-in. There is no thread: every
// check of a buffer's state happens inside a call from the game.
#include "sound3d/w95sound3d.h"

#include <cstring>

#include "main/app/config.h"
#include "main/app/debuglog.h"
#include "main/app/sound.h"
#include "main/app/window.h"
#include "platform/dsound.h"

// A zeroed entry is a free chain, since CHAIN_IN_USE is clear in it; open_device and
// w95_sound_uninitialize both empty the table by clearing its bytes.
SoundChain dsblist[SOUND_CHAIN_COUNT];
Sound3dLayer sound3d;

namespace {

constexpr uint32_t FLAGS_2D = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE |
                              DSBCAPS_STATIC;                                                    // 0xEA
// No pan control here: DirectSound does not allow it together with CTRL3D, where the position
// decides the panning.
constexpr uint32_t FLAGS_3D = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRL3D | DSBCAPS_STATIC;  // 0xB2
constexpr uint32_t FLAGS_PRIMARY = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;                        // 0x11
// In world units, which FEET turns into metres for the listener: 20 units are about 6.1 m. Nearer
// than the minimum a sound grows no louder, and past the maximum it fades no further.
constexpr float MIN_DISTANCE = 20.0f, MAX_DISTANCE = 400.0f;
constexpr float FEET = 0.3048f;              // metres a world unit
constexpr float SOURCE_SPEED_SCALE = 10.0f;  // per-frame moves to velocities
constexpr float LISTENER_SPEED_SCALE = 5.0f;
constexpr float TOP[3] = {0.0f, 0.0f, -1.0f};

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// An exact comparison, so the smallest change in a component is sent on to the device.
bool differs(const float* a, const float* b) { return a[0] != b[0] || a[1] != b[1] || a[2] != b[2]; }

void copy3(float* to, const float* from) {
    for (int k = 0; k < 3; k++) to[k] = from[k];
}

// Two buffers a chain: status, stop, pause and resume are of the one it
// plays on (the 3D buffer only while in 3D mode for the status); a play that
// loses its buffer releases both, made again on the next play.
struct Chains3d {
    using Chain = SoundChain;
    static constexpr bool RELEASE_LOST = true;
    static SoundChain* chains() { return dsblist; }
    static DirectSound* device() { return sound3d.ds; }
    static DirectSoundBuffer* status_buffer(const SoundChain* e) {
        // A 3D chain without its 3D buffer falls back to dsb here, while playing_buffer gives null
        // for it. Either result can be null when the chain has no buffer yet.
        return (sound3d.mode == 1 && (e->flags & CHAIN_3D) && e->dsb3dsec) ? e->dsb3dsec : e->dsb;
    }
    static DirectSoundBuffer* playing_buffer(const SoundChain* e) {
        return (e->flags & CHAIN_3D) ? e->dsb3dsec : e->dsb;
    }
    static void release(SoundChain* e) { w95_release_buffers(e); }
};

// Failure shows only in the fields: dsb, or the pair dsb3dsec and ds3db, is left null, so a caller
// has to test them afterwards.
void make_sound_buffer(SoundChain* e, bool three_d) {
    DirectSoundBuffer* b = nullptr;
    if (chain_make_buffer(sound3d.ds, e, three_d ? FLAGS_3D : FLAGS_2D, &b) != DS_OK) return;
    if (!three_d) {
        e->dsb = b;
        return;
    }
    // The buffer is stored in the chain only once its 3D interface is there; otherwise it is
    // released here, so no half-made pair is left behind.
    if (DSBuffer_Query3DBuffer(b, &e->ds3db) != DS_OK) {
        e->ds3db = nullptr;
        DSBuffer_Release(b);
        return;
    }
    e->dsb3dsec = b;
    DS3DBuffer_SetMinDistance(e->ds3db, MIN_DISTANCE, DS3D_DEFERRED);
    DS3DBuffer_SetMaxDistance(e->ds3db, MAX_DISTANCE, DS3D_DEFERRED);
    // Deferred distances do nothing until the listener commits them, and w95_update_listener
    // commits only when this is set.
    sound3d.commit_pending = 1;
}

// Every sound is cut for a switch of mode: owners told, buffers released,
// duplicates given back; samples keep their chains.
void cut_all_chains() {
    for (SoundChain& e : dsblist) {
        if (!(e.flags & CHAIN_IN_USE)) continue;
        if (e.dsb3dsec) DSBuffer_Stop(e.dsb3dsec);
        if (e.dsb) DSBuffer_Stop(e.dsb);
        // Runs while the chain still has its buffers and flags, both of which are dropped just
        // below.
        chain_tell_owner(&e);
        w95_release_buffers(&e);
        // A duplicate becomes a free chain. A master stays in use with the flags of its last play
        // removed, so its next play makes a new buffer for whichever mode is then running.
        if (e.flags & CHAIN_DUPLICATE)
            chain_clear(&e);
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
    int32_t r = a3d_create_direct_sound(nullptr, &sound3d.ds, nullptr);
    // 0 is a plain DirectSound device and 1 an A3D device of sufficient level. A result of 2 also
    // delivers a device, but it counts as a failure here and is released below.
    sound3d.ok = r == 0 || r == 1;
    if (sound3d.ok) {
        if (DirectSound_QueryA3d(sound3d.ds, IID_IA3D, &sound3d.a3d) == DS_OK)
            A3d_SetResourceManagerMode(sound3d.a3d, 3);
        else
            sound3d.a3d = nullptr;
        // Replaces the earlier verdict: a device that opened but did not get its cooperative level
        // is given up as well.
        sound3d.ok = chain_set_level(sound3d.ds, main_window, DSSCL_EXCLUSIVE);
        memset(dsblist, 0, sizeof dsblist);
    }
    if (!sound3d.ok) {
        log_debug_error("DirectSound Init Failed");
        // A device that answered but cannot be used is given back.
        if (r == 0 || r == 1 || r == 2) release_device();
        // With ds null, the next w95_sound_initialize_mode tries to open the device again instead
        // of taking the switch path.
        sound3d.ds = nullptr;
    }
    return sound3d.ok;
}

// A failure here does not fail the start: the listener stays null, and w95_update_listener and the
// factor setters then return at once.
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

// 3 gives 3 and -4 gives 0.25, while -1, 0 and 1 all give 1. The result stays above zero, so it
// can be used as a multiplier.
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
        // Stays 2 unless the caps interface answers with a level of at least 12: level 11 still
        // gives 2, level 12 gives 1.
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
        // A device made through CoCreateInstance has to be initialised before use, which
        // DirectSoundCreate does by itself.
        if (DirectSound_Initialize(ds, guid) == DS_OK) {
            *out = ds;
            return result;
        }
    }
    // Reached when there is no A3D class and also when its device fails to initialise; the plain
    // call's own result is returned, DS_OK being the 0 that open_device accepts.
    return DirectSoundCreate(out);
}

int w95_sound_initialize_mode(int mode) {
    if (sound3d.ds) {
        if (mode == sound3d.mode) return 0;
        // Must come before the mode changes: releasing a chain asks for its status, and
        // status_buffer picks the 3D buffer only while mode is still 1.
        cut_all_chains();
    } else if (!open_device()) {
        return 0;
    }
    // The primary buffer and listener are made on the first entry to 3D and kept through a switch
    // to 2D, so a later return to 3D skips this block.
    if (mode == 1 && !sound3d.primary) {
        // Set ahead of the common assignment below because w95_set_listener_factors returns at
        // once unless mode is 1.
        sound3d.mode = 1;
        open_listener();
        w95_set_listener_factors();
        // An all-zero record makes the next w95_update_listener send every value that is not zero.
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
    // Clears the mode and the listener record along with the pointers, so the next start goes
    // through open_device.
    sound3d = Sound3dLayer{};
}

SoundChain* get_free_chain() { return chain_get_free<Chains3d>(); }

SoundChain* w95_sound_load(const uint8_t* data, uint32_t length, int bits, int channels, uint32_t rate,
                           int block_align, int /*volume*/) {
    if (!sound3d.ok) return nullptr;
    return chain_load<Chains3d>(data, length, bits, channels, rate, block_align);
}

// Accepts null and a chain with either buffer missing. The pointers are nulled at the end, so a
// second call releases nothing and the next play makes new buffers.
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
    if (sound3d.ok && e) chain_free<Chains3d>(e);
}

uint32_t w95_sound_get_status(SoundChain* e) { return chain_status<Chains3d>(e); }

void free_completed_sounds() { chain_free_completed<Chains3d>(); }

void free_up_chains() { chain_free_up<Chains3d>(); }

void w95_reap_chains() {
    free_completed_sounds();
    free_up_chains();
}

SoundChain* w95_sound_play(SoundChain* chain, int volume, int frequency, int /*pan*/, int loop, SoundVoice* owner) {
    if (!sound3d.ok || !chain) return nullptr;
    // The chain that comes back may be a duplicate, so the caller has to keep the returned
    // pointer, not its own, to stop or change this sound.
    SoundChain* e = chain_for_play<Chains3d>(chain, &SoundChain::dsb);
    if (!e) return nullptr;
    if (!e->dsb) make_sound_buffer(e, false);
    if (!e->dsb) return chain_play_failed<Chains3d>(e, DS_OK);
    // Set right before the start because playing_buffer goes by this flag for later stops and
    // pauses; a chain last played in 3D still carries it.
    e->flags &= uint8_t(~CHAIN_3D);
    return chain_start<Chains3d>(e, e->dsb, volume, frequency, loop, owner);
}

SoundChain* w95_sound_play3d(SoundChain* chain, int volume, int frequency, int pan, int loop, SoundVoice* owner,
                             const float position[3]) {
    if (!sound3d.ok || !chain) return nullptr;
    if (sound3d.mode != 1) return w95_sound_play(chain, volume, frequency, pan, loop, owner);
    SoundChain* e = chain_for_play<Chains3d>(chain, &SoundChain::dsb3dsec);
    if (!e) return nullptr;
    if (!e->dsb3dsec) make_sound_buffer(e, true);
    // Covers a chain that comes back with its buffer but no 3D interface, since chain_for_play is
    // given only the dsb3dsec member.
    if (e->dsb3dsec && !e->ds3db && DSBuffer_Query3DBuffer(e->dsb3dsec, &e->ds3db) != DS_OK) e->ds3db = nullptr;
    if (!e->dsb3dsec || !e->ds3db) return chain_play_failed<Chains3d>(e, DS_OK);
    e->flags |= CHAIN_3D;
    DS3DBuffer_SetPosition(e->ds3db, position[0], position[1], position[2], DS3D_DEFERRED);
    // Gives w95_sound_update3d its starting point: without it the first velocity would be measured
    // from where an earlier sound on this chain ended.
    copy3(e->last_position, position);
    sound3d.commit_pending = 1;
    // The manager's scaled volume, so the effects setting counts here too;
    // the distance does the rest.
    return chain_start<Chains3d>(e, e->dsb3dsec, volume, frequency, loop, owner);
}

void w95_sound_stop(SoundChain* e) {
    if (sound3d.ok && e) chain_stop<Chains3d>(e);
}

void w95_sound_pause(SoundChain* e) {
    if (sound3d.ok && e) chain_pause<Chains3d>(e);
}

void w95_sound_resume(SoundChain* e) {
    if (sound3d.ok && e) chain_resume<Chains3d>(e);
}

// Sets both buffers when both exist, whichever one is playing.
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

// Meant for one call a frame, as velocity is the move since the last call: from x 100 to 102 gives
// 20. A source that stops still gets one more send, because its new velocity of 0 differs from the
// last one.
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

// Call it after the frame's plays and source updates: its commit also carries their deferred
// values, which otherwise wait for the next frame. Without a listener velocity_out is left
// unwritten.
void w95_update_listener(const float position[3], const float front[3], float velocity_out[3],
                         float rolloff_scale) {
    DirectSound3DListener* l = sound3d.listener;
    if (!l) return;
    ListenerState& h = sound3d.heard;
    // Taken before h.position is overwritten below; a move of 4 units gives 20.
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
        // Stored first, because w95_set_rolloff reads the scale from this record.
        h.rolloff_scale = rolloff_scale;
        w95_set_rolloff();
        sound3d.commit_pending = 1;
    }
    if (sound3d.commit_pending) {
        DS3DListener_CommitDeferredSettings(l);
        sound3d.commit_pending = 0;
    }
}

// Distance and Doppler act at once but the rolloff is deferred, so commit_pending has to be set
// afterwards, as w95_sound_initialize_mode does.
void w95_set_listener_factors() {
    if (sound3d.mode != 1 || !sound3d.listener) return;
    DS3DListener_SetDistanceFactor(sound3d.listener, FEET, DS3D_IMMEDIATE);
    DS3DListener_SetDopplerFactor(sound3d.listener, s3d_factor(s3d_doppler_setting()), DS3D_IMMEDIATE);
    w95_set_rolloff();
}

void w95_set_rolloff() {
    if (!sound3d.listener) return;
    float factor = s3d_factor(s3d_falloff_setting());
    // A scale of 0 means none has been given yet and leaves the setting alone: setting 2 with
    // scale 0.5 gives 1, with scale 0 it gives 2.
    if (sound3d.heard.rolloff_scale != 0.0f) factor *= sound3d.heard.rolloff_scale;
    DS3DListener_SetRolloffFactor(sound3d.listener, factor, DS3D_DEFERRED);
}

void w95_sound_mode_hook(int) {}
