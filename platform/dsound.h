// Stand-in for the sound device the game drives: a device object, static and
// streaming secondary buffers of PCM (8 or 16 bit, mono or stereo) with
// volume, pan and frequency control, duplicates that share their master's
// sample data, and a software mixer of every playing buffer into one 22050 Hz
// 16-bit stereo stream.
//
// There is no thread. A buffer's play cursor is a function of the platform
// clock (timeGetTime): it moves while the clock moves, so under the virtual
// clock buffers end deterministically. The mixed stream is brought up to the
// clock before every change to what is heard and whenever the host's pump
// (host_audio.h) or the test interface (platform/testing.h) reads it; mixing
// never changes what a buffer reports.
#pragma once
#include <cstddef>
#include <cstdint>

using HRESULT = int32_t;

// Result codes; the game prints their names (ds_result_name).
constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = -1;
constexpr HRESULT DSERR_ALLOCATED = -2;
constexpr HRESULT DSERR_INVALIDPARAM = -3;
constexpr HRESULT DSERR_OUTOFMEMORY = -4;
constexpr HRESULT DSERR_NODRIVER = -5;
constexpr HRESULT DSERR_INVALIDCALL = -6;
constexpr HRESULT DSERR_BADFORMAT = -7;
constexpr HRESULT DSERR_CONTROLUNAVAIL = -8;
constexpr HRESULT DSERR_BUFFERLOST = -9;
constexpr HRESULT DSERR_PRIOLEVELNEEDED = -10;
constexpr HRESULT DSERR_UNSUPPORTED = -11;
const char* ds_result_name(HRESULT r);

// Cooperative levels.
constexpr uint32_t DSSCL_NORMAL = 1;
constexpr uint32_t DSSCL_PRIORITY = 2;
constexpr uint32_t DSSCL_EXCLUSIVE = 3;
constexpr uint32_t DSSCL_WRITEPRIMARY = 4;

// Buffer description flags.
constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x0001;  // the device's output; only with DSBCAPS_CTRL3D here
constexpr uint32_t DSBCAPS_STATIC = 0x0002;
constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x0008;
constexpr uint32_t DSBCAPS_CTRL3D = 0x0010;
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x0020;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x0040;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x0080;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x10000;

constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
constexpr uint32_t DSBSTATUS_BUFFERLOST = 0x2;
constexpr uint32_t DSBSTATUS_LOOPING = 0x4;

constexpr uint32_t DSBPLAY_LOOPING = 0x1;

constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 0x1;
constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x2;

constexpr int32_t DSBVOLUME_MIN = -10000;   // hundredths of a decibel
constexpr int32_t DSBVOLUME_MAX = 0;
constexpr int32_t DSBPAN_LEFT = -10000;
constexpr int32_t DSBPAN_RIGHT = 10000;
constexpr uint32_t DSBFREQUENCY_MIN = 100;
constexpr uint32_t DSBFREQUENCY_MAX = 100000;
constexpr uint32_t DSBSIZE_MIN = 4;
constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;

constexpr uint16_t WAVE_FORMAT_PCM = 1;

struct WaveFormat {
    uint16_t format_tag;
    uint16_t channels;
    uint32_t samples_per_sec;
    uint32_t avg_bytes_per_sec;
    uint16_t block_align;
    uint16_t bits_per_sample;
};

struct DSBufferDesc {
    uint32_t flags;
    uint32_t buffer_bytes;
    const WaveFormat* format;
};

// The output stream of the mixer.
constexpr uint32_t DS_MIX_RATE = 22050;
constexpr uint32_t DS_MIX_CHANNELS = 2;

struct DirectSound;        // the device object
struct DirectSoundBuffer;  // a secondary buffer

// The default device. Headless (ZEF_HEADLESS=1) the device has no output and
// the mixed stream is only read back by tests; otherwise the host's audio
// device is opened, DSERR_NODRIVER when there is none. One device at a time:
// a second create gives DSERR_ALLOCATED.
HRESULT DirectSoundCreate(DirectSound** out);
// Releases the device with every buffer still made from it.
void DirectSound_Release(DirectSound* ds);
HRESULT DirectSound_SetCooperativeLevel(DirectSound* ds, void* window, uint32_t level);
HRESULT DirectSound_CreateSoundBuffer(DirectSound* ds, const DSBufferDesc* desc, DirectSoundBuffer** out);
// A new buffer on the same sample data (counted: the source may be released
// while the duplicate plays), stopped at position 0 with the source's volume,
// pan and frequency.
HRESULT DirectSound_DuplicateSoundBuffer(DirectSound* ds, DirectSoundBuffer* src, DirectSoundBuffer** out);

