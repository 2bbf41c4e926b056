// game_d3d's sound layer: the plain layer's operations for the sound
// manager, and positional sound. Every loaded sample owns a chain that can
// hold a 2D buffer and a 3D buffer, each made on its first play in that
// mode; a sample played while it still sounds plays on a duplicate in a free
// chain. The layer runs in 2D or 3D mode (S3DOn) and can switch while the
// game runs: a switch cuts every sound, the samples stay loaded. 3D values
// go out deferred and are committed once a frame by w95_update_listener.
#pragma once
#include <cstdint>
#include "main/app/samplechain.h"
#include "main/app/w95sound.h"

struct DirectSound;
struct DirectSoundBuffer;
struct DirectSound3DBuffer;
struct DirectSound3DListener;
struct A3dResources;
struct DsGuid;

constexpr uint8_t CHAIN_3D = 0x20;  // plays on dsb3dsec

// dsb is the 2D buffer; the 3D one follows the shared leading record.
struct SoundChain : SampleChain {
    DirectSoundBuffer* dsb3dsec;   // the 3D buffer, master or duplicate
    DirectSound3DBuffer* ds3db;
    float last_position[3];
    float last_velocity[3];
};

extern SoundChain dsblist[SOUND_CHAIN_COUNT];

struct ListenerState {
    float position[3], front[3], velocity[3];
    float rolloff_scale;
};

struct Sound3dLayer {
    DirectSound* ds;
    A3dResources* a3d;
    int ok;
    int mode;                      // 0 2D, 1 3D
    DirectSoundBuffer* primary;
    DirectSound3DListener* listener;
    ListenerState heard;
    int commit_pending;
};
extern Sound3dLayer sound3d;

// The settings as the layer uses them: S3DOn 0/1, the factors -10..10.
int s3d_on_setting();
int s3d_doppler_setting();
int s3d_falloff_setting();
// 1..10 as it is, -1..-10 as 1/10..1, 0 as 1.
float s3d_factor(int n);

// Starts in the mode, or switches to it; the ok flag (0 for a switch to
// the mode already running).
int w95_sound_initialize_mode(int mode);
int w95_sound_initialize2d();
int w95_sound_initialize3d();
SoundChain* w95_sound_play3d(SoundChain* chain, int volume, int frequency, int pan, int loop, SoundVoice* owner,
                             const float position[3]);
uint32_t w95_sound_get_status(SoundChain* chain);
void w95_sound_update3d(SoundChain* chain, const float position[3]);
void w95_update_listener(const float position[3], const float front[3], float velocity_out[3],
                         float rolloff_scale);
void w95_set_listener_factors();
void w95_set_rolloff();
void w95_sound_mode_hook(int value);
void free_completed_sounds();
void free_up_chains();
SoundChain* get_free_chain();
void w95_release_buffers(SoundChain* chain);
int32_t a3d_create_direct_sound(const DsGuid* guid, DirectSound** out, void* outer);
