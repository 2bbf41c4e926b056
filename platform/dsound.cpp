// The sound device stand-in and its software mixer.
//
// Time is counted in frames of the output stream (22050 a second) since the
// device was created, taken from the platform clock. A playing buffer keeps
// an anchor: its position (32.32 fixed point, in its own sample frames) at an
// output frame; its position at any later frame follows from its step
// (frequency / 22050). Every call that changes what is heard first mixes the
// stream up to the clock, so the stream holds each change at the moment it
// was made, whoever reads it and however late.
#include "platform/dsound.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host_audio.h"
#include "platform/testing.h"
#include "platform/win32.h"

// Plays sound buffers into one 16-bit stereo stream on demand: when a call reads the platform
// clock, mix_to_now renders the frames that are due into a one-second ring, and dsound_mix hands
// them out. set_gains boils volume, pan, frequency and 3D settings down to two channel gains and a
// step, and the mixer works from those, the anchor and the sample bytes. Changes that affect
// playback must therefore mix up to now, and re-anchor if the step or position moves, before gains
// and step are replaced. Buffers, their 3D interfaces, the device and the listener sit in static
// storage, while sample bytes are heap blocks shared by reference count. The rest imitates a
// class-created device and lets tests inject results, inspect state and record the stream.
struct SampleData {
    uint8_t* bytes;
    uint32_t size;
    int refs;
};

// There is one instance, g_device, and the device methods compare the pointer they get with its
// address before acting. live and from_class are separate states: CoCreateInstance sets only
// from_class, and DirectSound_Initialize needs from_class set and live still clear.
struct DirectSound {
    bool live;
    bool from_class;   // made by the positional-audio class, waits for Initialize
    uint32_t level;
    void* window;      // the cooperative level's; never looked at
};

// A 3D buffer's settings: position, velocity, fall-off distances.
struct Place3D {
    float pos[3], vel[3];
    float min, max;
};

// The layout matters: set_listener finds a field by its byte offset, and an orientation is written
// as one run of six floats from front into top.
struct ListenerValues {
    float pos[3], vel[3], front[3], top[3];
    float distance, doppler, rolloff;
};

// now is what place_3d computes with. pending receives each accepted setting, deferred or
// immediate, and becomes now as a whole at a commit.
struct DirectSound3DListener {
    bool live;
    ListenerValues now, pending;
};

// Carries no settings of its own; those live in the owning buffer. owner is null until the
// interface is queried and again once the buffer is released.
struct DirectSound3DBuffer {
    DirectSoundBuffer* owner;
};

struct A3dResources {
    int unused;
};
struct A3dCapsInterface {
    int unused;
};

struct DirectSoundBuffer {
    bool live;
    // Shared with duplicates through its reference count; null for a primary buffer.
    SampleData* data;
    WaveFormat fmt;
    uint32_t caps;
    uint32_t frame_bytes;
    // Whole frames only, so frames * frame_bytes can be smaller than the data size: 10 bytes of
    // 4-byte frames give 2.
    uint32_t frames;
    int32_t volume;
    int32_t pan;
    uint32_t freq;
    int32_t gain_l, gain_r;  // Q15, from volume and pan
    bool playing;
    bool looping;
    // The upper 32 bits are the frame index and the lower 32 the fraction, so frame 1.5 is
    // 0x180000000. For a looping buffer the position derived from it can run past the end and is
    // reduced modulo the length where it is used.
    uint64_t anchor_pos;     // 32.32 source frames at anchor_t (the position while stopped)
    uint64_t anchor_t;       // output frame of the anchor
    // Must not be zero on a buffer that plays, because end_time divides by it.
    uint64_t step;           // 32.32 source frames per output frame
    bool primary;
    bool lost;
    bool duplicate;          // made by DuplicateSoundBuffer
    // The same pair as the listener's now and pending: only now3d is heard.
    Place3D now3d, pending3d;
    float pitch;             // Doppler ratio of a 3D buffer
    float gain3d_l, gain3d_r;
};