void DSBuffer_Release(DirectSoundBuffer* b);
HRESULT DSBuffer_GetStatus(DirectSoundBuffer* b, uint32_t* status);
// Starts at the current position; a playing buffer only takes the new loop flag.
HRESULT DSBuffer_Play(DirectSoundBuffer* b, uint32_t flags);
// Stops and keeps the position.
HRESULT DSBuffer_Stop(DirectSoundBuffer* b);
HRESULT DSBuffer_SetCurrentPosition(DirectSoundBuffer* b, uint32_t byte_offset);
HRESULT DSBuffer_GetCurrentPosition(DirectSoundBuffer* b, uint32_t* play, uint32_t* write);
// -10000..0 hundredths of a decibel; out of range: DSERR_INVALIDPARAM.
HRESULT DSBuffer_SetVolume(DirectSoundBuffer* b, int32_t volume);
HRESULT DSBuffer_GetVolume(DirectSoundBuffer* b, int32_t* volume);
// -10000 (right silent) .. 10000 (left silent); the far side is attenuated by
// that many hundredths of a decibel.
HRESULT DSBuffer_SetPan(DirectSoundBuffer* b, int32_t pan);
HRESULT DSBuffer_GetPan(DirectSoundBuffer* b, int32_t* pan);
// 100..100000 Hz; out of range: DSERR_INVALIDPARAM and nothing changes.
HRESULT DSBuffer_SetFrequency(DirectSoundBuffer* b, uint32_t hz);
HRESULT DSBuffer_GetFrequency(DirectSoundBuffer* b, uint32_t* hz);
// What the buffer is: its description flags and its size in bytes.
struct DSBCaps {
    uint32_t flags;
    uint32_t buffer_bytes;
};
HRESULT DSBuffer_GetCaps(DirectSoundBuffer* b, DSBCaps* caps);
// Two parts when the locked range wraps around the end of the buffer.
HRESULT DSBuffer_Lock(DirectSoundBuffer* b, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1,
                      void** p2, uint32_t* n2, uint32_t flags);
HRESULT DSBuffer_Unlock(DirectSoundBuffer* b, void* p1, uint32_t n1, void* p2, uint32_t n2);

// ---- 3D sound ----
// A buffer made with DSBCAPS_CTRL3D (and without pan control) is placed in
// the world: its 3D interface sets its position, velocity and the distances
// of its fall-off; the listener, the interface of the primary buffer
// (DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, no format, no size), sets where
// it is heard from and the factors. A deferred setting waits for the
// listener's CommitDeferredSettings; an immediate one takes effect at once,
// with every deferred setting made until then. The mixer works from the
// settings in effect: a 3D buffer's gain is 1 within its minimum distance,
// else min / (min + rolloff x (min(d, max) - min)); the channel away from
// the source is scaled by 1 - |r| / 2, r the direction's part along the
// listener's right (top x front); its pitch by the Doppler ratio
// (c + k vL.u) / (c + k vS.u), u the unit direction from listener to source,
// c 343.3 m/s, velocities in metres (x the distance factor), held to
// 0.25..3. A stereo 3D buffer plays as mono.
constexpr uint32_t DS3D_IMMEDIATE = 0;
constexpr uint32_t DS3D_DEFERRED = 1;
constexpr HRESULT DSERR_NOINTERFACE = -12;
constexpr float DS3D_DEFAULTMINDISTANCE = 1.0f;
constexpr float DS3D_DEFAULTMAXDISTANCE = 1e9f;

struct DirectSound3DBuffer;
struct DirectSound3DListener;

