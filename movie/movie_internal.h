// The movie player's working state and the operations its files share with
// one another and with their tests.
#pragma once
#include <cstdint>

#include "movie/movie.h"
#include "share/bytes.h"

struct DirectSoundBuffer;

// Opcode types of the chunk bodies.
enum MovieOpcode : uint8_t {
    MOVIE_OP_END_OF_MOVIE = 0,
    MOVIE_OP_END_OF_CHUNK = 1,
    MOVIE_OP_CREATE_TIMER = 2,
    MOVIE_OP_AUDIO_BUFFERS = 3,
    MOVIE_OP_START_AUDIO = 4,
    MOVIE_OP_VIDEO_BUFFERS = 5,
    MOVIE_OP_VIDEO_OLD = 6,
    MOVIE_OP_SHOW_FRAME = 7,
    MOVIE_OP_AUDIO_FRAME = 8,
    MOVIE_OP_AUDIO_SILENCE = 9,
    MOVIE_OP_VIDEO_MODE = 10,
    MOVIE_OP_GRADIENT_PALETTE = 11,
    MOVIE_OP_SET_PALETTE = 12,
    MOVIE_OP_PACKED_PALETTE = 13,
    MOVIE_OP_OLD_MAP = 14,
    MOVIE_OP_DECODING_MAP = 15,
    MOVIE_OP_VIDEO_OLD_MAPPED = 16,
    MOVIE_OP_VIDEO_DATA = 17,
    MOVIE_OP_COUNT = 18
};

constexpr uint32_t MOVIE_HEADER_BYTES = 26;
constexpr uint32_t MOVIE_VIDEO_HEADER_BYTES = 14;
constexpr int MOVIE_AUDIO_RING = 60;

struct MovieIoBuffer {
    uint8_t* ptr;
    uint32_t size;
    bool owned;
};

// What a movie being read is: the file, the chunk in the I/O buffer and the
// frame buffers with their geometry. The frame reader keeps one of these per
// reader and swaps it with the player's own.
struct MovieStream {
    MovieReadFunc read;
    MovieIoBuffer io;
    void* file;
    uint8_t next_header[4];      // the header of the chunk after this one
    uint32_t chunk_bytes;        // the body of the current chunk is io.ptr[0..chunk_bytes)
    uint32_t pos;                // where the walk goes on in the body
    DdSurface* cur_surface;
    DdSurface* prev_surface;
    uint8_t* cur_pixels;         // while locked
    uint8_t* prev_pixels;
    uint8_t width_blocks, height_blocks, line_step;
    int truecolour;
    bool half_height;            // 8-bit buffers of half the coded height
    uint32_t row_bytes, buffer_height;
    uint32_t block_line_skip, block_row_bytes, block_seven_rows;
};

struct MovieScreen {
    int width, height, pitch;
    int window;
    uint8_t* window_base;
    uint32_t window_size;
    uint32_t granularity;
    uint32_t banks_per_window;
    MovieBankFunc bank;
    int is_16bit;
};

struct MovieRect {
    uint32_t x, y, width, height;   // x and width in bytes, y and height in rows
};

struct MovieState {
    MovieAllocFunc alloc;
    MovieFreeFunc free;
    MovieShowFunc show;
    MoviePaletteFunc palette;
    MovieBreakFunc brk;
    DdObject* dd;
    DirectSound* ds;
    MovieScreen screen;
    MovieStream s;

    bool prepared, paused;
    int x, y;
    uint32_t stream_mask;
    uint32_t frames, skipped;
    // The maps of this chunk and call.
    const uint8_t* old_map;
    uint32_t old_map_bytes;
    const uint8_t* decoding_map;
    uint32_t decoding_map_bytes;

    // Frame clock.
    bool clock_running;
    int32_t period;              // N: a negative number of milliseconds
    int32_t offset;
    bool late_flag, frame_skipped;

    // Audio.
    DirectSoundBuffer* audio;
    uint32_t audio_bytes;        // S
    bool stereo, bits16, compressed;
    uint32_t bytes_per_second;
    uint32_t write_pos;          // W
    uint32_t last_length;        // L
    uint32_t ring[MOVIE_AUDIO_RING];
    int ring_read, ring_write;

    // Video.
    int display_flags;
    int h_scale;
    uint8_t palette_rgb[768];
    bool video_mode_enabled;
    int16_t video_mode;
    MovieRect update_rect;
    int32_t row_table[256];
};

