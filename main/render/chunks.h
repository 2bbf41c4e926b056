// Effect objects (chunks): debris, shards, flying model pieces, sprites and
// trail sparks, in one pool; each belongs to the chunk list of one arena.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/ref32.h"
#include "main/render/bsp.h"
#include "main/render/clip.h"
#include "main/render/maths.h"
#include "share/setupob.h"

struct Alien;
struct Arena;
struct Chunk;
struct Material;
struct Trail;

constexpr int MAX_CHUNKS = 96;

// Chunk flags.
constexpr uint32_t CHUNK_BODY = 1;        // breaks into a puff and debris on impact
constexpr uint32_t CHUNK_OWNS_PART = 2;   // its part copy is freed with it
constexpr uint32_t CHUNK_OWNS_TRAIL = 4;  // its Trail is freed with it
constexpr uint32_t CHUNK_FIRES = 8;       // fires an alien projectile when its life ends

using ChunkUpdateFn = int (*)(Chunk*);      // non-zero ends the chunk
using ChunkDrawFn = void (*)(ViewObject*);  // the view object's object is the chunk

#pragma pack(push, 1)
// Debris and shards.
struct ChunkMesh {
    int32_t triangle_count;     // 4 debris, 2 shard
    int32_t vertex_count;       // 4 debris, 3 shard
    int8_t base_colour;
    int8_t colour_range;
    Triangle triangles[4];
    Vector normals[4];
    Vector vertices[4];         // relative to the position
};

// A shard is a mesh of two triangles; its face-material table sits in the
// first word of the unused third triangle slot, since the area has no other
// room.
struct ChunkShard {
    uint8_t mesh_head[10 + 2 * sizeof(Triangle)];
    ref32<ref32<Material>> materials;
};

// Flying model pieces.
struct ChunkPiece {
    int32_t part_count;         // 1
    ref32<ref32<Material>> materials;
    ref32<ModelPart> part;
};

// What a sprite attached to an alien adds.
struct ChunkAttached {
    ref32<Alien> owner;
    int32_t point_a;            // follows this reference point of the owner
    int32_t point_b;            // throws sparks toward this one
    int32_t spark_chance;       // 0..32767
    Vector spark_jitter;
    int32_t spark_timer;
};

// Animated sprites.
struct ChunkSprite {
    union {
        ref32<uint8_t> texels;
        ref32<Material> material;   // the hardware programs keep the material here
    };
    int32_t width;
    int32_t height;
    int32_t frame_size;         // width x height
    int32_t frame_count;
    float size;
    float frame_rate;
    union {
        int32_t popped;         // bubble
        ChunkAttached attached; // sprite attached to an alien
    };
};

// Spiralling, then homing trail sparks.
struct ChunkTrail {
    ref32<Trail> trail;
    ref32<Alien> target;
    ModelPart shape;            // two vertices, no triangles
    Vector shape_vertices[2];   // what shape.vertices points at
};

struct Chunk {
    ref32<Chunk> next;          // section list or free list (circular, with a sentinel)
    ref32<Chunk> prev;
    ref32<Arena> section;       // arena whose list holds the chunk
    cb32<ChunkUpdateFn> update;
    cb32<ChunkDrawFn> draw;
    Matrix matrix;              // orientation; the position in the fourth column
    union {
        Matrix spin;            // applied at every flight update
        struct {                // the trail kinds keep their spiral here
            Vector spiral_centre;
            float spiral_angle;
            float spiral_phase;
        };
    };
    Vector box_min;             // around the position
    Vector box_max;
    union {
        ChunkMesh mesh;
        ChunkShard shard;
        ChunkPiece piece;
        ChunkSprite sprite;
        ChunkTrail trail;
        uint8_t kind_area[250];
    };
    uint32_t flags;             // CHUNK_*
    Vector velocity;            // units per unit of frame time
    int32_t life;               // game turns
    int32_t priority;           // a higher one survives recycling
    int32_t spark_countdown;
    int32_t spark_interval;     // 1 or 2
    ref32<Arena> pending_section;
};

// An arena's chunk list sentinel: first, last and the arena itself where a
// chunk has its section, so it can stand wherever an anchor chunk is expected.
struct ChunkList {
    ref32<Chunk> first;
    ref32<Chunk> last;
    ref32<Arena> owner;
};
#pragma pack(pop)

static_assert(sizeof(ChunkMesh) == 250);
static_assert(offsetof(ChunkMesh, triangles) == 10);
static_assert(offsetof(ChunkShard, materials) == offsetof(ChunkMesh, triangles) + 2 * sizeof(Triangle));
static_assert(offsetof(ChunkMesh, normals) == 154);
static_assert(offsetof(ChunkMesh, vertices) == 202);
static_assert(sizeof(ChunkSprite) == 60);
static_assert(offsetof(ChunkSprite, size) == 20);
static_assert(offsetof(ChunkSprite, attached) == 28);
static_assert(offsetof(ChunkAttached, spark_jitter) == 16);
static_assert(offsetof(ChunkTrail, shape) == 8);
static_assert(sizeof(ChunkTrail) <= 250);

