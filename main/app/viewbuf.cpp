// The view buffer, pixels, shaded lines, the run-length sprite forms and the
// palette effects shared by every program.
#include "main/app/viewbuf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/memblock.h"
#include "main/app/rlewalk.h"
#include "main/app/zeffopen.h"
#include "platform/win32.h"

// Sets up the view's memory, draws pixels, shaded lines and run-length sprites into it, and runs
// the palette effects. ViewBuffer must be allocated before anything is drawn. For sprites,
// rle_limit finds the registered blob around a stream, and rle_op and skip_rle_row check each read
// against that blob's end. The palette effects build 768-byte arrays on the stack and show them
// whole; those that take time return only when their last frame is done.
uint8_t* ViewBuffer;
uint8_t game_palette[768];

static uint8_t* view_block;

void alloc_view_buffer() {
    view_block = static_cast<uint8_t*>(alloc_game_mem(VIEW_BLOCK_BYTES));
    memset(view_block, VIEW_GUARD_ABOVE, VIEW_PITCH);
    memset(view_block + VIEW_PITCH + VIEW_BYTES, VIEW_GUARD_BELOW, VIEW_PITCH);
    // The view starts one row into the block, so a write that strays up to a row above or below it
    // lands in guard bytes.
    ViewBuffer = view_block + VIEW_PITCH;
    init_renderer();
}

// Belongs to exactly one alloc_view_buffer: each call moves the pointer back a row, and it is not
// null afterwards.
void free_view_buffer() {
    // The bytes stay with the game area; only the pointer goes back.
    if (ViewBuffer)
        ViewBuffer -= VIEW_PITCH;
    exit_renderer();
}

// Nothing is clipped here or in draw_shaded_line: the caller keeps x in 0..599 and y in 0..359.
void plot_pixel(int x, int y, int colour) {
    ViewBuffer[y * VIEW_PITCH + x] = uint8_t(colour);
}

// Bresenham from the end with the smaller major coordinate; the colour index
// moves by an equal float step per pixel and is truncated for each.
void draw_shaded_line(int colour1, int colour2, int x1, int y1, int x2, int y2) {
    int dx = x2 > x1 ? x2 - x1 : x1 - x2;
    int dy = y2 > y1 ? y2 - y1 : y1 - y2;
    bool x_major = dx >= dy;
    int major_start = x_major ? x1 : y1, major_end = x_major ? x2 : y2;
    // Ends and colours swap together, so the loop below only ever counts the major coordinate up
    // and the shading keeps its direction.
    if (major_end < major_start) {
        int t = x1; x1 = x2; x2 = t;
        t = y1; y1 = y2; y2 = t;
        t = colour1; colour1 = colour2; colour2 = t;
    }
    int major = x_major ? dx : dy;
    int minor = x_major ? dy : dx;
    int minor_step = x_major ? (y2 >= y1 ? 1 : -1) : (x2 >= x1 ? 1 : -1);
    float colour = float(colour1);
    // Dividing by the pixel count keeps a one-pixel line from dividing by zero. The last pixel
    // stays a step short of colour2: 10 to 20 over 5 pixels gives 10, 12, 14, 16, 18.
    float colour_step = float(colour2 - colour1) / float(major + 1);
    // The sign of err tells whether the minor coordinate moves too. From (0, 0) to (4, 2) it
    // alternates 0, -4, 0, -4, 0, and y goes 0, 1, 1, 2, 2.
    int err = 2 * minor - major;
    int x = x1, y = y1;
    for (int i = 0; i <= major; i++) {
        plot_pixel(x, y, int(colour));
        colour += colour_step;
        if (err < 0) {
            err += 2 * minor;
        } else {
            err += 2 * (minor - major);
            if (x_major) y += minor_step; else x += minor_step;
        }
        if (x_major) x++; else y++;
    }
}

bool clip_bitmap(int x, int y, int width, int rows, BitmapClip* c) {
    // An empty bitmap returns before c is written, so the caller may use c only after true.
    if (width <= 0 || rows <= 0) return false;
    c->left = x < 0 ? -x : 0;
    c->top = y < 0 ? -y : 0;
    int right = x + width > VIEW_WIDTH ? x + width - VIEW_WIDTH : 0;
    // bottom is an end row inside the bitmap, not a count: y = -5 with 20 rows gives top 5 and
    // bottom 20, so 15 rows remain.
    c->bottom = y + rows > VIEW_HEIGHT ? VIEW_HEIGHT - y : rows;
    // Both sides are taken off: x = -20 with width 640 loses 20 columns left and 20 right, leaving
    // 600.
    c->columns = width - c->left - right;
    return c->columns > 0 && c->bottom > c->top;
}

