// Animation and path records from arbitrary bytes, in buffers of exactly
// their size: a record the checks accept plays every frame on a two-part
// type (vertex counts from the first two bytes) and a path they accept is
// evaluated and followed, without a read outside the buffer. Byte 2 picks
// the kind: even an animation, odd a path.
#include <cstdint>
#include <cstring>
#include <vector>

#include "main/aliens/alien.h"
#include "main/aliens/anim.h"
#include "main/aliens/path.h"
#include "main/app/clock.h"
#include "platform/space.h"
#include "share/setupob.h"

static void play_anim(const uint8_t* rec, size_t size, int v0, int v1) {
    ModelPart* parts = static_cast<ModelPart*>(space_calloc(2 * sizeof(ModelPart)));
    memcpy(parts[0].name, "BODY", 5);
    memcpy(parts[1].name, "HEAD", 5);
    parts[0].vertex_count = v0;
    parts[1].vertex_count = v1;
    parts[0].vertices = static_cast<Vector*>(space_calloc(size_t(v0 + 1) * sizeof(Vector)));
    parts[1].vertices = static_cast<Vector*>(space_calloc(size_t(v1 + 1) * sizeof(Vector)));
    EnemyType* type = static_cast<EnemyType*>(space_calloc(sizeof(EnemyType)));
    type->parts = parts;
    type->part_count = 2;
    if (check_anim_record(rec, size, type)) {
        Alien* a = static_cast<Alien*>(space_calloc(sizeof(Alien)));
        a->type = type;
        a->in_use = 1;
        a->anim_frame = -1;
        a->anim_time = -1.0f;
        a->anim_stop = -1;
        int32_t frames;
        memcpy(&frames, rec + 8, 4);
        advance_alien_anim(a, frames < 64 ? frames + 1 : 64, rec);
        space_free(a);
    }
    space_free(parts[0].vertices.get());
    space_free(parts[1].vertices.get());
    space_free(parts);
    space_free(type);
}

static void follow_path(const uint8_t* rec, size_t size) {
    if (!check_path_record(rec, size)) return;
    Vector p;
    for (float t : {-5.0f, 0.0f, 0.5f, 3.0f, 1.0e6f}) eval_path_spline(rec, t, &p);
    Alien* a = static_cast<Alien*>(space_calloc(sizeof(Alien)));
    a->in_use = 1;
    a->path = const_cast<uint8_t*>(rec);
    a->path_speed = 1.0f;
    a->path_stop = -1;
    game_timer.smoothed_factor = 1.0f;
    game_timer.seconds = 1.0f / 30;
    for (int i = 0; i < 4 && a->path; i++) follow_alien_path(a);
    space_free(a);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // Records live in the game space in the program; so does the copy.
    uint8_t* rec = static_cast<uint8_t*>(space_calloc(size - 3 + 1));
    memcpy(rec, data + 3, size - 3);
    if (data[2] & 1)
        follow_path(rec, size - 3);
    else
        play_anim(rec, size - 3, data[0] & 31, data[1] & 31);
    space_free(rec);
    return 0;
}