namespace {

constexpr int MAX_BUFFERS = 1024;
constexpr uint32_t RING_FRAMES = DS_MIX_RATE;  // one second
// The most frames mix_slice can take at once, since g_accum is sized by it.
constexpr uint32_t SLICE_FRAMES = 512;

DirectSound g_device;
DirectSoundBuffer g_buffers[MAX_BUFFERS];
// Runs parallel to g_buffers: the interface of buffer k is entry k, so no allocation is needed.
DirectSound3DBuffer g_iface3d[MAX_BUFFERS];
DirectSound3DListener g_listener;
A3dResources g_a3d_resources;
A3dCapsInterface g_a3d_caps;

struct FakeA3d {
    bool installed, without_caps;
    uint32_t level;
    TestingA3d state;
} g_a3d;

constexpr float SPEED_OF_SOUND = 343.3f;
constexpr ListenerValues DEFAULT_LISTENER = {
    {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f, 1.0f, 1.0f};
constexpr Place3D DEFAULT_PLACE = {{0, 0, 0}, {0, 0, 0}, DS3D_DEFAULTMINDISTANCE, DS3D_DEFAULTMAXDISTANCE};

TestingSoundCounts g_counts;
bool g_log_levels;
std::string g_level_log;

// Clock: milliseconds since the device was created, across the 2^32 wrap.
uint32_t g_last_ms;
// Kept in 64 bits because frame counts are derived from the total each time, which avoids adding
// up rounding errors from call to call.
uint64_t g_total_ms;

// The mixed stream: a ring of the newest RING_FRAMES frames.
int16_t g_ring[RING_FRAMES * 2];
// Both counters are absolute frame numbers that are reduced modulo RING_FRAMES only when the ring
// is indexed. Their difference is the number of frames mixed but not yet handed out.
uint64_t g_mixed_t;   // output frames mixed so far
uint64_t g_read_t;    // output frames handed out so far
int32_t g_accum[SLICE_FRAMES * 2];

// One result per kind of call; zero means that nothing is injected and the call runs normally.
HRESULT g_fail[SOUNDCALL_COUNT];

FILE* g_record;
uint32_t g_record_frames;

// A non-zero result makes the calling method return it at once, so the method must ask before it
// changes any state.
HRESULT injected(TestingSoundCall c) { return g_fail[c]; }

// The signed difference makes the 2^32 wrap harmless: from 0xFFFFFFF0 to 0x10 it is 32 ms. After a
// step backwards the total stays put, but the new reading is remembered, so later progress counts
// from there. The frame count is rounded down: 10 ms give 220 frames and 1000 ms give 22050.
uint64_t now_frames() {
    uint32_t ms = timeGetTime();
    int32_t d = int32_t(ms - g_last_ms);
    if (d > 0) g_total_ms += uint32_t(d);   // a clock set back by a test holds still
    g_last_ms = ms;
    return g_total_ms * DS_MIX_RATE / 1000;
}

// At 22050 Hz the step is exactly 1 << 32, one source frame per output frame; at 44100 Hz it is 2
// << 32. The widening to 64 bits must come before the shift.
uint64_t step_for(uint32_t hz) { return (uint64_t(hz) << 32) / DS_MIX_RATE; }

// A primary buffer may carry the 3D flag too, but there it grants access to the listener and the
// buffer itself is not placed in space.
bool is_3d(const DirectSoundBuffer* b) { return (b->caps & DSBCAPS_CTRL3D) && !b->primary; }

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Distance gain, channel factors and Doppler ratio of a 3D buffer from the
// settings in effect.
void place_3d(DirectSoundBuffer* b) {
    // Without a listener the defaults apply, so a 3D buffer can be placed before anyone has asked
    // for the listener.
    const ListenerValues& L = g_listener.live ? g_listener.now : DEFAULT_LISTENER;
    const Place3D& P = b->now3d;
    float d[3] = {P.pos[0] - L.pos[0], P.pos[1] - L.pos[1], P.pos[2] - L.pos[2]};
    float dist = sqrtf(dot3(d, d));
    float gain = 1.0f;
    // Inside the minimum distance the gain stays 1, and beyond the maximum it stops falling. With
    // min 1, rolloff 1 and a distance of 4 the gain is 1 / (1 + 3) = 0.25.
    if (dist > P.min) {
        float far = dist < P.max ? dist : P.max;
        gain = P.min / (P.min + L.rolloff * (far - P.min));
    }
    float lf = 1.0f, rf = 1.0f, pitch = 1.0f;
    // At zero distance there is no direction to divide out, so both sides stay equal and the pitch
    // stays 1.
    if (dist > 0.0f) {
        float u[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
        const float *t = L.top, *f = L.front;
        // The cross product of top and front: the default top (0,1,0) and front (0,0,1) give
        // (1,0,0), so positive x is to the right.
        float right[3] = {t[1] * f[2] - t[2] * f[1], t[2] * f[0] - t[0] * f[2], t[0] * f[1] - t[1] * f[0]};
        float len = sqrtf(dot3(right, right));
        // The two vectors need not be of unit length or perpendicular, hence the division. If they
        // are parallel the product has no length and the sound is centred.
        float r = len > 0.0f ? dot3(u, right) / len : 0.0f;
        // Only the far side is lowered, by at most half: a source directly to the right has r = 1
        // and gives left 0.5, right 1; r = 0.5 gives left 0.75.
        if (r > 0.0f) lf = 1.0f - r / 2.0f;
        if (r < 0.0f) rf = 1.0f + r / 2.0f;
        // u points from the listener to the source, so a listener moving along it approaches and
        // raises the pitch, while a source moving along it recedes and lowers it. With both
        // factors 1, an approach by the listener at 34.33 gives 1.1.
        float num = SPEED_OF_SOUND + L.doppler * L.distance * dot3(L.vel, u);
        float den = SPEED_OF_SOUND + L.doppler * L.distance * dot3(P.vel, u);
        // A source closing in at or above the speed of sound makes the divisor zero or negative,
        // which is answered with the highest ratio.
        pitch = den > 0.0f ? num / den : 3.0f;
        // Written as a negation so that a NaN also ends up at 0.25.
        if (!(pitch >= 0.25f)) pitch = 0.25f;
        if (pitch > 3.0f) pitch = 3.0f;
    }
    b->gain3d_l = gain * lf;
    b->gain3d_r = gain * rf;
    b->pitch = pitch;
}

// While stopped, or before the anchor, the position is the anchor's. The result is not reduced for
// a looping buffer nor limited for a one-shot one, so callers must do that themselves.
uint64_t position_at(const DirectSoundBuffer* b, uint64_t t) {
    if (!b->playing || t <= b->anchor_t) return b->anchor_pos;
    return b->anchor_pos + uint64_t((unsigned __int128)(t - b->anchor_t) * b->step);
}

// The end in the same 32.32 units as the positions; for a looping buffer this is also the loop
// length.
uint64_t end_pos(const DirectSoundBuffer* b) { return uint64_t(b->frames) << 32; }

// Output frame at which a one-shot playing buffer reaches its end.
uint64_t end_time(const DirectSoundBuffer* b) {
    // The division rounds up to the first output frame at or past the end: 101 frames left at two
    // per output frame take 51. The sum is widened to 128 bits so that it cannot overflow.
    uint64_t left = end_pos(b) - b->anchor_pos;
    return b->anchor_t + uint64_t(((unsigned __int128)left + b->step - 1) / b->step);
}

// Hundredths of a decibel to a Q15 factor: 0 gives 32768, -2000 gives 3277. The minimum is treated
// as true silence instead of a very small gain.
int32_t gain_q15(int32_t hundredths_db) {
    if (hundredths_db <= DSBVOLUME_MIN) return 0;
    return int32_t(lround(32768.0 * pow(10.0, hundredths_db / 2000.0)));
}

// Gains and step from volume, pan, frequency and, for a 3D buffer, its place.
void set_gains(DirectSoundBuffer* b) {
    // Pan only lowers the opposite side and adds to the volume: volume -500 with pan 1000 gives
    // -1500 left and -500 right.
    int32_t att_l = b->pan > 0 ? b->pan : 0;   // panned right: the left side is attenuated
    int32_t att_r = b->pan < 0 ? -b->pan : 0;
    b->gain_l = gain_q15(b->volume - att_l);
    b->gain_r = gain_q15(b->volume - att_r);
    b->step = step_for(b->freq);
    if (!is_3d(b)) return;
    place_3d(b);
    b->gain_l = int32_t(float(b->gain_l) * b->gain3d_l);
    b->gain_r = int32_t(float(b->gain_r) * b->gain3d_r);
    // Doppler acts by scaling the playback step, so a pitch of 2 reads the samples twice as fast
    // and a one-shot buffer also ends sooner.
    b->step = uint64_t(double(b->step) * double(b->pitch));
    // A tiny frequency and ratio must not round down to a step of zero.
    if (b->step == 0) b->step = 1;
}

int32_t fetch(const DirectSoundBuffer* b, uint32_t frame, int ch) {
    const uint8_t* p = b->data->bytes + size_t(frame) * b->frame_bytes;
    // A mono buffer has one sample per frame, so either channel asked for reads that one.
    int c = b->fmt.channels == 2 ? ch : 0;
    // 8-bit samples are unsigned around 128 and are brought to the 16-bit scale: 128 becomes 0,
    // 255 becomes 32512 and 0 becomes -32768.
    if (b->fmt.bits_per_sample == 8) return (int32_t(p[c]) - 128) << 8;
    return int16_t(uint16_t(p[2 * c] | (p[2 * c + 1] << 8)));
}

// The common case of mix_buffer (16-bit mono, every voice of the game),
// with the same arithmetic as the general loop.
void mix_mono16(const DirectSoundBuffer* b, uint64_t t0, uint64_t start, uint64_t end, uint64_t pos, uint64_t len) {
    static_assert(std::endian::native == std::endian::little, "the samples are read in place");
    const int16_t* d = reinterpret_cast<const int16_t*>(b->data->bytes);
    const uint32_t frames = b->frames;
    const int32_t gl = b->gain_l, gr = b->gain_r;
    const uint64_t step = b->step;
    const bool looping = b->looping;
    // A buffer that starts inside the slice writes from its own place: with t0 = 1000 and start =
    // 1100 the first pair is at index 200.
    int32_t* acc = g_accum + 2 * (start - t0);
    for (uint64_t t = start; t < end; t++, acc += 2) {
        uint32_t i = uint32_t(pos >> 32);
        if (i >= frames) break;
        // The last frame of a loop blends into the first one; for a one-shot buffer it blends with
        // itself, so nothing is read past the data.
        uint32_t j = i + 1 < frames ? i + 1 : (looping ? 0 : i);
        // The top 15 of the 32 fraction bits. The widest sample difference, 65535, times 32767 is
        // 2147385345 and still fits a signed 32-bit value; one more bit would not.
        int32_t frac = int32_t((pos >> 17) & 0x7fff);
        int32_t s0 = d[i], s1 = d[j];
        int32_t s = s0 + (((s1 - s0) * frac) >> 15);
        acc[0] += (s * gl) >> 15;
        acc[1] += (s * gr) >> 15;
        pos += step;
        if (looping && pos >= len) pos -= len;
    }
}

// Adds the buffer's sound over output frames [t0, t0 + n) to the accumulator.
void mix_buffer(const DirectSoundBuffer* b, uint64_t t0, uint32_t n) {
    if (!b->playing || b->frames == 0) return;
    // Output frames before the anchor do not belong to the buffer, so one started in the middle of
    // a slice is silent up to that point.
    uint64_t start = t0 > b->anchor_t ? t0 : b->anchor_t;
    if (start >= t0 + n) return;
    uint64_t end = t0 + n;
    if (!b->looping) {
        // A one-shot buffer is cut at its end here without being marked as stopped; that is
        // settle's job, which lets this function take the buffer as const.
        uint64_t e = end_time(b);
        if (e < end) end = e;
    }
    uint64_t len = end_pos(b);
    uint64_t pos = position_at(b, start);
    // Brings the start into the first pass of the loop, since the position derived from an old
    // anchor may span many passes.
    if (b->looping) pos %= len;
    if (b->fmt.channels == 1 && b->fmt.bits_per_sample == 16) {
        mix_mono16(b, t0, start, end, pos, len);
        return;
    }
    // One signal for both sides: a mono buffer, or a 3D one (heard as mono).
    bool mono = b->fmt.channels == 1 || is_3d(b);
    bool stereo_source = b->fmt.channels == 2;
    for (uint64_t t = start; t < end; t++) {
        uint32_t i = uint32_t(pos >> 32);
        if (i >= b->frames) break;
        uint32_t j = i + 1 < b->frames ? i + 1 : (b->looping ? 0 : i);
        int32_t frac = int32_t((pos >> 17) & 0x7fff);  // 15 bits
        int32_t* acc = g_accum + 2 * (t - t0);
        if (mono) {
            int32_t s0 = fetch(b, i, 0), s1 = fetch(b, j, 0);
            if (stereo_source) {
                // The average of left and right becomes the single source signal, which the two
                // gains then place; halving keeps it within 16 bits.
                s0 = (s0 + fetch(b, i, 1)) / 2;
                s1 = (s1 + fetch(b, j, 1)) / 2;
            }
            int32_t s = s0 + (((s1 - s0) * frac) >> 15);
            acc[0] += (s * b->gain_l) >> 15;
            acc[1] += (s * b->gain_r) >> 15;
        } else {
            for (int ch = 0; ch < 2; ch++) {
                int32_t s0 = fetch(b, i, ch), s1 = fetch(b, j, ch);
                int32_t s = s0 + (((s1 - s0) * frac) >> 15);
                acc[ch] += (s * (ch ? b->gain_r : b->gain_l)) >> 15;
            }
        }
        pos += b->step;
        if (b->looping && pos >= len) pos -= len;
    }
}

// Four bytes make one frame of two 16-bit samples. The count goes into the file's header when the
// recording is closed.
void record_frames(const int16_t* p, uint32_t n) {
    if (!g_record) return;
    fwrite(p, 4, n, g_record);
    g_record_frames += n;
}

// Accumulates in 32 bits and limits only the finished sum, so loud and quiet buffers can offset
// each other whatever their slot order. n must not exceed SLICE_FRAMES.
void mix_slice(uint64_t t0, uint32_t n) {
    memset(g_accum, 0, sizeof(int32_t) * 2 * n);
    for (auto& b : g_buffers)
        if (b.live) mix_buffer(&b, t0, n);
    for (uint32_t k = 0; k < n; k++) {
        // The ring index follows from the absolute frame number, so writer and reader agree on a
        // frame's place without sharing a pointer.
        int16_t* out = g_ring + 2 * ((t0 + k) % RING_FRAMES);
        for (int ch = 0; ch < 2; ch++) {
            int32_t v = g_accum[2 * k + ch];
            // Two samples of 20000 add up to 40000 and are held at 32767; a plain conversion would
            // wrap to a negative value.
            out[ch] = int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
        }
        record_frames(out, 1);
    }
}

// Mixes the stream up to the clock; a stretch longer than the ring keeps only
// its newest second.
void mix_to_now() {
    if (!g_device.live) return;
    uint64_t now = now_frames();
    // Skipping ahead does not disturb playback, because positions come from anchors and not from
    // the frames that were mixed. The skipped frames do not reach a recording either.
    if (now - g_mixed_t > RING_FRAMES) g_mixed_t = now - RING_FRAMES;
    while (g_mixed_t < now) {
        uint64_t n = now - g_mixed_t;
        if (n > SLICE_FRAMES) n = SLICE_FRAMES;
        mix_slice(g_mixed_t, uint32_t(n));
        g_mixed_t += n;
    }
}

// Brings a playing buffer's state to time t: a one-shot buffer past its end
// has stopped, at position 0.
void settle(DirectSoundBuffer* b, uint64_t t) {
    if (!b->playing || b->looping) return;
    // Uses the same end_time as the mixer, so a buffer counts as stopped from exactly the frame at
    // which its sound is cut.
    if (t >= end_time(b)) {
        b->playing = false;
        b->anchor_pos = 0;
        b->anchor_t = t;
    }
}

// Makes the anchor the buffer's state at time t.
void reanchor(DirectSoundBuffer* b, uint64_t t) {
    settle(b, t);
    if (b->playing) {
        uint64_t pos = position_at(b, t);
        // Storing the reduced position keeps the anchor inside the data, which a later switch from
        // looping to one-shot play depends on.
        if (b->looping) pos %= end_pos(b);
        b->anchor_pos = pos;
    }
    b->anchor_t = t;
}

// Hands out the first free slot, cleared and already marked live, or null when all are taken. A
// caller that fails afterwards would have to give the slot back, so take it last.
DirectSoundBuffer* take_buffer() {
    for (auto& b : g_buffers)
        if (!b.live) {
            memset(&b, 0, sizeof b);
            b.live = true;
            return &b;
        }
    return nullptr;
}

void drop_data(SampleData* d) {
    // Gives back one reference; the bytes go with the last one. A primary buffer passes null here.
    if (!d || --d->refs > 0) return;
    free(d->bytes);
    free(d);
}

bool valid_format(const WaveFormat* f) {
    if (!f || f->format_tag != WAVE_FORMAT_PCM) return false;
    if (f->channels != 1 && f->channels != 2) return false;
    if (f->bits_per_sample != 8 && f->bits_per_sample != 16) return false;
    // The frame size must match the channels and sample width, such as 4 for 16-bit stereo,
    // because frame positions in the data are computed from it.
    if (f->block_align != f->channels * f->bits_per_sample / 8) return false;
    return f->samples_per_sec >= DSBFREQUENCY_MIN && f->samples_per_sec <= DSBFREQUENCY_MAX;
}

bool live_buffer(const DirectSoundBuffer* b) { return b && b->live; }
// A buffer with sample data (the primary buffer has none).
bool data_buffer(const DirectSoundBuffer* b) { return b && b->live && !b->primary; }

// Takes the buffer's state to now and its gains and step to its settings.
void retune(DirectSoundBuffer* b) {
    // The old stretch has to be fixed before the step changes. A buffer 1000 output frames after
    // its anchor at step 1 is at frame 1000; with the step simply doubled it would jump to 2000.
    reanchor(b, now_frames());
    set_gains(b);
}

// Every 3D buffer takes the settings in effect; the stream is mixed up to
// now first, so the change is heard from now on.
void retune_all_3d() {
    // This works even though the settings in effect are already overwritten: the mixer reads the
    // stored gains and step, which still hold the old values until retune.
    mix_to_now();
    for (auto& b : g_buffers)
        if (b.live && is_3d(&b)) retune(&b);
}

void commit_all() {
    // All buffers and the listener are switched before anything is recomputed, so no gain is
    // derived from a mixture of old and new places.
    for (auto& b : g_buffers)
        if (b.live && is_3d(&b)) b.now3d = b.pending3d;
    if (g_listener.live) g_listener.now = g_listener.pending;
    retune_all_3d();
}

void log_level(const char* what, const DirectSoundBuffer* b, int32_t value) {
    if (!g_log_levels) return;
    char line[64];
    // Buffers are named by slot number, which stays the same from run to run where an address
    // would not.
    snprintf(line, sizeof line, "%s %d %d\n", what, int(b - g_buffers), int(value));
    g_level_log += line;
}

// A volume or pan change: refused without its control or out of range;
// else what played until now is mixed at the old level first.
HRESULT set_level(DirectSoundBuffer* b, TestingSoundCall call, uint32_t control, int32_t value, int32_t low,
                  int32_t high, const char* what, int32_t DirectSoundBuffer::*field) {
    if (!live_buffer(b)) return DSERR_INVALIDPARAM;
    // The injected result comes before the control and range checks, and nothing has been logged
    // or changed yet.
    if (HRESULT r = injected(call)) return r;
    if (!(b->caps & control)) return DSERR_CONTROLUNAVAIL;
    if (value < low || value > high) return DSERR_INVALIDPARAM;
    log_level(what, b, value);
    // Neither volume nor pan enters the step, so no new anchor is taken here, unlike in
    // DSBuffer_SetFrequency.
    mix_to_now();
    b->*field = value;
    set_gains(b);
    return DS_OK;
}

// Turns an interface back into its buffer, or null once the buffer was released, so a kept
// interface pointer is refused.
DirectSoundBuffer* buffer_of(DirectSound3DBuffer* i) {
    if (!i || !i->owner || !i->owner->live) return nullptr;
    return i->owner;
}

bool valid_apply(uint32_t apply) { return apply == DS3D_IMMEDIATE || apply == DS3D_DEFERRED; }

// Writes a setting into the pending values and, when immediate, into those
// in effect as well (what else was deferred still waits for the commit).
void put_setting(float* pending, float* now, const float* v, int n, uint32_t apply) {
    // pending is written for immediate settings too; otherwise the next commit would put an older
    // value back.
    for (int k = 0; k < n; k++) pending[k] = v[k];
    if (apply != DS3D_IMMEDIATE) return;
    for (int k = 0; k < n; k++) now[k] = v[k];
    retune_all_3d();
}

// Starts stream time at zero for both ways of creating a device. live has to be set before the
// recording starts, because testing_sound_record mixes up to now.
void open_device_state() {
    g_device.live = true;
    g_device.level = 0;
    g_device.window = nullptr;
    g_last_ms = timeGetTime();
    g_total_ms = 0;
    g_mixed_t = g_read_t = 0;
    memset(g_ring, 0, sizeof g_ring);
    g_listener = DirectSound3DListener{};
    // Whole-program runs can keep what was heard.
    static bool recording;
    const char* record = getenv("ZEF_TEST_SOUND_RECORD");
    // A recording that was started once carries on when the device is released and created again;
    // one that could not be opened is tried again the next time.
    if (!recording && record && *record) recording = testing_sound_record(record);
}

}  // namespace

// Returns string literals, so the caller has nothing to free.
const char* ds_result_name(HRESULT r) {
    switch (r) {
    case DS_OK: return "DS_OK";
    case DSERR_GENERIC: return "DSERR_GENERIC";
    case DSERR_ALLOCATED: return "DSERR_ALLOCATED";
    case DSERR_INVALIDPARAM: return "DSERR_INVALIDPARAM";
    case DSERR_OUTOFMEMORY: return "DSERR_OUTOFMEMORY";
    case DSERR_NODRIVER: return "DSERR_NODRIVER";
    case DSERR_INVALIDCALL: return "DSERR_INVALIDCALL";
    case DSERR_BADFORMAT: return "DSERR_BADFORMAT";
    case DSERR_CONTROLUNAVAIL: return "DSERR_CONTROLUNAVAIL";
    case DSERR_BUFFERLOST: return "DSERR_BUFFERLOST";
    case DSERR_PRIOLEVELNEEDED: return "DSERR_PRIOLEVELNEEDED";
    case DSERR_UNSUPPORTED: return "DSERR_UNSUPPORTED";
    }
    return "DSERR_UNKNOWN";
}

HRESULT DirectSoundCreate(DirectSound** out) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (HRESULT r = injected(SOUNDCALL_CREATE)) return r;
    // Only one device can exist at a time. The check comes before the host's audio is opened, so a
    // refused call leaves the running device alone.
    if (g_device.live) return DSERR_ALLOCATED;
    if (!host_audio_open()) return DSERR_NODRIVER;
    open_device_state();
    // A device made this way does not answer the positional-audio queries, which require
    // from_class.
    g_device.from_class = false;
    *out = &g_device;
    return DS_OK;
}

void DirectSound_Release(DirectSound* ds) {
    if (ds != &g_device || !g_device.live) return;
    // Must run while the device is still live, since mix_to_now does nothing afterwards. The
    // frames mixed here can still be fetched through dsound_mix after the release.
    mix_to_now();
    for (auto& b : g_buffers)
        if (b.live) DSBuffer_Release(&b);
    g_device.live = false;
    g_device.from_class = false;
    g_listener.live = false;
    host_audio_close();
}

HRESULT DirectSound_SetCooperativeLevel(DirectSound* ds, void* window, uint32_t level) {
    if (ds != &g_device || !g_device.live) return DSERR_INVALIDCALL;
    if (HRESULT r = injected(SOUNDCALL_COOPERATIVE)) return r;
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    g_device.level = level;
    g_device.window = window;
    return DS_OK;
}

HRESULT DirectSound_CreateSoundBuffer(DirectSound* ds, const DSBufferDesc* desc, DirectSoundBuffer** out) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (ds != &g_device || !g_device.live) return DSERR_INVALIDCALL;
    if (HRESULT r = injected(SOUNDCALL_CREATE_BUFFER)) return r;
    if (desc && (desc->flags & DSBCAPS_PRIMARYBUFFER)) {
        // A primary buffer has no data and no format of its own, so a description that brings
        // either is refused.
        if (desc->buffer_bytes != 0 || desc->format) return DSERR_INVALIDPARAM;
        DirectSoundBuffer* b = take_buffer();
        if (!b) return DSERR_OUTOFMEMORY;
        b->primary = true;
        b->caps = desc->flags;
        *out = b;
        return DS_OK;
    }
    if (!desc || !valid_format(desc->format)) return DSERR_BADFORMAT;
    const WaveFormat* f = desc->format;
    // A trailing part of a frame is kept but never played.
    if (desc->buffer_bytes < DSBSIZE_MIN || desc->buffer_bytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
    SampleData* d = static_cast<SampleData*>(calloc(1, sizeof(SampleData)));
    uint8_t* bytes = static_cast<uint8_t*>(calloc(1, desc->buffer_bytes));
    // The slot is taken only when both blocks were allocated; on failure there is then just memory
    // to free, and free accepts null.
    DirectSoundBuffer* b = d && bytes ? take_buffer() : nullptr;
    if (!b) {
        free(bytes);
        free(d);
        return DSERR_OUTOFMEMORY;
    }
    d->bytes = bytes;
    d->size = desc->buffer_bytes;
    d->refs = 1;
    b->data = d;
    b->fmt = *f;
    b->caps = desc->flags;
    b->frame_bytes = f->block_align;
    b->frames = desc->buffer_bytes / f->block_align;
    b->freq = f->samples_per_sec;
    // Written into both copies so that a commit before any setting leaves the buffer at the
    // defaults.
    b->now3d = b->pending3d = DEFAULT_PLACE;
    b->pitch = 1.0f;
    set_gains(b);
    *out = b;
    return DS_OK;
}

HRESULT DirectSound_DuplicateSoundBuffer(DirectSound* ds, DirectSoundBuffer* src, DirectSoundBuffer** out) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (ds != &g_device || !g_device.live || !data_buffer(src)) return DSERR_INVALIDCALL;
    if (HRESULT r = injected(SOUNDCALL_DUPLICATE)) return r;
    DirectSoundBuffer* b = take_buffer();
    if (!b) return DSERR_OUTOFMEMORY;
    *b = *src;
    // The copied struct points to the same bytes, so writing through either buffer's lock is heard
    // in both. Volume, pan, frequency and 3D settings are copied once and then go separate ways.
    b->data->refs++;
    b->duplicate = true;
    // Only the sound is shared, not the playback: the duplicate begins stopped at position 0 even
    // while its source plays.
    b->playing = b->looping = b->lost = false;
    b->anchor_pos = 0;
    b->anchor_t = 0;
    set_gains(b);
    *out = b;
    return DS_OK;
}

