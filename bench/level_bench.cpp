// A whole game_soft level frame: sample level 1 from the data tools' sample
// data directory (a copy of it, headless, on the virtual clock), entered as
// the main loop enters it; each frame turns the hero a little and times the
// level step and its drawing (run_level_frame up to its present: the
// present, the frame wait and the rest are run but not timed). The same run
// measures the rasterizer benchmark's frame with that benchmark's own scene
// and drawing; the last line is "level_frame_ms=<median>
// raster_ratio=<level frame over the rasterizer frame>".
//
// --short (or ZEF_BENCH_SHORT=1) runs about a second. The figures are
// reported, never judged.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "main/app/colour.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/input.h"
#include "main/app/memblock.h"
#include "main/app/memheap.h"
#include "main/app/sound.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/newgame.h"
#include "main/level/traverse.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "share/readbin.h"
#include "soft/raster.h"
#include "bench/scene.h"
#include "bench/level_start.h"

const ProgramKind program_kind = PROGRAM_SOFT;

namespace {

using namespace bench_level;

double measure_level(double seconds) {
    std::vector<double> frame;
    Clock::time_point start = Clock::now();
    while (frame.size() < 30 || since(start) < seconds * 1000.0) {
        Damp* hero = hero_record();
        hero->heading = float(frame.size() % 72) * 5.0f;
        Clock::time_point t0 = Clock::now();
        bool on = run_level_step();
        frame.push_back(since(t0));
        if (!on) break;
        finish_level_frame();
    }
    return median(frame);
}

// The rasterizer benchmark's frame: its view, camera and scene, its three
// layers drawn as it draws them.
double measure_raster(double seconds) {
    using namespace bench_scene;
    static Camera raster_camera;
    start_view(&raster_camera);
    Scene scene;
    make_scene(&scene);
    std::vector<double> frame;
    Clock::time_point start = Clock::now();
    while (frame.size() < 20 || since(start) < seconds * 1000.0) {
        Clock::time_point t0 = Clock::now();
        for (const Layer& l : scene.layers) draw_scene_layer(l);
        frame.push_back(since(t0));
    }
    return median(frame);
}

}  // namespace

int main(int argc, char** argv) {
    bool short_run = false;
    if (!open_sample_level("level_bench", argc, argv, &short_run)) return 1;
    double seconds = short_run ? 0.5 : 3.0;
    double level_ms = measure_level(seconds);
    leave_level();
    double raster_ms = measure_raster(seconds);
    printf("level_bench: sample level 1, the hero turning in the hall%s\n", short_run ? " (short run)" : "");
    printf("level frame %.3f ms; rasterizer frame %.3f ms\n", level_ms, raster_ms);
    printf("level_frame_ms=%.3f raster_ratio=%.2f\n", level_ms, raster_ms > 0 ? level_ms / raster_ms : 0.0);
    remove_bench_root("level_bench");
    return 0;
}
