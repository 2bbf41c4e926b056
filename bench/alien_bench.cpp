// The alien world step of a full arena: sample level 1 entered as the main
// loop enters it (a copy of the sample data, headless, on the virtual
// clock), its hall filled with walkers of type "XG" until the pool of 400
// is used up, each falling onto the floor, colliding with the room as it
// walks and playing the walk animation. One timed frame is
// update_arena_aliens of the hall and transform_alien of every live alien
// in it; the last line is "alien_frame_ms=<median> alive=<aliens>
// allocated_bytes=<change of the space's bytes over the timed frames>".
//
// --short (or ZEF_BENCH_SHORT=1) runs about a second. The figures are
// reported, never judged.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "platform/space.h"
#include "share/allocenm.h"
#include "tools/zefdata/levels.h"
#include "bench/level_start.h"

const ProgramKind program_kind = PROGRAM_SOFT;

namespace {

using namespace bench_level;

// Whole level frames until the sample aliens have settled (the doomed one
// has exploded, the faller has left): the camera is placed as a frame
// places it.
void settle(int frames) {
    for (int i = 0; i < frames; i++) {
        if (!run_level_step()) return;
        finish_level_frame();
    }
}

int type_named(const char* name) {
    for (int i = 0; i < MAX_ENEMY_TYPES; i++)
        if (strcmp(EnemyTypeTable[i].name, name) == 0) return i;
    return -1;
}

// Walkers on a grid over the hall's floor north and south of the hero's
// course (which holds a pit, and the doorway out of the hall), each kept to
// its side by a limit box and heading its own way, all playing the sample
// walker's animation. None of them falls out, so the pool stays full.
int fill_arena(Arena* arena, int type, uint8_t* walk) {
    const float sides[2][6] = {{8, 8, -10, 792, SAMPLE_COURSE_Y0 - 20, 300},
                               {8, SAMPLE_COURSE_Y1 + 20, -10, 792, 592, 300}};
    int made = 0;
    for (int i = 0; alien_free_list && i < 30 * 22; i++) {
        const float x = 40.0f + float(i % 30) * 24.0f, y = 25.0f + float(i / 30) * 26.0f;
        const float* side = y < SAMPLE_COURSE_Y0 ? sides[0] : sides[1];
        const bool pillar = x > 285 && x < 375 && y > 85 && y < 175;
        if (y < side[1] + 10 || y > side[4] - 10 || pillar) continue;
        Alien* a = create_enemy(arena, x, y, 2.0f, 100 + i, type, nullptr, 0);
        if (!a || !a->in_use) break;
        a->flag_word |= ALIEN_FALLS | ALIEN_COLLIDES | ALIEN_ANIM_LOOPS | ALIEN_BOUNCES;
        memcpy(a->limit_box, side, sizeof a->limit_box);
        const float h = float(i * 37 % 360);
        a->heading = h;
        a->velocity = {40.0f * cos_deg(h), 40.0f * sin_deg(h), 0.0f};
        a->friction = 0.0f;
        a->anim = walk;
        a->anim_time = -1.0f;
        a->anim_frame = -1;
        a->anim_stop = -1;
        made++;
    }
    return made;
}

int alive(Arena* arena) {
    int n = 0;
    for (Alien* a = arena->aliens; a; a = a->next) n += a->in_use;
    return n;
}

double measure(Arena* arena, double seconds, long* allocated) {
    std::vector<double> frame;
    const size_t before = space_bytes_in_use();
    Clock::time_point start = Clock::now();
    while (frame.size() < 30 || since(start) < seconds * 1000.0) {
        Clock::time_point t0 = Clock::now();
        update_arena_aliens(arena);
        for (Alien* a = arena->aliens; a; a = a->next)
            if (a->in_use) transform_alien(a);
        frame.push_back(since(t0));
    }
    *allocated = long(space_bytes_in_use()) - long(before);
    return median(frame);
}

}  // namespace

int main(int argc, char** argv) {
    bool short_run = false;
    if (!open_sample_level("alien_bench", argc, argv, &short_run)) return 1;
    settle(150);
    Arena* hall = hero_record()->current_arena;
    const int walker = type_named("XG");
    uint8_t* walk = nullptr;
    for (Alien* a = hall ? hall->aliens.get() : nullptr; a; a = a->next)
        if (a->in_use && a->type_index == walker && a->anim) walk = a->anim;
    if (!hall || walker < 0 || !walk) {
        printf("alien_bench: no walker in the sample hall\n");
        return 1;
    }
    const int made = fill_arena(hall, walker, walk);
    // A second of the world step lands the walkers and starts their walks.
    game_timer = FrameTimer{1.0f, 1, 4, 1.0f, 1.0f / 30, 0};
    for (int i = 0; i < 30; i++) update_arena_aliens(hall);
    long allocated = 0;
    const double ms = measure(hall, short_run ? 0.5 : 3.0, &allocated);
    printf("alien_bench: %d walkers added to the sample hall%s\n", made, short_run ? " (short run)" : "");
    printf("alien_frame_ms=%.3f alive=%d allocated_bytes=%ld\n", ms, alive(hall), allocated);
    leave_level();
    remove_bench_root("alien_bench");
    return 0;
}
