// The force-feedback library's interface: the block the game fills once a
// frame and the three entry points it exports (C names, 32-bit results).
// Shared by the game and by the library itself (zef_ff/).
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct ForceEffect {
    int32_t size;               // 120
    int32_t active;             // 1 during play, 0 in menus and while play is suspended
    int32_t fire_loop;          // 0 none, 1 MULTIFIRE, 2 GATTFIRE
    int32_t weapon_fired;       // the selected weapon's type + 1
    int32_t special;
    int32_t hit_strength;       // at most 10
    int32_t hit_direction;      // degrees 0..359
    int32_t fall_started;
    int32_t landed;
    uint32_t hero_gliding;      // the raw 32 bits of the hero record's byte 132
    int32_t falling;            // no floor under the hero and going down
    int32_t state_901;
    int32_t death;
    int32_t mode;               // 0 free fall, 1 level, 2 level with the tornado, 3 stream
    int32_t footstep;           // 1 or 2
    uint32_t footstep_a;        // raw 32 bits of the hero record's byte 332
    uint32_t footstep_b;        // byte 336
    int32_t hanging;
    int32_t parachute;
    uint32_t scope;             // raw 32 bits of byte 160, the sniper-scope flag
    int32_t jolt_kind;          // 1 grenade, 2 nuke, 3 blast on the hero
    int32_t jolt_magnitude;     // at most 10000
    int32_t health_gain;        // 1, 10, 50, 100 or 150
    int32_t wall_right;         // wall beside, direction (sin h, -cos h)
    int32_t wall_left;          // wall beside, direction (-sin h, cos h)
    int32_t wall_ahead;
    int32_t wall_behind;
    int32_t source_strength;
    float source_distance;      // squared
    int32_t source_direction;   // degrees 0..359
};
#pragma pack(pop)
static_assert(sizeof(ForceEffect) == 120);
static_assert(__builtin_offsetof(ForceEffect, hero_gliding) == 36);
static_assert(__builtin_offsetof(ForceEffect, mode) == 52);
static_assert(__builtin_offsetof(ForceEffect, footstep_a) == 60);
static_assert(__builtin_offsetof(ForceEffect, footstep_b) == 64);
static_assert(__builtin_offsetof(ForceEffect, scope) == 76);
static_assert(__builtin_offsetof(ForceEffect, jolt_kind) == 80);
static_assert(__builtin_offsetof(ForceEffect, wall_right) == 92);
static_assert(__builtin_offsetof(ForceEffect, source_strength) == 108);
static_assert(__builtin_offsetof(ForceEffect, source_direction) == 116);

// 0 is success for all three.
using ZefffInitSystem = int32_t (*)(const char* hd_folder, const char* cd_folder);
using ZefffSimEffect = int32_t (*)(ForceEffect* block);
using ZefffExitSystem = int32_t (*)();

extern "C" {
int32_t ZEFFF_InitSystem(const char* hd_folder, const char* cd_folder);
int32_t ZEFFF_SIM_Effect(ForceEffect* block);
int32_t ZEFFF_ExitSystem();
}