static_assert(sizeof(Chunk) == 426);
static_assert(offsetof(Chunk, section) == 8);
static_assert(offsetof(Chunk, update) == 12);
static_assert(offsetof(Chunk, draw) == 16);
static_assert(offsetof(Chunk, matrix) == 20);
static_assert(offsetof(Chunk, spin) == 68);
static_assert(offsetof(Chunk, box_min) == 116);
static_assert(offsetof(Chunk, box_max) == 128);
static_assert(offsetof(Chunk, kind_area) == 140);
static_assert(offsetof(Chunk, flags) == 390);
static_assert(offsetof(Chunk, velocity) == 394);
static_assert(offsetof(Chunk, life) == 406);
static_assert(offsetof(Chunk, priority) == 410);
static_assert(offsetof(Chunk, spark_countdown) == 414);
static_assert(offsetof(Chunk, spark_interval) == 418);
static_assert(offsetof(Chunk, pending_section) == 422);

static_assert(sizeof(ChunkList) == 12);
static_assert(offsetof(ChunkList, first) == offsetof(Chunk, next));
static_assert(offsetof(ChunkList, last) == offsetof(Chunk, prev));
static_assert(offsetof(ChunkList, owner) == offsetof(Chunk, section));

// A sprite texture bound at level load: a strip of frame_count images of
// width x height bytes one after the other.
struct ChunkStrip {
    int32_t width;
    int32_t height;
    int32_t frame_count;        // 1 for a still texture
};

// Sprite sets of the indexed table, in its order.
enum ChunkSpriteSet { SPRITE_SL_BIG, SPRITE_SL_MED, SPRITE_SL_SMA, SPRITE_SB_MED, SPRITE_SB_SMA, SPRITE_SETS };
// Every strip bound at level load, by index.
constexpr int STRIP_TRAIL = 0;
constexpr int STRIP_SPRITE = 1;                // the sprite sets, in their order
constexpr int STRIP_BUBB = STRIP_SPRITE + int(SPRITE_SETS);
constexpr int STRIP_BUBB_POP = STRIP_BUBB + 1;
constexpr int CHUNK_STRIPS = STRIP_BUBB_POP + 1;

// The pool (level memory) and its free list sentinel, and the chunk whose
// update is running (none outside update_chunks).
extern Chunk* chunk_pool;
extern Chunk* free_chunks;
extern Chunk* updating_chunk;
// The ribbon texture of the trail sparks, kept by init_chunks.
extern Material* wmibtex_material;

// The chunk list sentinel of an arena, as the anchor alloc_chunk takes.
Chunk* arena_chunks(Arena* arena);
// Empties an arena's list and makes the arena its owner (level load).
void init_chunk_list(Arena* arena);

void init_chunks();
// Level exit; the hardware programs free their strip textures here,
// game_soft has nothing to do.
void exit_chunks();
// The texels of a strip bound by init_chunks (null before) and its frames.
const uint8_t* chunk_strip(int index, ChunkStrip* strip);
struct ChunkTexture;
// The hardware programs' texture of a material's strip, packed on its first
// use in the level (sprite enemy types ask for it when they are made);
// game_soft has none.
ChunkTexture* get_chunk_texture(const char* material_name);
// The level material of that name as a sprite strip; a missing name, a
// plain colour or a delta-animated texture is fatal.
void find_chunk_texture(const char* name, uint8_t** texels, ChunkStrip* strip);

Chunk* alloc_chunk(Chunk* anchor, int32_t priority);
void free_chunk(Chunk* chunk);
void update_chunks(Arena* arena);
// The hit plane's node (its plane holds the normal) or none; writes the hit
// point and sets the chunk's pending section.
BspNode* test_chunk_path(Chunk* chunk, const Vector* from, const Vector* to, Vector* hit);

void make_debris_chunk(Chunk* chunk, const Vector* position, float size, int base_colour, int colour_range);
Chunk* make_shard_chunk(Chunk* anchor, const Vector* p0, const Vector* p1, const Vector* p2, int code,
                        const Vector* velocity, float spin_scale, const TexCoord* uv0, const TexCoord* uv1,
                        const TexCoord* uv2, ref32<Material>* materials);
void make_piece_chunk(Chunk* chunk, Alien* alien, ModelPart* part, ref32<Material>* materials);
void make_launched_piece_chunk(Chunk* chunk, Alien* alien, ModelPart* part, const Vector* direction);
Chunk* make_bubble_chunk(const Vector* position, Arena* arena);
Chunk* attach_sprite_chunk(Alien* alien, const Vector* position, int point_a, int point_b);
Chunk* fling_sprite_chunk(const Matrix* matrix, const Vector* velocity, Chunk* anchor, float size);
Chunk* make_spark_chunk(Chunk* anchor);
Chunk* make_trail_chunk(Arena* arena, const Vector* position);
Chunk* clone_trail_chunk(Chunk* source);

// Update call-backs.
int flight_chunk_update(Chunk* chunk);
int sparking_chunk_update(Chunk* chunk);
int bubble_chunk_update(Chunk* chunk);
int attached_chunk_update(Chunk* chunk);
int spiral_chunk_update(Chunk* chunk);
int homing_chunk_update(Chunk* chunk);

// Draw call-backs (the arena drawer gives pieces flags 0, the others 1).
void draw_mesh_chunk(ViewObject* o);
// One form per program: game_soft's scaled sprite, the hardware programs'
// billboard.
void draw_sprite_chunk(ViewObject* o);
void draw_piece_chunk(ViewObject* o);
void draw_trail_chunk(ViewObject* o);
