// Backgrounds, explosion textures and the movie call-backs of the Direct3D
// programs.
#include "d3d/device/background.h"

#include <cstring>

#include "d3d/device/device.h"
#include "d3d/device/display.h"
#include "d3d/device/screen.h"
#include "d3d/device/texture.h"
#include "d3d/hw/backdrop.h"
#include "d3d/hw/screen16.h"
#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/memblock.h"
#include "main/level/camera.h"
#include "main/render/sky.h"

// Keeps the sky picture as 16-bit surfaces cut into 640-column strips, draws it behind the level,
// and copies movie frames to the front surface. The strips are built from sky_picture and the
// texture palette, so they must be made again when either changes. Drawing splits the target into
// a band above the picture, the picture itself and a band below, filling the outer bands with
// plain colours and blitting the middle from the strips. Movie frames bypass the strips and are
// converted row by row between two locked surfaces.
D3dBackground d3d_background;

// ---- background surfaces ----

static void convert_columns(DdSurface* s, const uint16_t* table, int32_t first, int32_t width) {
    DdSurfaceDesc d{};
    if (dd_surface_lock(s, &d, DDLOCK_WAIT) != DD_OK) return;
    const SkyPicture& sky = sky_picture;
    // The surface pitch is in bytes and may exceed the row's pixels, so rows are stepped with a
    // byte pointer and only then viewed as 16-bit pixels.
    uint8_t* row = static_cast<uint8_t*>(d.pixels);
    for (int32_t y = 0; y < sky.height; y++, row += d.pitch) {
        // Source rows lie width + 4 bytes apart: in a 1024-column picture row 2 starts at byte
        // 2056.
        const uint8_t* src = sky.pixels + size_t(y) * size_t(sky.width + 4) + first;
        uint16_t* out = reinterpret_cast<uint16_t*>(row);
        for (int32_t x = 0; x < width; x++) out[x] = table[src[x]];
    }
    dd_surface_unlock(s, d.pixels);
}

void make_bg_surfaces() {
    D3dBackground& b = d3d_background;
    uint16_t table[256];
    // A green mask of 0x03E0 means five bits of green, the 555 layout; any other mask is taken as
    // 565. The table turns each 8-bit pixel into a screen pixel with one lookup.
    if (screen_green_mask == 0x03E0)
        palette_to_555(table, 256, texture_palette);
    else
        palette_to_565(table, 256, texture_palette);
    // The old pointers are dropped here, not released, so surfaces still held must go through
    // free_bg_surfaces first, as remake_bg_surfaces does.
    for (DdSurface*& s : b.surfaces) s = nullptr;
    b.surface_count = 0;
    const SkyPicture& sky = sky_picture;
    if (sky.width <= 0 || sky.height <= 0 || !sky.pixels) return;
    // A picture of 1500 columns gives strips of 640, 640 and 220.
    for (int32_t left = sky.width, j = 0; left > 0 && j < BG_SURFACES; j++) {
        DdSurfaceDesc d{};
        d.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        d.width = left < BG_SURFACE_COLUMNS ? left : BG_SURFACE_COLUMNS;
        d.height = sky.height;
        d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        DdResult r = dd_create_surface(d3d_display.objects.dd, &d, &b.surfaces[j]);
        if (r != DD_OK) {
            // Strips made before the failure stay, and surface_count covers just those, so
            // free_bg_surfaces can still release them.
            b.surfaces[j] = nullptr;
            return log_dx_error("Error making bg surfaces", r);
        }
        convert_columns(b.surfaces[j], table, BG_SURFACE_COLUMNS * j, d.width);
        left -= d.width;
        b.surface_count++;
    }
}

void free_bg_surfaces() {
    D3dBackground& b = d3d_background;
    for (DdSurface*& s : b.surfaces) {
        if (s) dd_surface_release(s);
        s = nullptr;
    }
    b.surface_count = 0;
}

void remake_bg_surfaces() {
    if (!d3d_background.surfaces[0]) return;
    free_bg_surfaces();
    make_bg_surfaces();
}

// ---- draw_background ----