void DSBuffer_Release(DirectSoundBuffer* b) {
    if (!live_buffer(b)) return;
    // What the buffer has played until now must be in the stream before its data can go away.
    mix_to_now();
    // The listener is reached through a primary buffer and goes with it; a later query starts
    // again from the default settings.
    if (b->primary) g_listener.live = false;
    g_iface3d[b - g_buffers].owner = nullptr;
    drop_data(b->data);
    // Clears live as well, which returns the slot to take_buffer. The pointer may later stand for
    // a new buffer, so the caller must not keep it.
    memset(b, 0, sizeof *b);
}

HRESULT DSBuffer_GetStatus(DirectSoundBuffer* b, uint32_t* status) {
    if (!live_buffer(b) || !status) return DSERR_INVALIDPARAM;
    if (HRESULT r = injected(SOUNDCALL_STATUS)) return r;
    if (b->primary) {
        *status = 0;
        return DS_OK;
    }
    settle(b, now_frames());
    *status = b->playing ? DSBSTATUS_PLAYING | (b->looping ? DSBSTATUS_LOOPING : 0) : 0;
    if (b->lost) *status |= DSBSTATUS_BUFFERLOST;
    return DS_OK;
}

HRESULT DSBuffer_Play(DirectSoundBuffer* b, uint32_t flags) {
    if (!data_buffer(b)) return DSERR_INVALIDPARAM;
    if (HRESULT r = injected(SOUNDCALL_PLAY)) return r;
    if (b->lost) return DSERR_BUFFERLOST;
    mix_to_now();
    uint64_t t = now_frames();
    // Playing does not rewind: a stopped buffer resumes where it stood and a playing one carries
    // on. A one-shot buffer that had reached its end starts from 0, because settle put it there.
    reanchor(b, t);
    b->playing = true;
    // Taken afresh on each call, so playing a looping buffer again without the flag lets it run
    // out at its end.
    b->looping = flags & DSBPLAY_LOOPING;
    return DS_OK;
}

