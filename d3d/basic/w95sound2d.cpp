// game_d3d_basic's sound layer over the device stand-in.
#include "d3d/basic/w95sound2d.h"

#include <cstring>

#include "main/app/debuglog.h"
#include "main/app/samplechain.h"
#include "main/app/window.h"
#include "platform/dsound.h"

// Runs the game's 2D sound over one DirectSound device and a fixed table of chains, handing most
// of the work to shared chain templates that learn from Chains2d where the table, device and
// buffers are. Starting the layer sets sound2d.ok, and loading, playing, stopping and the volume,
// frequency and pan calls test it, so they do nothing or return null while the layer is down. A
// load fills a chain and then makes its buffer; a play picks a chain, makes the buffer if it is
// still missing and starts it.
SoundChain dsblist[SOUND_CHAIN_COUNT];
Sound2dLayer sound2d;

namespace {

// Static, with frequency, pan and volume control.
constexpr uint32_t BUFFER_FLAGS = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
// The four flags are 0x2, 0x20, 0x40 and 0x80, which add up to 0xE2.
static_assert(BUFFER_FLAGS == 0xE2);

// One buffer a chain: every status, stop, pause and resume is of dsb, and a
// lost buffer is kept.
struct Chains2d {
    using Chain = SoundChain;
    static constexpr bool RELEASE_LOST = false;
    static SoundChain* chains() { return dsblist; }
    static DirectSound* device() { return sound2d.ds; }
    static DirectSoundBuffer* status_buffer(const SoundChain* e) { return e->dsb; }
    static DirectSoundBuffer* playing_buffer(const SoundChain* e) { return e->dsb; }
    static void release(SoundChain* e) { w95_release_chain(e); }
};

}  // namespace

// The result is sound2d.ok except on a repeated start, where 0 means only that a device already
// exists, so callers that need the state should read sound2d.ok.
int w95_sound_initialize() {
    if (sound2d.ds) return 0;
    sound2d.ok = 0;
    if (DirectSoundCreate(&sound2d.ds) == DS_OK) {
        sound2d.ok = chain_set_level(sound2d.ds, main_window, DSSCL_NORMAL);
        memset(dsblist, 0, sizeof dsblist);
    }
    if (!sound2d.ok) {
        log_debug_error("DirectSound Init Failed");
        // A device that was made but cannot be used is given back.
        if (sound2d.ds) DirectSound_Release(sound2d.ds);
        // A null ds is what allows a later start to try again, because a non-null one returns at
        // the top.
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
    // The buffers went with the device, so the pointers in the table are dropped without releasing
    // them one by one.
    memset(dsblist, 0, sizeof dsblist);
    sound2d = Sound2dLayer{};
}

SoundChain* get_free_chain() { return chain_get_free<Chains2d>(); }

int32_t w95_make_sound_buffer(SoundChain* e) { return chain_make_buffer(sound2d.ds, e, BUFFER_FLAGS, &e->dsb); }

// A buffer that cannot be made now leaves the chain without one: the next
// play tries again.
SoundChain* w95_sound_load(const uint8_t* data, uint32_t length, int bits, int channels, uint32_t rate,
                           int block_align, int /*volume*/) {
    if (!sound2d.ok) return nullptr;
    SoundChain* e = chain_load<Chains2d>(data, length, bits, channels, rate, block_align);
    if (e) w95_make_sound_buffer(e);
    return e;
}

// Clears only the buffer and the flags; the rest of the record stays. With dsb null a second
// release skips the buffer, and a play knows it must make a new one.
void w95_release_chain(SoundChain* e) {
    if (!e) return;
    if (e->dsb) DSBuffer_Release(e->dsb);
    e->dsb = nullptr;
    e->flags = 0;
}

void w95_sound_free(SoundChain* e) {
    if (sound2d.ok && e) chain_free<Chains2d>(e);
}

uint32_t w95_sound_get_status(SoundChain* e) { return chain_status<Chains2d>(e); }

void free_completed_sounds() { chain_free_completed<Chains2d>(); }

void free_up_chains() { chain_free_up<Chains2d>(); }

void w95_reap_chains() {
    free_completed_sounds();
    free_up_chains();
}

SoundChain* w95_sound_play(SoundChain* chain, int volume, int frequency, int /*pan*/, int loop, SoundVoice* owner) {
    if (!sound2d.ok || !chain) return nullptr;
    SoundChain* e = chain_for_play<Chains2d>(chain, &SoundChain::dsb);
    if (!e) return nullptr;
    // Success is judged by dsb and not by the returned code: a chain whose buffer failed at load
    // gets one more attempt here, and a second failure goes to chain_play_failed.
    if (!e->dsb) w95_make_sound_buffer(e);
    if (!e->dsb) return chain_play_failed<Chains2d>(e, DS_OK);
    return chain_start<Chains2d>(e, e->dsb, volume, frequency, loop, owner);
}

void w95_sound_stop(SoundChain* e) {
    if (sound2d.ok && e) chain_stop<Chains2d>(e);
}

void w95_sound_pause(SoundChain* e) {
    if (sound2d.ok && e) chain_pause<Chains2d>(e);
}

void w95_sound_resume(SoundChain* e) {
    if (sound2d.ok && e) chain_resume<Chains2d>(e);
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
