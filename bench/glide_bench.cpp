// The Glide back-end on the rasterizer benchmarks' level-like scene: a
// panorama backdrop behind the view, then the scene's three layers as
// textured triangles through draw_triangle (the polygon state of each colour
// code, the texture cache and the board stand-in), into the 640x480 5:6:5
// back buffer. Beside it the same frame straight through raster16: the
// backdrop's rows copied and the same triangles drawn under the same state.
// It prints both median frame times; the last line is
// "glide_ratio=<r>" (the Glide frame's time over raster16's).
//
// --short (or ZEF_BENCH_SHORT=1) runs for about a second; other arguments
// are ignored. The figures are reported, never judged.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "3dfx/display.h"
#include "3dfx/gfxtback.h"
#include "3dfx/polygon.h"
#include "3dfx/texture.h"
#include "bench/scene.h"
#include "bench/timing.h"
#include "d3d/hw/backdrop.h"
#include "d3d/hw/screen16.h"
#include "main/app/display.h"
#include "main/render/clip.h"
#include "main/render/sky.h"
#include "platform/glide.h"
#include "platform/raster16.h"
#include "platform/space.h"
#include "platform/testing.h"

const ProgramKind program_kind = PROGRAM_GLIDE;

namespace {

using namespace bench_scene;
using namespace bench_timing;

constexpr int SKY_W = 1800, SKY_H = 240;

// The game's palette of the scene: a grey ramp with colour in the high bits.
void scene_palette(uint8_t* rgb) {
    for (int i = 0; i < 256; i++) {
        rgb[3 * i] = uint8_t(i);
        rgb[3 * i + 1] = uint8_t((i * 3) & 0xFF);
        rgb[3 * i + 2] = uint8_t(255 - i);
    }
}

// The level's materials in the game space, latched as the face-material
// table: colour code i draws material i.
ref32<Material>* latch_materials(Scene* s) {
    Material* m = static_cast<Material*>(space_calloc(3 * sizeof(Material)));
    ref32<Material>* table = static_cast<ref32<Material>*>(space_calloc(3 * sizeof(ref32<Material>)));
    const Material* from[3] = {&s->wrapped, &s->plain, &s->far};
    for (int i = 0; i < 3; i++) {
        m[i] = *from[i];
        m[i].texture = 0;
        make_texture(&m[i]);
        table[i] = &m[i];
    }
    return table;
}

void draw_glide_frame(const Scene& s) {
    static const ViewSize whole{VIEW_WIDTH, VIEW_HEIGHT};
    begin_scene();
    draw_background(nullptr, &whole);
    for (size_t li = 0; li < s.layers.size(); li++)
        for (const Tri& t : s.layers[li].tris)
            draw_triangle(&t.v[0], &t.v[1], &t.v[2], &t.t[0], &t.t[1], &t.t[2], int(li));
}

// The same frame straight through raster16.
struct Direct {
    std::vector<uint16_t> buffer = std::vector<uint16_t>(1024 * 480);
    std::vector<uint16_t> sky = std::vector<uint16_t>(size_t(SKY_W) * SKY_H);
    R16Texture textures[3] = {};

    void load(const Scene& s, const uint8_t* rgb) {
        const Material* from[3] = {&s.wrapped, &s.plain, &s.far};
        for (int i = 0; i < 3; i++) {
            int32_t w = from[i]->width < 256 ? from[i]->width : 256, h = from[i]->height < 256 ? from[i]->height : 256;
            r16_texture_load(&textures[i], R16_TEX_PAL8, from[i]->texels.get(), from[i]->width, w, h, rgb, false, 0);
        }
        for (size_t i = 0; i < sky.size(); i++) sky[i] = uint16_t(i * 7);
    }
    void draw(const Scene& s) {
        R16Target target{reinterpret_cast<uint8_t*>(buffer.data()), 2048, 640, 480, R16_PIXEL_565};
        for (int y = 0; y < VIEW_HEIGHT; y++)
            memcpy(&buffer[size_t(60 + y) * 1024 + 20], &sky[size_t(y % SKY_H) * SKY_W + 700], VIEW_WIDTH * 2);
        R16State st = r16_default_state();
        st.colour = R16_COLOUR_MODULATE;
        st.alpha = R16_ALPHA_VERTEX;
        st.perspective = st.bilinear = true;
        st.clip_x0 = 20, st.clip_y0 = 60, st.clip_x1 = 620, st.clip_y1 = 420;
        for (size_t li = 0; li < s.layers.size(); li++) {
            st.texture = &textures[li];
            float iw = 1.0f / float(s.layers[li].tris[0].m->width), ih = 1.0f / float(s.layers[li].tris[0].m->height);
            for (const Tri& t : s.layers[li].tris) {
                R16Vertex v[3];
                for (int k = 0; k < 3; k++)
                    v[k] = R16Vertex{20 + t.v[k].sx, 60 + t.v[k].sy, 1.0f / t.v[k].z, 0xFFFFFFFF, t.t[k].u * iw,
                                     t.t[k].v * ih};
                r16_triangle(target, st, v[0], v[1], v[2]);
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool is_short = short_run(argc, argv);
    setenv("ZEF_HEADLESS", "1", 0);
    space_init();
    testing_glide_set_texture_memory(4u << 20);
    if (!init_dd()) {
        fprintf(stderr, "glide_bench: the board did not open\n");
        return 1;
    }
    uint8_t rgb[768];
    scene_palette(rgb);
    set_palette(0, 256, rgb);
    set_texture_palette(rgb, 3);
    set_texture_mode(1);
    zef_srand(7);
    static Scene scene;
    make_scene(&scene);
    latched_face_materials = latch_materials(&scene);
    // A panorama three views wide, the horizon in the middle of the view.
    static std::vector<uint8_t> sky(size_t(SKY_W + 4) * SKY_H);
    for (size_t i = 0; i < sky.size(); i++) sky[i] = uint8_t(i * 13 / 7);
    sky_picture.width = SKY_W;
    sky_picture.height = SKY_H;
    sky_picture.y_offset = 60;
    sky_picture.pixels = sky.data();
    make_bg_surfaces();
    static Direct direct;
    direct.load(scene, rgb);

    double seconds = is_short ? 0.5 : 3.0;
    std::vector<double> glide, raster;
    size_t triangles = 0;
    for (const Layer& l : scene.layers) triangles += l.tris.size();
    Clock::time_point start = Clock::now();
    for (int frames = 0; frames < 20 || since(start) < seconds * 2000.0; frames++) {
        Clock::time_point t0 = Clock::now();
        draw_glide_frame(scene);
        glide.push_back(since(t0));
        t0 = Clock::now();
        direct.draw(scene);
        raster.push_back(since(t0));
    }
    double g = median(glide), r = median(raster);
    printf("glide_bench: backdrop %dx%d and %zu textured triangles (%d textures resident), %zu frames%s\n", SKY_W,
           SKY_H, triangles, texture_resident_count(), glide.size(), is_short ? " (short run)" : "");
    printf("glide frame %.3f ms; raster16 frame %.3f ms\n", g, r);
    printf("glide_ratio=%.2f\n", g / r);
    free_bg_surfaces();
    exit_dd();
    return 0;
}
