// The chain handling of the sound layers whose chains keep their sample's
// format and data and make buffers from them (game_d3d's positional layer
// and game_d3d_basic's): the free table, the two reapers, duplicates, the
// start of a play and its failure, stop, pause, resume and the end notices.
//
// Each layer's chain record begins with a SampleChain, which is all the
// handling here touches of a chain; a layer instantiates the table walks
// with a description L of its own:
//   L::Chain               its chain record, a SampleChain and what the
//                          layer adds after it
//   L::chains()            its table of SOUND_CHAIN_COUNT chains
//   L::device()            the DirectSound object
//   L::status_buffer(e)    the buffer whose status says the chain sounds
//   L::playing_buffer(e)   the buffer stop, pause and resume act on
//   L::release(e)          gives back every buffer of the chain
//   L::RELEASE_LOST        a play that fails with a lost buffer also releases
//                          the sample's own buffers (made again when next
//                          played)
// A description is local to its layer's file, so each program holds one
// instance of each function.
#pragma once
#include <cstdint>
#include <cstring>

#include "main/app/debuglog.h"
#include "main/app/sound.h"
#include "main/app/w95sound.h"
#include "platform/dsound.h"

constexpr uint8_t CHAIN_IN_USE = 0x01;
constexpr uint8_t CHAIN_DUPLICATE = 0x02;  // a duplicate of another chain's sample, freed when it ends
constexpr uint8_t CHAIN_NOTIFY = 0x04;     // the owner is told when the buffer stops
constexpr uint8_t CHAIN_PAUSED = 0x08;
constexpr uint8_t CHAIN_LOOPING = 0x10;

// The leading part of every chain: its buffer, the voice it plays for, its
// state and the sample it plays.
struct SampleChain {
    DirectSoundBuffer* dsb;  // the sample's own buffer or a duplicate
    SoundVoice* owner;
    uint8_t flags;
    uint8_t channels, block_align, bits;
    uint32_t rate;
    uint32_t length;         // bytes of data
    const uint8_t* data;     // inside the loaded WAV image; never freed here
};

// Takes the sample's format and data, the chain's own state left as it is.
inline void chain_take_sample(SampleChain* e, const uint8_t* data, uint32_t length, int bits, int channels,
                              uint32_t rate, int block_align) {
    e->data = data;
    e->length = length;
    e->bits = uint8_t(bits);
    e->channels = uint8_t(channels);
    e->rate = rate;
    e->block_align = uint8_t(block_align);
}

// Sets the device's cooperative level for the game window; a refusal is
// written to the debug log. 1 when the level is set.
inline int chain_set_level(DirectSound* ds, void* window, uint32_t level) {
    HRESULT r = DirectSound_SetCooperativeLevel(ds, window, level);
    if (r == DSERR_ALLOCATED) log_debug_error("SoundInit Failed: Resources in Use");
    if (r == DSERR_INVALIDPARAM) log_debug_error("SoundInit Failed: Invalid Parameter");
    return r == DS_OK;
}

// A static buffer of the given flags holding the chain's data; when the
// device locks less than the data, the chain's length is cut to it. DS_OK,
// or the failing call's code with nothing made.
inline HRESULT chain_make_buffer(DirectSound* ds, SampleChain* e, uint32_t flags, DirectSoundBuffer** out) {
    WaveFormat f{};
    f.format_tag = WAVE_FORMAT_PCM;
    f.channels = e->channels;
    f.samples_per_sec = e->rate;
    f.avg_bytes_per_sec = e->rate * e->block_align;
    f.block_align = e->block_align;
    f.bits_per_sample = e->bits;
    DSBufferDesc d{flags, e->length, &f};
    DirectSoundBuffer* b = nullptr;
    if (HRESULT r = DirectSound_CreateSoundBuffer(ds, &d, &b)) return r;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (HRESULT r = DSBuffer_Lock(b, 0, e->length, &p1, &n1, &p2, &n2, 0)) {
        DSBuffer_Release(b);
        return r;
    }
    if (n1 < e->length) e->length = n1;
    memcpy(p1, e->data, e->length);
    DSBuffer_Unlock(b, p1, n1, p2, n2);
    *out = b;
    return DS_OK;
}

template <class L>
uint32_t chain_status(const typename L::Chain* e) {
    DirectSoundBuffer* b = e ? L::status_buffer(e) : nullptr;
    uint32_t status = 0;
    if (!b || DSBuffer_GetStatus(b, &status) != DS_OK) return 0;
    return status;
}

template <class L>
bool chain_sounds(const typename L::Chain* e) {
    return (chain_status<L>(e) & DSBSTATUS_PLAYING) != 0;
}

inline void chain_clear(SampleChain* e) {
    e->owner = nullptr;
    e->flags = 0;
}

inline void chain_tell_owner(const SampleChain* e) {
    if (e->flags & CHAIN_NOTIFY) SOUND_FinishedCallback(e->owner);
}

template <class L>
void chain_drop_duplicate(typename L::Chain* e) {
    L::release(e);
    chain_clear(e);
}

// The lowest chain not in use, marked in use (all else as its release left
// it); null when all are taken.
template <class L>
typename L::Chain* chain_get_free() {
    typename L::Chain* table = L::chains();
    for (int i = 0; i < SOUND_CHAIN_COUNT; i++)
        if (!(table[i].flags & CHAIN_IN_USE)) {
            table[i].flags = CHAIN_IN_USE;
            return &table[i];
        }
    return nullptr;
}

