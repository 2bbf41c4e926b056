// The level-like scene of the rasterizer benchmarks: meshes over the whole
// 600x360 view, cells of 10 to 60 pixels a side cut into two triangles, each
// layer one procedural checkered material; built from the game's random
// generator, so every run and every benchmark gets the same triangles.
#pragma once
#include <utility>
#include <vector>

#include "main/app/config.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/camera.h"
#include "main/render/clip.h"
#include "platform/space.h"
#include "share/loadmats.h"
#include "soft/fills.h"
#include "soft/raster.h"

namespace bench_scene {

struct Tri {
    ScreenVertex v[3];
    TexCoord t[3];
    const Material* m;
};

struct Layer {
    std::vector<Tri> tris;
    int force_pcorrect;
};

inline Material make_material(int log2_size, int flags, float persp_depth, float persp_ratio) {
    int size = 1 << log2_size;
    auto* texels = static_cast<uint8_t*>(space_alloc(size_t(size) * size_t(size)));
    for (int v = 0; v < size; v++)
        for (int u = 0; u < size; u++)
            texels[v * size + u] = uint8_t(64 + ((u >> 3) ^ (v >> 3)) % 8 * 16 + (u + v) % 16);
    Material m{};
    m.log2_width = log2_size;
    m.width = m.height = size;
    m.flags = flags;
    m.u_mask = size - 1;
    m.v_mask = (size - 1) << log2_size;
    m.u_high_mask = -size;
    m.persp_depth = persp_depth;
    m.persp_ratio = persp_ratio;
    m.texels = texels;
    return m;
}

// Cut points 0 .. end with gaps of 10 to 60 pixels.
inline std::vector<float> cuts(float end) {
    std::vector<float> c = {0.0f};
    while (c.back() < end - 70.0f)
        c.push_back(c.back() + 10.0f + float(random_below(51)));
    c.push_back(end);
    return c;
}

inline void order(Tri& t) {
    auto swap_if = [&](int i, int j) {
        if (t.v[i].sy > t.v[j].sy) {
            std::swap(t.v[i], t.v[j]);
            std::swap(t.t[i], t.t[j]);
        }
    };
    swap_if(0, 1);
    swap_if(1, 2);
    swap_if(0, 1);
}

// A mesh over the whole view: cells of 10 to 60 pixels a side, each cut
// into two triangles; depth grows across and down the view.
inline Layer make_layer(const Material* m, float depth, float depth_range, float texel_scale, int force) {
    Layer layer;
    layer.force_pcorrect = force;
    std::vector<float> xs = cuts(599.9f), ys = cuts(359.9f);
    auto corner = [&](float x, float y, ScreenVertex* v, TexCoord* t) {
        *v = ScreenVertex{};
        v->sx = x;
        v->sy = y;
        v->z = depth + depth_range * (x / 600.0f + y / 360.0f) * 0.5f;
        t->u = x * texel_scale;
        t->v = y * texel_scale;
    };
    for (size_t j = 0; j + 1 < ys.size(); j++)
        for (size_t i = 0; i + 1 < xs.size(); i++) {
            float x0 = xs[i], x1 = xs[i + 1], y0 = ys[j], y1 = ys[j + 1];
            Tri a, b;
            a.m = b.m = m;
            corner(x0, y0, &a.v[0], &a.t[0]);
            corner(x1, y0, &a.v[1], &a.t[1]);
            corner(x0, y1, &a.v[2], &a.t[2]);
            corner(x1, y0, &b.v[0], &b.t[0]);
            corner(x1, y1, &b.v[1], &b.t[1]);
            corner(x0, y1, &b.v[2], &b.t[2]);
            order(a);
            order(b);
            layer.tris.push_back(a);
            layer.tris.push_back(b);
        }
    return layer;
}


// The three layers of a frame: two perspective-correct (a wrapped texture
// and a plain one inside its texels), then a far affine one.
struct Scene {
    Material wrapped, plain, far;
    std::vector<Layer> layers;
};

// One layer as the rasterizer benchmark draws it.
inline void draw_scene_layer(const Layer& l) {
    config.ForcePCorrect = l.force_pcorrect;
    for (const Tri& t : l.tris) draw_textured_triangle(t.m, &t.v[0], &t.v[1], &t.v[2], &t.t[0], &t.t[1], &t.t[2]);
}

inline void make_scene(Scene* s) {
    s->wrapped = make_material(7, MATERIAL_WRAP, 1.0e16f, 1.0f);
    s->plain = make_material(8, 0, 1.0e16f, 1.0f);
    s->far = make_material(6, MATERIAL_WRAP, 1.0f, 0.01f);
    s->layers = {make_layer(&s->wrapped, 3.0f, 4.0f, 0.5f, 1), make_layer(&s->plain, 2.0f, 6.0f, 0.42f, 1),
                 make_layer(&s->far, 40.0f, 2.0f, 0.25f, 0)};
}

// The game space, the view with its guard rows, a camera of the game's zoom
// and the rasterizer's tables; every span drawn with the spans of rows of
// varying depth. The generator is seeded for make_scene.
inline void start_view(Camera* view_camera) {
    static std::vector<uint8_t> view_block;
    space_init();
    view_block.assign(VIEW_BLOCK_BYTES, 0);
    ViewBuffer = view_block.data() + VIEW_PITCH;
    view_camera->zoom = view_camera->projection = 2.4f;
    camera = view_camera;
    floor_span_mode = 0;
    init_raster_tables();
    zef_srand(12345);
}

}  // namespace bench_scene
