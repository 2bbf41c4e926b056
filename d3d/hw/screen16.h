// The sixteen-bit screen of the hardware programs: the colour table that
// turns every palette index into a screen pixel, the two pixel packers the
// display chooses between, where the 600 x 360 view sits on the 640 x 480
// screen, the translucent colours by colour code and the screen flash, and
// the row conversions every 2D form writes through.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int SCREEN_COLOURS = 256;
// Entries 0..3 the level's tints, 4..7 effect colours, 8 the flash, 64k + i
// (k 0..5, i 0..63) the stream's graded colours.
constexpr int TRANSLUCENT_COLOURS = 384;
constexpr int VIEW_ORIGIN_X = 20, VIEW_ORIGIN_Y = 60;

// The pixel written for each palette index, in the draw surface's format.
extern uint16_t screen_colours[SCREEN_COLOURS];
// 0xAARRGGBB by colour code (Part of the polygon state reads them).
extern uint32_t translucent_colours[TRANSLUCENT_COLOURS];
// The screen flash, 0xAARRGGBB; alpha 0 is no flash.
extern uint32_t flash_colour;

// After a writer set translucent_colours first .. first + count - 1 (the
// level's tints, the effect colours): the back-end keeps what it rebuilds
// them from. The Glide program's palette tint blends them from such a copy;
// the Direct3D programs keep none.
void keep_translucent_colours(int first, int count);

using PackPixel = uint16_t (*)(uint8_t red, uint8_t green, uint8_t blue);
uint16_t pack_rgb565(uint8_t red, uint8_t green, uint8_t blue);
uint16_t pack_rgb555(uint8_t red, uint8_t green, uint8_t blue);
// The packer of the draw surface and its red and green masks.
extern PackPixel pack_pixel;
extern uint32_t screen_red_mask, screen_green_mask;
// 5:6:5 when the green mask is 0x07E0, else 5:5:5.
void choose_pixel_packer(uint32_t green_mask);

struct ScreenPoint {
    int32_t x, y;
};
// The view's top-left pixel on the screen, and where it stood in the buffer
// drawn next.
extern ScreenPoint view_origin, previous_view_origin;

// A component with the brightness of the display settings: c + 16 x level,
// at most 255.
uint8_t brighten(uint8_t c);

// The movie player's palette call-back: components 0..63 of entries first ..
// first + count - 1 (those from 256 on dropped) widened to 8 bits as
// (c << 2) | (c >> 4) and passed to set_palette.
void set_movie_palette(const uint8_t* rgb768, int first, int count);

// dst[i] := screen_colours[src[i]] for i < count.
void convert_row_16(uint16_t* dst, const uint8_t* src, int count);
// count copies of screen_colours[index]; the position after the last.
uint16_t* fill_row_16(uint16_t* dst, int index, int count);

// Display entry points of the hardware programs, one form per back-end: the
// draw surface locked with the pointer at view_origin and the pitch in
// bytes. A failed lock gives its error (non-zero) and writes neither output;
// a lock while locked only gives the outputs again.
int32_t lock_screen(uint16_t** pixels, int32_t* pitch);
void unlock_screen();

// The locked screen for the length of one 2D operation: rows by view row,
// unlocked when it goes out of scope. ok() is false when the lock failed.
struct LockedScreen {
    uint16_t* base = nullptr;
    int32_t pitch = 0;
    bool locked;
    LockedScreen() : locked(lock_screen(&base, &pitch) == 0) {}
    ~LockedScreen() {
        if (locked) unlock_screen();
    }
    LockedScreen(const LockedScreen&) = delete;
    LockedScreen& operator=(const LockedScreen&) = delete;
    bool ok() const { return locked; }
    uint16_t* row(int y) { return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(base) + ptrdiff_t(y) * pitch); }
    // The glyph and sprite walks' pixel sink.
    void put(uint16_t* r, int x, uint8_t index) { r[x] = screen_colours[index]; }
    void fill(uint16_t* r, int x, int n, uint8_t index) { fill_row_16(r + x, index, n); }
};

// The palette index whose screen colour is nearest to the pixel as a 16-bit
// number; the lower index on a tie.
uint8_t nearest_screen_colour(uint16_t pixel);
