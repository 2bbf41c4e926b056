// The front end, game mode 0: the title music, the start-up sequence (two
// logo animations, or one or two stills with palette fades), the main menu
// over its backdrop (an animation, a still or a splash picture), the idle
// slide show of splash pictures, the start-up speed gate and the actions of
// the six main-menu entries. Every action that leaves the front end calls
// options_leave first; everything that comes back calls options_enter.
#pragma once
#include <cstdint>

struct FlicPlayer;
struct SoundSample;

constexpr const char* OPTIONS_PACK = "MISC\\OPTIONS.BNI";
constexpr int INTRO_STILL_PALETTES = 2 * 768;  // palette A, palette B, then the image
constexpr float OPTIONS_SPEED_NEEDED = 30.0f;
constexpr int OPTIONS_ENTRIES = 6;

struct FrontEndState {
    int32_t selection;       // main-menu entry 0..5
    int32_t startup_step;    // 0 none, else the step of the start-up sequence
    float fade;              // seconds into the current step
    int32_t armed;           // a held key skips only after all keys were up once
    int32_t level_key;       // developer level key 3..8, 0 none
    int32_t splash_counter;  // -1 disabled, 0 none shown, n picture n shown
    float idle_time;         // seconds since the last menu input
    SoundSample* title_song;
    int32_t pack_loaded;
    const uint8_t* intro_a;  // "INTRO1A", "INTRO2" or null
    const uint8_t* intro_b;
    FlicPlayer* backdrop;    // the running backdrop or logo animation, or null
    uint8_t* frame_buffer;   // the animations' 600 x 360 frame, in level memory
    const uint8_t* still;    // the "ZEFOPT" item once known (palette first)
    const uint8_t* backdrop_still;  // its pixels
    uint8_t* splash_palette;        // the splash picture's (debug-heap blocks)
    uint8_t* splash_pixels;
    int32_t fade_in_pending;        // the palette below fades in at the pass's end
    uint8_t fade_in_palette[768];
};
extern FrontEndState front_end;

// SAVES\LASTGAME.SAV opened and passed the header check: the menu offers
// "continue".
extern int32_t continue_available;

// Flag 1 at start-up and after demos, a death or the finale (the start-up
// sequence first); flag 0 otherwise (the menu at once).
void options_enter(int flag);
// One pass of the main menu (game mode 0 and every unlisted mode value).
void options_update();
// Tears the front end down: the song, the pack, the splash, the animation
// and level memory.
void options_leave();

// Loads the pack once while pack_loaded is clear.
void options_load_pack();
void options_start_music();
void options_stop_music();
void options_start_backdrop();
// 0, or the FLIC error; an animation larger than the view counts as missing.
int options_open_flic(const char* path);
// The logos: read whole in chunks with a progress bar (a held key aborts
// once armed, as does the window's close); non-zero when it opened.
int options_load_flic(const char* path);
// Decodes an IntroStill's run-length image into the view.
void options_unpack_rle(const uint8_t* item);
void options_run_startup();
void options_show_intro_still();
void options_show_intro_stills();
void options_play_logos();
void options_read_level_keys();
void options_free_splash();
void options_load_next_splash();

// The run-length image of an IntroStill: a signed count n; n < 0 copies the
// next -n bytes, n > 0 repeats the next byte n times, 0 ends. Decoding stops
// at the 216,000th pixel. The pixels written, or -1 when a count runs past
// the size bytes.
int decode_intro_still(const uint8_t* stream, uint32_t size, uint8_t* out);

// The speed gate's verdict on a measured speed.
bool options_speed_passes(float speed);
