// The DirectSound layer. There is no thread and no timer: every check of a
// buffer's state happens inside a call from the game.
#include "main/app/w95chain.h"

#include <cstring>

#include "main/app/debuglog.h"
#include "main/app/sound.h"
#include "main/app/window.h"
#include "platform/dsound.h"

// Plays sounds from a fixed table of DirectSound buffers. Loading fills an entry as a master;
// playing starts that master or, while it still sounds, a duplicate in another entry. Later calls
// walk the table, tell the waiting voice that its buffer has stopped, and release stopped
// duplicates, while masters stay loaded until freed. Loading and playing return null unless
// w95_sound_initialize has succeeded.
SoundChain sound_chains[SOUND_CHAIN_COUNT];
DirectSound* sound_device;
int sound_available;


static bool buffer_playing(DirectSoundBuffer* b) {
    uint32_t status = 0;
    // A buffer whose status cannot be read counts as stopped, so the table walks treat it as
    // finished.
    if (DSBuffer_GetStatus(b, &status) != DS_OK) return false;
    return status & DSBSTATUS_PLAYING;
}

static void clear_chain(SoundChain* e) {
    e->flags = 0;
    e->buffer = nullptr;
    e->owner = nullptr;
}

// An entry taken for a buffer that could not be made goes back to the table.
static SoundChain* give_back(SoundChain* e) {
    clear_chain(e);
    return nullptr;
}

DirectSound* w95_sound_device() { return sound_device; }

int w95_sound_initialize() {
    sound_available = 0;
    if (DirectSoundCreate(&sound_device) == DS_OK) {
        memset(sound_chains, 0, sizeof sound_chains);
        // The cooperative level is tied to a window, so main_window must exist before this call.
        HRESULT r = DirectSound_SetCooperativeLevel(sound_device, main_window, DSSCL_NORMAL);
        if (r == DS_OK)
            sound_available = 1;
        else {
            if (r == DSERR_ALLOCATED) log_debug_error("SoundInit Failed: Resources in Use");
            if (r == DSERR_INVALIDPARAM) log_debug_error("SoundInit Failed: Invalid Parameter");
            DirectSound_Release(sound_device);
        }
    }
    // A failed create and a refused cooperative level both end here, so the device pointer is null
    // whenever sound is unavailable.
    if (!sound_available) {
        sound_device = nullptr;
        log_debug_error("DirectSound Init Failed");
    }
    return sound_available;
}

void w95_sound_uninitialize() {
    if (!sound_available) return;
    DirectSound_Release(sound_device);  // releases every buffer still made from it
    sound_device = nullptr;
    // The buffers went with the device, so the entries are wiped without releasing them one by
    // one. Voices still waiting get no end notice.
    memset(sound_chains, 0, sizeof sound_chains);
    sound_available = 0;
}

// The entry is marked as taken at once, before it has a buffer. A caller that then fails must give
// it back, or the slot is lost.
SoundChain* get_free_chain() {
    for (SoundChain& e : sound_chains)
        if (!(e.flags & CHAIN_IN_USE)) {
            e.flags = CHAIN_IN_USE;
            return &e;
        }
    return nullptr;
}

SoundChain* w95_sound_load(const uint8_t* data, uint32_t length, int bits, int channels, uint32_t rate,
                           int block_align, int /*volume*/) {
    if (!sound_available) return nullptr;
    SoundChain* e = get_free_chain();
    if (!e) return nullptr;
    WaveFormat f{};
    f.format_tag = WAVE_FORMAT_PCM;
    f.channels = uint16_t(channels);
    f.samples_per_sec = rate;
    f.block_align = uint16_t(block_align);
    // For 16-bit stereo at 22050 Hz the block is 4 bytes and the rate 88,200 bytes per second.
    f.avg_bytes_per_sec = rate * uint32_t(block_align);
    f.bits_per_sample = uint16_t(bits);
    // The control flags must be asked for at creation: DirectSound refuses volume, pan or
    // frequency changes on a buffer made without them.
    DSBufferDesc d{DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY, length, &f};
    if (DirectSound_CreateSoundBuffer(sound_device, &d, &e->buffer) != DS_OK) return give_back(e);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (DSBuffer_Lock(e->buffer, 0, length, &p1, &n1, &p2, &n2, 0) != DS_OK) {
        DSBuffer_Release(e->buffer);
        return give_back(e);
    }
    // A lock of the whole buffer from offset 0 does not wrap, so the first piece holds all of it.
    // The samples are copied, and the caller's data is not needed afterwards.
    memcpy(p1, data, n1 < length ? n1 : length);
    DSBuffer_Unlock(e->buffer, p1, n1, p2, n2);
    return e;
}

