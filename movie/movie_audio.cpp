// Movie clock and audio: the frame clock on timeGetTime, the looping sound
// buffer fed ahead of its play cursor, and the DPCM decoders.
#include <cstring>

#include "movie/movie_internal.h"
#include "platform/dsound.h"
#include "platform/win32.h"
#include "platform/win32_window.h"

namespace {

// A wrapper struct, because a constexpr function can return a struct holding an array but not a
// bare array.
struct DpcmTable {
    int16_t v[256];
};

// Codes 0 to 43 stand for themselves, 44 to 127 take their step from upper, and the rest mirror
// the first half with the sign turned. The negative entries from code 120 on are large upward
// steps folded into 16 bits: -29973 has the same effect as 35563, because the decoders keep their
// sums modulo 65536.
constexpr DpcmTable make_dpcm_table() {
    constexpr int16_t upper[84] = {
        47,     51,     56,     61,     66,     72,     79,     86,     94,     102,    112,   122,
        133,    145,    158,    173,    189,    206,    225,    245,    267,    292,    318,   348,
        379,    414,    452,    493,    538,    587,    640,    699,    763,    832,    908,   991,
        1081,   1180,   1288,   1405,   1534,   1673,   1826,   1993,   2175,   2373,   2590,  2826,
        3084,   3365,   3672,   4008,   4373,   4772,   5208,   5683,   6202,   6767,   7385,  8059,
        8794,   9597,   10472,  11428,  12471,  13609,  14851,  16206,  17685,  19298,  21060, 22981,
        25078,  27367,  29864,  32589,  -29973, -26728, -23186, -19322, -15105, -10503, -5481, -1};
    DpcmTable t{};
    for (int i = 0; i < 44; i++) t.v[i] = int16_t(i);
    for (int i = 44; i < 128; i++) t.v[i] = upper[i - 44];
    // The mirror below would map 128 onto itself, so it gets its value by hand; 129 then takes
    // -v[127], which is also 1, and 255 takes -v[1], which is -1.
    t.v[128] = 1;
    for (int i = 129; i < 256; i++) t.v[i] = int16_t(-t.v[256 - i]);
    return t;
}

constexpr DpcmTable DPCM_TABLE = make_dpcm_table();

}  // namespace

const int16_t (&MovieDpcmTable)[256] = DPCM_TABLE.v;

// ---- frame clock ----

static int32_t clock_value() { return int32_t(timeGetTime() + uint32_t(g_movie.offset)); }

// Turns the product, taken as microseconds, into whole milliseconds and keeps them negated, since
// the clock counts up from the period towards zero. With 8341 and 8 the product is 66728, which
// rounds to 67 and gives a period of -67.
int CreateMovieTimer(uint32_t rate, uint16_t subdivision) {
    uint64_t ms = (uint64_t(rate) * subdivision + 500) / 1000;
    if (ms > uint64_t(INT32_MAX)) return MOVIE_ERR_TIMER;
    int32_t n = -int32_t(ms);
    // Setting the same period again must leave the running clock alone, or the time already
    // counted towards the next frame would be lost.
    if (g_movie.clock_running && g_movie.period == n) return MOVIE_OK;
    g_movie.period = n;
    StartMovieClock(n);
    return MOVIE_OK;
}

// Picks the offset that makes clock_value read value at this moment; the unsigned subtraction also
// holds when timeGetTime wraps round.
void StartMovieClock(int32_t value) {
    g_movie.offset = int32_t(uint32_t(value) - timeGetTime());
    g_movie.clock_running = true;
}

// A movie's frames last tens of milliseconds and are waited in one go. A
// longer period (only a damaged file has one: up to 2^31 ms) is waited in
// slices, and a close or quit waiting for the window ends it, so the player
// never outlasts the window.
constexpr uint32_t MOVIE_WAIT_SLICE = 250;

// Looks without removing, so the message stays queued for whoever pumps the window's messages.
static bool close_waiting() {
    WinMsg m;
    return win_peek_message(&m, nullptr, WM_DESTROY, WM_QUIT, PM_NOREMOVE);
}