HRESULT DSBuffer_Stop(DirectSoundBuffer* b) {
    if (!data_buffer(b)) return DSERR_INVALIDPARAM;
    if (HRESULT r = injected(SOUNDCALL_STOP)) return r;
    mix_to_now();
    // The position is captured while the buffer still counts as playing; with playing cleared
    // first, the old anchor would stand and the progress since then would be lost.
    reanchor(b, now_frames());
    b->playing = false;
    return DS_OK;
}

HRESULT DSBuffer_SetCurrentPosition(DirectSoundBuffer* b, uint32_t byte_offset) {
    if (!data_buffer(b)) return DSERR_INVALIDPARAM;
    if (HRESULT r = injected(SOUNDCALL_POSITION)) return r;
    // The limit is the size in bytes and not the whole frames, so an offset into a trailing part
    // of a frame is accepted.
    if (byte_offset >= b->data->size) return DSERR_INVALIDPARAM;
    mix_to_now();
    reanchor(b, now_frames());
    // Offsets are rounded down to a frame: byte 7 with 4-byte frames gives frame 1. This must
    // follow the re-anchoring, which would otherwise overwrite it.
    b->anchor_pos = uint64_t(byte_offset / b->frame_bytes) << 32;
    return DS_OK;
}

HRESULT DSBuffer_GetCurrentPosition(DirectSoundBuffer* b, uint32_t* play, uint32_t* write) {
    if (!data_buffer(b)) return DSERR_INVALIDPARAM;
    if (HRESULT r = injected(SOUNDCALL_POSITION)) return r;
    uint64_t t = now_frames();
    settle(b, t);
    uint64_t pos = position_at(b, t);
    if (b->looping) pos %= end_pos(b);
    uint32_t p = uint32_t(pos >> 32) * b->frame_bytes;
    // The write cursor stands 10 ms ahead of the play cursor while playing.
    uint32_t ahead = b->playing ? (b->freq / 100) * b->frame_bytes : 0;
    if (play) *play = p;
    // For 22050 Hz 16-bit mono the lead is 440 bytes, so a play position of 1800 in 2000 bytes
    // gives 240.
    if (write) *write = (p + ahead) % b->data->size;
    return DS_OK;
}

