// The end-of-level tornado over two arenas of 4,000 triangles each (the
// current and a shown secondary arena), in process with no data: the time
// of start_end_level (queueing and ordering every triangle, the block of
// pieces) against the 34 ms of one frame, and of one update_end_level with
// every piece in flight against 5 ms. The last line is
// "tornado_start_ms=<median> tornado_flying_frame_ms=<median> pieces=<n>".
//
// --short (or ZEF_BENCH_SHORT=1) runs a few repetitions. The figures are
// reported, never judged.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/level_start.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/tornado.h"
#include "platform/space.h"

const ProgramKind program_kind = PROGRAM_SOFT;

namespace {

using bench_level::Clock;
using bench_level::median;
using bench_level::since;

constexpr int TRIANGLES = 4000;  // an arena

// Small triangles (none splits) on a grid, at heights from 0 to 300.
struct ArenaMesh {
    Vector* vertices = static_cast<Vector*>(space_calloc(sizeof(Vector) * 3 * TRIANGLES));
    Triangle* triangles = static_cast<Triangle*>(space_calloc(sizeof(Triangle) * TRIANGLES));
    explicit ArenaMesh(float x0) {
        for (int i = 0; i < TRIANGLES; i++) {
            const float x = x0 + float(i % 80) * 10, y = float(i / 80) * 10, z = float((i * 37) % 300);
            const Vector c[3] = {{x, y, z}, {x + 8, y, z}, {x, y + 8, z + 4}};
            for (int k = 0; k < 3; k++) {
                vertices[3 * i + k] = c[k];
                triangles[i].vertex[k] = uint16_t(3 * i + k);
            }
            triangles[i].color_code = -40;
        }
    }
    void attach(Arena* a) {
        for (int i = 0; i < TRIANGLES; i++) triangles[i].flags = 0;
        a->vertices = vertices;
        a->triangles = triangles;
        a->triangle_count = TRIANGLES;
        a->vertex_count = 3 * TRIANGLES;
    }
};

struct Figures {
    double start_ms, flying_ms;
    int pieces;
};

Figures measure(int repetitions) {
    Arena* arenas = static_cast<Arena*>(space_calloc(2 * sizeof(Arena)));
    ArenaMesh a(0), b(1000);
    std::vector<double> start, flying;
    int pieces = 0;
    for (int r = 0; r < repetitions; r++) {
        Damp* hero = hero_record();
        memset(static_cast<void*>(hero), 0, sizeof *hero);
        a.attach(&arenas[0]);
        b.attach(&arenas[1]);
        hero->current_arena = &arenas[0];
        hero->secondary_arena = &arenas[1];
        hero->secondary_active = 1;
        player_stats_record()->health = 100;
        const Vector centre{400, 200, 0};
        Clock::time_point t0 = Clock::now();
        start_end_level(&centre);
        start.push_back(since(t0));
        // Everything launched at once and past its wait (at most 6.55
        // turns), then frames with all in flight.
        while (TornadoPending* e = tornado.pending) {
            tornado.pending = e->next;
            launch_tornado_piece(e);
        }
        for (int i = 0; i < 9; i++) update_end_level();
        pieces = 0;
        for (const TornadoPiece* p = tornado.active; p; p = p->next) pieces++;
        for (int i = 0; i < 20; i++) {
            t0 = Clock::now();
            update_end_level();
            flying.push_back(since(t0));
        }
        free_end_level();
    }
    space_free(arenas);
    return {median(start), median(flying), pieces};
}

}  // namespace

int main(int argc, char** argv) {
    bool short_run = false;
    bench_level::open_bench(argc, argv, &short_run);
    MemInit(0xFFFFFFFFu);
    game_timer = FrameTimer{1.0f, 1, 4, 1.0f, 1.0f / 30, 0};
    const Figures f = measure(short_run ? 3 : 20);
    printf("tornado_bench: two arenas of %d triangles%s\n", TRIANGLES, short_run ? " (short run)" : "");
    printf("start %.3f ms (target within a 34 ms frame), a frame of %d flying pieces %.3f ms (target under 5 ms)\n",
           f.start_ms, f.pieces, f.flying_ms);
    printf("tornado_start_ms=%.3f tornado_flying_frame_ms=%.3f pieces=%d\n", f.start_ms, f.flying_ms, f.pieces);
    return 0;
}