// Waits until the clock plus target reaches zero and returns by how many milliseconds that was
// overrun. The offset then moves by one period from where the clock stands, without a restart, so
// a late frame shortens the next wait. With a period of -67, a clock reading 5 after the wait goes
// on at -62.
int32_t WaitMovieFrame(int32_t target) {
    if (!g_movie.clock_running) return 0;
    int32_t r;
    while ((r = int32_t(uint32_t(clock_value()) + uint32_t(target))) < 0) {
        // Widened before the negation, since the negative of the lowest 32-bit value does not fit
        // an int32_t.
        const uint32_t left = uint32_t(-int64_t(r));
        if (left <= MOVIE_WAIT_SLICE)
            platform_wait(left);
        else if (close_waiting())
            break;
        else
            platform_wait(MOVIE_WAIT_SLICE);
    }
    g_movie.offset = int32_t(uint32_t(g_movie.offset) + uint32_t(g_movie.period));
    return r;
}

void DelayMovieClock() {
    if (g_movie.clock_running) g_movie.offset = int32_t(uint32_t(g_movie.offset) + uint32_t(g_movie.period));
}

void StopMovieClock() { g_movie.clock_running = false; }

int32_t GetMovieClock() { return g_movie.clock_running ? clock_value() : 0; }

// ---- the sound buffer ----

int CreateMovieAudio(uint32_t length, int stereo, uint32_t rate, int bits16, int compressed) {
    MovieState& m = g_movie;
    // Having no sound object counts as success; 0 is the failure result.
    if (!m.ds) return 1;
    ReleaseMovieAudio();
    m.stereo = stereo;
    m.bits16 = bits16;
    m.compressed = compressed;
    WaveFormat fmt{};
    fmt.format_tag = WAVE_FORMAT_PCM;
    fmt.channels = stereo ? 2 : 1;
    fmt.samples_per_sec = rate;
    fmt.bits_per_sample = bits16 ? 16 : 8;
    fmt.block_align = uint16_t(fmt.channels * (bits16 ? 2 : 1));
    fmt.avg_bytes_per_sec = fmt.block_align * rate;
    // Half as much again as asked for, rounded down to a multiple of 4 so that the buffer ends on
    // a whole 16-bit stereo pair: 1001 gives 1501 and then 1500.
    uint64_t bytes = (uint64_t(length) + length / 2) & ~uint64_t(3);
    if (bytes > UINT32_MAX) return 0;
    DSBufferDesc desc{DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME, uint32_t(bytes), &fmt};
    m.ring_read = m.ring_write = 0;
    if (DirectSound_CreateSoundBuffer(m.ds, &desc, &m.audio) != DS_OK) {
        m.audio = nullptr;
        return 0;
    }
    m.write_pos = 0;
    DSBCaps caps{};
    if (DSBuffer_GetCaps(m.audio, &caps) != DS_OK || caps.buffer_bytes == 0) {
        ReleaseMovieAudio();
        return 0;
    }
    m.audio_bytes = caps.buffer_bytes;
    // Kept above zero because catch_up divides by it.
    m.bytes_per_second = fmt.avg_bytes_per_sec ? fmt.avg_bytes_per_sec : 1;
    return 1;
}

void ReleaseMovieAudio() {
    if (!g_movie.audio) return;
    DSBuffer_Stop(g_movie.audio);
    DSBuffer_Release(g_movie.audio);
    g_movie.audio = nullptr;
}

void StopMovieAudio() {
    if (g_movie.audio) DSBuffer_Stop(g_movie.audio);
}

uint32_t MovieAudioSourceBytes(uint32_t length) {
    if (!g_movie.compressed) return length;
    // The starting sample (or pair) in the clear, then one byte per further
    // sample; a frame split at the buffer's end never reads more.
    uint32_t clear = g_movie.stereo ? 4 : 2;
    if (length <= clear) return length;
    // Stereo with a length of 100 needs 4 clear bytes plus one for each of the 48 remaining
    // samples, 52 in all, which is 2 + 50.
    return clear / 2 + length / 2;
}

