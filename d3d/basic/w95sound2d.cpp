// game_d3d_basic's sound layer over the device stand-in.
#include "d3d/basic/w95sound2d.h"

#include <cstring>

#include "main/app/debuglog.h"
#include "main/app/sound.h"
#include "platform/dsound.h"

SoundChain dsblist[SOUND_CHAIN_COUNT];
Sound2dLayer sound2d;

namespace {

// Static, with frequency, pan and volume control.
constexpr uint32_t BUFFER_FLAGS = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
static_assert(BUFFER_FLAGS == 0xE2);

bool is_playing(SoundChain* e) { return (w95_sound_get_status(e) & DSBSTATUS_PLAYING) != 0; }

void clear_chain(SoundChain* e) {
    e->owner = nullptr;
    e->flags = 0;
}

void tell_owner(SoundChain* e) {
    if (e->flags & CHAIN_NOTIFY) SOUND_FinishedCallback(e->owner);
}

void drop_duplicate(SoundChain* e) {
    w95_release_chain(e);
    clear_chain(e);
}

// A play that did not start: no end notice will come, so the caller is told
// by a null result, and a duplicate taken for it goes back to the table.
SoundChain* play_failed(SoundChain* e) {
    e->flags &= uint8_t(~(CHAIN_NOTIFY | CHAIN_LOOPING));
    e->owner = nullptr;
    if (e->flags & CHAIN_DUPLICATE) drop_duplicate(e);
    return nullptr;
}

// The chain to play a sample on: its own when it is silent (its previous
// owner told first), else a duplicate of its buffer in a free chain.
SoundChain* chain_for_play(SoundChain* chain) {
    free_completed_sounds();
    if (!is_playing(chain)) {
        tell_owner(chain);
        return chain;
    }
    free_up_chains();
    SoundChain* e = get_free_chain();
    if (!e) return nullptr;
    if (DirectSound_DuplicateSoundBuffer(sound2d.ds, chain->dsb, &e->dsb) != DS_OK) {
        e->dsb = nullptr;
        clear_chain(e);
        return nullptr;
    }
    e->flags |= CHAIN_DUPLICATE;
    e->channels = chain->channels;
    e->block_align = chain->block_align;
    e->bits = chain->bits;
    e->rate = chain->rate;
    e->length = chain->length;
    e->data = chain->data;
    return e;
}

}  // namespace

int w95_sound_initialize() {
    if (sound2d.ds) return 0;
    sound2d.ok = 0;
    if (DirectSoundCreate(&sound2d.ds) == DS_OK) {
        HRESULT r = DirectSound_SetCooperativeLevel(sound2d.ds, nullptr, DSSCL_NORMAL);
        if (r == DS_OK)
            sound2d.ok = 1;
        else if (r == DSERR_ALLOCATED)
            log_debug_error("SoundInit Failed: Resources in Use");
        else if (r == DSERR_INVALIDPARAM)
            log_debug_error("SoundInit Failed: Invalid Parameter");
        memset(dsblist, 0, sizeof dsblist);
    }
    if (!sound2d.ok) {
        log_debug_error("DirectSound Init Failed");
        // A device that was made but cannot be used is given back.
        if (sound2d.ds) DirectSound_Release(sound2d.ds);
        sound2d.ds = nullptr;
    }
    return sound2d.ok;
}

DirectSound* w95_sound_device() { return sound2d.ds; }

int w95_sound_initialize2d() { return w95_sound_initialize(); }
int w95_sound_initialize3d() { return w95_sound_initialize(); }

void w95_sound_uninitialize() {
    if (!sound2d.ok) return;
    DirectSound_Release(sound2d.ds);  // with every buffer still made from it
    memset(dsblist, 0, sizeof dsblist);
    sound2d = Sound2dLayer{};
}

SoundChain* get_free_chain() {
    for (SoundChain& e : dsblist)
        if (!(e.flags & CHAIN_IN_USE)) {
            e.flags = CHAIN_IN_USE;
            return &e;
        }
    return nullptr;
}

