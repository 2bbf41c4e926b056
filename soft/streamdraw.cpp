// game_soft's drawing of the stream: the translucent tube segment by segment
// far to near with the actors of each segment after its walls, the light and
// planet sprites, and the background scrolled by the camera's turn.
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

constexpr float NEAR_DEPTH = 0.05f;
constexpr float SPRITE_SCALE = 600.0f / 2.4f;  // view width over the camera's zoom

ScreenVertex ring_a[STREAM_RING_POINTS], ring_b[STREAM_RING_POINTS];
ViewObject objects[STREAM_VIEW_OBJECTS];
int object_count;

void transform_ring(int segment, ScreenVertex* out) {
    const Vector* ring = stream.ring[segment & (STREAM_SEGMENTS - 1)];
    const Matrix view = camera->view_matrix;
    for (int k = 0; k < STREAM_RING_POINTS; k++) transform_vertex(&view, &ring[k], &out[k]);
}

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

float camera_depth(const Vector& p) {
    const Matrix& v = camera->view_matrix;
    return v.m[8] * p.x + v.m[9] * p.y + v.m[10] * p.z + v.m[11];
}

// The segment's actors as entries of the frame's list, drawn after its walls.
void draw_actors(int segment) {
    ViewObject* first = nullptr;
    ViewObject** link = &first;
    for (Alien* a = stream.actors[segment & (STREAM_SEGMENTS - 1)]; a; a = a->next) {
        if (object_count >= STREAM_VIEW_OBJECTS) break;
        ViewObject* o = &objects[object_count++];
        *o = ViewObject{};
        o->object = a;
        o->depth = camera_depth(a->position);
        if (a->type) {
            const Matrix view = camera->view_matrix, world = a->world_matrix;
            Matrix m;
            compose_matrix(&view, &world, &m);
            a->view_matrix = m;
            o->draw = draw_alien;
        } else {
            o->draw = a == stream.planet_actor ? draw_stream_planet : draw_stream_light;
            o->flags = VO_SORT_ITEM;
        }
        *link = o;
        link = &o->link;
    }
    if (first) draw_node_objects(first, false);
}

void draw_sprite_actor(ViewObject* o, const StreamPicture& picture) {
    const Alien* a = static_cast<const Alien*>(o->object);
    const Vector p = a->position;
    ScreenVertex v;
    const Matrix view = camera->view_matrix;
    transform_vertex(&view, &p, &v);
    if (v.z < NEAR_DEPTH || !picture.pixels) return;
    ScaledSprite s{};
    s.x = trunc_i32(v.sx);
    s.y = trunc_i32(v.sy);
    s.x_scale = s.y_scale = trunc_i32(SPRITE_SCALE * a->scale / v.z);
    s.width = picture.width;
    s.height = picture.height;
    s.pixels = a->anim ? a->anim.get() : picture.pixels;
    s.span = span_copy_transparent;
    draw_scaled_sprite(&s);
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
    object_count = 0;
    if (stream.head - stream.tail < 2) return;
    ScreenVertex* far_ring = ring_a;
    ScreenVertex* near_ring = ring_b;
    transform_ring(stream.head - 1, far_ring);
    for (int n = stream.head - 2; n >= stream.tail; n--) {
        transform_ring(n, near_ring);
        draw_walls(n, near_ring, far_ring, stream_bank(n - stream.tail));
        draw_actors(n);
        ScreenVertex* t = far_ring;
        far_ring = near_ring;
        near_ring = t;
    }
}

void draw_stream_light(ViewObject* o) { draw_sprite_actor(o, stream.light); }
void draw_stream_planet(ViewObject* o) { draw_sprite_actor(o, stream.planet); }

void draw_stream_background() {
    const Matrix r = camera->axes;
    const Matrix& q = stream_view.previous_axes;
    stream_view.bg_v += trunc_i32(0.5f * (r.m[6] * q.m[10] - r.m[10] * q.m[6]) * 360.0f);
    stream_view.bg_u += trunc_i32(0.5f * (r.m[0] * q.m[4] - r.m[4] * q.m[0]) * 600.0f);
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
