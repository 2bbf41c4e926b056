// Arenas (the rooms of a level) and the hotspots of their lists.
// The save file stores an Arena whole, so its offsets are binding.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/ref32.h"
#include "main/aliens/alien.h"
#include "main/render/chunks.h"
#include "main/render/maths.h"

struct BspNode;
struct Fan;
struct Material;
struct ScreenVertex;
struct Triangle;

// Arena flags.
constexpr uint32_t ARENA_OVERLAY = 1;    // geometry from the overlay archive; else a corridor
constexpr uint32_t ARENA_MUSIC = 2;
constexpr uint32_t ARENA_SPAWNED = 4;    // its hotspot aliens have been created

constexpr int ARENA_PART_SLOTS = 16;     // parts 1..16 carry hit data

// Hotspot types.
constexpr int32_t HOTSPOT_NONE = 0;      // disabled
constexpr int32_t HOTSPOT_SHOW = 1;      // trigger: show an arena
constexpr int32_t HOTSPOT_GEN = 2;       // HotGen: alien generator
constexpr int32_t HOTSPOT_PREPARE = 3;   // trigger: prepare an arena
constexpr int32_t HOTSPOT_PICK = 4;      // HotPick: pick-up
constexpr int32_t HOTSPOT_POINT = 5;     // hiding and roaming point
constexpr int32_t HOTSPOT_CONNECT = 6;   // connection ("connect_%d")
constexpr int32_t HOTSPOT_FAN = 7;
constexpr int32_t HOTSPOT_NUMBERED = 8;  // numbered point
constexpr int32_t HOTSPOT_CONNECT_BASE = 1000;  // a connection's value in the file: 1000 + number

#pragma pack(push, 1)
struct Hotspot {
    int32_t type;               // HOTSPOT_*
    // Show and prepare triggers: the arena index, -1 hides the secondary.
    // Generators: the number in the low 16 bits, after load the enemy-type
    // index in the high 16. Pick-ups: the enemy-type index after load.
    // Connections: 1000 + number in the file, the arena behind after linking.
    // Fans and points: the id.
    int32_t value;
    int32_t kind;               // connections: crossing kind 0..7; points: a weight
    union {
        float box[6];           // triggers, connections, fans: min x, y, z, max x, y, z
        struct {                // generators, pick-ups, points
            Vector position;
            char name[12];      // generators and pick-ups: the enemy-type name
        };
    };
};

struct Arena {
    char name[8];                           // NUL-padded
    uint8_t spare[4];
    int32_t vertex_count;                   // in a saved arena: its alien count
    int32_t triangle_count;                 // in a saved arena: its fan count
    int32_t node_count;
    int32_t face_name_count;
    ref32<char> face_names;                 // 10-byte slots
    ref32<ref32<Material>> face_materials;  // one per face name
    ref32<Vector> vertices;                 // null while the geometry is not in memory
    ref32<Triangle> triangles;
    ref32<BspNode> nodes;
    ref32<uint8_t> node_data;               // the data area of the node lists
    ref32<ScreenVertex> screen_vertices;    // taken while the arena is drawn
    int32_t hotspot_count;
    ref32<Hotspot> hotspots;                // inside the level data
    ref32<uint8_t> palette;                 // RGB triples from index 64
    uint32_t flags;                         // ARENA_*
    int32_t script_vars[4];                 // the arena scope of the scripts
    uint32_t script_flags;
    ChunkList chunks;                       // empty when first and last point at it
    ref32<Alien> aliens;                    // first of the alien list
    uint8_t part_hit_flags[ARENA_PART_SLOTS];
    uint8_t part_script_kinds[ARENA_PART_SLOTS];
    ref32<uint8_t> part_scripts[ARENA_PART_SLOTS];
    int32_t part_damage[ARENA_PART_SLOTS];
    uint32_t non_solid_parts;
    uint32_t hidden_parts;
    uint32_t pending_hide_parts;            // shown for one frame after a hit
    Alien script_alien;                     // runs the arena's script; never in a list
    Vector box_min;
    Vector box_max;
    ref32<Fan> fans;                        // first of the fan list
    float camera_pitch;                     // degrees
};
#pragma pack(pop)

