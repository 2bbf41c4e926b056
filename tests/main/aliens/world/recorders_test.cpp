// The recorders of recorders.h: each wrapped function is recorded, then the
// real one runs unless the record says otherwise.
#include "tests/main/aliens/world/recorders.h"

struct BspNode;
struct Triangle;

WorldRecord world_record;

// The names are pasted in mangled form because extern "C" turns mangling off. A changed parameter
// list changes the mangled name, so the symbol must be changed here along with the signature.
#define REAL(name) __real_##name
#define WRAP(name) __wrap_##name

extern "C" {
BspNode* REAL(_Z13trace_segmentPK6VectorS1_PK7BspNodePK8TriangleS1_PS_)(const Vector*, const Vector*,
                                                                       const BspNode*, const Triangle*,
                                                                       const Vector*, Vector*);
void REAL(_Z18apply_blast_damagePK6VectorifiP5Alienii)(const Vector*, int, float, int, Alien*, int, int);
void REAL(_Z15spawn_explosionP5ArenaPK6Vectorf)(Arena*, const Vector*, float);
void REAL(_Z13damage_playeriPK6Vector)(int, const Vector*);
void REAL(_Z16damage_player_atif)(int, float);
void REAL(_Z10show_arenaP5Arena)(Arena*);

void WRAP(_Z10show_arenaP5Arena)(Arena* arena) {
    world_record.shown.push_back(arena);
    if (world_record.show_pass) REAL(_Z10show_arenaP5Arena)(arena);
}

void WRAP(_Z15play_air_strikei)(int ride) { world_record.fly_bys.push_back(ride); }

// Only the latest arguments survive; flashes tells how many calls there were.
void WRAP(_Z12flash_screenii)(int count, int frames) {
    world_record.flashes++;
    world_record.flash_count = count;
    world_record.flash_frames = frames;
}

// A refused trace returns the root it was given and leaves out unwritten. The end point is copied
// first, so refused traces are listed too.
BspNode* WRAP(_Z13trace_segmentPK6VectorS1_PK7BspNodePK8TriangleS1_PS_)(const Vector* start, const Vector* end,
                                                                       const BspNode* nodes,
                                                                       const Triangle* triangles,
                                                                       const Vector* vertices, Vector* out) {
    world_record.traces++;
    world_record.trace_ends.push_back(*end);
    if (world_record.refuse_traces) return const_cast<BspNode*>(nodes);
    return REAL(_Z13trace_segmentPK6VectorS1_PK7BspNodePK8TriangleS1_PS_)(start, end, nodes, triangles, vertices,
                                                                         out);
}

void WRAP(_Z18apply_blast_damagePK6VectorifiP5Alienii)(const Vector* point, int damage, float radius, int count,
                                                      Alien* source, int targets, int kind) {
    world_record.blasts.push_back({*point, damage, radius, count, source, targets, kind});
    if (world_record.blasts_pass)
        REAL(_Z18apply_blast_damagePK6VectorifiP5Alienii)(point, damage, radius, count, source, targets, kind);
}

void WRAP(_Z15spawn_explosionP5ArenaPK6Vectorf)(Arena* arena, const Vector* point, float scale) {
    world_record.explosions.push_back({arena, *point, scale});
    REAL(_Z15spawn_explosionP5ArenaPK6Vectorf)(arena, point, scale);
}

void WRAP(_Z13damage_playeriPK6Vector)(int damage, const Vector* source) {
    // A null source is recorded as the origin, but the real function still gets the null.
    world_record.damages.push_back({damage, false, 0.0f, source ? *source : Vector{0, 0, 0}});
    if (world_record.damage_pass) REAL(_Z13damage_playeriPK6Vector)(damage, source);
}

void WRAP(_Z16damage_player_atif)(int damage, float angle) {
    // The true marks the angle form, so both kinds of damage share one list in call order.
    world_record.damages.push_back({damage, true, angle, {0, 0, 0}});
    if (world_record.damage_pass) REAL(_Z16damage_player_atif)(damage, angle);
}
}