void free_completed_sounds() {
    for (SoundChain& e : sound_chains) {
        // A paused buffer is stopped as far as DirectSound knows; without this test it would be
        // taken for finished and its voice told so.
        if (!(e.flags & CHAIN_IN_USE) || (e.flags & CHAIN_PAUSED) || !e.buffer) continue;
        if (buffer_playing(e.buffer)) continue;
        // The voice is told before the entry is cleared, because clearing drops the owner.
        if ((e.flags & CHAIN_OWNED) && e.owner) SOUND_FinishedCallback(e.owner);
        if (e.flags & CHAIN_DUPLICATE) {
            DSBuffer_Release(e.buffer);
            clear_chain(&e);
        } else {
            // A master keeps its buffer for the next play. Dropping CHAIN_OWNED makes the end
            // notice go out once, not on each later walk.
            e.flags &= uint8_t(~CHAIN_OWNED);
        }
    }
}

void free_up_chains() {
    for (SoundChain& e : sound_chains) {
        uint8_t f = e.flags;
        if (!(f & CHAIN_IN_USE) || !(f & CHAIN_DUPLICATE) || (f & CHAIN_PAUSED)) continue;
        // free_completed_sounds passes over entries without a buffer, so a duplicate in that state
        // is reclaimed here.
        if (!e.buffer) {
            clear_chain(&e);
            continue;
        }
        if (buffer_playing(e.buffer)) continue;
        if ((f & CHAIN_OWNED) && e.owner) SOUND_FinishedCallback(e.owner);
        DSBuffer_Release(e.buffer);
        clear_chain(&e);
    }
}

void w95_reap_chains() {
    free_completed_sounds();
    free_up_chains();
}

SoundChain* w95_sound_play(SoundChain* master, int volume, int frequency, int /*pan*/, int loop,
                           SoundVoice* voice) {
    if (!sound_available || !master || !master->buffer) return nullptr;
    // Finished sounds are settled first, so that the voice of an earlier play gets its notice
    // before the master is used again.
    free_completed_sounds();
    SoundChain* e = master;
    // One buffer can sound only once at a time, so a busy master is duplicated. With no free entry
    // even after the sweep, the new sound is dropped and null returned.
    if (buffer_playing(master->buffer)) {
        free_up_chains();
        e = get_free_chain();
        if (!e) return nullptr;
        if (DirectSound_DuplicateSoundBuffer(sound_device, master->buffer, &e->buffer) != DS_OK)
            return give_back(e);
        e->flags |= CHAIN_DUPLICATE;
    } else if ((master->flags & CHAIN_OWNED) && master->owner) {
        // A paused master reaches this point: the sweep skips it and it is not playing. Its old
        // voice is told before the new one takes the buffer.
        SOUND_FinishedCallback(master->owner);
    }
    DSBuffer_SetVolume(e->buffer, w95_volume_to_db(volume));
    DSBuffer_SetFrequency(e->buffer, uint32_t(frequency));
    // A master still carries the flags of its last play; a leftover CHAIN_PAUSED would hide this
    // one from the sweeps.
    e->flags &= uint8_t(~(CHAIN_OWNED | CHAIN_PAUSED | CHAIN_LOOPING));
    e->owner = voice;
    e->flags |= CHAIN_OWNED;
    // Stopping a buffer keeps its position, so without this a master stopped halfway would start
    // there.
    DSBuffer_SetCurrentPosition(e->buffer, 0);
    // Remembered because w95_sound_resume has to pass the looping flag again.
    if (loop) e->flags |= CHAIN_LOOPING;
    if (DSBuffer_Play(e->buffer, loop ? DSBPLAY_LOOPING : 0) != DS_OK) {
        // No end notice will come: the caller learns of the failure instead,
        // and a duplicate made for this play goes back to the table.
        e->flags &= uint8_t(~(CHAIN_OWNED | CHAIN_LOOPING));
        e->owner = nullptr;
        if (e->flags & CHAIN_DUPLICATE) {
            DSBuffer_Release(e->buffer);
            clear_chain(e);
        }
        return nullptr;
    }
    return e;
}

