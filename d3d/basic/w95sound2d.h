// game_d3d_basic's sound layer: the operations the sound manager calls, with
// no positional side. Every loaded sample owns a chain that remembers its
// format and data and holds its buffer, made at load (and again on a later
// play when that failed); a sample played while it still sounds plays on a
// duplicate in a free chain, given back when it ends. There is no thread:
// buffer ends are found by polling inside calls from the game.
#pragma once
#include <cstdint>
#include "main/app/samplechain.h"
#include "main/app/w95sound.h"

struct DirectSound;
struct DirectSoundBuffer;

// The shared leading record is the whole chain: one buffer a chain.
struct SoundChain : SampleChain {};

extern SoundChain dsblist[SOUND_CHAIN_COUNT];

struct Sound2dLayer {
    DirectSound* ds;
    int ok;  // the device is usable
};
extern Sound2dLayer sound2d;

// Both start the same layer; a second start returns 0 and changes nothing.
int w95_sound_initialize2d();
int w95_sound_initialize3d();
uint32_t w95_sound_get_status(SoundChain* chain);
void free_completed_sounds();
void free_up_chains();
SoundChain* get_free_chain();
void w95_release_chain(SoundChain* chain);
// Makes the chain's buffer from its format and data: DS_OK, or the failing
// call's code with nothing recorded.
int32_t w95_make_sound_buffer(SoundChain* chain);
