// The 8-bit rasterizer on a level-like frame: the 600x360 view covered twice
// by perspective-correct textured triangles with edges of 10 to 60 pixels
// and once by affine ones. For each span set it prints megapixels per
// second, the median frame time, its time-stamp-counter cycles per pixel
// written, the median time of a memset of the same pixel count and the
// gather ratio: the frame's time over that of the simplest honest loop
// over the same spans (the frame's own rows, textures and lengths, each
// pixel one texel fetched at a plain affine step and stored, no set-up).
// Then the median time of an arena frame (the data tools' sample arena
// drawn by draw_arena from eye points around the room: transform, BSP walk,
// clipping and spans); the last line is "frame_ms=<median>
// cycles_per_pixel=<median> gather_ratio=<ratio>".
//
// The long run measures every span path the machine runs, the one start-up
// chooses last; --short (or ZEF_BENCH_SHORT=1) only that one, for about two
// seconds. Other arguments are ignored. The figures are reported, never
// judged.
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
#include "platform/cpuid.h"
#include "platform/space.h"
#include "share/loadmats.h"
#include "soft/fills.h"
#include "soft/raster.h"
#include "bench/arena_scene.h"
#include "bench/scene.h"

// The benchmark runs the software program's rasterizer.
const ProgramKind program_kind = PROGRAM_SOFT;