// Each source byte picks a step that is added to the running sample modulo 65536: from 100, the
// bytes 50 and 255 give 179 and 178. The last sample is returned so that the next piece can go on
// from it.
uint16_t DecodeDpcmMono(uint8_t* dest, const uint8_t* src, uint32_t count, uint16_t predictor) {
    uint32_t p = predictor;
    for (uint32_t i = 0; i < count; i++) {
        p = (p + uint32_t(int32_t(MovieDpcmTable[src[i]]))) & 0xFFFF;
        dest[2 * i] = uint8_t(p);
        dest[2 * i + 1] = uint8_t(p >> 8);
    }
    return uint16_t(p);
}

uint32_t DecodeDpcmStereo(uint8_t* dest, const uint8_t* src, uint32_t pairs, uint32_t predictors) {
    uint32_t l = predictors & 0xFFFF, r = predictors >> 16;
    for (uint32_t i = 0; i < pairs; i++) {
        l = (l + uint32_t(int32_t(MovieDpcmTable[src[2 * i]]))) & 0xFFFF;
        r = (r + uint32_t(int32_t(MovieDpcmTable[src[2 * i + 1]]))) & 0xFFFF;
        uint8_t* d = dest + 4 * i;
        d[0] = uint8_t(l);
        d[1] = uint8_t(l >> 8);
        d[2] = uint8_t(r);
        d[3] = uint8_t(r >> 8);
    }
    return l | (r << 16);
}

uint32_t WriteMovieAudio(uint8_t* dest, const uint8_t** src, uint32_t n, uint32_t predictor, int first) {
    if (!*src) {
        // A null source writes silence: zero for signed 16-bit samples, the midpoint 0x80 for
        // unsigned 8-bit ones.
        memset(dest, g_movie.bits16 ? 0x00 : 0x80, n);
        return predictor;
    }
    if (!g_movie.compressed) {
        memcpy(dest, *src, n);
        *src += n;
        return predictor;
    }
    uint32_t clear = g_movie.stereo ? 4 : 2;
    // The opening bytes are both output and the base for the steps after them, so they are copied
    // and also kept as the predictor.
    if (first) {
        uint32_t k = n < clear ? n : clear;
        memcpy(dest, *src, k);
        if (k == clear) predictor = g_movie.stereo ? blob_u32(*src) : movie_u16(*src);
        *src += k;
        dest += k;
        n -= k;
    }
    if (g_movie.stereo) {
        // The source follows the output bytes, not the whole pairs decoded:
        // a piece cut inside a pair leaves the next piece on its own sample.
        predictor = DecodeDpcmStereo(dest, *src, n / 4, predictor);
        *src += n / 2;
    } else {
        predictor = DecodeDpcmMono(dest, *src, n / 2, uint16_t(predictor));
        *src += n / 2;
    }
    return predictor;
}

// One slot stays empty, since equal indices already mean an empty ring.
static bool ring_full() { return (g_movie.ring_write + 1) % MOVIE_AUDIO_RING == g_movie.ring_read; }

void QueueMovieAudio(const uint8_t* samples, uint32_t length) {
    MovieState& m = g_movie;
    m.last_length = length;
    if (!m.audio || ring_full()) return;
    uint32_t play, write;
    if (DSBuffer_GetCurrentPosition(m.audio, &play, &write) != DS_OK) return;
    void *pa, *pb;
    uint32_t na, nb;
    // A frame that runs past the buffer's end comes back as two parts. With 1500 bytes, a position
    // of 1000 and 800 to write, pa covers 500 and pb the 300 at the start, so write_pos ends at
    // 300.
    if (DSBuffer_Lock(m.audio, m.write_pos, length, &pa, &na, &pb, &nb, 0) != DS_OK) return;
    uint32_t start = m.write_pos;
    uint32_t predictor = 0;
    const uint8_t* src = samples;
    if (na > 0) {
        predictor = WriteMovieAudio(static_cast<uint8_t*>(pa), &src, na, 0, 1);
        m.write_pos += na;
    }
    if (nb > 0) {
        WriteMovieAudio(static_cast<uint8_t*>(pb), &src, nb, predictor, na == 0);
        m.write_pos = nb;
    }
    if (m.write_pos == m.audio_bytes) m.write_pos = 0;
    DSBuffer_Unlock(m.audio, pa, na, pb, nb);
    m.ring[m.ring_write] = start;
    m.ring_write = (m.ring_write + 1) % MOVIE_AUDIO_RING;
}

