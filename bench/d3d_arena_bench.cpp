// The data tools' sample arena drawn by draw_arena through the Direct3D
// back-end into the 640x480 5:6:5 surface of the execute-buffer device:
// transform, BSP walk, clipping, the batches and the device's rasterizer,
// the eye moving round the room frame by frame. It prints the median frame
// time; the last line is "d3d_arena_frame_ms=<median>".
//
// --short (or ZEF_BENCH_SHORT=1) runs for about half a second; other
// arguments are ignored. The figures are reported, never judged.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/arena_scene.h"
#include "bench/timing.h"
#include "d3d/device/device.h"
#include "d3d/device/display.h"
#include "d3d/device/texture.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/display.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "main/app/winmain.h"
#include "main/level/damp.h"
#include "main/render/arena.h"
#include "main/render/vertex.h"
#include "platform/ddraw.h"
#include "platform/win32_window.h"

const ProgramKind program_kind = PROGRAM_D3D;

namespace {

using namespace bench_timing;

bool open_display() {
    dd_set_desktop_depth(16);
    config = ConfigDefaults;
    D3DOptions = 0x20043;
    max_texture_side = 256;
    return init_application(win_module_instance()) && init_instance(win_module_instance(), 1) && init_dd() &&
           init_palette() && init_d3d();
}

}  // namespace

int main(int argc, char** argv) {
    const bool is_short = short_run(argc, argv);
    setenv("ZEF_HEADLESS", "1", 0);
    space_init();
    if (!open_display()) {
        fprintf(stderr, "d3d_arena_bench: the display or the device did not open\n");
        return 1;
    }
    uint8_t palette[768];
    arena_scene::frame_palette(palette);
    set_palette(0, 256, palette);
    set_texture_palette(palette, 3);
    set_texture_mode(1);
    static Camera view_camera;
    view_camera.zoom = view_camera.projection = 2.4f;
    view_camera.view_width = VIEW_WIDTH;
    view_camera.view_height = VIEW_HEIGHT;
    camera = &view_camera;
    init_vertex_pool();
    memset(static_cast<void*>(hero_record()), 0, sizeof(Damp));
    Arena* arena = arena_scene::make_sample_arena();

    double seconds = is_short ? 0.5 : 3.0;
    std::vector<double> frame;
    Clock::time_point start = Clock::now();
    for (int frames = 0; frames < 20 || since(start) < seconds * 1000.0; frames++) {
        arena_scene::aim_round_the_room(&view_camera, frames);
        Clock::time_point t0 = Clock::now();
        clear_view();
        begin_scene();
        draw_arena(arena);
        end_scene();
        frame.push_back(since(t0));
    }
    double ms = median(frame);
    printf("d3d_arena_bench: sample arena, %d triangles, %zu frames%s\n", arena->triangle_count, frame.size(),
           is_short ? " (short run)" : "");
    printf("d3d_arena_frame_ms=%.3f\n", ms);
    exit_d3d();
    exit_dd();
    return 0;
}