static void fill_target(const ScreenPoint& at, int32_t w, int32_t rows, uint32_t pixel) {
    if (rows <= 0 || w <= 0) return;
    DdRect r{at.x, at.y, at.x + w, at.y + rows};
    DdBltFx fx{};
    fx.fill_colour = pixel;
    dd_surface_blt(d3d_display.objects.draw_surface, &r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

// The picture rows from first on into target rows y .. y + rows - 1, in
// pieces from the surface that holds each column, wrapping to the first.
static void copy_picture_rows(const ScreenPoint& at, int32_t w, int32_t first, int32_t rows) {
    const D3dBackground& b = d3d_background;
    int32_t column = sky_picture.scroll_x, done = 0;
    // Example with a 1500-column picture, scroll_x 1200 and a 640-wide target: 80 columns come
    // from strip 1 at offset 560, then 220 from strip 2, then the column wraps to 0 and strip 0
    // supplies the last 340.
    while (done < w) {
        int32_t j = column / BG_SURFACE_COLUMNS;
        if (j >= b.surface_count || !b.surfaces[j]) return;
        int32_t in = column - BG_SURFACE_COLUMNS * j;
        int32_t surface_width = j + 1 < b.surface_count ? BG_SURFACE_COLUMNS : sky_picture.width - BG_SURFACE_COLUMNS * j;
        int32_t n = surface_width - in < w - done ? surface_width - in : w - done;
        DdRect src{in, first, in + n, first + rows};
        DdRect dst{at.x + done, at.y, at.x + done + n, at.y + rows};
        DdResult r = dd_surface_blt(d3d_display.objects.draw_surface, &dst, b.surfaces[j], &src, DDBLT_WAIT, nullptr);
        if (r != DD_OK) return log_dx_error("Error blitting backdrop", r);
        done += n;
        column = column + n >= sky_picture.width ? 0 : column + n;
    }
}

void draw_background(const ViewOrigin* origin, const ViewSize* size) {
    ViewOrigin p = origin ? *origin : ViewOrigin{0, 0};
    int32_t w = size->w, h = size->h;
    ScreenPoint at{view_origin.x + p.x, view_origin.y + p.y};
    // Called ahead of the early exits, so it runs even without a draw surface or in another
    // background mode, and before the scroll values are read below.
    update_sky_scroll(w, h);
    if (!d3d_display.objects.draw_surface) return;
    if (background_mode == 1) return fill_target(at, w, h, 0);
    if (background_mode != 0) return;
    const SkyPicture& s = sky_picture;
    int32_t picture_rows = s.pixels ? s.height : 0;
    int32_t top = s.scroll_y;
    // Rows above the picture exist only when top is negative: top -50 gives 50, capped at h.
    // Negating in 64 bits keeps the lowest 32-bit value from overflowing.
    int32_t above = top < 0 ? (-int64_t(top) < h ? -top : h) : 0;
    fill_target(at, w, above, screen_colours[s.top_colour & 0xFF]);
    if (above == h) return;
    // Target row t shows picture row top + t.
    int64_t end = int64_t(picture_rows) - top;
    // With 400 picture rows, top -50 and h 480, end is 450: target rows 0 to 49 take the top
    // colour, 50 to 449 show picture rows 0 to 399, and 450 to 479 take the bottom colour. Without
    // a picture, picture_rows is 0 and the two colours cover the whole target.
    int32_t below_from = int32_t(end < 0 ? 0 : end > h ? h : end);
    if (below_from < h) {
        fill_target(ScreenPoint{at.x, at.y + below_from}, w, h - below_from, screen_colours[s.bottom_colour & 0xFF]);
        if (below_from == 0) return;
    }
    int32_t rows = below_from - above;
    if (d3d_background.surface_count > 0 && rows > 0)
        copy_picture_rows(ScreenPoint{at.x, at.y + above}, w, top + above, rows);
}

// ---- movie call-backs ----

int blit_movie_frame(DdSurface* movie, uint32_t, uint32_t, int sx, int sy, int w, int h, int dx, int dy) {
    DdSurface* front = d3d_display.objects.primary;
    if (!front || !movie) return DDERR_INVALIDOBJECT;
    // The window's client area starts at the screen's top-left corner.
    DdRect dst{dx, dy, dx + w, dy + h}, src{sx, sy, sx + w, sy + h};
    DdSurfaceDesc fd{}, md{};
    DdResult r = dd_surface_lock_rect(front, &dst, &fd, DDLOCK_WAIT);
    if (r != DD_OK) return r;
    r = dd_surface_lock_rect(movie, &src, &md, DDLOCK_WAIT);
    if (r != DD_OK) {
        // The front surface is already locked at this point and would stay locked if this path
        // returned without releasing it.
        dd_surface_unlock(front, fd.pixels);
        return r;
    }
    uint8_t* out = static_cast<uint8_t*>(fd.pixels);
    const uint8_t* in = static_cast<const uint8_t*>(md.pixels);
    // Both pointers start at the top-left corner of their locked rectangle. Masking the low bit of
    // the front pitch keeps each output row on a 16-bit boundary.
    for (int y = 0; y < h; y++, out += fd.pitch & ~1, in += md.pitch)
        convert_row_16(reinterpret_cast<uint16_t*>(out), in, w);
    dd_surface_unlock(movie, md.pixels);
    dd_surface_unlock(front, fd.pixels);
    return DD_OK;
}