namespace {

using namespace bench_scene;
using namespace arena_scene;
using Clock = std::chrono::steady_clock;

// Not inlined, so that a profiler can count a layer whole.
[[gnu::noinline]] void draw_layer(const Layer& l) { draw_scene_layer(l); }

// One span of the frame as the plain loop walks it: n pixels from dest,
// u and v in 16.16 stepped by du and dv, the texel offset masked.
struct PlainSpan {
    uint8_t* dest;
    int32_t n;
    const uint8_t* texels;
    uint32_t mask;
    int32_t shift;
    int32_t u, v, du, dv;
};

std::vector<PlainSpan> plain_spans;
SpanRoutine drawing_table[SPAN_KINDS];

int32_t to_16(float f) {
    return int32_t(std::floor(f * 65536.0f));
}

// A row span as the set-up hands it over: u and v projected at both ends,
// the steps between them linear.
template <int KIND>
void record_row() {
    const SpanParams& p = span_params;
    int count = p.count > 0 ? p.count : 0;
    float w1 = p.w_right, u1 = p.u_right, v1 = p.v_right;
    if (KIND < SPAN_GROUP_ENDS) {
        w1 = p.w_left + float(count) * p.dw_dx;
        u1 = p.u_left + float(count) * p.du_dx;
        v1 = p.v_left + float(count) * p.dv_dx;
    }
    float ul = p.u_left / p.w_left, vl = p.v_left / p.w_left, ur = u1 / w1, vr = v1 / w1;
    float steps = float(count > 0 ? count : 1);
    plain_spans.push_back({p.dest, count + 1, p.texels, uint32_t(p.u_mask | p.v_mask), p.log2_width, to_16(ul),
                           to_16(vl), to_16((ur - ul) / steps), to_16((vr - vl) / steps)});
    drawing_table[KIND]();
}

// The rows of a filler's half triangle, walked from the state it starts
// from as the filler walks them; the filler itself then draws them.
template <int KIND>
void record_fill() {
    AffineFill a = affine_fill;
    drawing_table[KIND]();
    if (--a.rows <= 0)
        return;
    uint32_t width = a.step_carry - a.step;
    int shift = __builtin_ctz(width);
    // The whole parts of the steps: u from the low bits, taken as the
    // nearest to zero.
    auto whole = [&](uint32_t step, int32_t* du, int32_t* dv) {
        int32_t u = int32_t(step & (width - 1));
        if (u >= int32_t(width / 2))
            u -= int32_t(width);
        *du = u;
        *dv = (int32_t(step) - u) >> shift;
    };
    int32_t du, dv;
    whole(a.step, &du, &dv);
    du = du * 65536 + int32_t(a.du_frac >> 16);
    dv = dv * 65536 + int32_t(a.dv_frac >> 16);
    do {
        int left = a.long_x >> 16, right = a.short_x >> 16;
        int n = (left > right ? left - right : right - left) + 1;
        int32_t u = int32_t((a.texel_row & (width - 1)) << 16 | a.u_frac >> 16);
        int32_t v = int32_t((a.texel_row >> shift) << 16 | a.v_frac >> 16);
        if (left > right)
            plain_spans.push_back({a.row_ptr + right, n, a.texels, a.wrap_mask, shift, u + (n - 1) * du,
                                   v + (n - 1) * dv, -du, -dv});
        else
            plain_spans.push_back({a.row_ptr + left, n, a.texels, a.wrap_mask, shift, u, v, du, dv});
        step_fill_row(a, true);
    } while (--a.rows > 0);
}

const SpanRoutine recording_table[SPAN_KINDS] = {
    record_row<0>, record_row<1>,  record_row<2>,  record_row<3>,  record_row<4>,  record_row<5>,
    record_row<6>, record_row<7>, record_fill<8>, record_fill<9>, record_fill<10>, record_fill<11>};

// The spans of one frame with the span set in SpanTable.
void record_frame(const std::vector<Layer>& layers) {
    plain_spans.clear();
    memcpy(drawing_table, SpanTable, sizeof SpanTable);
    memcpy(SpanTable, recording_table, sizeof SpanTable);
    for (const Layer& l : layers)
        draw_layer(l);
    memcpy(SpanTable, drawing_table, sizeof SpanTable);
}

// The yardstick: each pixel one texel at a plain affine step, no set-up.
[[gnu::noinline]] void draw_plain_spans() {
    for (const PlainSpan& s : plain_spans) {
        // Locals throughout: the byte stores could alias the record.
        uint8_t* d = s.dest;
        const uint8_t* t = s.texels;
        const uint32_t mask = s.mask, du = uint32_t(s.du), dv = uint32_t(s.dv);
        const int n = s.n, shift = s.shift;
        uint32_t u = uint32_t(s.u), v = uint32_t(s.v);
        for (int i = 0; i < n; i++) {
            d[i] = t[(((v >> 16) << shift) + (u >> 16)) & mask];
            u += du;
            v += dv;
        }
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Figures {
    double frame_ms, persp_ms, affine_ms, memset_ms, plain_ms;
    double cycles;  // of the time-stamp counter, a frame
    size_t pixels;  // written by the plain loop, the frame's own count
    size_t spans;
};

// Samples frames, layer by layer, the plain loop over the frame's spans and
// the memset, in turn until the time is up.
Figures measure(const std::vector<Layer>& layers, double seconds) {
    record_frame(layers);
    size_t pixels = 0;
    for (const PlainSpan& s : plain_spans)
        pixels += size_t(s.n);
    std::vector<double> frame, persp, affine, fill, plain, cycles;
    Clock::time_point start = Clock::now();
    int frames = 0;
    while (frames < 20 || since(start) < seconds * 1000.0) {
        uint64_t c0 = cpu_read_tsc();
        Clock::time_point t0 = Clock::now();
        draw_layer(layers[0]);
        draw_layer(layers[1]);
        double p = since(t0);
        Clock::time_point t1 = Clock::now();
        draw_layer(layers[2]);
        double a = since(t1);
        cycles.push_back(double(cpu_read_tsc() - c0));
        frame.push_back(p + a);
        persp.push_back(p);
        affine.push_back(a);
        Clock::time_point t2 = Clock::now();
        draw_plain_spans();
        plain.push_back(since(t2));
        Clock::time_point t3 = Clock::now();
        // Three views' worth, each kept (the stores are not merged away).
        for (int i = 0; i < 3; i++) {
            memset(ViewBuffer, 16 + i + frames % 8, VIEW_BYTES);
            asm volatile("" ::: "memory");
        }
        fill.push_back(since(t3));
        frames++;
    }
    return {median(frame), median(persp), median(affine), median(fill), median(plain), median(cycles), pixels, plain_spans.size()};
}

// Median milliseconds of a frame of the arena: the view cleared, then
// draw_arena, the eye moving round the room frame by frame.
double measure_arena(Arena* arena, Camera* cam, double seconds) {
    std::vector<double> frame;
    Clock::time_point start = Clock::now();
    int frames = 0;
    while (frames < 20 || since(start) < seconds * 1000.0) {
        aim_round_the_room(cam, frames);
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

    static Camera view_camera;
    start_view(&view_camera);

    // Perspective: a wrapped texture and a plain one inside its texels;
    // affine: far away and flat enough for the shortcut.
    Scene scene;
    make_scene(&scene);
    const std::vector<Layer>& layers = scene.layers;
    size_t triangles = layers[0].tris.size() + layers[1].tris.size() + layers[2].tris.size();
    const double pixels = 3.0 * VIEW_BYTES;
    printf("raster_bench: %dx%d view, 2 perspective layers and 1 affine layer, %zu triangles%s\n", VIEW_WIDTH,
           VIEW_HEIGHT, triangles, short_run ? " (short run)" : "");

    // The path start-up chooses, after every other path the machine runs
    // (those only in the long run).
    double seconds = short_run ? 0.9 : 3.0;
    SpanPath best = span_path_of_processor();
    std::vector<SpanPath> paths;
    for (int p = 0; p < SPAN_PATHS && !short_run; p++)
        if (p != best && span_path_runs(SpanPath(p)))
            paths.push_back(SpanPath(p));
    paths.push_back(best);
    Figures last{};
    struct Set {
        const char* name;
        int family6;
    } sets[] = {{"family-6", 1}, {"pentium", 0}};
    for (SpanPath path : paths) {
        select_span_path(path);
        for (const Set& s : sets) {
            select_span_set(s.family6);
            last = measure(layers, seconds);
            printf("%-6s %-8s set: frame %.3f ms (%.0f Mpixel/s, %.2f cycles a pixel); perspective %.3f ms "
                   "(%.0f Mpixel/s); affine %.3f ms (%.0f Mpixel/s)\n",
                   span_path_names[path], s.name, last.frame_ms, mpix(pixels, last.frame_ms),
                   last.cycles / double(last.pixels), last.persp_ms, mpix(2.0 * VIEW_BYTES, last.persp_ms),
                   last.affine_ms, mpix(VIEW_BYTES, last.affine_ms));
            printf("%-6s %-8s set: plain loop over the same %zu spans, %zu pixels %.3f ms (gather ratio %.2f); "
                   "memset %.4f ms\n",
                   span_path_names[path], s.name, last.spans, last.pixels, last.plain_ms,
                   last.plain_ms > 0.0 ? last.frame_ms / last.plain_ms : 0.0, last.memset_ms);
        }
    }
    // An arena frame with the same set.
    init_vertex_pool();
    camera_level = 1;
    memset(static_cast<void*>(hero_record()), 0, sizeof(Damp));
    Arena* arena = make_sample_arena();
    double arena_ms = measure_arena(arena, &view_camera, short_run ? 0.5 : 3.0);
    printf("arena frame (%s): %.3f ms (sample arena, %d triangles, eye moving round the room)\n",
           span_path_names[best], arena_ms, arena->triangle_count);

    // The last line: the path start-up chooses, with the set that every
    // processor but Intel's family 6 gets.
    printf("frame_ms=%.3f cycles_per_pixel=%.2f gather_ratio=%.2f\n", last.frame_ms,
           last.cycles / double(last.pixels), last.plain_ms > 0.0 ? last.frame_ms / last.plain_ms : 0.0);
    return 0;
}
