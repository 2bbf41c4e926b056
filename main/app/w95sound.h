// The sound layer under the sound manager: the device object and a table of
// 256 chains, each holding the sound of one registered sample and the
// duplicates made when a sample starts again while it still plays. It learns
// that a buffer stopped only by polling buffer states inside calls from the
// game, and tells the manager through SOUND_FinishedCallback.
//
// Each program links one layer: the plain one (main/app/w95sound.cpp,
// records in w95chain.h) or game_d3d's positional one (sound3d/), so the
// chain is opaque here.
#pragma once
#include <cstdint>

struct DirectSound;
struct SoundChain;
struct SoundVoice;

constexpr int SOUND_CHAIN_COUNT = 256;

int w95_sound_initialize();
void w95_sound_uninitialize();
// The layer's DirectSound object (the end movie plays its sound on it);
// null while the layer is not started.
DirectSound* w95_sound_device();
// A chain holding the PCM data; null on failure. The volume is not applied
// (plays set their own).
SoundChain* w95_sound_load(const uint8_t* data, uint32_t length, int bits, int channels, uint32_t rate,
                           int block_align, int volume);
// Plays the chain's sample for the voice on its own buffer or on a
// duplicate; the chain that plays, or null. The pan is left to the
// positional update.
SoundChain* w95_sound_play(SoundChain* master, int volume, int frequency, int pan, int loop, SoundVoice* voice);
void w95_sound_stop(SoundChain* e);
void w95_sound_pause(SoundChain* e);
void w95_sound_resume(SoundChain* e);
void w95_set_volume(SoundChain* e, int volume);
void w95_set_pan(SoundChain* e, int pan);
void w95_set_frequency(SoundChain* e, int hz);
void w95_sound_free(SoundChain* e);
void w95_reap_chains();

// Game volume 0..32767 in hundredths of a decibel: -2500..0.
inline int w95_volume_to_db(int volume) { return int(volume * 0.07629627368999298) - 2500; }
// Game pan -32767..32767 on the device's -10000..10000.
inline int w95_pan_to_device(int pan) { return (pan * 10000) >> 15; }