int32_t w95_make_sound_buffer(SoundChain* e) {
    WaveFormat f{};
    f.format_tag = WAVE_FORMAT_PCM;
    f.channels = e->channels;
    f.samples_per_sec = e->rate;
    f.avg_bytes_per_sec = e->rate * e->block_align;
    f.block_align = e->block_align;
    f.bits_per_sample = e->bits;
    DSBufferDesc d{BUFFER_FLAGS, e->length, &f};
    DirectSoundBuffer* b = nullptr;
    if (HRESULT r = DirectSound_CreateSoundBuffer(sound2d.ds, &d, &b)) return r;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (HRESULT r = DSBuffer_Lock(b, 0, e->length, &p1, &n1, &p2, &n2, 0)) {
        DSBuffer_Release(b);
        return r;
    }
    if (n1 < e->length) e->length = n1;
    memcpy(p1, e->data, e->length);
    DSBuffer_Unlock(b, p1, n1, p2, n2);
    e->dsb = b;
    return DS_OK;
}

// A buffer that cannot be made now leaves the chain without one: the next
// play tries again.
SoundChain* w95_sound_load(const uint8_t* data, uint32_t length, int bits, int channels, uint32_t rate,
                           int block_align, int /*volume*/) {
    if (!sound2d.ok) return nullptr;
    SoundChain* e = get_free_chain();
    if (!e) return nullptr;
    e->data = data;
    e->length = length;
    e->channels = uint8_t(channels);
    e->rate = rate;
    e->block_align = uint8_t(block_align);
    e->bits = uint8_t(bits);
    w95_make_sound_buffer(e);
    return e;
}

void w95_release_chain(SoundChain* e) {
    if (!e) return;
    if (e->dsb) DSBuffer_Release(e->dsb);
    e->dsb = nullptr;
    e->flags = 0;
}

void w95_sound_free(SoundChain* e) {
    if (!sound2d.ok || !e) return;
    free_up_chains();
    w95_release_chain(e);
    memset(e, 0, sizeof *e);
}

uint32_t w95_sound_get_status(SoundChain* e) {
    uint32_t status = 0;
    if (!e || !e->dsb || DSBuffer_GetStatus(e->dsb, &status) != DS_OK) return 0;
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
    if (!sound2d.ok || !chain) return nullptr;
    SoundChain* e = chain_for_play(chain);
    if (!e) return nullptr;
    if (!e->dsb) w95_make_sound_buffer(e);
    if (!e->dsb) return play_failed(e);
    DSBuffer_SetVolume(e->dsb, w95_volume_to_db(volume));
    DSBuffer_SetFrequency(e->dsb, uint32_t(frequency));
    e->flags &= uint8_t(~(CHAIN_NOTIFY | CHAIN_PAUSED | CHAIN_LOOPING));
    e->owner = owner;
    e->flags |= CHAIN_NOTIFY;
    DSBuffer_SetCurrentPosition(e->dsb, 0);
    if (DSBuffer_Play(e->dsb, loop ? DSBPLAY_LOOPING : 0) != DS_OK) return play_failed(e);
    if (loop) e->flags |= CHAIN_LOOPING;
    return e;
}

void w95_sound_stop(SoundChain* e) {
    if (!sound2d.ok || !e) return;
    e->flags &= uint8_t(~CHAIN_PAUSED);
    if (e->dsb) DSBuffer_Stop(e->dsb);
}

void w95_sound_pause(SoundChain* e) {
    if (!sound2d.ok || !e) return;
    free_completed_sounds();
    if ((e->flags & CHAIN_PAUSED) || !(e->flags & CHAIN_NOTIFY)) return;
    if (e->dsb) DSBuffer_Stop(e->dsb);
    e->flags |= CHAIN_PAUSED;
}

void w95_sound_resume(SoundChain* e) {
    if (!sound2d.ok || !e || !(e->flags & CHAIN_PAUSED)) return;
    if (e->dsb) DSBuffer_Play(e->dsb, (e->flags & CHAIN_LOOPING) ? DSBPLAY_LOOPING : 0);
    e->flags &= uint8_t(~CHAIN_PAUSED);
}

void w95_set_volume(SoundChain* e, int volume) {
    if (sound2d.ok && e && e->dsb) DSBuffer_SetVolume(e->dsb, w95_volume_to_db(volume));
}

void w95_set_frequency(SoundChain* e, int hz) {
    if (sound2d.ok && e && e->dsb) DSBuffer_SetFrequency(e->dsb, uint32_t(hz));
}

void w95_set_pan(SoundChain* e, int pan) {
    if (sound2d.ok && e && e->dsb) DSBuffer_SetPan(e->dsb, w95_pan_to_device(pan));
}
