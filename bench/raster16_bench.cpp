// raster16 through the execute-buffer device on the 8-bit benchmark's
// level-like scene: its three layers as textured triangles in batches of at
// most 1023 vertices (written as the game writes them), then 100 keyed
// billboards and 300 lines, into the 640x480 5:6:5 surface. For nearest
// filtering and for the game's default states (bilinear filtering, the
// third layer blended and Gouraud-shaded) it prints megapixels per second
// and the median frame time, each against the same run's 8-bit frame of the
// three layers; the last line is "nearest_ratio=<r> default_ratio=<r>"
// (each 16-bit frame's time over the 8-bit one's). The 8-bit frame takes
// the span path start-up chooses for this processor. The three frames take
// turns in one loop and both ratios divide by the one median of the 8-bit
// frames, so a noisy spell moves all three alike and not one ratio alone.
//
// --short (or ZEF_BENCH_SHORT=1) runs for about two seconds; other
// arguments are ignored. The figures are reported, never judged.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/scene.h"
#include "bench/timing.h"
#include "main/app/config.h"
#include "main/app/viewbuf.h"
#include "main/level/camera.h"
#include "platform/d3d.h"
#include "platform/d3d_batch.h"
#include "platform/space.h"
#include "soft/fills.h"
#include "soft/raster.h"

const ProgramKind program_kind = PROGRAM_SOFT;

namespace {

using namespace bench_scene;
using namespace bench_timing;

constexpr uint32_t BUFFER_BYTES = 65536;
constexpr uint32_t VERTEX_ROOM = 1024;
constexpr float VIEW_X = 20.0f, VIEW_Y = 60.0f;

struct Device {
    DdObject* dd;
    DdSurface* screen;
    D3dObject* d3d;
    D3dDevice* dev;
    D3dViewport* vp;
    D3dExecuteBuffer* eb;
};

bool check(DdResult r, const char* what) {
    if (r == DD_OK) return true;
    fprintf(stderr, "raster16_bench: %s failed (%X)\n", what, uint32_t(r));
    exit(1);
}

Device open_device() {
    Device d{};
    dd_set_desktop_depth(16);
    check(dd_create(&d.dd), "display");
    check(dd_set_cooperative_level(d.dd, nullptr, DDSCL_NORMAL), "cooperative level");
    DdSurfaceDesc s{};
    s.flags = DDSD_CAPS;
    s.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
    check(dd_create_surface(d.dd, &s, &d.screen), "screen");
    check(dd_query_d3d(d.dd, &d.d3d), "3D interface");
    check(dd_surface_query_device(d.screen, &D3D_HARDWARE_DEVICE_GUID, &d.dev), "device");
    check(d3d_create_viewport(d.d3d, &d.vp), "viewport");
    check(d3d_device_add_viewport(d.dev, d.vp), "viewport");
    D3dViewportData v{};
    v.size = sizeof v;
    v.width = 640;
    v.height = 480;
    check(d3d_viewport_set(d.vp, &v), "viewport");
    D3dExecuteBufferDesc e{};
    e.size = sizeof e;
    e.flags = D3D_BUFFER_SIZE;
    e.buffer_size = BUFFER_BYTES;
    check(d3d_device_create_execute_buffer(d.dev, &e, &d.eb), "execute buffer");
    return d;
}

// A PAL8 texture of the texels through a colourful palette; index 0 keyed
// when asked.
uint32_t make_texture(const Device& d, const uint8_t* texels, int w, int h, bool keyed) {
    DdSurface* sys = nullptr;
    DdSurface* vid = nullptr;
    DdSurfaceDesc s{};
    s.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    s.width = w;
    s.height = h;
    s.format = DdPixelFormat{8, true, 0, 0, 0, 0};
    s.caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    check(dd_create_surface(d.dd, &s, &sys), "texture surface");
    s.caps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD;
    check(dd_create_surface(d.dd, &s, &vid), "texture surface");
    DdSurfaceDesc l{};
    check(dd_surface_lock(sys, &l, DDLOCK_WAIT), "texture lock");
    for (int y = 0; y < h; y++) memcpy(static_cast<uint8_t*>(l.pixels) + y * l.pitch, texels + y * w, size_t(w));
    dd_surface_unlock(sys, l.pixels);
    DdPaletteEntry pal[256];
    for (int i = 0; i < 256; i++) pal[i] = DdPaletteEntry{uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), 0};
    DdPalette* p = nullptr;
    check(dd_create_palette(d.dd, DDPCAPS_8BIT | DDPCAPS_ALLOW256, pal, &p), "palette");
    check(dd_surface_set_palette(vid, p), "palette");
    if (keyed) {
        DdColourKey key{0, 0};
        check(dd_surface_set_colour_key(vid, DDCKEY_SRCBLT, &key), "colour key");
    }
    D3dTexture *src = nullptr, *dst = nullptr;
    check(dd_surface_query_texture(sys, &src), "texture");
    check(dd_surface_query_texture(vid, &dst), "texture");
    check(d3d_texture_load(dst, src), "texture load");
    uint32_t handle = 0;
    check(d3d_texture_get_handle(dst, d.dev, &handle), "texture handle");
    d3d_texture_release(src);
    dd_surface_release(sys);
    return handle;
}