HRESULT DSBuffer_SetVolume(DirectSoundBuffer* b, int32_t volume) {
    return set_level(b, SOUNDCALL_VOLUME, DSBCAPS_CTRLVOLUME, volume, DSBVOLUME_MIN, DSBVOLUME_MAX, "volume",
                     &DirectSoundBuffer::volume);
}

HRESULT DSBuffer_GetVolume(DirectSoundBuffer* b, int32_t* volume) {
    if (!live_buffer(b) || !volume) return DSERR_INVALIDPARAM;
    *volume = b->volume;
    return DS_OK;
}

HRESULT DSBuffer_SetPan(DirectSoundBuffer* b, int32_t pan) {
    return set_level(b, SOUNDCALL_PAN, DSBCAPS_CTRLPAN, pan, DSBPAN_LEFT, DSBPAN_RIGHT, "pan", &DirectSoundBuffer::pan);
}

HRESULT DSBuffer_GetPan(DirectSoundBuffer* b, int32_t* pan) {
    if (!live_buffer(b) || !pan) return DSERR_INVALIDPARAM;
    *pan = b->pan;
    return DS_OK;
}

HRESULT DSBuffer_SetFrequency(DirectSoundBuffer* b, uint32_t hz) {
    if (!live_buffer(b)) return DSERR_INVALIDPARAM;
    if (HRESULT r = injected(SOUNDCALL_FREQUENCY)) return r;
    if (!(b->caps & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    if (hz < DSBFREQUENCY_MIN || hz > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
    mix_to_now();
    // A new anchor is needed because the step changes: the frames played so far count at the old
    // rate and later ones at the new.
    reanchor(b, now_frames());
    b->freq = hz;
    set_gains(b);
    return DS_OK;
}

HRESULT DSBuffer_GetFrequency(DirectSoundBuffer* b, uint32_t* hz) {
    if (!live_buffer(b) || !hz) return DSERR_INVALIDPARAM;
    *hz = b->freq;
    return DS_OK;
}

HRESULT DSBuffer_GetCaps(DirectSoundBuffer* b, DSBCaps* caps) {
    if (!data_buffer(b) || !caps) return DSERR_INVALIDPARAM;
    caps->flags = b->caps;
    caps->buffer_bytes = b->data->size;
    return DS_OK;
}

HRESULT DSBuffer_Lock(DirectSoundBuffer* b, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1,
                      void** p2, uint32_t* n2, uint32_t flags) {
    if (!data_buffer(b) || !p1 || !n1) return DSERR_INVALIDPARAM;
    *p1 = nullptr;
    *n1 = 0;
    if (p2) *p2 = nullptr;
    if (n2) *n2 = 0;
    if (HRESULT r = injected(SOUNDCALL_LOCK)) return r;
    uint32_t size = b->data->size;
    if (flags & DSBLOCK_FROMWRITECURSOR) DSBuffer_GetCurrentPosition(b, nullptr, &offset);
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    }
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // What the buffer held until now is what was heard until now.
    mix_to_now();
    // A range past the end continues at the start: offset 900 and 300 bytes in a buffer of 1000
    // give 100 bytes at 900 and 200 at 0.
    uint32_t first = size - offset < bytes ? size - offset : bytes;
    *p1 = b->data->bytes + offset;
    *n1 = first;
    if (first < bytes) {
        if (!p2 || !n2) return DSERR_INVALIDPARAM;
        *p2 = b->data->bytes;
        *n2 = bytes - first;
    }
    return DS_OK;
}

// The caller wrote straight into the sample bytes, so there is nothing to copy back; the call only
// checks that both ranges lie within the data. A null pointer passes, which covers an unused
// second part.
HRESULT DSBuffer_Unlock(DirectSoundBuffer* b, void* p1, uint32_t n1, void* p2, uint32_t n2) {
    if (!data_buffer(b)) return DSERR_INVALIDPARAM;
    if (HRESULT r = injected(SOUNDCALL_UNLOCK)) return r;
    const uint8_t* lo = b->data->bytes;
    const uint8_t* hi = lo + b->data->size;
    auto inside = [&](void* p, uint32_t n) {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        return !p || (q >= lo && q + n <= hi);
    };
    return inside(p1, n1) && inside(p2, n2) ? DS_OK : DSERR_INVALIDPARAM;
}

// ---- 3D sound ----

HRESULT DSBuffer_Query3DBuffer(DirectSoundBuffer* b, DirectSound3DBuffer** out) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (!live_buffer(b)) return DSERR_INVALIDPARAM;
    if (!is_3d(b)) return DSERR_NOINTERFACE;
    // Asking again returns the same interface, since it is fixed by the buffer's slot.
    DirectSound3DBuffer* i = &g_iface3d[b - g_buffers];
    i->owner = b;
    *out = i;
    return DS_OK;
}

HRESULT DSBuffer_QueryListener(DirectSoundBuffer* b, DirectSound3DListener** out) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (!live_buffer(b)) return DSERR_INVALIDPARAM;
    if (!b->primary || !(b->caps & DSBCAPS_CTRL3D)) return DSERR_NOINTERFACE;
    // The defaults are set only when the listener comes into being; a further query returns the
    // same one with its settings intact.
    if (!g_listener.live) {
        g_listener.live = true;
        g_listener.now = g_listener.pending = DEFAULT_LISTENER;
    }
    *out = &g_listener;
    return DS_OK;
}