// DSERR_NOINTERFACE for a buffer without DSBCAPS_CTRL3D (or a primary).
HRESULT DSBuffer_Query3DBuffer(DirectSoundBuffer* b, DirectSound3DBuffer** out);
// The primary buffer's listener; DSERR_NOINTERFACE for any other buffer.
HRESULT DSBuffer_QueryListener(DirectSoundBuffer* b, DirectSound3DListener** out);
// Releasing an interface leaves its buffer as it is.
void DS3DBuffer_Release(DirectSound3DBuffer* b);
HRESULT DS3DBuffer_SetPosition(DirectSound3DBuffer* b, float x, float y, float z, uint32_t apply);
HRESULT DS3DBuffer_SetVelocity(DirectSound3DBuffer* b, float x, float y, float z, uint32_t apply);
// Distances above 0; else DSERR_INVALIDPARAM and the value is kept.
HRESULT DS3DBuffer_SetMinDistance(DirectSound3DBuffer* b, float d, uint32_t apply);
HRESULT DS3DBuffer_SetMaxDistance(DirectSound3DBuffer* b, float d, uint32_t apply);
void DS3DListener_Release(DirectSound3DListener* l);
HRESULT DS3DListener_SetPosition(DirectSound3DListener* l, float x, float y, float z, uint32_t apply);
HRESULT DS3DListener_SetVelocity(DirectSound3DListener* l, float x, float y, float z, uint32_t apply);
HRESULT DS3DListener_SetOrientation(DirectSound3DListener* l, float fx, float fy, float fz, float tx, float ty,
                                    float tz, uint32_t apply);
// Metres a unit, above 0; Doppler and rolloff 0..10; else DSERR_INVALIDPARAM
// and the value is kept.
HRESULT DS3DListener_SetDistanceFactor(DirectSound3DListener* l, float f, uint32_t apply);
HRESULT DS3DListener_SetDopplerFactor(DirectSound3DListener* l, float f, uint32_t apply);
HRESULT DS3DListener_SetRolloffFactor(DirectSound3DListener* l, float f, uint32_t apply);
HRESULT DS3DListener_CommitDeferredSettings(DirectSound3DListener* l);

// ---- the positional-audio class, created through the component system ----
// The machine has no such class installed: CoCreateInstance gives
// REGDB_E_CLASSNOTREG unless a test installs the fake one
// (testing_sound_a3d). Its object is the sound device, made usable by
// DirectSound_Initialize; it answers for its resource-manager interface and
// for a capability interface.
constexpr HRESULT REGDB_E_CLASSNOTREG = -13;
struct DsGuid {
    uint32_t a;
    uint16_t b, c;
    uint8_t d[8];
};
bool ds_guid_equal(const DsGuid& x, const DsGuid& y);
// The positional-audio class, its resource-manager interface and its
// capability interface.
constexpr DsGuid CLSID_A3D = {0xD8F1EEE0, 0xF634, 0x11CF, {0x87, 0x00, 0x00, 0xA0, 0x24, 0x5D, 0x91, 0x8B}};
constexpr DsGuid IID_IA3D = {0xD8F1EEE1, 0xF634, 0x11CF, {0x87, 0x00, 0x00, 0xA0, 0x24, 0x5D, 0x91, 0x8B}};
constexpr DsGuid IID_A3D_CAPS = {0xFB80D1E0, 0x98D3, 0x11D1, {0x90, 0xFB, 0x00, 0x60, 0x08, 0xA1, 0xF4, 0x41}};
constexpr uint32_t CLSCTX_INPROC_SERVER = 1;
HRESULT CoInitialize(void* reserved);
HRESULT CoCreateInstance(const DsGuid& clsid, void* outer, uint32_t context, DirectSound** out);
HRESULT DirectSound_Initialize(DirectSound* ds, const DsGuid* device);
struct A3dResources;     // the resource-manager interface
struct A3dCapsInterface; // the capability interface
HRESULT DirectSound_QueryA3d(DirectSound* ds, const DsGuid& iid, A3dResources** out);
HRESULT DirectSound_QueryA3dCaps(DirectSound* ds, const DsGuid& iid, A3dCapsInterface** out);
HRESULT A3d_SetResourceManagerMode(A3dResources* a, uint32_t mode);
void A3d_Release(A3dResources* a);
// The capability record: its size (20) in, the capability level out.
struct A3dCapsRecord {
    uint32_t size;
    uint32_t level;
    uint32_t spare[3];
};
HRESULT A3dCaps_GetCaps(A3dCapsInterface* c, A3dCapsRecord* record);
HRESULT A3dCaps_SetMode(A3dCapsInterface* c, uint32_t value);
void A3dCaps_Release(A3dCapsInterface* c);

// ---- for the host (host_audio.cpp) and the test interface ----
// Brings the mixed stream up to the clock and hands out at most max_frames
// frames of it (interleaved left/right) that were not handed out before;
// returns the frames given. The stream keeps the last second; what a slow
// reader misses is dropped from its oldest end.
size_t dsound_mix(int16_t* out, size_t max_frames);