// The 16-bit frame's pieces beside the layers.
struct Billboard {
    float x, y, size;
};
struct Line {
    float x0, y0, x1, y1;
    uint32_t colour;
};

struct Extras {
    std::vector<Billboard> billboards;
    std::vector<Line> lines;
    double pixels;
};

Extras make_extras() {
    Extras e{{}, {}, 0.0};
    for (int i = 0; i < 100; i++) {
        float size = 24.0f + float(random_below(33));
        float x = float(random_below(600 - int(size)));
        float y = float(random_below(360 - int(size)));
        e.billboards.push_back({x, y, size});
        e.pixels += double(size) * double(size);
    }
    for (int i = 0; i < 300; i++) {
        float x0 = float(random_below(600)), y0 = float(random_below(360));
        float x1 = float(random_below(600)), y1 = float(random_below(360));
        uint32_t c = 0xFF000000u | uint32_t(random_below(0x1000000));
        e.lines.push_back({x0, y0, x1, y1, c});
        e.pixels += std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    }
    return e;
}

// The game's way with the execute buffer: a batch open while primitives
// come, flushed when the next one would reach 1024 vertices.
struct Pass {
    const Device& d;
    D3dBatchWriter w{nullptr, VERTEX_ROOM * sizeof(D3dTlVertex)};
    uint32_t process_at = 0;
    bool open = false;

    explicit Pass(const Device& dev) : d(dev) {}

    void begin() {
        D3dExecuteBufferDesc e{};
        e.size = sizeof e;
        check(d3d_execute_buffer_lock(d.eb, &e), "execute buffer lock");
        w = D3dBatchWriter(e.data.get(), VERTEX_ROOM * sizeof(D3dTlVertex));
        process_at = w.process_open();
        open = true;
    }
    void flush() {
        if (!open) return;
        w.process_count(process_at, w.vertices);
        w.exit();
        check(d3d_execute_buffer_unlock(d.eb), "execute buffer unlock");
        D3dExecuteData data = w.data();
        check(d3d_execute_buffer_set_data(d.eb, &data), "execute data");
        check(d3d_device_execute(d.dev, d.eb, d.vp, D3D_EXECUTE_UNCLIPPED), "execute");
        open = false;
    }
    void room(uint32_t n) {
        if (!open) begin();
        if (w.vertices + n >= VERTEX_ROOM) {
            flush();
            begin();
        }
    }
};

struct Modes {
    uint32_t filter;
    bool blend_third;
};

void draw_16(const Device& d, const std::vector<Layer>& layers, const uint32_t* handles, uint32_t billboard,
             const Extras& x, const Modes& m) {
    check(d3d_device_begin_scene(d.dev), "scene");
    Pass p(d);
    p.room(0);
    p.w.state(D3D_STATE_TEXTURE_PERSPECTIVE, 1);
    p.w.state(D3D_STATE_TEXTURE_MAG, m.filter);
    p.w.state(D3D_STATE_TEXTURE_MIN, m.filter);
    for (size_t li = 0; li < layers.size(); li++) {
        const Layer& l = layers[li];
        bool blended = m.blend_third && li == 2;
        p.room(0);
        p.w.state(D3D_STATE_TEXTURE_HANDLE, handles[li]);
        p.w.state(D3D_STATE_SHADE_MODE, blended ? D3D_SHADE_GOURAUD : D3D_SHADE_FLAT);
        p.w.state(D3D_STATE_BLEND_ENABLE, blended);
        float iw = 1.0f / float(l.tris[0].m->width), ih = 1.0f / float(l.tris[0].m->height);
        for (const Tri& t : l.tris) {
            p.room(3);
            uint16_t b = uint16_t(p.w.vertices);
            for (int k = 0; k < 3; k++) {
                uint32_t c = blended ? 0x80000000u | (0x40 + 0x3F * k) << 16 | 0xC0C0 : 0xFFFFFFFFu;
                p.w.vertex(VIEW_X + t.v[k].sx, VIEW_Y + t.v[k].sy, c, t.t[k].u * iw, t.t[k].v * ih, 1.0f / t.v[k].z);
            }
            p.w.triangle(b, uint16_t(b + 1), uint16_t(b + 2));
        }
    }
    p.room(0);
    p.w.state(D3D_STATE_TEXTURE_HANDLE, billboard);
    p.w.state(D3D_STATE_SHADE_MODE, D3D_SHADE_FLAT);
    p.w.state(D3D_STATE_BLEND_ENABLE, 1);
    for (const Billboard& bb : x.billboards) {
        p.room(4);
        uint16_t b = uint16_t(p.w.vertices);
        float x0 = VIEW_X + bb.x, y0 = VIEW_Y + bb.y, x1 = x0 + bb.size, y1 = y0 + bb.size;
        p.w.vertex(x0, y0, 0xFFFFFFFF, 0, 0);
        p.w.vertex(x1, y0, 0xFFFFFFFF, 1, 0);
        p.w.vertex(x1, y1, 0xFFFFFFFF, 1, 1);
        p.w.vertex(x0, y1, 0xFFFFFFFF, 0, 1);
        p.w.triangle(b, uint16_t(b + 1), uint16_t(b + 2));
        p.w.triangle(b, uint16_t(b + 2), uint16_t(b + 3), D3D_TRIANGLE_FAN);
    }
    p.room(0);
    p.w.state(D3D_STATE_TEXTURE_HANDLE, 0);
    p.w.state(D3D_STATE_BLEND_ENABLE, 0);
    for (const Line& ln : x.lines) {
        p.room(2);
        uint16_t b = uint16_t(p.w.vertices);
        p.w.vertex(VIEW_X + ln.x0, VIEW_Y + ln.y0, ln.colour);
        p.w.vertex(VIEW_X + ln.x1, VIEW_Y + ln.y1, ln.colour);
        p.w.line(b, uint16_t(b + 1));
    }
    p.flush();
    check(d3d_device_end_scene(d.dev), "scene");
}