// ---- run-length sprites ----

namespace {

struct RleSourceBytes {
    const uint8_t* bytes;
    uint32_t size;
    char name[PATH_SIZE];
};
RleSourceBytes rle_sources[RLE_SOURCES];

}  // namespace

// The name is copied, but the bytes are only pointed to, so they must stay in place until the
// source is set again or forgotten. The source is an index below RLE_SOURCES.
void set_rle_source(int source, const uint8_t* bytes, uint32_t size, const char* name) {
    RleSourceBytes& s = rle_sources[source];
    s.bytes = bytes;
    s.size = bytes ? size : 0;
    snprintf(s.name, sizeof s.name, "%s", name ? name : "");
}

RleLimit rle_limit(const uint8_t* stream) {
    // All sources get the strict test first: where one blob ends exactly at another's start, a
    // stream there belongs to the second. The name returned points into this table and changes
    // when its source is set again.
    for (const RleSourceBytes& s : rle_sources)
        if (s.bytes && stream >= s.bytes && stream < s.bytes + s.size)
            return {s.bytes + s.size, s.name};
    // A stream that starts at its blob's very end (a sprite whose header
    // ends the blob) has nothing left to read.
    for (const RleSourceBytes& s : rle_sources)
        if (s.bytes && stream == s.bytes + s.size)
            return {stream, s.name};
    fprintf(stderr, "run-length stream %p lies in no sprite source\n", static_cast<const void*>(stream));
    abort();
}

void rle_need(const RleLimit& limit, const uint8_t* p, uint32_t n) {
    // The order matters: with p past the end the difference is negative and would turn into a huge
    // unsigned count that passes.
    if (p > limit.end || uint32_t(limit.end - p) < n)
        fatal_data_error(limit.name);
}

// One operation of a row: the code at s and the bytes it takes (a literal's
// pixels, a run's colour), all inside the limit. Returns the code.
uint8_t rle_op(const RleLimit& limit, const uint8_t* s) {
    // The code byte must be inside the limit before it can be read to learn how many more bytes
    // follow.
    rle_need(limit, s, 1);
    uint8_t b = *s;
    // A literal code of 3 needs 5 bytes, itself and 4 pixels; a run needs 2. The end codes stand
    // alone.
    if (b < RLE_END_ROW)
        rle_need(limit, s, b <= RLE_LITERAL_MAX ? b + 2u : 2u);
    return b;
}

// Returns the address of the end code itself, so the caller can tell a row's end from the sprite's
// and must step over it to reach the next row.
const uint8_t* skip_rle_row(const uint8_t* s, const RleLimit& limit) {
    for (;;) {
        uint8_t b = rle_op(limit, s);
        if (b >= RLE_END_ROW)
            return s;
        s += b <= RLE_LITERAL_MAX ? b + 2 : 2;
    }
}

void draw_rle_sprite(int x, int y, RleSize size, const uint8_t* stream, uint8_t* buffer,
                     int pitch) {
    RleBufferSink sink{buffer, pitch};
    draw_rle_form(sink, x, y, size, stream, RLE_PLAIN);
}

static void draw_view_form(int x, int y, RleSize size, const uint8_t* stream, int form) {
    RleBufferSink sink{ViewBuffer, VIEW_PITCH};
    draw_rle_form(sink, x, y, size, stream, form);
}

void draw_rle_sprite_mirror_x(int x, int y, RleSize size, const uint8_t* stream) {
    draw_view_form(x, y, size, stream, RLE_MIRROR);
}

void draw_rle_sprite_flip_y(int x, int y, RleSize size, const uint8_t* stream) {
    draw_view_form(x, y, size, stream, RLE_FLIP);
}

void draw_rle_sprite_turned(int x, int y, RleSize size, const uint8_t* stream) {
    draw_view_form(x, y, size, stream, RLE_TURNED);
}

// ---- palette effects ----

static void show_all(const uint8_t* rgb) {
    set_palette(0, 256, rgb);
}

void restore_game_palette() {
    show_all(game_palette);
}

// The first 64 colours of the picture's palette are ignored, so the system colours stay as they
// are.
void set_picture_palette(const uint8_t* palette) {
    set_palette(0, 64, game_palette);
    set_palette(64, 192, palette + 64 * 3);
}

int palette_fade_step(int steps) {
    // The added 1 makes the given number of steps cover the whole range: 10 steps give 26, and 10
    // * 26 is 260. Zero or less counts as one step.
    return 255 / (steps > 0 ? steps : 1) + 1;
}