// The interface has no count of its own and stays usable until its buffer is released.
void DS3DBuffer_Release(DirectSound3DBuffer*) {}

// field picks the setting: 0 position, 1 velocity, 2 minimum and 3 maximum distance. v must hold
// three values even for a distance, because all three are checked.
static HRESULT set_place(DirectSound3DBuffer* i, int field, const float v[3], uint32_t apply) {
    DirectSoundBuffer* b = buffer_of(i);
    if (!b) return DSERR_INVALIDPARAM;
    if (!valid_apply(apply)) return DSERR_INVALIDPARAM;
    for (float c : {v[0], v[1], v[2]})
        if (!std::isfinite(c)) return DSERR_INVALIDPARAM;
    // A distance must be above zero; place_3d divides by a sum that starts with the minimum.
    if (field >= 2 && !(v[0] > 0.0f)) return DSERR_INVALIDPARAM;
    Place3D &p = b->pending3d, &n = b->now3d;
    float* fields[4][2] = {{p.pos, n.pos}, {p.vel, n.vel}, {&p.min, &n.min}, {&p.max, &n.max}};
    // Counted only after all the checks, so refused calls do not show up.
    g_counts.buffer_3d_sets++;
    put_setting(fields[field][0], fields[field][1], v, field < 2 ? 3 : 1, apply);
    return DS_OK;
}

HRESULT DS3DBuffer_SetPosition(DirectSound3DBuffer* b, float x, float y, float z, uint32_t apply) {
    const float v[3] = {x, y, z};
    return set_place(b, 0, v, apply);
}

HRESULT DS3DBuffer_SetVelocity(DirectSound3DBuffer* b, float x, float y, float z, uint32_t apply) {
    const float v[3] = {x, y, z};
    return set_place(b, 1, v, apply);
}

HRESULT DS3DBuffer_SetMinDistance(DirectSound3DBuffer* b, float d, uint32_t apply) {
    const float v[3] = {d, 0, 0};
    return set_place(b, 2, v, apply);
}

HRESULT DS3DBuffer_SetMaxDistance(DirectSound3DBuffer* b, float d, uint32_t apply) {
    const float v[3] = {d, 0, 0};
    return set_place(b, 3, v, apply);
}

void DS3DListener_Release(DirectSound3DListener*) {}