extern MovieState g_movie;
extern const uint8_t MOVIE_BLACK_PALETTE[768];

inline uint16_t movie_u16(const uint8_t* p) { return uint16_t(blob_u16(p)); }

// ---- file and player (movie.cpp) ----
void StopMovie();
int CheckMovieHeader(void* file);
// The chunk body, or null when the read or the allocation failed.
const uint8_t* ReadMovieChunk();

// ---- clock and audio (movie_audio.cpp) ----
extern const int16_t (&MovieDpcmTable)[256];
int CreateMovieTimer(uint32_t rate, uint16_t subdivision);   // 0, or -3 past 31 bits
void StartMovieClock(int32_t value);
int32_t WaitMovieFrame(int32_t target);
void DelayMovieClock();
void StopMovieClock();
int CreateMovieAudio(uint32_t length, int stereo, uint32_t rate, int bits16, int compressed);
void ReleaseMovieAudio();
void StopMovieAudio();
// The bytes of samples an audio frame of that output length reads.
uint32_t MovieAudioSourceBytes(uint32_t length);
void QueueMovieAudio(const uint8_t* samples, uint32_t length);
void ServiceMovieAudio();
uint32_t WriteMovieAudio(uint8_t* dest, const uint8_t** src, uint32_t n, uint32_t predictor, int first);
uint16_t DecodeDpcmMono(uint8_t* dest, const uint8_t* src, uint32_t count, uint16_t predictor);
uint32_t DecodeDpcmStereo(uint8_t* dest, const uint8_t* src, uint32_t pairs, uint32_t predictors);

// ---- video buffers, palette and display (movie_video.cpp) ----
// Rows of each frame buffer: halved for the half-height decoder.
uint32_t MovieBufferHeight(uint32_t h, uint32_t step, int truecolour);
int MovieFitsScreen(uint32_t row_bytes, uint32_t buffer_height, int truecolour);
int CreateMovieBuffers(uint32_t w, uint32_t h, uint32_t step, int truecolour);   // 1, or 0
int LockMovieBuffers();
void UnlockMovieBuffers();
void SwapMovieBuffers();
void ReleaseMovieBuffers();
int ShowMovieFrame(int x, int y, int mode);
void ApplyMoviePalette(int first, int count);
void BlankMoviePalette(int first, int count);
void SetMoviePaletteEntries(const uint8_t* rgb, int first, int count);
int UnpackPackedPalette(const uint8_t* data, uint32_t length);   // 0, or -8 when short
void MakeGradientPalette(const uint8_t* six);
void CopyFrameToScreen(const uint8_t* src, uint32_t pitch, uint32_t height, const MovieRect& r, int x, int y,
                       int mode);
int SetMovieGraphicsMode(int mode);
void LoadVgaPalette(const uint8_t* rgb768, int first, int count);
// The video opcodes 6, 16 and 17 around their decoders.
int MovieVideoOpcode(int type, int version, const uint8_t* data, uint32_t length);
void MovieShowStep(int first, int count, int mode);
int MovieVideoModeOpcode(int mode);

// ---- frame decoders (movie_decode.cpp) ----
// A copy's vector in pixels, x to the right and y down.
struct MovieVector {
    int dx, dy;
};
MovieVector MovieNearVector(uint8_t b);    // methods 2 and 3
MovieVector MovieSmallVector(uint8_t b);   // method 4
// Each returns 0, or -8 when the frame breaks the format's limits; data is
// the opcode's data after its video header.
void BuildMovieRowTable();
int DecodeMovieFrameOld(const uint8_t* data, uint32_t length, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
int DecodeMovieFrameOldMapped(const uint8_t* bits, uint32_t bits_length, const uint8_t* words,
                              uint32_t words_length, const uint8_t* data, uint32_t length, uint32_t x, uint32_t y,
                              uint32_t w, uint32_t h);
int DecodeMovieFrame8(const uint8_t* map, uint32_t map_length, const uint8_t* data, uint32_t length, uint32_t x,
                      uint32_t y, uint32_t w, uint32_t h);
int DecodeMovieFrameHalf8(const uint8_t* map, uint32_t map_length, const uint8_t* data, uint32_t length,
                          uint32_t x, uint32_t y, uint32_t w, uint32_t h);
int DecodeMovieFrame16(const uint8_t* map, uint32_t map_length, const uint8_t* data, uint32_t length, uint32_t x,
                       uint32_t y, uint32_t w, uint32_t h);
