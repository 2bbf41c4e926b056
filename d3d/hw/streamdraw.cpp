// The hardware programs' stream: the tube as translucent Gouraud triangles
// whose vertex colours fade in with distance, the lights as billboards of
// the stream's actor texture, and what the stream's start makes for them.
#include <cstring>

#include "d3d/hw/backend.h"
#include "d3d/hw/billboard.h"
#include "d3d/hw/gouraud.h"
#include "d3d/hw/screen16.h"
#include "d3d/hw/streamdraw.h"
#include "main/aliens/alien.h"
#include "main/level/camera.h"
#include "main/level/streamtube.h"
#include "main/render/bsp.h"
#include "main/render/maths.h"
#include "main/render/vertex.h"
#include "platform/space.h"
#include "share/loadmats.h"

namespace {

constexpr int FARTHEST_CODE = -1029 - 64 * (STREAM_BANKS - 1);  // -1349
constexpr float ACTOR_TEXELS = 64.0f;                           // the actor texture's side

struct TubeRing {
    ScreenVertex v[STREAM_RING_POINTS];
    int code[STREAM_RING_POINTS];
};
TubeRing rings[2];

// The LIGHT picture as a texture; the record lives in the game space
// because the billboard's face-material table refers to it.
Material* actor_texture;

// Point i takes the colour of wall 2i, the first triangle it starts.
void code_ring(int segment, int base, TubeRing* r) {
    const uint8_t* colours = stream.wall_colours[segment & (STREAM_SEGMENTS - 1)];
    for (int i = 0; i < STREAM_RING_POINTS; i++) r->code[i] = base - colours[2 * i];
}

void draw_walls(int segment, const TubeRing& a, const TubeRing& b) {
    const StreamPlane* planes = stream.wall_planes[segment & (STREAM_SEGMENTS - 1)];
    for (int i = 0; i < STREAM_RING_POINTS; i++) {
        const int i1 = (i + 1) & (STREAM_RING_POINTS - 1);
        const StreamPlane p = planes[2 * i], q = planes[2 * i + 1];
        const float pf[4] = {p.normal.x, p.normal.y, p.normal.z, p.d};
        const float qf[4] = {q.normal.x, q.normal.y, q.normal.z, q.d};
        draw_shaded_face(&b.v[i], &a.v[i1], &b.v[i1], pf, b.code[i], a.code[i1], b.code[i1]);
        draw_shaded_face(&b.v[i], &a.v[i], &a.v[i1], qf, b.code[i], a.code[i], a.code[i1]);
    }
}

// The planet keeps the core's sprite: a blit into the screen, so the batch
// of farther walls is drawn first.
void draw_stream_rider(ViewObject* o) {
    suspend_scene();
    draw_stream_planet(o);
    resume_scene();
}

}  // namespace

void draw_stream_actor(ViewObject* o) {
    const Alien* a = static_cast<const Alien*>(o->object);
    if (!actor_texture || !actor_texture->texels) return;
    const Matrix w = a->world_matrix;
    const Vector p{w.m[3], w.m[7], w.m[11]};
    ScreenVertex v;
    const Matrix view = camera->view_matrix;
    transform_vertex(&view, &p, &v);
    if (v.z < BILLBOARD_NEAR || !screen_reachable(v.sx, v.sy)) return;
    const int32_t s = trunc_i32(float(camera->view_width) * a->scale / (v.z * camera->zoom));
    if (s <= 0) return;
    const float half = float(s >> 3), texels_a_pixel = 256.0f / float(s);
    draw_billboard(Billboard{v.sx, v.sy, v.z, half, half, 0.0f, 0.0f, ACTOR_TEXELS, ACTOR_TEXELS, texels_a_pixel,
                             texels_a_pixel},
                   actor_texture);
}

void draw_stream_tube() {
    begin_stream_actors();
    if (stream.head - stream.tail < 2) return;
    begin_3d_frame();
    TubeRing* far_ring = &rings[0];
    TubeRing* near_ring = &rings[1];
    transform_stream_ring(stream.head - 1, far_ring->v);
    for (int& c : far_ring->code) c = FARTHEST_CODE;
    for (int n = stream.head - 2; n >= stream.tail; n--) {
        transform_stream_ring(n, near_ring->v);
        code_ring(n, stream_wall_code(stream_bank(n - stream.tail), 0), near_ring);
        draw_walls(n, *far_ring, *near_ring);
        draw_stream_actors(n, draw_stream_actor, draw_stream_rider);
        TubeRing* t = far_ring;
        far_ring = near_ring;
        near_ring = t;
    }
    end_3d_frame();
}

void fill_stream_colours() {
    uint8_t ramp[STREAM_RAMP_COLOURS][3];
    stream_ramp_colours(ramp);
    for (int k = 0; k < STREAM_BANKS; k++)
        for (int i = 0; i < STREAM_RAMP_COLOURS; i++)
            translucent_colours[64 * k + i] = uint32_t(STREAM_BANK_WEIGHTS[k]) << 24 | uint32_t(ramp[i][0]) << 16 |
                                              uint32_t(ramp[i][1]) << 8 | ramp[i][2];
}

void enter_stream_display() {
    fill_stream_colours();
    set_texture_palette(stream.palette, 3);
    set_texture_mode(3);
    if (!actor_texture) actor_texture = static_cast<Material*>(space_calloc(sizeof(Material)));
    if (actor_texture) {
        // One frame rows of its own width apart: no wrap masks to pad it for.
        *actor_texture = Material{};
        actor_texture->width = stream.light.width;
        actor_texture->height = stream.light.height;
        actor_texture->flags = MATERIAL_MASKED | 1 << 16;
        actor_texture->texels = stream.light.pixels;
        memcpy(actor_texture->name, "LIGHT", 5);
        make_texture(actor_texture);
    }
    make_stream_bg_surface();
}

void leave_stream_display() {
    if (actor_texture) {
        free_texture(actor_texture);
        actor_texture->texels = nullptr;
    }
    free_stream_bg_surface();
}