// Every silent chain in use and not paused: its owner is told; a duplicate
// goes back to the table, the sample's own chain only loses its notice.
template <class L>
void chain_free_completed() {
    typename L::Chain* table = L::chains();
    for (int i = 0; i < SOUND_CHAIN_COUNT; i++) {
        typename L::Chain* e = &table[i];
        if (!(e->flags & CHAIN_IN_USE) || (e->flags & CHAIN_PAUSED) || chain_sounds<L>(e)) continue;
        chain_tell_owner(e);
        if (e->flags & CHAIN_DUPLICATE)
            chain_drop_duplicate<L>(e);
        else
            e->flags &= uint8_t(~CHAIN_NOTIFY);
    }
}

// Every silent duplicate that is not paused: its owner told, given back.
template <class L>
void chain_free_up() {
    typename L::Chain* table = L::chains();
    for (int i = 0; i < SOUND_CHAIN_COUNT; i++) {
        typename L::Chain* e = &table[i];
        uint8_t f = e->flags;
        if (!(f & CHAIN_IN_USE) || !(f & CHAIN_DUPLICATE) || (f & CHAIN_PAUSED) || chain_sounds<L>(e)) continue;
        chain_tell_owner(e);
        chain_drop_duplicate<L>(e);
    }
}

// A chain holding the sample's format and data, no buffer yet; null when
// all are taken.
template <class L>
typename L::Chain* chain_load(const uint8_t* data, uint32_t length, int bits, int channels, uint32_t rate,
                              int block_align) {
    typename L::Chain* e = chain_get_free<L>();
    if (e) chain_take_sample(e, data, length, bits, channels, rate, block_align);
    return e;
}

template <class L>
void chain_free(typename L::Chain* e) {
    chain_free_up<L>();
    L::release(e);
    memset(e, 0, sizeof *e);
}

// The chain to play a sample on: its own when it is silent (its previous
// owner told first), else a free chain with the same format and data and a
// duplicate of the sample's buffer in `slot` when it has one there (without
// one, the caller makes the duplicate's buffer). Null when no chain is free
// or the duplicate fails.
template <class L>
typename L::Chain* chain_for_play(typename L::Chain* chain, DirectSoundBuffer* L::Chain::*slot) {
    chain_free_completed<L>();
    if (!chain_sounds<L>(chain)) {
        chain_tell_owner(chain);
        return chain;
    }
    chain_free_up<L>();
    typename L::Chain* e = chain_get_free<L>();
    if (!e) return nullptr;
    e->flags |= CHAIN_DUPLICATE;
    chain_take_sample(e, chain->data, chain->length, chain->bits, chain->channels, chain->rate, chain->block_align);
    if (chain->*slot && DirectSound_DuplicateSoundBuffer(L::device(), chain->*slot, &(e->*slot)) != DS_OK) {
        e->*slot = nullptr;
        chain_clear(e);
        return nullptr;
    }
    return e;
}

// A play that did not start: no end notice will come, so the caller is told
// by a null result; a duplicate taken for it goes back to the table.
template <class L>
typename L::Chain* chain_play_failed(typename L::Chain* e, HRESULT r) {
    e->flags &= uint8_t(~(CHAIN_NOTIFY | CHAIN_LOOPING));
    e->owner = nullptr;
    if (e->flags & CHAIN_DUPLICATE)
        chain_drop_duplicate<L>(e);
    else if (L::RELEASE_LOST && r == DSERR_BUFFERLOST)
        L::release(e);
    return nullptr;
}

// Plays buffer b of the chain from its start for the owner: the chain, or
// null when the play did not start.
template <class L>
typename L::Chain* chain_start(typename L::Chain* e, DirectSoundBuffer* b, int volume, int frequency, int loop,
                               SoundVoice* owner) {
    DSBuffer_SetVolume(b, w95_volume_to_db(volume));
    DSBuffer_SetFrequency(b, uint32_t(frequency));
    e->flags &= uint8_t(~(CHAIN_NOTIFY | CHAIN_PAUSED | CHAIN_LOOPING));
    e->owner = owner;
    e->flags |= CHAIN_NOTIFY;
    DSBuffer_SetCurrentPosition(b, 0);
    if (HRESULT r = DSBuffer_Play(b, loop ? DSBPLAY_LOOPING : 0)) return chain_play_failed<L>(e, r);
    if (loop) e->flags |= CHAIN_LOOPING;
    return e;
}

template <class L>
void chain_stop(typename L::Chain* e) {
    e->flags &= uint8_t(~CHAIN_PAUSED);
    if (DirectSoundBuffer* b = L::playing_buffer(e)) DSBuffer_Stop(b);
}

// Only a chain sounding for an owner is paused (also when its buffer is
// missing); sounds that ended are reaped first.
template <class L>
void chain_pause(typename L::Chain* e) {
    chain_free_completed<L>();
    if ((e->flags & CHAIN_PAUSED) || !(e->flags & CHAIN_NOTIFY)) return;
    if (DirectSoundBuffer* b = L::playing_buffer(e)) DSBuffer_Stop(b);
    e->flags |= CHAIN_PAUSED;
}

// A paused chain plays on from where it stopped.
template <class L>
void chain_resume(typename L::Chain* e) {
    if (!(e->flags & CHAIN_PAUSED)) return;
    if (DirectSoundBuffer* b = L::playing_buffer(e)) DSBuffer_Play(b, (e->flags & CHAIN_LOOPING) ? DSBPLAY_LOOPING : 0);
    e->flags &= uint8_t(~CHAIN_PAUSED);
}
