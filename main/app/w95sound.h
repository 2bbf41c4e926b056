// The DirectSound layer under the sound manager: the device object and a
// table of 256 chains, each holding one secondary buffer: a static master per
// registered sample, and duplicates made when a sample starts again while its
// master still plays. It learns that a buffer stopped only by polling buffer
// states inside calls from the game, and tells the manager through
// SOUND_FinishedCallback.
#pragma once
#include <cstdint>

struct DirectSound;
struct DirectSoundBuffer;
struct SoundVoice;

constexpr int SOUND_CHAIN_COUNT = 256;

constexpr uint8_t CHAIN_IN_USE = 0x01;
constexpr uint8_t CHAIN_DUPLICATE = 0x02;  // released as soon as it has stopped
constexpr uint8_t CHAIN_OWNED = 0x04;      // a voice waits for this buffer's end notice
constexpr uint8_t CHAIN_PAUSED = 0x08;
constexpr uint8_t CHAIN_LOOPING = 0x10;

struct SoundChain {
    uint8_t flags;
    DirectSoundBuffer* buffer;
    SoundVoice* owner;
};

extern SoundChain sound_chains[SOUND_CHAIN_COUNT];
extern DirectSound* sound_device;
extern int sound_available;

int w95_sound_initialize();
void w95_sound_uninitialize();
// A master chain holding a copy of the PCM data; null on failure. The volume
// is not applied (plays set their own).
SoundChain* w95_sound_load(const uint8_t* data, uint32_t length, int bits, int channels, uint32_t rate,
                           int block_align, int volume);
// Plays the master's sample for the voice on the master or on a duplicate;
// the chain that plays, or null. The pan is left to the positional update.
SoundChain* w95_sound_play(SoundChain* master, int volume, int frequency, int pan, int loop, SoundVoice* voice);
void w95_sound_stop(SoundChain* e);
void w95_sound_pause(SoundChain* e);
void w95_sound_resume(SoundChain* e);
void w95_set_volume(SoundChain* e, int volume);
void w95_set_pan(SoundChain* e, int pan);
void w95_set_frequency(SoundChain* e, int hz);
// Game volume 0..32767 in hundredths of a decibel: -2500..0.
int w95_volume_to_db(int volume);
// Game pan -32767..32767 on the device's -10000..10000.
int w95_pan_to_device(int pan);
void w95_sound_free(SoundChain* e);
void w95_release_chain(SoundChain* e);
void w95_reap_chains();
void w95_dump_chains();
SoundChain* get_free_chain();
void free_up_chains();
void free_completed_sounds();