void draw_8(const std::vector<Layer>& layers) {
    for (const Layer& l : layers) {
        config.ForcePCorrect = l.force_pcorrect;
        for (const Tri& t : l.tris)
            draw_textured_triangle(t.m, &t.v[0], &t.v[1], &t.v[2], &t.t[0], &t.t[1], &t.t[2]);
    }
}

// The nearest frame, the default frame and the 8-bit frame in turn until
// the time is up; the median of each.
struct Figures {
    double nearest, standard, ms8;
};

template <class F16, class F8>
Figures measure(F16 frame16, F8 frame8, double seconds) {
    std::vector<double> n, s, e;
    Clock::time_point start = Clock::now();
    while (n.size() < 10 || since(start) < seconds * 1000.0) {
        Clock::time_point t0 = Clock::now();
        frame16(0);
        n.push_back(since(t0));
        t0 = Clock::now();
        frame8();
        e.push_back(since(t0));
        t0 = Clock::now();
        frame16(1);
        s.push_back(since(t0));
    }
    return {median(n), median(s), median(e)};
}

}  // namespace

int main(int argc, char** argv) {
    bool is_short = short_run(argc, argv);
    setenv("ZEF_HEADLESS", "1", 0);

    static Camera view_camera;
    start_view(&view_camera);
    // The 8-bit frame as game_soft draws it here: start-up's path, with the
    // set of every processor but Intel's family 6.
    select_span_path(span_path_of_processor());
    select_span_set(0);
    Scene scene;
    make_scene(&scene);
    Extras extras = make_extras();

    Device d = open_device();
    const Material* mats[3] = {&scene.wrapped, &scene.plain, &scene.far};
    uint32_t handles[3];
    for (int i = 0; i < 3; i++) handles[i] = make_texture(d, mats[i]->texels, mats[i]->width, mats[i]->height, false);
    std::vector<uint8_t> disc(32 * 32);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            disc[y * 32 + x] = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 225 ? uint8_t(1 + (x ^ y)) : 0;
    uint32_t billboard = make_texture(d, disc.data(), 32, 32, true);

    size_t triangles = 0;
    for (const Layer& l : scene.layers) triangles += l.tris.size();
    const double pixels = 3.0 * VIEW_BYTES + extras.pixels;
    printf("raster16_bench: 640x480 5:6:5 surface, the 3 layers (%zu triangles), 100 keyed billboards and 300 lines; "
           "8-bit frame: the 3 layers%s\n",
           triangles, is_short ? " (short run)" : "");
    const char* names[2] = {"nearest", "default"};
    const Modes modes[2] = {{D3D_FILTER_MODE_NEAREST, false}, {D3D_FILTER_MODE_LINEAR, true}};
    Figures f = measure([&](int i) { draw_16(d, scene.layers, handles, billboard, extras, modes[i]); },
                        [&] { draw_8(scene.layers); }, is_short ? 1.8 : 10.0);
    const double ms16[2] = {f.nearest, f.standard};
    double ratios[2];
    for (int i = 0; i < 2; i++) {
        ratios[i] = f.ms8 > 0.0 ? ms16[i] / f.ms8 : 0.0;
        printf("%-7s 16-bit frame %.3f ms (%.0f Mpixel/s); 8-bit frame %.3f ms (%.0f Mpixel/s); ratio %.2f\n", names[i],
               ms16[i], pixels / (ms16[i] * 1000.0), f.ms8, 3.0 * VIEW_BYTES / (f.ms8 * 1000.0), ratios[i]);
    }
    printf("nearest_ratio=%.2f default_ratio=%.2f\n", ratios[0], ratios[1]);
    return 0;
}
