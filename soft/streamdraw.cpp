// game_soft's drawing of the stream: the translucent tube segment by segment
// far to near with the actors of each segment after its walls, and the
// background scrolled by the camera's turn.
#include <cstring>

#include "main/aliens/alien.h"
#include "main/app/sprite.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/camera.h"
#include "main/level/streamtube.h"
#include "main/render/bsp.h"
#include "main/render/clip.h"
#include "main/render/stereo.h"
#include "main/render/vertex.h"

namespace {

ScreenVertex ring_a[STREAM_RING_POINTS], ring_b[STREAM_RING_POINTS];

void draw_walls(int segment, const ScreenVertex* near_ring, const ScreenVertex* far_ring, int bank) {
    const int slot = segment & (STREAM_SEGMENTS - 1);
    const StreamPlane* planes = stream.wall_planes[slot];
    const uint8_t* colours = stream.wall_colours[slot];
    for (int k = 0; k < STREAM_RING_POINTS; k++) {
        const int k1 = (k + 1) & (STREAM_RING_POINTS - 1);
        draw_stream_wall(&near_ring[k], &far_ring[k1], &near_ring[k1], &planes[2 * k],
                         stream_wall_code(bank, colours[2 * k]));
        draw_stream_wall(&near_ring[k], &far_ring[k], &far_ring[k1], &planes[2 * k + 1],
                         stream_wall_code(bank, colours[2 * k + 1]));
    }
}

int wrap(int v, int n) {
    v %= n;
    return v < 0 ? v + n : v;
}

}  // namespace

void draw_stream_wall(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, const StreamPlane* plane,
                      int code) {
    const Vector e = camera->eye, n = plane->normal;
    if (e.x * n.x + e.y * n.y + e.z * n.z + plane->d < 0.0f) return;
    static const TexCoord none{0.0f, 0.0f};
    clip_triangle(a, b, c, &none, &none, &none, code);
}

void draw_stream_tube() {
    begin_stream_actors();
    if (stream.head - stream.tail < 2) return;
    ScreenVertex* far_ring = ring_a;
    ScreenVertex* near_ring = ring_b;
    transform_stream_ring(stream.head - 1, far_ring);
    for (int n = stream.head - 2; n >= stream.tail; n--) {
        transform_stream_ring(n, near_ring);
        draw_walls(n, near_ring, far_ring, stream_bank(n - stream.tail));
        draw_stream_actors(n, draw_stream_light, draw_stream_planet);
        ScreenVertex* t = far_ring;
        far_ring = near_ring;
        near_ring = t;
    }
}

// game_soft draws through its palette: nothing to make or free.
void enter_stream_display() {}
void leave_stream_display() {}

void draw_stream_background() {
    const Matrix r = camera->axes;
    const Matrix& q = stream_view.previous_axes;
    stream_view.bg_v += trunc_i32(0.5f * (r.m[6] * q.m[10] - r.m[10] * q.m[6]) * 360.0f);
    stream_view.bg_u += trunc_i32(0.5f * (r.m[0] * q.m[4] - r.m[4] * q.m[0]) * 600.0f);
    // Onto the view before the eye's shift: a turn that is no number gives
    // the word's lowest value, which the shift would take past it.
    stream_view.bg_u = wrap(stream_view.bg_u, VIEW_WIDTH);
    if (game_state.stereo_view) stream_view.bg_u -= eye_pixel_shift;
    stream_view.previous_axes = r;
    stream_view.bg_u = wrap(stream_view.bg_u, VIEW_WIDTH);
    stream_view.bg_v = wrap(stream_view.bg_v, VIEW_HEIGHT);
    if (stream.bg.pixels) fill_stream_background(stream.bg.pixels, stream_view.bg_u, stream_view.bg_v);
}

void fill_stream_background(const uint8_t* picture, int u, int v) {
    for (int r = 0; r < VIEW_HEIGHT; r++) {
        const uint8_t* row = picture + size_t(wrap(v + r, VIEW_HEIGHT)) * VIEW_WIDTH;
        uint8_t* out = ViewBuffer + size_t(r) * VIEW_PITCH;
        memcpy(out, row + u, size_t(VIEW_WIDTH - u));
        memcpy(out + (VIEW_WIDTH - u), row, size_t(u));
    }
}
