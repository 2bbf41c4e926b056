// The sound manager: named samples from WAV images in memory, played on a
// pool of 63 voices whose volume, pan and pitch follow a moving listener once
// a frame; pause, resume and stop for the menus. It drives the DirectSound
// layer (w95sound.h) and hears from it when a voice's buffer has stopped.
#pragma once
#include <cstdint>
#include "platform/ref32.h"

struct SoundChain;

// State word.
constexpr uint32_t SOUND_STARTED = 0x1;     // samples may be registered
constexpr uint32_t SOUND_AVAILABLE = 0x2;   // voices may be taken and updated
constexpr uint32_t SOUND_RANGE_MODE = 0x100;
constexpr uint32_t SOUND_VIEW_MODE = 0x200;
constexpr uint32_t SOUND_POS_MODES = 0x300;

// Voice mode bits.
constexpr uint32_t SND_FULL_VOLUME = 0x1;   // starts at its base volume (else at 0)
constexpr uint32_t SND_DISTANCE = 0x2;      // volume by distance
constexpr uint32_t SND_PAN = 0x4;           // pan by direction
constexpr uint32_t SND_DOPPLER = 0x8;       // pitch by approach speed
constexpr uint32_t SND_POSITIONAL = SND_DISTANCE | SND_PAN | SND_DOPPLER;
constexpr uint32_t SND_SETTLE = 0x100;      // applied on the second update, then kept
constexpr uint32_t SND_FIXED = 0x10000;     // position = the fixed offset
constexpr uint32_t SND_POINT = 0x20000;     // position = the point the origin shows
constexpr uint32_t SND_ATTACHED = 0x40000;  // position = origin + frame x offset
// Voice state bits.
constexpr uint32_t SND_PAUSED = 1u << 29;
constexpr uint32_t SND_ENDED = 1u << 30;
constexpr uint32_t SND_STOPPED = 1u << 31;

// Sample flags.
constexpr uint32_t SAMPLE_LOOPS = 0x1;
constexpr uint32_t SAMPLE_MUSIC = 0x2;

constexpr int SOUND_VOICE_COUNT = 63;
constexpr int SOUND_SAMPLE_COUNT = 127;

// Three rows of four floats: a world point p is taken into listener space as
// x = m[0..2] . p + m[3], y = m[4..6] . p + m[7], z = m[8..10] . p + m[11].
struct SoundListener {
    float m[12];
};
static_assert(sizeof(SoundListener) == 48);

struct SoundSample {
    SoundSample* next;
    uint32_t flags;
    int32_t volume;       // default volume 0..32767
    int32_t frequency;    // Hz, the WAV's sample rate
    SoundChain* chain;    // the layer's master buffer
    const char* name;     // the caller's text, not copied
};

// Voices and samples live in the game address space, so that records can
// hold them as ref32. A voice's owner is the caller's variable that holds it.
// The points and frames a voice is handed are floats at any alignment (an
// alien's position inside the packed pool): the manager copies their bytes
// out each time it reads them.
struct SoundVoice {
    SoundVoice* next;
    SoundVoice* prev;
    uint32_t mode;              // mode bits 0-23, state bits 29-31
    ref32<SoundVoice>* owner;
    const void* origin;         // 3 floats: live point (SND_POINT) or origin (SND_ATTACHED)
    const void* frame;          // 12 floats: 3x4 orientation of the source object (SND_ATTACHED)
    float offset[3];            // fixed position or offset in the object's frame
    float last_distance;        // -1.0 after play
    SoundSample* sample;
    SoundChain* chain;
    int32_t base_volume;
    float pitch;
    int32_t spare;              // kept, not read
    int32_t current_volume;     // before the settings' scaling
    int32_t pan;                // -32767..32767
    int32_t frequency;          // Hz, last set
};

// What SOUND_Load takes from a WAV image.
struct SoundWav {
    const uint8_t* data;
    uint32_t length;
    int channels;
    uint32_t rate;
    int block_align;
    int bits;
};
// Reads the format and the PCM data of a WAV image of size bytes at the fixed
// places of the RIFF header. false unless it is PCM, 8 or 16 bit, mono or
// stereo, with its data inside the image.
bool SOUND_ParseWav(const uint8_t* image, uint32_t size, SoundWav* out);

int SOUND_Init(int sound_enabled);
void SOUND_Shutdown();
void SOUND_SetRangeMode();
void SOUND_SetViewMode();
uint32_t SOUND_State();
int SOUND_ScaleVolume(uint32_t sample_flags, int volume);
// Registers a sample from a WAV image of size bytes; the image and the name
// must live as long as the sample.
SoundSample* SOUND_Load(const char* name, const uint8_t* image, uint32_t size, int volume, uint32_t flags);
void SOUND_Free(SoundSample* s);
void SOUND_FreeAll();
SoundSample* SOUND_Find(const char* name);

SoundVoice* SOUND_Play(ref32<SoundVoice>* owner, SoundSample* s, uint32_t mode, const void* fixed_pos,
                       const void* origin, const void* frame, int volume, float pitch, int spare);
SoundVoice* SOUND_PlayFlat(SoundSample* s);
SoundVoice* SOUND_PlayFreq(SoundSample* s, int frequency);
SoundVoice* SOUND_PlayOnce(SoundSample* s, int restart);
SoundVoice* SOUND_PlayFreqOnce(SoundSample* s, int restart, int frequency);
SoundVoice* SOUND_Restart(ref32<SoundVoice>* owner, SoundSample* s, uint32_t mode, const void* fixed_pos,
                          const void* origin, const void* frame, int volume, float pitch, int spare);

void SOUND_StopVoice(SoundVoice* v);
void SOUND_StopSample(SoundSample* s);
void SOUND_StopAll();
SoundVoice* SOUND_FindVoice(SoundSample* s);
int SOUND_IsPlaying(SoundSample* s);
void SOUND_SetVolume(SoundVoice* v, int volume);
void SOUND_ApplyVolumes();
void SOUND_PauseAll();
void SOUND_PauseEffects();
void SOUND_ResumeAll();

void SOUND_Update(const SoundListener* listener);
void SOUND_PosRange(SoundVoice* v);
void SOUND_PosView(SoundVoice* v);
void SOUND_FinishedCallback(SoundVoice* v);
SoundVoice* SOUND_TakeVoice();
void SOUND_FreeVoice(SoundVoice* v);
