// The sample end movie MISC\FLIC\ZEFBZK.MVE: 8-bit, 320 x 200, 15 frames a
// second for 4 seconds (discs moving over a gradient), a set palette, a packed
// and a gradient change, and a DPCM mono tone at 22,050 Hz.
#pragma once
#include <cstdint>
#include <string>

#include "tools/zefdata/bytes.h"

constexpr int SAMPLE_MOVIE_W = 320, SAMPLE_MOVIE_H = 200;
constexpr int SAMPLE_MOVIE_FRAMES = 60;
constexpr int SAMPLE_MOVIE_RATE = 22050;
constexpr int SAMPLE_MOVIE_FRAME_SAMPLES = SAMPLE_MOVIE_RATE / 15;
constexpr double SAMPLE_MOVIE_TONE_HZ = 440.0;
constexpr double SAMPLE_MOVIE_TONE_PEAK = 8000.0;
// Frames that change the palette, and the range their show opcode hands over.
struct SampleMoviePaletteChange {
    int frame, first, count;
};
constexpr SampleMoviePaletteChange SAMPLE_MOVIE_PALETTE_CHANGES[] = {{0, 0, 256}, {20, 200, 3}, {40, 16, 25}};

// Frame n (320 x 200 palette indices) and the palette (components 0..63) it
// is shown with.
void sample_movie_frame(int n, uint8_t* pixels);
void sample_movie_palette(int n, uint8_t* rgb768);
Bytes make_sample_movie();
bool write_sample_movie(const std::string& dir);
