// Fans: named lift volumes and conveyors kept per arena.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/ref32.h"
#include "main/render/maths.h"

struct Arena;

constexpr int MAX_FANS = 32;
constexpr int32_t FAN_CONVEYOR = -1;    // type of a conveyor; 0..6 are lift falloffs

// Callers' masks: a fan acts on a body when its affects mask shares a bit.
constexpr uint32_t FAN_HERO = 1;
constexpr uint32_t FAN_ALIENS = 2;
constexpr uint32_t FAN_GRENADES = 4;
constexpr uint32_t FAN_CHUNKS = 8;

#pragma pack(push, 1)
struct Fan {
    ref32<Fan> next;            // arena's fan list or the free list
    ref32<Arena> arena;
    ref32<char> name;           // inside the level script file
    int32_t id;                 // hotspot id, 0 (box fans) or the mesh part id (conveyors)
    int32_t uniform;            // non-zero: the falloff uses t = 1
    int32_t type;               // 0..6 lift falloff, FAN_CONVEYOR
    float strength;
    uint32_t affects;           // all bits at creation; bit 0 switched by switch_fan
    union {
        float box[6];           // lift: min x, y, z, max x, y, z
        struct {                // conveyor
            Vector direction;   // unit
            float u_rate;
            float v_rate;
            float inv_length;   // 1 / length of the given direction
        };
    };
    float u_scroll;             // conveyor scroll accumulators
    float v_scroll;
    float target_strength;
    float ramp;                 // strength change per second toward the target
};
#pragma pack(pop)

static_assert(sizeof(Fan) == 72);
static_assert(offsetof(Fan, arena) == 4);
static_assert(offsetof(Fan, name) == 8);
static_assert(offsetof(Fan, id) == 12);
static_assert(offsetof(Fan, type) == 20);
static_assert(offsetof(Fan, strength) == 24);
static_assert(offsetof(Fan, affects) == 28);
static_assert(offsetof(Fan, box) == 32);
static_assert(offsetof(Fan, u_rate) == 44);
static_assert(offsetof(Fan, u_scroll) == 56);
static_assert(offsetof(Fan, target_strength) == 64);
static_assert(offsetof(Fan, ramp) == 68);
