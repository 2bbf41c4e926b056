// The 8-bit view buffer and the 2D drawing into it: clears, pixels, shaded
// lines, rectangles, remaps, bitmap copies, run-length sprites in four
// orientations, the full-screen run-length image, and the palette effects of
// 2D screens (game and picture palettes, blends, fades, flashes).
//
// clear_view, clear_view_16, fill_rect, draw_rect, fill_rows_16, remap_rect,
// copy_bitmap, draw_rle_sprite_fast, draw_rle_sprite_view, unpack_rle_screen,
// fade_palette_out and fade_palette_in are display entry points: game_soft's
// forms are in soft/viewbuf.cpp, the hardware programs bring their own.
#pragma once
#include <cstdint>

constexpr int VIEW_WIDTH = 600;
constexpr int VIEW_HEIGHT = 360;
constexpr int VIEW_PITCH = 600;
constexpr int VIEW_BYTES = VIEW_PITCH * VIEW_HEIGHT;             // 216,000
constexpr int VIEW_BLOCK_BYTES = VIEW_PITCH * (VIEW_HEIGHT + 2);  // 217,200 with the guard rows
constexpr uint8_t VIEW_GUARD_ABOVE = 115;
constexpr uint8_t VIEW_GUARD_BELOW = 101;

// Row 0 of the view; pixel (x, y) is ViewBuffer[y * VIEW_PITCH + x]. The rows
// just above and below the view are guard rows of the same block.
extern uint8_t* ViewBuffer;

// 256 RGB triples (0..255): entries 0-63 the system colours, 64-255 those of
// the level, sequence or picture in use.
extern uint8_t game_palette[768];

// Size of a run-length sprite as the drawing routines take it.
struct RleSize {
    int32_t width;
    int32_t height;
};

// A run-length sprite as bundles and the text table hold it: this header, then
// the stream. Stream bytes: 0..127 literal of b+1 pixels (0 transparent);
// 128..253 run of b-124 pixels of the next byte's colour (0 a gap); 254 ends
// a row; 255 ends the sprite.
#pragma pack(push, 1)
struct RleSprite {
    uint16_t width;
    uint16_t height;
    int16_t hot_x;
    int16_t hot_y;
};
#pragma pack(pop)
static_assert(sizeof(RleSprite) == 8);

constexpr uint8_t RLE_LITERAL_MAX = 127;
constexpr uint8_t RLE_RUN_MIN = 128;
constexpr uint8_t RLE_RUN_MAX = 253;
constexpr int RLE_RUN_BIAS = 124;
constexpr uint8_t RLE_END_ROW = 254;
constexpr uint8_t RLE_END = 255;

// Where run-length streams may be read. Sprites and screen images are used in
// place inside the blob that holds them: the current bundle, the text table or
// the slot sound set, each registered here with its bytes and name (null
// bytes forget it). Every decoder reads only inside the blob that holds its
// stream; a stream that runs past that blob's end is "Error in data in %s"
// with the blob's name. A stream in no registered blob is a bug: it aborts.
enum RleSource { RLE_IN_BUNDLE, RLE_IN_TEXT_TABLE, RLE_IN_SOUND_SET, RLE_SOURCES };
void set_rle_source(int source, const uint8_t* bytes, uint32_t size, const char* name);
struct RleLimit {
    const uint8_t* end;
    const char* name;
};
RleLimit rle_limit(const uint8_t* stream);
// Fatal unless n bytes from p lie inside the limit.
void rle_need(const RleLimit& limit, const uint8_t* p, uint32_t n);

// Full-screen run-length image words (little-endian u16).
constexpr uint16_t RLE_SCREEN_COPY4_MAX = 0x7FFF;  // copy 4w bytes
constexpr uint16_t RLE_SCREEN_SKIP = 0x8000;       // 0x8000..0xFEFF: skip w & 0x0FFF
constexpr uint16_t RLE_SCREEN_END = 0xFF00;        // 0xFF01..0xFF03: copy w & 0xFF

void alloc_view_buffer();
void free_view_buffer();

void clear_view();
void clear_view_16();
void plot_pixel(int x, int y, int colour);
void draw_shaded_line(int colour1, int colour2, int x1, int y1, int x2, int y2);
void draw_rect(int colour, int x1, int y1, int x2, int y2);
void fill_rect(int colour, int x1, int y1, int x2, int y2);
void fill_rows_16(uint8_t* dest, int width, int rows);
void remap_rect(const uint8_t* table, int x, int y, int width, int rows);
void copy_bitmap(int x, int y, int width, int rows, const uint8_t* pixels);

// What copy_bitmap copies of a bitmap at (x, y): its rows top..bottom-1 and
// from column left on, columns wide. Pictures wider or taller than the room
// left (a 320-pixel picture centred on x 450) keep only what fits. False
// when nothing does.
struct BitmapClip {
    int left, top, bottom, columns;
};
bool clip_bitmap(int x, int y, int width, int rows, BitmapClip* out);

// Clipped to 600 x 360 on all four sides, into an 8-bit buffer of the given
// pitch that holds at least 360 rows of 600 pixels: the view (ViewBuffer,
// VIEW_PITCH), or a picture of a display layer. One form for every program.
void draw_rle_sprite(int x, int y, RleSize size, const uint8_t* stream, uint8_t* buffer,
                     int pitch);
// Into the view, clipped at the top and left only: a sprite with x > 0 that
// crosses the right edge is not drawn. The hardware programs clip it on all
// four sides.
void draw_rle_sprite_fast(int x, int y, RleSize size, const uint8_t* stream);
// Into the view, clipped on all four sides.
void draw_rle_sprite_view(int x, int y, RleSize size, const uint8_t* stream);
void draw_rle_sprite_mirror_x(int x, int y, RleSize size, const uint8_t* stream);
void draw_rle_sprite_flip_y(int x, int y, RleSize size, const uint8_t* stream);
void draw_rle_sprite_turned(int x, int y, RleSize size, const uint8_t* stream);

// Decodes a full-screen run-length image into the view from its first pixel.
void unpack_rle_screen(const uint8_t* stream);

// Palette effects; palettes are 768-byte RGB arrays.
void restore_game_palette();
void set_picture_palette(const uint8_t* palette);
void flash_palette(int duration, int red, int green, int blue);
void blend_palette(float factor, const uint8_t* palette, int red, int green, int blue);
void blend_palette_into(float factor, const uint8_t* palette, int red, int green, int blue,
                        uint8_t* out);
void mix_palettes(float factor, const uint8_t* a, const uint8_t* b, uint8_t* out);
void fade_palette_out(int steps, const uint8_t* palette);
void fade_palette_in(int steps, const uint8_t* palette);
void fade_to_black(int steps);
void flash_palette_white(int steps);
void flash_screen(int count, int frames);

// The fade step of a number of steps: 255 / steps + 1.
int palette_fade_step(int steps);
