// The plain sound layer's records: each chain holds one secondary buffer, a
// static master per registered sample or a duplicate.
#pragma once
#include <cstdint>
#include "main/app/w95sound.h"

struct DirectSound;
struct DirectSoundBuffer;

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

void w95_release_chain(SoundChain* e);
void w95_dump_chains();
SoundChain* get_free_chain();
void free_up_chains();
void free_completed_sounds();
