// game_soft's draw_background: the sky picture scrolled by the camera's
// heading and pitch, a plain fill, or nothing, by background_mode.
#include <cstring>

#include "main/app/viewbuf.h"
#include "main/level/camera.h"
#include "main/render/maths.h"
#include "main/render/sky.h"
#include "soft/sky.h"

// Remainder in 0..n-1 (n > 0), also for negative values.
static int32_t wrap_into(int64_t v, int32_t n) {
    int64_t r = v % n;
    return int32_t(r < 0 ? r + n : r);
}

static void fill_band_rows(uint8_t* dest, int bytes, int rows, uint32_t colour) {
    for (int i = 0; i < rows; i++, dest += VIEW_PITCH)
        memset(dest, uint8_t(colour), size_t(bytes));
}

// One view row of the band from picture row r. A row that runs past the
// picture row's end is copied in two pieces, the second from column 0; the
// first piece is rounded up to whole words, as the word copies had it.
static void copy_band_row(const SkyPicture& s, uint8_t* dest, int r, int w) {
    uint32_t row_bytes = uint32_t(s.width) + 4;
    uint32_t row = uint32_t(r) * row_bytes;
    int bytes = w / 4 * 4;
    int to_end = int(row_bytes) - s.scroll_x;
    if (s.scroll_x + w <= int(row_bytes)) {
        copy_sky_bytes(s, dest, row + uint32_t(s.scroll_x), bytes);
        return;
    }
    int first = (to_end + 3) / 4 * 4;
    first = first < bytes ? first : bytes;
    copy_sky_bytes(s, dest, row + uint32_t(s.scroll_x), first);
    copy_sky_bytes(s, dest + first, row, (w - to_end) / 4 * 4);
}

// Rows above the picture in the top colour, the picture rows, then the
// bottom colour; each band row is w / 4 words.
static void draw_sky_band(uint8_t* dest, int w, int h) {
    const SkyPicture& s = sky_picture;
    int bytes = w / 4 * 4;
    int rows = s.pixels ? s.height : 0;
    int top = s.scroll_y < 0 ? (-s.scroll_y < h ? -s.scroll_y : h) : 0;
    fill_band_rows(dest, bytes, top, s.top_colour);
    dest += top * VIEW_PITCH;
    int first = s.scroll_y > 0 ? s.scroll_y : 0;
    int shown = h - top < rows - first ? h - top : rows - first;
    shown = shown > 0 ? shown : 0;
    for (int i = 0; i < shown; i++, dest += VIEW_PITCH)
        copy_band_row(s, dest, first + i, w);
    fill_band_rows(dest, bytes, h - top - shown, s.bottom_colour);
}

void draw_background(const ViewOrigin* origin, const ViewSize* size) {
    ViewOrigin o = origin ? *origin : ViewOrigin{0, 0};
    int w = size->w, h = size->h;
    uint8_t* dest = ViewBuffer + o.y * VIEW_PITCH + o.x;
    SkyPicture& s = sky_picture;

    float heading = camera->yaw;
    if (heading < 0.0f)
        heading += 360.0f;
    // The width is the picture's period; the modulo keeps negative level
    // offsets inside the picture as well.
    if (s.width > 0) {
        int32_t column = wrap_into(int64_t(trunc_i32(heading * 5.0f)) + s.x_offset, s.width);
        s.scroll_x = column - (w >> 1);
        if (s.scroll_x < 0)
            s.scroll_x = wrap_into(s.scroll_x, s.width);
    } else {
        s.scroll_x = 0;
    }
    s.pitch_rows = trunc_i32(float(s.height) * camera->frame_pitch_sin);
    int64_t top_row = int64_t(s.pitch_rows) + s.y_offset - h / 2;
    // Far outside the picture every row is a fill row; the bound keeps the
    // row arithmetic inside 32 bits.
    const int64_t far = int64_t(1) << 30;
    s.scroll_y = int32_t(top_row < -far ? -far : top_row > far ? far : top_row);

    if (background_mode == 0)
        draw_sky_band(dest, w, h);
    else if (background_mode == 1 && w == VIEW_WIDTH && h == VIEW_HEIGHT)
        clear_view_16();
    else if (background_mode == 1)
        fill_rows_16(dest, w, h);
}