void flash_palette(int duration, int red, int green, int blue) {
    uint8_t kept[768], flash[768];
    get_palette(kept);
    for (int i = 0; i < 768; i += 3) {
        flash[i] = uint8_t(red);
        flash[i + 1] = uint8_t(green);
        flash[i + 2] = uint8_t(blue);
    }
    show_all(flash);
    // The duration is in thirtieths of a second: 3 gives 100 ms.
    uint32_t ms = uint32_t(duration * 1000 / 30);
    uint32_t start = timeGetTime();
    // Time is measured again after each wait, so one that returns early is followed by another.
    // The unsigned difference stays right when the clock wraps to zero.
    for (uint32_t passed = 0; passed < ms; passed = timeGetTime() - start)
        platform_wait(ms - passed);
    show_all(kept);
}

// The weight runs to 256, not 255, so that after the shift by 8 a factor of 1 gives a colour back
// exactly.
static int blend_weight(float factor) {
    int f = int(factor * 256.0f);
    return f < 0 ? 0 : f > 256 ? 256 : f;
}

void blend_palette_into(float factor, const uint8_t* palette, int red, int green, int blue,
                        uint8_t* out) {
    // Factor 1 keeps the palette and 0 gives the plain colour: 200 blended half way to 0 is 200 *
    // 128 >> 8 = 100.
    int f = blend_weight(factor);
    const int colour[3] = {red, green, blue};
    for (int i = 0; i < 768; i++)
        out[i] = uint8_t((palette[i] * f + colour[i % 3] * (256 - f)) >> 8);
}

void blend_palette(float factor, const uint8_t* palette, int red, int green, int blue) {
    uint8_t out[768];
    blend_palette_into(factor, palette, red, green, blue, out);
    show_all(out);
}

void mix_palettes(float factor, const uint8_t* a, const uint8_t* b, uint8_t* out) {
    // Factor 0 gives a and 1 gives b. Each byte depends only on its own index, so out may be a or
    // b.
    int f = blend_weight(factor);
    for (int i = 0; i < 768; i++)
        out[i] = uint8_t((a[i] * (256 - f) + b[i] * f) >> 8);
}

void fade_to_black(int steps) {
    int step = palette_fade_step(steps);
    uint8_t kept[768], rgb[768];
    get_palette(kept);
    memcpy(rgb, kept, sizeof rgb);
    bool lowered;
    do {
        lowered = false;
        for (uint8_t& c : rgb) {
            // With a step of 26, 60 goes to 34, 8 and 0. The pass that finds nothing above the
            // step leaves lowered false but is still shown, so the loop ends on black.
            if (c > step) {
                c = uint8_t(c - step);
                lowered = true;
            } else {
                c = 0;
            }
        }
        show_all(rgb);
        wait_one_frame();
    } while (lowered);
    // Stored, not shown: the next palette update brings the old colours back.
    set_palette_entries(0, 256, kept);
}

void flash_palette_white(int steps) {
    int step = palette_fade_step(steps);
    uint8_t start[768], rgb[768];
    get_palette(start);
    memcpy(rgb, start, sizeof rgb);
    for (;;) {
        bool raised = false;
        for (uint8_t& c : rgb) {
            if (c < 255) {
                // The sum is an int, so it can be held at 255 before it is narrowed to a byte.
                c = uint8_t(c + step > 255 ? 255 : c + step);
                raised = true;
            }
        }
        if (!raised)
            break;
        show_all(rgb);
        wait_one_frame();
    }
    for (;;) {
        bool lowered = false;
        for (int i = 0; i < 768; i++) {
            if (rgb[i] > start[i]) {
                // Each entry stops at its own start value. From 200 with a step of 26 it rises to
                // 226, 252, 255 and falls to 229, 203, 200.
                rgb[i] = uint8_t(rgb[i] - step < start[i] ? start[i] : rgb[i] - step);
                lowered = true;
            }
        }
        if (!lowered)
            break;
        show_all(rgb);
        wait_one_frame();
    }
}

static void show_flash_phase(uint8_t value, int frames) {
    uint8_t rgb[768];
    memset(rgb, value, sizeof rgb);
    // Waiting for the vertical blank makes the colours change between two refreshes, not partway
    // down the picture.
    wait_vblank();
    show_all(rgb);
    for (int f = 0; f < frames; f++)
        wait_one_frame();
}

void flash_screen(int count, int frames) {
    uint8_t kept[768];
    get_palette(kept);
    for (int i = 0; i < count; i++) {
        show_flash_phase(255, frames);
        show_flash_phase(0, frames);
    }
    // The clear comes before the old colours return, while the last phase still shows black. A
    // count of 0 skips the phases but still clears.
    clear_screen();
    show_all(kept);
}
