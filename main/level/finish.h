// Game mode 8: the last level is left, the ending animation plays frame by
// frame through the main loop with its sound cues and a white flash, then
// the closing movie plays in one blocking call, and the front end opens.
#pragma once
#include <cstdint>

#include "main/app/flic.h"

struct DdSurface;
struct SoundSample;

constexpr int FINISH_SAMPLES = 5;
enum FinishSample { FINISH_EXPLODE1, FINISH_DROP, FINISH_FLYBY, FINISH_ENDEXP, FINISH_DOGSHIP };

struct FinishState {
    int32_t first_pass;
    FlicPlayer flic;
    uint8_t* image;             // the whole FLIC file, level memory
    uint8_t* frame;             // 600 x 360, level memory; null: no animation
    uint8_t* saved_palette;     // "fliclut": the display palette at frame 210
    int32_t frame_number;       // frames stepped
    int32_t hold;               // turns left of the white hold at frame 233
    SoundSample* samples[FINISH_SAMPLES];
};
extern FinishState finish;
// 1: only the movie plays; also set once the movie has played.
extern int32_t finish_movie_only;

// Enters game mode 8; flag 0 plays the end movie only. 1 when only the
// movie will play.
int start_finish(int flag);
// One pass; the finale never reports done: it enters the front end itself.
void run_finish_frame();
// Tears the mode down when the game is quit from it.
void end_finish();

// The pieces of a pass, in their order. Loading reads the ending and the
// bundle, registers the samples (load_finish_samples) and opens the
// ending's image (open_finish_image: false when it is no FLIC of 600 x 360,
// and then there is no animation).
void load_finish_animation();
void load_finish_samples();
bool open_finish_image(uint8_t* image, uint32_t size);
// 1 when the animation is over.
int step_finish_animation();
void free_finish_animation();
// Each of the 768 bytes raised by trunc(255 x) (at most 255), then shown.
void whiten_palette(const uint8_t* palette, float x);
void play_finish_movie();

// The movie player's call-backs.
void* movie_alloc(uint32_t bytes);
void movie_free(void* p);
int movie_read(void* file, void* buffer, uint32_t count);
// Display forms (each program links its own): the movie's palette entries
// (components 0..63) onto the display palette; its frame onto the screen.
void set_movie_palette(const uint8_t* rgb768, int first, int count);
int blit_movie_frame(DdSurface* surface, uint32_t row_bytes, uint32_t height, int sx, int sy, int w, int h, int dx,
                     int dy);
