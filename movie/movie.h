// The movie player: plays one MVE movie at a time through call-backs of its
// host. The host installs its call-backs and objects, calls PrepMovie once,
// StepMovie until it returns non-zero (each call plays up to and including the
// next frame), then EndMovie.
//
// The file is read chunk by chunk through the host's read call-back into one
// I/O buffer; 8-bit palettised or 16-bit (5:5:5) video is decoded into two
// off-screen system-memory surfaces; the soundtrack goes into one looping
// sound buffer; frames are paced on timeGetTime.
#pragma once
#include <cstdint>

struct DdObject;
struct DdSurface;
struct DirectSound;

// Status codes (MovieStatus). 1 and 2 only come from host call-backs.
constexpr int MOVIE_ABORT_SPECIAL = 2;
constexpr int MOVIE_ABORT = 1;
constexpr int MOVIE_OK = 0;                 // a frame was shown, or PrepMovie succeeded
constexpr int MOVIE_DONE = -1;              // the movie's end
constexpr int MOVIE_ERR_IO = -2;            // a read or an allocation failed
constexpr int MOVIE_ERR_TIMER = -3;
constexpr int MOVIE_ERR_SOUND = -4;
constexpr int MOVIE_ERR_VIDEO = -5;
constexpr int MOVIE_ERR_SCREEN = -6;
constexpr int MOVIE_ERR_MODE = -7;
constexpr int MOVIE_ERR_INVALID = -8;       // the data breaks the format
constexpr int MOVIE_ERR_COLOUR_MODE = -9;
constexpr int MOVIE_ERR_NOT_PREPARED = -10;
constexpr int MOVIE_ERR_DIRECTDRAW = -11;
constexpr int MOVIE_ERR_SURFACE_LOST = -12;
constexpr int MOVIE_ERR_UNKNOWN = -13;

// Call-backs of the host.
using MovieAllocFunc = void* (*)(uint32_t bytes);
using MovieFreeFunc = void (*)(void* p);
// Non-zero when all count bytes were read.
using MovieReadFunc = int (*)(void* file, void* buffer, uint32_t count);
// Copies the rectangle (sx, sy, w, h) of the surface so that the frame's
// top-left corner lies at (dx, dy) of the screen. Horizontal values are bytes
// of the frame buffer (two per pixel with 16-bit buffers).
using MovieShowFunc = int (*)(DdSurface* surface, uint32_t row_bytes, uint32_t height, int sx, int sy, int w,
                              int h, int dx, int dy);
// The 768-byte palette (components 0..63) and the entries to take from it.
using MoviePaletteFunc = void (*)(const uint8_t* rgb768, int first, int count);
// 0 goes on, -1 holds and asks again, any other value stops with it.
using MovieBreakFunc = int (*)();
using MovieBankFunc = void (*)(int bank, int window);
// The frame reader's call-back for the opcodes it does not handle itself:
// 0 goes on, non-zero stops with it. length is the opcode's data length.
using MovieOpcodeFunc = int (*)(int type, int version, const uint8_t* data, uint32_t length);

void SetMovieMemoryFuncs(MovieAllocFunc alloc, MovieFreeFunc free);
void SetMovieReadFunc(MovieReadFunc read);
void SetMovieShowFunc(MovieShowFunc show);
void SetMoviePaletteFunc(MoviePaletteFunc palette);
// The screen: its size and pitch, and for a direct copy its memory (window
// number, base, window size, bank granularity and bank call-back) and whether
// it shows 16-bit pixels. The game passes 640, 480, 640 and nothing else.
void SetMovieScreen(int width, int height, int pitch, int window, uint8_t* window_base, uint32_t window_size,
                    uint32_t granularity, MovieBankFunc bank, int is_16bit);
void SetMovieSound(DirectSound* ds);
void SetMovieDirectDraw(DdObject* dd);
// A non-null buffer becomes the I/O buffer, owned by the caller.
void SetMovieBuffer(uint8_t* buffer, uint32_t size);
void SetMovieBreakFunc(MovieBreakFunc brk);
void SetMovieDisplayFlags(int flags);
void SetMovieScale(int n);
void EnableMovieVideoMode();
void GetMovieFrameCounts(uint32_t* frames, uint32_t* skipped);
int32_t GetMovieClock();

// x, y place the frame (negative: centred); stream picks the audio frames.
int PrepMovie(void* file, int x, int y, int stream);
int StepMovie();
void EndMovie();
int PlayMovie(void* file, int x, int y, int stream);
int RunMovie(void* file, int x, int y, int stream);
void HoldMovie();
const char* GetMovieStatusText(int status);

// The frame reader: decoded 8-bit frames handed to the caller one by one.
struct FrameReader;
FrameReader* OpenMovieFrames(MovieReadFunc read, void* file, MovieOpcodeFunc opcode);
int ReadMovieFrame(FrameReader* reader, DdSurface** surface, uint32_t* row_bytes, uint32_t* height);
void CloseMovieFrames(FrameReader* reader);
