// The stream's scrolling background in the Direct3D programs.
#include "d3d/device/streambg.h"

#include "d3d/device/device.h"
#include "d3d/device/display.h"
#include "d3d/hw/screen16.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/camera.h"
#include "main/level/streamtube.h"
#include "main/render/maths.h"
#include "main/render/stereo.h"

// Keeps the stream's 8-bit background as a 16-bit system-memory surface and copies it, scrolled
// and wrapped, onto the view. make_stream_bg_surface converts the picture once with the stream's
// palette, so a later change of picture or palette shows only after another call.
// draw_stream_background turns the camera's movement since its last call into a scroll offset kept
// in stream_view, then covers the view with up to four blits. A null stream_bg_surface means there
// is no background to draw.
DdSurface* stream_bg_surface;

namespace {

void convert_picture(DdSurface* s, const uint16_t* table) {
    DdSurfaceDesc d{};
    DdResult r = dd_surface_lock(s, &d, DDLOCK_WAIT);
    if (r != DD_OK) {
        // A surface that could not be filled is released and its pointer cleared, so the draw
        // skips it instead of showing undefined pixels.
        log_dx_error("Error making bg surface", r);
        dd_surface_release(s);
        stream_bg_surface = nullptr;
        return;
    }
    const uint8_t* picture = stream.bg.pixels;
    uint16_t* row = static_cast<uint16_t*>(d.pixels);
    // The pitch is in bytes while row steps in 16-bit pixels.
    const int32_t pitch = d.pitch / 2;
    for (int y = 0; y < VIEW_HEIGHT; y++, row += pitch, picture += VIEW_WIDTH)
        for (int x = 0; x < VIEW_WIDTH; x++) row[x] = table[picture[x]];
    dd_surface_unlock(s, d.pixels);
}

int32_t wrap(int32_t v, int32_t n) {
    // The remainder keeps the sign of v, so a negative one is lifted into range: v -30 with n 600
    // gives 570.
    v %= n;
    return v < 0 ? v + n : v;
}

// The sum is formed in floating point and truncated as a whole.
int32_t scrolled(int32_t offset, float range, float turn) { return trunc_i32(float(offset) + range * turn); }

void blit(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx, int32_t dy) {
    DdRect src{sx0, sy0, sx1, sy1};
    // Both rectangles have the same size, so the blit copies without stretching.
    DdRect dst{dx, dy, dx + sx1 - sx0, dy + sy1 - sy0};
    dd_surface_blt(d3d_display.objects.draw_surface, &dst, stream_bg_surface, &src, DDBLT_WAIT, nullptr);
}

}  // namespace

void make_stream_bg_surface() {
    // Releasing the old surface first lets this be called again without a leak, and leaves the
    // pointer null if the next check returns.
    free_stream_bg_surface();
    if (!stream.bg.pixels || !d3d_display.objects.dd) return;
    uint16_t table[256];
    for (int i = 0; i < 256; i++) {
        const uint8_t* c = stream.palette + 3 * i;
        table[i] = pack_pixel(c[0], c[1], c[2]);
    }
    DdSurfaceDesc d{};
    d.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    d.width = VIEW_WIDTH;
    d.height = VIEW_HEIGHT;
    d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    DdResult r = dd_create_surface(d3d_display.objects.dd, &d, &stream_bg_surface);
    if (r != DD_OK) {
        stream_bg_surface = nullptr;
        return log_dx_error("Error making bg surface", r);
    }
    convert_picture(stream_bg_surface, table);
}

void free_stream_bg_surface() {
    if (stream_bg_surface) dd_surface_release(stream_bg_surface);
    stream_bg_surface = nullptr;
}

void draw_stream_background() {
    StreamView& s = stream_view;
    const Matrix m = camera->axes;
    const Matrix& p = s.previous_axes;
    // Unchanged axes make both differences 0 and the offset stays put. A difference of 0.25 moves
    // bg_v by 45 and bg_u by 75.
    s.bg_v = scrolled(s.bg_v, 180.0f, m.m[6] * p.m[10] - m.m[10] * p.m[6]);
    // Onto the view before the eye's shift: a turn that is no number gives
    // the word's lowest value, which the shift would take past it.
    s.bg_u = wrap(scrolled(s.bg_u, 300.0f, m.m[0] * p.m[4] - m.m[4] * p.m[0]), VIEW_WIDTH);
    if (game_state.stereo_view) s.bg_u -= eye_pixel_shift;
    // p refers to this same field, so it may be overwritten only after both offsets are worked
    // out.
    s.previous_axes = m;
    s.bg_u = wrap(s.bg_u, VIEW_WIDTH);
    s.bg_v = wrap(s.bg_v, VIEW_HEIGHT);
    // Checked after the scroll update, so the offsets keep following the camera even when nothing
    // can be drawn.
    if (!stream_bg_surface || !d3d_display.objects.draw_surface) return;
    const int32_t x = s.bg_u, y = s.bg_v, vx = view_origin.x, vy = view_origin.y;
    const int32_t w = VIEW_WIDTH, h = VIEW_HEIGHT;
    // The view is filled from the picture's part right of x and below y, then from the parts that
    // wrap round. In a 600 x 360 view with x 100 and y 60, this copies 500 x 300 pixels, and the
    // others add 500 x 60 below, 100 x 300 at the right and 100 x 60 in the corner.
    blit(x, y, w, h, vx, vy);
    if (y > 0) blit(x, 0, w, y, vx, vy + h - y);
    // At x 0 the blits above already span the full width, and the remaining ones would have empty
    // rectangles.
    if (x == 0) return;
    blit(0, y, x, h, vx + w - x, vy);
    if (y > 0) blit(0, 0, x, y, vx + w - x, vy + h - y);
}
