// The 8-bit rasterizer on a level-like frame: the 600x360 view covered twice
// by perspective-correct textured triangles with edges of 10 to 60 pixels
// and once by affine ones. Prints megapixels per second, the median frame
// time and its ratio to a memset of the same pixel count in the same run;
// then the median time of an arena frame (the data tools' sample arena
// drawn by draw_arena from eye points around the room: transform, BSP walk,
// clipping and spans); the last line is "frame_ms=<median>
// memset_ratio=<ratio>".
//
// --short (or ZEF_BENCH_SHORT=1) runs for about two seconds; other
// arguments are ignored. The figures are reported, never judged.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "main/app/config.h"
#include "main/app/control.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/render/arena.h"
#include "main/render/bsp.h"
#include "main/render/mesh.h"
#include "main/render/vertex.h"
#include "tools/zefdata/mesh.h"
#include "tools/zefdata/room.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/camera.h"
#include "main/render/clip.h"
#include "platform/space.h"
#include "share/loadmats.h"
#include "soft/fills.h"
#include "soft/raster.h"

// The benchmark runs the software program's rasterizer.
const ProgramKind program_kind = PROGRAM_SOFT;

namespace {

using Clock = std::chrono::steady_clock;

struct Tri {
    ScreenVertex v[3];
    TexCoord t[3];
    const Material* m;
};

struct Layer {
    std::vector<Tri> tris;
    int force_pcorrect;
};

Material make_material(int log2_size, int flags, float persp_depth, float persp_ratio) {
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
std::vector<float> cuts(float end) {
    std::vector<float> c = {0.0f};
    while (c.back() < end - 70.0f)
        c.push_back(c.back() + 10.0f + float(random_below(51)));
    c.push_back(end);
    return c;
}

void order(Tri& t) {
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
Layer make_layer(const Material* m, float depth, float depth_range, float texel_scale, int force) {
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

void draw_layer(const Layer& l) {
    config.ForcePCorrect = l.force_pcorrect;
    for (const Tri& t : l.tris)
        draw_textured_triangle(t.m, &t.v[0], &t.v[1], &t.v[2], &t.t[0], &t.t[1], &t.t[2]);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Figures {
    double frame_ms, persp_ms, affine_ms, memset_ms;
};

// Samples frames, layer by layer, and the memset, in turn until the time
// is up.
Figures measure(const std::vector<Layer>& layers, double seconds) {
    std::vector<double> frame, persp, affine, fill;
    Clock::time_point start = Clock::now();
    int frames = 0;
    while (frames < 20 || since(start) < seconds * 1000.0) {
        Clock::time_point t0 = Clock::now();
        draw_layer(layers[0]);
        draw_layer(layers[1]);
        double p = since(t0);
        Clock::time_point t1 = Clock::now();
        draw_layer(layers[2]);
        double a = since(t1);
        frame.push_back(p + a);
        persp.push_back(p);
        affine.push_back(a);
        Clock::time_point t2 = Clock::now();
        // Three views' worth, each kept (the stores are not merged away).
        for (int i = 0; i < 3; i++) {
            memset(ViewBuffer, 16 + i + frames % 8, VIEW_BYTES);
            asm volatile("" ::: "memory");
        }
        fill.push_back(since(t2));
        frames++;
    }
    return {median(frame), median(persp), median(affine), median(fill)};
}

// The sample arena with its materials, in the game space as a level has it.
Arena* make_sample_arena() {
    Bytes image = mti_image("SAMPLE.MTI", sample_room_materials());
    auto* mti = static_cast<uint8_t*>(space_alloc(image.size()));
    memcpy(mti, image.data(), image.size());
    clear_materials();
    parse_materials(mti, uint32_t(image.size()), "SAMPLE.MTI", &material_state.level_count,
                    &material_state.level_list, nullptr);
    material_state.level_image = mti;
    Bytes mesh = mesh_block(build_room_mesh(sample_room()));
    auto* block = static_cast<uint8_t*>(space_alloc(mesh.size()));
    memcpy(block, mesh.data(), mesh.size());
    MeshInfo info;
    unpack_mesh(block, uint32_t(mesh.size()), "sample", &info);
    auto* arena = static_cast<Arena*>(space_calloc(sizeof(Arena)));
    set_arena_mesh(arena, info);
    arena->face_materials = map_face_materials_quiet(arena->face_name_count, arena->face_names, nullptr);
    return arena;
}

// A camera at the eye looking along the heading (degrees), level.
void aim_camera(Camera* cam, Vector eye, float heading) {
    float c = std::cos(heading * 0.017453292f), s = std::sin(heading * 0.017453292f);
    const float rows[3][3] = {{s, -c, 0}, {0, 0, -1}, {c, s, 0}};
    for (int i = 0; i < 3; i++) {
        for (int k = 0; k < 3; k++) cam->view_matrix.m[4 * i + k] = rows[i][k];
        cam->view_matrix.m[4 * i + 3] = -(rows[i][0] * eye.x + rows[i][1] * eye.y + rows[i][2] * eye.z);
    }
    cam->eye = eye;
}

// Median milliseconds of a frame of the arena: the view cleared, then
// draw_arena, the eye moving round the room frame by frame.
double measure_arena(Arena* arena, Camera* cam, double seconds) {
    std::vector<double> frame;
    Clock::time_point start = Clock::now();
    int frames = 0;
    while (frames < 20 || since(start) < seconds * 1000.0) {
        float a = float(frames % 72) * 5.0f;
        aim_camera(cam, {512 + 300 * std::cos(a * 0.017453292f), 384 + 200 * std::sin(a * 0.017453292f), 200},
                   a + 150.0f);
        Clock::time_point t0 = Clock::now();
        memset(ViewBuffer, 0, VIEW_BYTES);
        draw_arena(arena);
        frame.push_back(since(t0));
        frames++;
    }
    return median(frame);
}

double mpix(double pixels, double ms) {
    return ms > 0.0 ? pixels / (ms * 1000.0) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    bool short_run = getenv("ZEF_BENCH_SHORT") && strcmp(getenv("ZEF_BENCH_SHORT"), "0") != 0;
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--short") == 0)
            short_run = true;

    space_init();
    std::vector<uint8_t> view_block(VIEW_BLOCK_BYTES, 0);
    ViewBuffer = view_block.data() + VIEW_PITCH;
    static Camera view_camera;
    view_camera.zoom = view_camera.projection = 2.4f;
    camera = &view_camera;
    floor_span_mode = 0;
    init_raster_tables();
    zef_srand(12345);

    // Perspective: a wrapped texture and a plain one inside its texels;
    // affine: far away and flat enough for the shortcut.
    Material wrapped = make_material(7, MATERIAL_WRAP, 1.0e16f, 1.0f);
    Material plain = make_material(8, 0, 1.0e16f, 1.0f);
    Material far = make_material(6, MATERIAL_WRAP, 1.0f, 0.01f);
    std::vector<Layer> layers = {make_layer(&wrapped, 3.0f, 4.0f, 0.5f, 1),
                                 make_layer(&plain, 2.0f, 6.0f, 0.42f, 1),
                                 make_layer(&far, 40.0f, 2.0f, 0.25f, 0)};
    size_t triangles = layers[0].tris.size() + layers[1].tris.size() + layers[2].tris.size();
    const double pixels = 3.0 * VIEW_BYTES;
    printf("raster_bench: %dx%d view, 2 perspective layers and 1 affine layer, %zu triangles%s\n", VIEW_WIDTH,
           VIEW_HEIGHT, triangles, short_run ? " (short run)" : "");

    double seconds = short_run ? 0.9 : 5.0;
    Figures last{};
    struct Set {
        const char* name;
        int family6;
    } sets[] = {{"family-6", 1}, {"pentium", 0}};
    for (const Set& s : sets) {
        select_span_set(s.family6);
        last = measure(layers, seconds);
        printf("%-8s set: frame %.3f ms (%.0f Mpixel/s); perspective %.3f ms (%.0f Mpixel/s); affine %.3f ms "
               "(%.0f Mpixel/s); memset %.4f ms\n",
               s.name, last.frame_ms, mpix(pixels, last.frame_ms), last.persp_ms, mpix(2.0 * VIEW_BYTES, last.persp_ms),
               last.affine_ms, mpix(VIEW_BYTES, last.affine_ms), last.memset_ms);
    }
    // An arena frame with the same set.
    init_vertex_pool();
    camera_level = 1;
    memset(static_cast<void*>(hero_record()), 0, sizeof(Damp));
    Arena* arena = make_sample_arena();
    double arena_ms = measure_arena(arena, &view_camera, short_run ? 0.5 : 3.0);
    printf("arena    frame: %.3f ms (sample arena, %d triangles, eye moving round the room)\n", arena_ms,
           arena->triangle_count);

    // The last line: the set that every processor but Intel's family 6 gets.
    double ratio = last.memset_ms > 0.0 ? last.frame_ms / last.memset_ms : 0.0;
    printf("frame_ms=%.3f memset_ratio=%.1f\n", last.frame_ms, ratio);
    return 0;
}
