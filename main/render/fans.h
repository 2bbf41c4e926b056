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

struct Triangle;

// The flutter near the top of type-6 fans: one value shared by every fan
// and caller, moving 0.1 a call between -2 and +2.
extern float fan_flutter;
extern int fan_flutter_rising;

// Clears the pool and links every record into the free list (level load).
void init_fans();

Fan* find_fan(const char* name, Arena* arena);
Fan* alloc_fan(Arena* arena);
// Records on the free list (a save's fans must all fit before one is taken).
int32_t count_free_fans();
Fan* make_hotspot_fan(int32_t id, const char* name, Arena* arena, int32_t uniform, int32_t type, float strength);
Fan* make_box_fan(const char* name, Arena* arena, const float* box, int32_t uniform, int32_t type, float strength);
Fan* make_conveyor(int32_t part_id, const char* name, Arena* arena, float strength, const Vector* direction,
                   float u_rate, float v_rate);
void free_fan(const char* name, Arena* arena);
void free_conveyor(const char* name, Arena* arena);
void set_fan_strength(const char* name, Arena* arena, float target, float time);
void set_conveyor_speed(const char* name, Arena* arena, float target, float time);
void switch_fan(Arena* arena, const char* name, int on);

// The speed vector is in units per second; gives 1 when some fan acted.
int apply_fan_lift(Arena* arena, const Vector* position, Vector* speed, uint32_t mask);
int fan_lift(Fan* fan, const Vector* position, Vector* speed, uint32_t mask);
int apply_conveyor_push(Arena* arena, Vector* position, const Triangle* triangle);
int on_conveyor(Arena* arena, const Triangle* triangle);

void update_fans(Arena* arena);
void draw_fan_boxes(Arena* arena);