void w95_sound_stop(SoundChain* e) {
    if (!sound_available || !e) return;
    // Neither notice nor release happens here. Clearing the pause lets the next sweep see the
    // entry as finished and do both where they apply.
    e->flags &= uint8_t(~CHAIN_PAUSED);
    if (e->buffer) DSBuffer_Stop(e->buffer);
}

void w95_sound_pause(SoundChain* e) {
    if (!sound_available || !e) return;
    // A sound that has just ended loses CHAIN_OWNED in this sweep, so the test below does not mark
    // it as paused and keep it from finishing.
    free_completed_sounds();
    if ((e->flags & CHAIN_OWNED) && !(e->flags & CHAIN_PAUSED) && e->buffer) {
        DSBuffer_Stop(e->buffer);
        e->flags |= CHAIN_PAUSED;
    }
}

void w95_sound_resume(SoundChain* e) {
    if (!sound_available || !e) return;
    if ((e->flags & CHAIN_PAUSED) && e->buffer) {
        // The position is not reset, so play goes on from where the pause stopped it.
        DSBuffer_Play(e->buffer, (e->flags & CHAIN_LOOPING) ? DSBPLAY_LOOPING : 0);
        e->flags &= uint8_t(~CHAIN_PAUSED);
    }
}

void w95_set_volume(SoundChain* e, int volume) {
    if (sound_available && e && e->buffer) DSBuffer_SetVolume(e->buffer, w95_volume_to_db(volume));
}

void w95_set_pan(SoundChain* e, int pan) {
    if (sound_available && e && e->buffer) DSBuffer_SetPan(e->buffer, w95_pan_to_device(pan));
}

void w95_set_frequency(SoundChain* e, int hz) {
    if (sound_available && e && e->buffer) DSBuffer_SetFrequency(e->buffer, uint32_t(hz));
}

// No end notice is sent. The owner pointer stays, but the sweeps ignore it while CHAIN_OWNED is
// clear.
void w95_release_chain(SoundChain* e) {
    if (!e) return;
    if (e->buffer) DSBuffer_Release(e->buffer);
    e->flags = 0;
    e->buffer = nullptr;
}

void w95_sound_free(SoundChain* e) {
    if (!sound_available) return;
    // If e is itself a stopped duplicate, this sweep releases and clears it, and the release below
    // then finds no buffer.
    free_up_chains();
    w95_release_chain(e);
}

void w95_dump_chains() {
    for (int i = 0; i < SOUND_CHAIN_COUNT; i++) {
        const SoundChain& e = sound_chains[i];
        if (!(e.flags & CHAIN_IN_USE)) continue;
        // Stays 0 in the log for an entry without a buffer.
        uint32_t status = 0;
        if (e.buffer) DSBuffer_GetStatus(e.buffer, &status);
        log_debug_errorf("%2d : dsb %X snd %X flg %d stat %X", i, unsigned(uintptr_t(e.buffer)),
                         unsigned(uintptr_t(e.owner)), e.flags, status);
    }
}