static_assert(sizeof(Hotspot) == 36);
static_assert(offsetof(Hotspot, value) == 4);
static_assert(offsetof(Hotspot, kind) == 8);
static_assert(offsetof(Hotspot, box) == 12);
static_assert(offsetof(Hotspot, position) == 12);
static_assert(offsetof(Hotspot, name) == 24);

static_assert(sizeof(Arena) == 1126);
static_assert(offsetof(Arena, vertex_count) == 12);
static_assert(offsetof(Arena, triangle_count) == 16);
static_assert(offsetof(Arena, node_count) == 20);
static_assert(offsetof(Arena, face_name_count) == 24);
static_assert(offsetof(Arena, face_names) == 28);
static_assert(offsetof(Arena, face_materials) == 32);
static_assert(offsetof(Arena, vertices) == 36);
static_assert(offsetof(Arena, triangles) == 40);
static_assert(offsetof(Arena, nodes) == 44);
static_assert(offsetof(Arena, node_data) == 48);
static_assert(offsetof(Arena, screen_vertices) == 52);
static_assert(offsetof(Arena, hotspot_count) == 56);
static_assert(offsetof(Arena, hotspots) == 60);
static_assert(offsetof(Arena, palette) == 64);
static_assert(offsetof(Arena, flags) == 68);
static_assert(offsetof(Arena, script_vars) == 72);
static_assert(offsetof(Arena, script_flags) == 88);
static_assert(offsetof(Arena, chunks) == 92);
static_assert(offsetof(Arena, aliens) == 104);
static_assert(offsetof(Arena, part_hit_flags) == 108);
static_assert(offsetof(Arena, part_script_kinds) == 124);
static_assert(offsetof(Arena, part_scripts) == 140);
static_assert(offsetof(Arena, part_damage) == 204);
static_assert(offsetof(Arena, non_solid_parts) == 268);
static_assert(offsetof(Arena, hidden_parts) == 272);
static_assert(offsetof(Arena, pending_hide_parts) == 276);
static_assert(offsetof(Arena, script_alien) == 280);
static_assert(offsetof(Arena, box_min) == 1094);
static_assert(offsetof(Arena, box_max) == 1106);
static_assert(offsetof(Arena, fans) == 1118);
static_assert(offsetof(Arena, camera_pitch) == 1122);

// The level's arenas in table order (level memory), built by the level load.
extern Arena* arena_table;
extern int32_t arena_count;
// The arena's place in the table, -1 for none or one outside it.
int32_t arena_index(const Arena* arena);

// Lookups by exact name, in table order. lookup_arena is silent; find_arena
// gives null for "NONE" and logs "arena %s not found".
Arena* lookup_arena(const char* name);
Arena* find_arena(const char* name);
// "NONE" hides the secondary arena; a known name is shown; an unknown one
// logs "BSPShow %s not found".
void BSPShow(const char* name);
// The arena becomes the secondary arena, loaded but not shown.
void prepare_arena(const char* name);

// null hides the secondary arena. Otherwise the arena is loaded as the
// current or the (new) secondary arena, streaming is finished, the
// secondary is active and the arena's hotspot aliens are made once.
void show_arena(Arena* arena);
void hide_secondary_arena();
// Frees the arena's effect objects and its aliens' resources; its data stay.
void release_arena(Arena* arena);

// Joins the connections of the level's arenas by their numbers (level load).
void link_connections();
// The arena entered through the first connection of the arena whose test
// the step from one point to the other passes, or null.
Arena* find_crossed_connection(Arena* arena, const Vector* from, const Vector* to);
// The show and prepare triggers of the current arena that the hero's step
// touches, in list order.
void check_trigger_boxes();
// Brings the geometry of a corridor without it, with the overlay arena that
// leads into it as the inactive secondary (a teleport or a level start in
// a corridor).
void load_lone_corridor(Arena* corridor);
// Puts the hero at the point of the arena with the heading.
void teleport_player(Arena* arena, float x, float y, float z, float heading);
// The standable alien under the hero and the floor height on it.
void find_floor_object();
// The arena's box from its vertices and its script object at the box centre,
// once the vertices are in memory and while the box is unset (arena
// streaming).
void compute_arena_bounds(Arena* arena);