static bool listener_ok(DirectSound3DListener* l) { return l == &g_listener && g_listener.live; }

// A listener setting of n floats at the field's offset in the values.
static HRESULT set_listener(DirectSound3DListener* l, float* field, const float* v, int n, uint32_t apply) {
    if (!listener_ok(l) || !valid_apply(apply)) return DSERR_INVALIDPARAM;
    for (int k = 0; k < n; k++)
        if (!std::isfinite(v[k])) return DSERR_INVALIDPARAM;
    // The caller names a field of pending, and the same offset leads to its twin in now. field
    // must therefore point into g_listener.pending.
    size_t at = size_t(reinterpret_cast<char*>(field) - reinterpret_cast<char*>(&g_listener.pending));
    float* now = reinterpret_cast<float*>(reinterpret_cast<char*>(&g_listener.now) + at);
    g_counts.listener_sets++;
    put_setting(field, now, v, n, apply);
    return DS_OK;
}

HRESULT DS3DListener_SetPosition(DirectSound3DListener* l, float x, float y, float z, uint32_t apply) {
    const float v[3] = {x, y, z};
    return set_listener(l, g_listener.pending.pos, v, 3, apply);
}

HRESULT DS3DListener_SetVelocity(DirectSound3DListener* l, float x, float y, float z, uint32_t apply) {
    const float v[3] = {x, y, z};
    return set_listener(l, g_listener.pending.vel, v, 3, apply);
}

HRESULT DS3DListener_SetOrientation(DirectSound3DListener* l, float fx, float fy, float fz, float tx, float ty,
                                    float tz, uint32_t apply) {
    if (!listener_ok(l)) return DSERR_INVALIDPARAM;
    const float f[3] = {fx, fy, fz}, t[3] = {tx, ty, tz};
    // A vector of no length has no direction. A NaN gets past this comparison and is caught by the
    // finite check below.
    if (dot3(f, f) == 0.0f || dot3(t, t) == 0.0f) return DSERR_INVALIDPARAM;
    if (!valid_apply(apply)) return DSERR_INVALIDPARAM;
    for (int k = 0; k < 3; k++)
        if (!std::isfinite(f[k]) || !std::isfinite(t[k])) return DSERR_INVALIDPARAM;
    // Front and top travel as one setting, so the listener is never retuned with a new front and
    // an old top.
    const float both[6] = {fx, fy, fz, tx, ty, tz};
    static_assert(offsetof(ListenerValues, top) == offsetof(ListenerValues, front) + 3 * sizeof(float));
    return set_listener(l, g_listener.pending.front, both, 6, apply);
}

HRESULT DS3DListener_SetDistanceFactor(DirectSound3DListener* l, float f, uint32_t apply) {
    // The negated comparison refuses NaN along with zero and negative values; infinity needs its
    // own test.
    if (!listener_ok(l) || !(f > 0.0f) || !std::isfinite(f)) return DSERR_INVALIDPARAM;
    return set_listener(l, &g_listener.pending.distance, &f, 1, apply);
}

// NaN fails both comparisons and infinity the upper one, so no separate finite check is needed.
static bool factor_in_range(float f) { return f >= 0.0f && f <= 10.0f; }

HRESULT DS3DListener_SetDopplerFactor(DirectSound3DListener* l, float f, uint32_t apply) {
    if (!listener_ok(l) || !factor_in_range(f)) return DSERR_INVALIDPARAM;
    return set_listener(l, &g_listener.pending.doppler, &f, 1, apply);
}

HRESULT DS3DListener_SetRolloffFactor(DirectSound3DListener* l, float f, uint32_t apply) {
    if (!listener_ok(l) || !factor_in_range(f)) return DSERR_INVALIDPARAM;
    return set_listener(l, &g_listener.pending.rolloff, &f, 1, apply);
}

// Makes all deferred settings heard at the same output frame, those of the 3D buffers as well as
// the listener's.
HRESULT DS3DListener_CommitDeferredSettings(DirectSound3DListener* l) {
    if (!listener_ok(l)) return DSERR_INVALIDPARAM;
    g_counts.commits++;
    commit_all();
    return DS_OK;
}

// ---- the positional-audio class ----

bool ds_guid_equal(const DsGuid& x, const DsGuid& y) {
    return x.a == y.a && x.b == y.b && x.c == y.c && memcmp(x.d, y.d, sizeof x.d) == 0;
}

HRESULT CoInitialize(void*) { return DS_OK; }

HRESULT CoCreateInstance(const DsGuid& clsid, void*, uint32_t context, DirectSound** out) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    // The class counts as registered only when a test has installed it.
    if (!g_a3d.installed || !ds_guid_equal(clsid, CLSID_A3D) || !(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    if (g_device.live) return DSERR_ALLOCATED;
    // The object exists but is not live: no audio is opened and stream time does not start until
    // DirectSound_Initialize.
    g_device.from_class = true;
    g_a3d.state.created = true;
    *out = &g_device;
    return DS_OK;
}

HRESULT DirectSound_Initialize(DirectSound* ds, const DsGuid*) {
    // Refuses a device from DirectSoundCreate as well as a second initialization.
    if (ds != &g_device || !g_device.from_class || g_device.live) return DSERR_INVALIDCALL;
    if (HRESULT r = injected(SOUNDCALL_CREATE)) return r;
    if (!host_audio_open()) return DSERR_NODRIVER;
    open_device_state();
    return DS_OK;
}

HRESULT DirectSound_QueryA3d(DirectSound* ds, const DsGuid& iid, A3dResources** out) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    // live is not required, so the interface can be had before the device is initialized.
    if (ds != &g_device || !g_device.from_class || !ds_guid_equal(iid, IID_IA3D)) return DSERR_NOINTERFACE;
    *out = &g_a3d_resources;
    return DS_OK;
}

HRESULT DirectSound_QueryA3dCaps(DirectSound* ds, const DsGuid& iid, A3dCapsInterface** out) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (ds != &g_device || !g_device.from_class || g_a3d.without_caps || !ds_guid_equal(iid, IID_A3D_CAPS))
        return DSERR_NOINTERFACE;
    *out = &g_a3d_caps;
    return DS_OK;
}

HRESULT A3d_SetResourceManagerMode(A3dResources* a, uint32_t mode) {
    if (a != &g_a3d_resources) return DSERR_INVALIDPARAM;
    // The mode is only remembered for testing_sound_a3d_state; the mixer does not look at it.
    g_a3d.state.resource_mode = mode;
    return DS_OK;
}

void A3d_Release(A3dResources*) {}

HRESULT A3dCaps_GetCaps(A3dCapsInterface* c, A3dCapsRecord* record) {
    // The caller must fill in the record's size beforehand; another size is refused.
    if (c != &g_a3d_caps || !record || record->size != sizeof(A3dCapsRecord)) return DSERR_INVALIDPARAM;
    record->level = g_a3d.level;
    return DS_OK;
}

HRESULT A3dCaps_SetMode(A3dCapsInterface* c, uint32_t value) {
    if (c != &g_a3d_caps) return DSERR_INVALIDPARAM;
    g_a3d.state.caps_mode = value;
    return DS_OK;
}

void A3dCaps_Release(A3dCapsInterface*) {}