// x in the circular range [a, b).
static bool in_range(uint32_t x, uint32_t a, uint32_t b) { return b >= a ? (x >= a && x < b) : (x >= a || x < b); }

static bool audio_cursor(uint32_t* status, uint32_t* play) {
    return DSBuffer_GetStatus(g_movie.audio, status) == DS_OK &&
           DSBuffer_GetCurrentPosition(g_movie.audio, play, nullptr) == DS_OK;
}

// Holds the frames back while the sound lags behind the frame about to show;
// gives up after a frame period, so a stalled cursor cannot hold it for ever.
static bool catch_up(uint32_t* status, uint32_t* play, bool* waited) {
    MovieState& m = g_movie;
    uint32_t S = m.audio_bytes;
    // The start of the frame before the one about to show; while the cursor has not reached it,
    // the sound lags. S is added first so that the unsigned difference cannot drop below zero.
    uint32_t x = (m.ring[m.ring_read] + S - m.last_length % S) % S;
    uint32_t start = timeGetTime();
    uint32_t limit = uint32_t(-int64_t(m.period));
    while ((*status & DSBSTATUS_PLAYING) && in_range(x, *play, m.write_pos)) {
        *waited = true;
        uint32_t spent = timeGetTime() - start;
        if (spent >= limit) break;
        // About as long as the cursor takes to pass x, and no longer than is left.
        uint64_t ms = uint64_t((x + S - *play) % S) * 1000 / m.bytes_per_second + 1;
        platform_wait(uint32_t(ms < limit - spent ? ms : limit - spent));
        if (!audio_cursor(status, play)) return false;
    }
    return true;
}

void ServiceMovieAudio() {
    MovieState& m = g_movie;
    int32_t r = WaitMovieFrame(m.period >> 2);
    // Late means overrun by more than half a period, 33 ms for a period of -67; a frame that
    // follows a skipped one is not counted as late.
    m.late_flag = r > ((-m.period) >> 1) && !m.frame_skipped;
    m.frame_skipped = false;
    if (!m.ds || !m.audio) return;
    uint32_t status, play;
    if (!audio_cursor(&status, &play)) return;
    bool waited = false;
    if (!catch_up(&status, &play, &waited)) return;
    if (waited) StartMovieClock(m.period + (m.period >> 2));
    uint32_t S = m.audio_bytes;
    if (!(status & DSBSTATUS_PLAYING)) {
        uint32_t x = m.ring[m.ring_read] % S;
        if (in_range(x, play, m.write_pos)) {
            // A stopped buffer starts again exactly at the frame about to show, and the clock
            // restarts with it so that both run from the same moment.
            if (DSBuffer_SetCurrentPosition(m.audio, x) != DS_OK) return;
            if (DSBuffer_Play(m.audio, DSBPLAY_LOOPING) != DS_OK) return;
            StartMovieClock(m.period);
        }
    } else {
        uint32_t y = (m.ring[m.ring_read] + m.last_length % S) % S;
        uint32_t q = (m.write_pos + S - play) % S;
        uint32_t room = S - q - 1;
        if (room > S / 2) room = S / 2;
        // y is the end of the current frame. When it equals write_pos nothing is queued behind it,
        // and a looping buffer would run on into old samples, so it is stopped; a later call can
        // restart it through the branch above.
        if (!in_range(y, (play + S - room) % S, m.write_pos)) DSBuffer_Stop(m.audio);
    }
    if (m.ring_read != m.ring_write) m.ring_read = (m.ring_read + 1) % MOVIE_AUDIO_RING;
}
