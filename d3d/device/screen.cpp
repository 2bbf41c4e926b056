// Presents, pictures, clears and the palette setters of the Direct3D
// programs, on the draw surface of d3d_display.
#include "d3d/device/screen.h"

#include "d3d/device/display.h"
#include "d3d/hw/screen16.h"
#include "main/app/display.h"
#include "main/app/palette.h"
#include "main/app/viewbuf.h"

// Puts frames and full-screen pictures on the display and keeps the 16-bit colour table in step
// with the 8-bit palette. Output goes to the draw surface of d3d_display, and a flip follows only
// when display_flipping is set. view_origin and previous_view_origin hold where the view lies and
// where it lay before; the presents update them and the view clears follow view_origin. The
// palette setters first store the colours through store_palette_shadow, then pack them into
// screen_colours. A palettised display receives them at once from set_palette, or later through
// pending_palette_range and update_palette.
PaletteRange pending_palette_range;

// ---- presents ----

static void flip() {
    if (display_flipping) dd_surface_flip(d3d_display.objects.primary, nullptr, DDFLIP_WAIT);
}

// A black colour fill of columns x0..x1-1, rows y0..y1-1 of the draw surface.
static void fill_black(int x0, int y0, int x1, int y1) {
    DdRect r{x0, y0, x1, y1};
    DdBltFx fx{};
    fx.fill_colour = 0;
    if (d3d_display.objects.draw_surface)
        dd_surface_blt(d3d_display.objects.draw_surface, &r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

void present_view() {
    // Saved before the reset below, so that a following present_view_at can still blacken what the
    // view covered at its old place.
    previous_view_origin = view_origin;
    view_origin = ScreenPoint{VIEW_ORIGIN_X, VIEW_ORIGIN_Y};
    restore_lost_primary(&d3d_display.objects);
    flip();
}

// What the view at the previous origin covered and the view at the current
// one does not: the columns beside it on its rows, then the rows above or
// below it over both views' columns.
void present_view_at(int x, int y, int px, int py) {
    ScreenPoint c = view_origin, q = previous_view_origin;
    restore_lost_primary(&d3d_display.objects);
    // The strips reach one pixel beyond the uncovered area on its outer side. With c.x 12 and q.x
    // 20 the fill runs from column 12 + VIEW_WIDTH to column 20 + VIEW_WIDTH inclusive: nine
    // columns, where eight were uncovered.
    if (c.x < q.x) fill_black(c.x + VIEW_WIDTH, c.y, q.x + VIEW_WIDTH + 1, c.y + VIEW_HEIGHT);
    if (c.x > q.x) fill_black(q.x - 1, c.y, c.x, c.y + VIEW_HEIGHT);
    int left = c.x < q.x ? c.x : c.x > q.x ? q.x : c.x;
    int right = c.x < q.x ? q.x + VIEW_WIDTH + 1 : c.x > q.x ? c.x + VIEW_WIDTH + 1 : c.x + VIEW_WIDTH;
    if (q.y > c.y) fill_black(left, c.y + VIEW_HEIGHT, right, q.y + VIEW_HEIGHT + 1);
    if (q.y < c.y) fill_black(left, q.y - 1, right, c.y);
    flip();
    // The fills above need the old pair of origins, so the caller's values take over only after
    // the flip and serve the next present.
    view_origin = ScreenPoint{x, y};
    previous_view_origin = ScreenPoint{px, py};
}

// The picture through the colour table into the surface; the lock's error
// when it cannot be locked.
static DdResult copy_picture(DdSurface* s, const uint8_t* picture) {
    DdSurfaceDesc d{};
    DdResult r = dd_surface_lock(s, &d, DDLOCK_WAIT);
    if (r != DD_OK) return r;
    uint8_t* row = static_cast<uint8_t*>(d.pixels);
    // The pitch is in bytes; clearing its low bit makes each step a whole number of 16-bit pixels.
    int32_t pitch = d.pitch & ~1;
    for (int y = 0; y < SCREEN_HEIGHT; y++, row += pitch, picture += SCREEN_WIDTH)
        convert_row_16(reinterpret_cast<uint16_t*>(row), picture, SCREEN_WIDTH);
    return dd_surface_unlock(s, d.pixels);
}

static DdResult show_picture(const uint8_t* picture) {
    DisplayObjects& o = d3d_display.objects;
    previous_view_origin = view_origin;
    view_origin = ScreenPoint{VIEW_ORIGIN_X, VIEW_ORIGIN_Y};
    restore_lost_primary(&o);
    if (!o.draw_surface) return DDERR_NOTINITIALIZED;
    DdResult r = copy_picture(o.draw_surface, picture);
    if (r != DD_OK || !display_flipping) return r;
    r = dd_surface_flip(o.primary, nullptr, DDFLIP_WAIT);
    if (r != DD_OK) return r;
    // After the flip the back buffer holds the earlier image, so the picture is written there too;
    // otherwise the next flip would bring that image back.
    return copy_picture(o.back, picture);
}

void present_picture(const uint8_t* picture) { show_picture(picture); }

void clear_screen() { clear_display_buffers(&d3d_display.objects); }

static void fill_view(int index) {
    DdRect r{view_origin.x, view_origin.y, view_origin.x + VIEW_WIDTH, view_origin.y + VIEW_HEIGHT};
    DdBltFx fx{};
    // The fill value is an already packed pixel, so the clear colour follows whatever the palette
    // setters last put in this entry.
    fx.fill_colour = screen_colours[index];
    if (d3d_display.objects.draw_surface)
        dd_surface_blt(d3d_display.objects.draw_surface, &r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

void clear_view() { fill_view(0); }
void clear_view_16() { fill_view(16); }

// ---- palette ----

static void pack_entries(int first, int count, const uint8_t* rgb, bool bright) {
    for (int i = 0; i < count; i++) {
        const uint8_t* c = rgb + 3 * i;
        screen_colours[first + i] =
            bright ? pack_pixel(brighten(c[0]), brighten(c[1]), brighten(c[2])) : pack_pixel(c[0], c[1], c[2]);
    }
}

// Entries first.. of the display palette (on a palettised display only) from
// the raw colours, with brightness.
static void show_entries(int first, int count) {
    DdPalette* p = d3d_display.objects.palette;
    if (!p || count <= 0) return;
    // Both arrays hold PALETTE_ENTRIES colours, so count must not exceed that.
    uint8_t rgb[3 * PALETTE_ENTRIES];
    DdPaletteEntry entries[PALETTE_ENTRIES];
    read_palette_shadow(first, count, rgb);
    for (int i = 0; i < count; i++)
        entries[i] = DdPaletteEntry{brighten(rgb[3 * i]), brighten(rgb[3 * i + 1]), brighten(rgb[3 * i + 2]), 0};
    dd_palette_set_entries(p, 0, first, count, entries);
}

// Changes the shadow and the colour table only: the display palette and the pending range stay as
// they are.
void set_palette_entries(int first, int count, const uint8_t* rgb) {
    const uint8_t* from = rgb;
    int f = first;
    if (!store_palette_shadow(&first, &count, rgb)) return;
    // store_palette_shadow may change first and count, so the source moves by the same number of
    // entries. If first went from 10 to 12, reading starts 6 bytes into rgb.
    pack_entries(first, count, from + 3 * (first - f), false);
}

void set_palette(int first, int count, const uint8_t* rgb) {
    const uint8_t* from = rgb;
    int f = first;
    if (!store_palette_shadow(&first, &count, rgb)) return;
    // Here the table entries are brightened as well; the other two setters pack the colours as
    // given.
    pack_entries(first, count, from + 3 * (first - f), true);
    show_entries(first, count);
}

void set_palette_range(int first, int count, const uint8_t* rgb) {
    const uint8_t* from = rgb;
    int f = first;
    if (!store_palette_shadow(&first, &count, rgb)) return;
    pack_entries(first, count, from + 3 * (first - f), false);
    // One range cannot describe two separate updates, so a second call before update_palette
    // widens the pending range to the whole palette.
    if (pending_palette_range.count)
        pending_palette_range = PaletteRange{0, PALETTE_ENTRIES};
    else
        pending_palette_range = PaletteRange{first, count};
}

void update_palette() {
    // The colours are read back from the shadow at this point, so several changes to an entry cost
    // one upload of its latest value. With nothing pending, the count of 0 makes this do nothing.
    show_entries(pending_palette_range.first, pending_palette_range.count);
    pending_palette_range = PaletteRange{0, 0};
}

void tint_palette(int a, int b) {
    pending_palette_range = PaletteRange{0, 0};
    uint32_t red = 255, green = 255, blue = 255;
    int c = a;
    if (b != 0) {
        // With b 0 the flash is white at strength a. Otherwise it leans to red as b grows: a 64
        // and b 64 give green and blue 64 * 256 / 128 = 128 and alpha 128, so flash_colour is
        // 0x80FF8080.
        green = blue = uint32_t((a * 256) / (a + b));
        c = a + b;
    }
    // The strength is capped to fit the top byte: a 100 and b 200 add up to 300 and give alpha
    // 255.
    uint32_t alpha = c < 256 ? uint32_t(c) : 255;
    flash_colour = alpha << 24 | red << 16 | (green & 0xFF) << 8 | (blue & 0xFF);
}

void wait_vblank() {
    if (!d3d_display.objects.dd) return;
    int in_blank = 0;
    // Polls without sleeping and ends as soon as the display is in its blank, at once if it
    // already is. A failing status call also ends the loop, so an error cannot hang the program.
    while (dd_get_vertical_blank_status(d3d_display.objects.dd, &in_blank) == DD_OK && !in_blank) {
    }
}

// The flash is a rectangle over the view here: the colours stay as written.
void keep_translucent_colours(int, int) {}

// ---- palette conversions ----

void make_texture_palette_32(uint8_t* dst, int count, const uint8_t* rgb) {
    for (int i = 0; i < count; i++, dst += 4, rgb += 3) {
        dst[0] = brighten(rgb[0]);
        dst[1] = brighten(rgb[1]);
        dst[2] = brighten(rgb[2]);
    }
}

static void convert_palette(uint16_t* dst, int count, const uint8_t* rgb, PackPixel pack) {
    // Brightness is applied to the full 8-bit channels before pack drops their low bits.
    for (int i = 0; i < count; i++, rgb += 3) dst[i] = pack(brighten(rgb[0]), brighten(rgb[1]), brighten(rgb[2]));
}

static uint16_t pack_rgb4444(uint8_t red, uint8_t green, uint8_t blue) {
    // Keeps the high four bits of each channel: red 0xAB, green 0xCD and blue 0xEF become 0x0ACE.
    return uint16_t((red & 0xF0) << 4 | (green & 0xF0) | blue >> 4);
}

void palette_to_565(uint16_t* dst, int count, const uint8_t* rgb) { convert_palette(dst, count, rgb, pack_rgb565); }
void palette_to_555(uint16_t* dst, int count, const uint8_t* rgb) { convert_palette(dst, count, rgb, pack_rgb555); }
void palette_to_4444(uint16_t* dst, int count, const uint8_t* rgb) { convert_palette(dst, count, rgb, pack_rgb4444); }

uint32_t make_d3d_colour(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t(brighten(red)) << 16 | uint32_t(brighten(green)) << 8 | brighten(blue);
}