size_t dsound_mix(int16_t* out, size_t max_frames) {
    mix_to_now();
    // A reader more than a second behind has had its oldest frames overwritten, so it moves on to
    // the oldest one still in the ring.
    if (g_mixed_t - g_read_t > RING_FRAMES) g_read_t = g_mixed_t - RING_FRAMES;
    size_t n = 0;
    // Returns fewer frames than asked for when the clock has not moved far enough; the rest of out
    // is left untouched.
    while (n < max_frames && g_read_t < g_mixed_t) {
        const int16_t* s = g_ring + 2 * (g_read_t % RING_FRAMES);
        out[2 * n] = s[0];
        out[2 * n + 1] = s[1];
        n++;
        g_read_t++;
    }
    return n;
}

// ---- test interface ----

void testing_sound_fail(TestingSoundCall call, int32_t result) {
    // The result stays in force for that kind of call until it is set to 0 or
    // testing_sound_fail_none clears them all.
    if (call >= 0 && call < SOUNDCALL_COUNT) g_fail[call] = result;
}

void testing_sound_fail_none() { memset(g_fail, 0, sizeof g_fail); }

size_t testing_sound_read(int16_t* out, size_t max_frames) { return dsound_mix(out, max_frames); }

int testing_sound_buffer_count() {
    int n = 0;
    for (auto& b : g_buffers) n += b.live;
    return n;
}

std::string testing_sound_census() {
    static int16_t mix[RING_FRAMES * 2];
    // This takes frames out of the stream like any other read, so the same sound is not returned
    // again by a later one.
    size_t frames = dsound_mix(mix, RING_FRAMES);
    int peak = 0;
    for (size_t i = 0; i < frames * 2; i++) peak = std::max(peak, std::abs(int(mix[i])));
    std::string out = "mix " + std::to_string(frames) + " " + std::to_string(peak) + "\n";
    char line[64];
    for (const DirectSoundBuffer& b : g_buffers) {
        if (!b.live || b.primary) continue;
        snprintf(line, sizeof line, "%d %s %X %d\n", int(&b - g_buffers), b.duplicate ? "dup" : "own", b.caps,
                 b.playing ? 1 : 0);
        out += line;
    }
    return out;
}

// Writes the lowest byte first whatever the byte order of the machine.
static void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Can be called again on the same file: it overwrites the header at the start and then returns to
// the end, so further frames are appended after the samples.
static void write_wav_header(FILE* f, uint32_t frames) {
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                     16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    // The size leaves out the first 8 of the 44 header bytes, hence 36 plus the samples: 22050
    // frames give 88200 bytes of data and 88236 here.
    put_u32(h + 4, 36 + frames * 4);
    put_u32(h + 24, DS_MIX_RATE);
    put_u32(h + 28, DS_MIX_RATE * 4);
    put_u32(h + 40, frames * 4);
    fseek(f, 0, SEEK_SET);
    fwrite(h, 1, sizeof h, f);
    fseek(f, 0, SEEK_END);
}

static void close_record() {
    if (!g_record) return;
    // The final length is known only now, so the header written with 0 frames at the start is
    // replaced.
    write_wav_header(g_record, g_record_frames);
    fclose(g_record);
    g_record = nullptr;
}

bool testing_sound_record(const char* host_path) {
    // Sound made until now belongs to the old recording, or to none, and must be mixed before the
    // file changes.
    mix_to_now();
    close_record();
    if (!host_path) return true;
    g_record = fopen(host_path, "wb");
    if (!g_record) return false;
    g_record_frames = 0;
    write_wav_header(g_record, 0);
    static bool hooked;
    // Registered once, so a recording still open at a normal exit gets its final header.
    if (!hooked) atexit(close_record);
    hooked = true;
    return true;
}

bool testing_sound_buffer(const DirectSoundBuffer* b, TestingSoundBuffer* out) {
    if (!live_buffer(b) || !out) return false;
    DirectSoundBuffer* m = const_cast<DirectSoundBuffer*>(b);
    if (!m->primary) settle(m, now_frames());
    TestingSoundBuffer t{};
    t.caps = b->caps;
    t.primary = b->primary;
    t.is_3d = is_3d(b);
    t.playing = b->playing;
    t.looping = b->looping;
    t.lost = b->lost;
    t.volume = b->volume;
    t.pan = b->pan;
    t.frequency = b->freq;
    for (int k = 0; k < 3; k++) {
        t.position[k] = b->now3d.pos[k];
        t.velocity[k] = b->now3d.vel[k];
        t.pending_position[k] = b->pending3d.pos[k];
        t.pending_velocity[k] = b->pending3d.vel[k];
    }
    t.min_distance = b->now3d.min;
    t.max_distance = b->now3d.max;
    t.pending_min = b->pending3d.min;
    t.pending_max = b->pending3d.max;
    // Q15 back to a factor: 32768 becomes 1.0. These are the gains the mixer applies, with volume,
    // pan and place combined.
    t.gain_left = float(b->gain_l) / 32768.0f;
    t.gain_right = float(b->gain_r) / 32768.0f;
    t.pitch = t.is_3d ? b->pitch : 1.0f;
    *out = t;
    return true;
}

int testing_sound_primary_count() {
    int n = 0;
    for (auto& b : g_buffers) n += b.live && b.primary;
    return n;
}

TestingSoundListener testing_sound_listener() {
    TestingSoundListener t{};
    t.exists = g_listener.live;
    // Without a listener this reports the defaults, the same values place_3d falls back on.
    const ListenerValues& L = g_listener.live ? g_listener.now : DEFAULT_LISTENER;
    for (int k = 0; k < 3; k++) {
        t.position[k] = L.pos[k];
        t.velocity[k] = L.vel[k];
        t.front[k] = L.front[k];
        t.top[k] = L.top[k];
    }
    t.distance_factor = L.distance;
    t.doppler_factor = L.doppler;
    t.rolloff_factor = L.rolloff;
    return t;
}

TestingSoundCounts testing_sound_counts() { return g_counts; }

const std::string& testing_sound_level_log() { return g_level_log; }

TestingSoundCooperation testing_sound_cooperation() {
    if (!g_device.live) return {};
    return {g_device.level, g_device.window};
}

void testing_sound_reset_counts() {
    g_counts = TestingSoundCounts{};
    g_level_log.clear();
    // Volume and pan changes are logged only after the first reset, so a run that never asks for
    // the log does not build one up.
    g_log_levels = true;
}

int testing_sound_slot(const DirectSoundBuffer* b) { return live_buffer(b) ? int(b - g_buffers) : -1; }

void testing_sound_lose_buffer(DirectSoundBuffer* b) {
    if (!data_buffer(b)) return;
    mix_to_now();
    // The position reached is kept. From here on DSBuffer_Play refuses the buffer, and its status
    // reports it as lost.
    reanchor(b, now_frames());
    b->playing = false;
    b->lost = true;
}

void testing_sound_a3d(bool installed, uint32_t level, bool without_caps) {
    // Starts from a cleared record, so modes and the created mark left by an earlier test are
    // gone.
    g_a3d = FakeA3d{};
    g_a3d.installed = installed;
    g_a3d.level = level;
    g_a3d.without_caps = without_caps;
}

TestingA3d testing_sound_a3d_state() { return g_a3d.state; }
