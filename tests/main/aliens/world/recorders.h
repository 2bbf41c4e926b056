// What the world commands' tests watch: every arena segment trace, blast,
// explosion and damage to the player character of this test program passes
// (and the screen flashes) through the recorders of recorders_test.cpp (link-time wraps, links.cmake),
// which hand each on to the real function unless told not to.
#pragma once
#include <vector>
#include "main/render/maths.h"

struct Alien;
struct Arena;

struct WorldRecord {
    int traces = 0;
    bool refuse_traces = false;   // every trace reports a hit without tracing
    std::vector<Vector> trace_ends;

    struct Blast {
        Vector point;
        int damage;
        float radius;
        int count_kills;
        Alien* source;
        int targets;
        int kind;
    };
    std::vector<Blast> blasts;
    bool blasts_pass = true;

    struct Explosion {
        Arena* arena;
        Vector point;
        float scale;
    };
    std::vector<Explosion> explosions;

    struct Damage {
        int damage;
        bool by_angle;
        float angle;
        Vector source;
    };
    std::vector<Damage> damages;
    bool damage_pass = false;

    int flashes = 0;              // flash_screen calls (never passed on: no display)
    int flash_count = 0, flash_frames = 0;

    std::vector<Arena*> shown;    // show_arena calls, null for a hide
    bool show_pass = true;
    std::vector<int> fly_bys;     // play_air_strike calls (never passed on: it runs its own loop)
};
extern WorldRecord world_record;
