// Temporary definitions of entry points whose modules have not landed yet.
// Each module deletes its own here when it lands. Every teardown here is safe
// to call at any time: the fatal stop may run before its module started.
#include <cstdint>
#include <cstring>

#include "main/app/control.h"
#include "main/app/display.h"
#include "main/level/damp.h"
#include "platform/space.h"

// demo playback
void demo_stop() {}

// level camera (its module allocates the record at start-up)
#include "main/level/camera.h"
Camera* camera;

// the hero record
Damp* hero_record() {
    static Damp* hero = static_cast<Damp*>(space_calloc(sizeof(Damp)));
    return hero;
}

// arenas of level play (weak, so that tests can lay connections)
#include "main/level/arena.h"
__attribute__((weak)) Arena* find_crossed_connection(Arena*, const Vector*, const Vector*) { return nullptr; }

// alien services (weak, so that tests can watch them)
#include "main/aliens/alien.h"
#include "share/setupob.h"
__attribute__((weak)) void fire_alien_projectile(Arena*, const Vector*, float) {}
__attribute__((weak)) void count_enemy_killed(Alien*) {}
__attribute__((weak)) void start_alien_death(Alien*, const Vector*, float) {}
__attribute__((weak)) ModelPart* find_model_part(Alien* alien, const char* name) {
    EnemyType* type = alien->type;
    if (!type || !type->parts) return nullptr;
    ModelPart* parts = type->parts;
    for (int32_t i = 0; i < type->part_count; i++)
        if (strncmp(parts[i].name, name, sizeof parts[i].name) == 0 && strlen(name) <= sizeof parts[i].name)
            return &parts[i];
    return nullptr;
}

// segment traces
#include "main/render/bsp.h"
__attribute__((weak)) BspNode* trace_segment(const Vector*, const Vector*, BspNode*, Triangle*, const Vector*,
                                             Vector*) {
    return nullptr;
}
