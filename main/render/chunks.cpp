// Effect objects (chunks): the pool of 96, the arena lists with recycling by
// priority, the factories of every kind, their updates and draw call-backs.
#include "main/render/chunks.h"
#include "main/render/trace.h"

#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/memblock.h"
#include "main/app/memheap.h"
#include "main/app/control.h"
#include "main/app/sprite.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/render/fans.h"
#include "main/render/sortlist.h"
#include "main/render/trails.h"
#include "share/loadmats.h"

// Runs short-lived effect objects out of one fixed pool. A factory fills a chunk from alloc_chunk
// with its matrix, velocity, life and kind data, and stores an update and a draw call-back in it.
// update_chunks walks one arena's list, runs the update call-backs, frees the chunks whose
// call-back reports their end and moves those that crossed into another live arena. Movement goes
// through test_chunk_path, which only notes the new arena in pending_section, so a chunk changes
// lists after its call-back has returned. init_chunks must run first, since the free list and the
// bound sprite strips come from it.
static const char SOURCE[] = "main\\render\\chunks";

Chunk* chunk_pool;
// Sentinel of the free list, not a usable chunk. While it is null, before init_chunks, alloc_chunk
// gives null and update_chunks does nothing.
Chunk* free_chunks;
// The chunk whose update is running, null outside update_chunks. alloc_chunk passes over it when
// it looks for one to recycle, so an update that makes chunks cannot have its own chunk taken
// away.
Chunk* updating_chunk;
Material* wmibtex_material;

// The sprite textures bound at level load.
struct BoundStrip {
    // Borrowed from the material found by name; nothing here frees it.
    uint8_t* texels;
    ChunkStrip strip;
};
static BoundStrip sprite_sets[SPRITE_SETS];
static BoundStrip trail_strip;
static BoundStrip bubble_strip;
static BoundStrip bubble_pop_strip;

static const char* const SPRITE_SET_NAMES[SPRITE_SETS] = {"SL_BIG", "SL_MED", "SL_SMA", "SB_MED", "SB_SMA"};

// Corners of the debris tetrahedron.
static const Vector debris_corners[4] = {
    {0.0f, 0.0f, 0.5f}, {0.5f, 0.0f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}};
// The corner order makes face_normal point out of the solid on all four faces: {1, 2, 3}, the
// base, gives (0, 0, -1) before the corners are jittered. The shading in draw_mesh_chunk depends
// on that sign.
static const uint16_t debris_faces[4][3] = {{0, 2, 1}, {0, 3, 2}, {0, 1, 3}, {1, 2, 3}};

// ---------------------------------------------------------------------------
// Small vector helpers.

static Vector add(Vector a, Vector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
static Vector sub(Vector a, Vector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
static Vector scale(Vector a, float s) { return {a.x * s, a.y * s, a.z * s}; }
static float dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
static Vector cross(Vector a, Vector b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A zero vector comes back unchanged instead of being divided by 0, so callers can get a result
// that is not of length 1.
static Vector normalise(Vector a) {
    float l = std::sqrt(dot(a, a));
    return l > 0.0f ? scale(a, 1.0f / l) : a;
}

static Vector plane_normal(const BspNode* n) { return {n->plane[0], n->plane[1], n->plane[2]}; }

static Vector chunk_position(const Chunk* c) { return {c->matrix.m[3], c->matrix.m[7], c->matrix.m[11]}; }

static void set_chunk_position(Chunk* c, Vector p) {
    c->matrix.m[3] = p.x;
    c->matrix.m[7] = p.y;
    c->matrix.m[11] = p.z;
}

static Matrix identity_at(Vector p) { return {{1, 0, 0, p.x, 0, 1, 0, p.y, 0, 0, 1, p.z}}; }

static void set_box(Chunk* c, float half) {
    c->box_min = {-half, -half, -half};
    c->box_max = {half, half, half};
}

// One draw each, centred on 16384 and (for spins) on 16834.
static float r16() { return float(zef_rand() - 16384); }
static float r16834() { return float(zef_rand() - 16834); }

// A spin of three random angles of up to about range/2 degrees.
static void random_spin(Chunk* c, float range) {
    const float a = r16834() * range / 32768.0f;
    const float b = r16834() * range / 32768.0f;
    const float h = r16834() * range / 32768.0f;
    Matrix spin;
    make_matrix_xyz(a, b, h, 1.0f, 0.0f, 0.0f, 0.0f, &spin);
    c->spin = spin;
}

// 60 + (rand() >> 9) turns.
static int32_t piece_life() { return 60 + (zef_rand() >> 9); }

static ChunkUpdateFn update_of(const Chunk* c) { return c->update.get(); }

static void set_update(Chunk* c, ChunkUpdateFn f) { c->update = cb32<ChunkUpdateFn>::of(f); }
static void set_draw(Chunk* c, ChunkDrawFn f) { c->draw = cb32<ChunkDrawFn>::of(f); }

// Sparking with an interval of 1 or 2 turns.
static void make_sparking(Chunk* c) {
    const int32_t interval = 1 + (zef_rand() & 1);
    c->spark_interval = interval;
    c->spark_countdown = interval;
    set_update(c, sparking_chunk_update);
}

// ---------------------------------------------------------------------------
// Lists. The sentinels (the free list's and each arena's) have only the
// three link words, read and written through the same Chunk fields.

static void unlink_chunk(Chunk* c) {
    Chunk* n = c->next;
    Chunk* p = c->prev;
    p->next = n;
    n->prev = p;
    c->next = c;
    c->prev = c;
}

static void insert_after(Chunk* at, Chunk* c) {
    Chunk* n = at->next;
    c->prev = at;
    c->next = n;
    n->prev = c;
    at->next = c;
}

// Views the arena's list head as a Chunk. Only next, prev and section may be touched through the
// result, as the head has no storage for the other fields. Because section holds the arena, the
// head also works as the anchor of alloc_chunk.
Chunk* arena_chunks(Arena* arena) { return reinterpret_cast<Chunk*>(&arena->chunks); }

void init_chunk_list(Arena* arena) {
    Chunk* head = arena_chunks(arena);
    head->next = head;
    head->prev = head;
    head->section = arena;
}

// ---------------------------------------------------------------------------
// Pool and textures.

void find_chunk_texture(const char* name, uint8_t** texels, ChunkStrip* strip) {
    Material* m = find_material(name);
    // A sprite needs its frames one after the other: a plain colour has no
    // texels and a delta-animated texture keeps only the frame it shows.
    if (m->flags == MATERIAL_PLAIN || !m->texels || (m->flags & MATERIAL_DELTA_ANIM)) fatal_data_error(name);
    *texels = m->texels;
    strip->width = m->width;
    strip->height = m->height;
    // The frame count is the upper half of the flags: 0x00080000 gives 8. The shift is done
    // unsigned, so a set top bit does not make the count negative.
    strip->frame_count = int32_t(uint32_t(m->flags) >> 16);
    // A still texture is a strip of one frame.
    if (strip->frame_count < 1) strip->frame_count = 1;
}

static void bind_strip(const char* name, BoundStrip* s) { find_chunk_texture(name, &s->texels, &s->strip); }

void init_chunks() {
    // One block holds the chunks and, right behind them, the free list's sentinel, which needs
    // only the size of a ChunkList.
    const uint32_t bytes = MAX_CHUNKS * sizeof(Chunk) + sizeof(ChunkList);
    uint8_t* block = static_cast<uint8_t*>(alloc_level_mem(bytes));
    memset(block, 0, bytes);
    chunk_pool = reinterpret_cast<Chunk*>(block);
    free_chunks = reinterpret_cast<Chunk*>(block + MAX_CHUNKS * sizeof(Chunk));
    free_chunks->next = free_chunks;
    free_chunks->prev = free_chunks;
    free_chunks->section = nullptr;
    // Inserting before the sentinel appends, so a fresh pool hands out its chunks in index order.
    // Freed chunks go to the front instead and are the next to be reused.
    for (int i = 0; i < MAX_CHUNKS; i++) insert_after(free_chunks->prev, &chunk_pool[i]);
    updating_chunk = nullptr;
    for (int i = 0; i < SPRITE_SETS; i++) bind_strip(SPRITE_SET_NAMES[i], &sprite_sets[i]);
    bind_strip("TRAIL", &trail_strip);
    bind_strip("BUBB", &bubble_strip);
    bind_strip("BUBB_POP", &bubble_pop_strip);
    wmibtex_material = find_material("WMIBTEX");
}

// Gives null for an index that names no strip and then leaves *strip as it was.
const uint8_t* chunk_strip(int index, ChunkStrip* strip) {
    const BoundStrip* s = index == STRIP_TRAIL      ? &trail_strip
                          : index == STRIP_BUBB     ? &bubble_strip
                          : index == STRIP_BUBB_POP ? &bubble_pop_strip
                          : index >= STRIP_SPRITE && index < STRIP_SPRITE + SPRITE_SETS
                              ? &sprite_sets[index - STRIP_SPRITE]
                              : nullptr;
    if (!s) return nullptr;
    *strip = s->strip;
    return s->texels;
}

// Takes a free chunk, or recycles a less important one from the anchor's arena when the pool is
// empty. Null is a normal result that callers must handle. Only the links, section, flags,
// pending_section and priority are set here; life, call-backs, matrix and kind data still hold
// what the last user left, so the factory has to write what its kind uses.
Chunk* alloc_chunk(Chunk* anchor, int32_t priority) {
    if (!free_chunks) return nullptr;
    Arena* section = anchor ? static_cast<Arena*>(anchor->section) : nullptr;
    if (static_cast<Chunk*>(free_chunks->next) == free_chunks) {
        if (!section) return nullptr;
        // The list is sorted by (priority, life): its first chunk other than
        // the anchor and the one being updated is the least important.
        Chunk* head = arena_chunks(section);
        Chunk* victim = head->next;
        while (victim != head && (victim == anchor || victim == updating_chunk)) victim = victim->next;
        // Strictly lower priority only: a request of 10 can displace debris made with 0, but not
        // another spark of 10. Equal effects therefore do not push each other out.
        if (victim == head || victim->priority >= priority) return nullptr;
        free_chunk(victim);
    }
    // After a recycling this is the victim itself, since free_chunk puts it right behind the
    // sentinel.
    Chunk* c = free_chunks->next;
    unlink_chunk(c);
    if (section) {
        Chunk* head = arena_chunks(section);
        // Appended at the tail, so a chunk made by an update in this arena is reached later in the
        // same walk of update_chunks. It moves to its sorted place when that walk ends.
        insert_after(head->prev, c);
    } else if (anchor) {
        // An anchor without an arena passes on its own list. With no anchor the chunk stays linked
        // to itself alone.
        insert_after(anchor, c);
    }
    c->section = section;
    c->flags = 0;
    c->pending_section = nullptr;
    c->priority = priority;
    return c;
}

// Releases what the flags say the chunk owns, then returns it to the pool. The flags have to be
// read before they are cleared, and an ownership flag may be set only once the pointer it covers
// is valid.
void free_chunk(Chunk* c) {
    if (c->flags & CHUNK_OWNS_TRAIL) free_trail(c->trail.trail, nullptr);
    if (c->flags & CHUNK_OWNS_PART) MemFree(c->piece.part, SOURCE, __LINE__);
    c->flags = 0;
    c->pending_section = nullptr;
    unlink_chunk(c);
    c->section = nullptr;
    insert_after(free_chunks, c);
}

// Greater in the list order: priority, then life.
static bool chunk_after(const Chunk* a, const Chunk* b) {
    return a->priority > b->priority || (a->priority == b->priority && a->life > b->life);
}

// Insertion sort; linear when the order barely changed since the last frame.
static void sort_chunk_list(Chunk* head) {
    // Starts at the second chunk, as one alone is in order. With an empty or single-chunk list
    // this is already the head and the loop does not run.
    Chunk* e = head->next->next;
    while (e != head) {
        Chunk* next = e->next;
        Chunk* before = e->prev;
        if (chunk_after(before, e)) {
            unlink_chunk(e);
            // The search begins one further back, since the comparison above has shown that e
            // belongs in front of before. Equal chunks keep their order because chunk_after is
            // strict.
            Chunk* p = before->prev;
            while (p != head && chunk_after(p, e)) p = p->prev;
            insert_after(p, e);
        }
        e = next;
    }
}

// Only the hero's current and secondary arenas count as live; null does not.
static bool is_live_arena(const Arena* a) {
    const Damp* hero = hero_record();
    return a && (a == hero->current_arena || a == hero->secondary_arena);
}

// Steps every chunk of one arena, then sorts the list again, because lives have run down and new
// chunks were appended. A call-back returns nonzero to end its chunk and must not free it itself,
// as the chunk's links are still read afterwards.
void update_chunks(Arena* arena) {
    if (!arena || !free_chunks) return;
    Chunk* head = arena_chunks(arena);
    Chunk* c = head->next;
    while (c != head) {
        updating_chunk = c;
        ChunkUpdateFn update = update_of(c);
        // A chunk without a call-back counts as ended, so it cannot stay in the list for good.
        const int ended = update ? update(c) : 1;
        // The update may have recycled or made chunks: its successor is
        // known only now, and before the chunk leaves the list.
        Chunk* next = c->next;
        if (ended) {
            free_chunk(c);
        } else if (c->pending_section) {
            Arena* to = c->pending_section;
            if (is_live_arena(to)) {
                unlink_chunk(c);
                // The chunk leaves this list for the other arena's, which is why its successor was
                // taken before. One that crossed into an arena that is not live is freed instead.
                insert_after(arena_chunks(to), c);
                c->section = to;
                c->pending_section = nullptr;
            } else {
                free_chunk(c);
            }
        }
        c = next;
    }
    updating_chunk = nullptr;
    sort_chunk_list(head);
}

// ---------------------------------------------------------------------------
// Path test.

static BspNode* trace_arena(Arena* a, const Vector* from, const Vector* to, Vector* hit) {
    // A missing arena, or one without vertices, counts as nothing hit.
    if (!a || !a->vertices) return nullptr;
    return trace_segment(from, to, a->nodes, a->triangles, a->vertices, hit);
}

// Tests the path from one point to another and returns the plane hit, with the point in *hit, or
// null. The chunk's own arena is tried first, then the hero's current one, then the secondary one
// unless overlay_streaming is set; the first arena with a hit wins. The chunk's position is not
// touched: the caller moves it.
BspNode* test_chunk_path(Chunk* c, const Vector* from, const Vector* to, Vector* hit) {
    const Damp* hero = hero_record();
    Arena* own = c->section;
    Arena* current = hero->current_arena;
    Arena* secondary = hero->secondary_arena;
    Arena* where = own;
    BspNode* node = trace_arena(own, from, to, hit);
    if (!node && current && current != own) {
        where = current;
        node = trace_arena(current, from, to, hit);
    }
    if (!node && secondary && secondary != own && !hero->overlay_streaming) {
        where = secondary;
        node = trace_arena(secondary, from, to, hit);
    }
    if (node) {
        // A hit in another arena means the chunk is in that one now. A hit in its own arena leaves
        // pending_section as it was.
        if (where != own) c->pending_section = where;
        return node;
    }
    // With no hit the path may still have passed through a connection to another arena. Null here
    // means that the chunk stays where it is.
    c->pending_section = own ? find_crossed_connection(own, from, to) : nullptr;
    return nullptr;
}

// The hit point moved 0.1 off the plane, to the side the segment came from.
static Vector off_the_plane(Vector hit, const BspNode* n, Vector from) {
    const Vector normal = plane_normal(n);
    // The sign tells on which side the path began. For a floor with normal (0, 0, 1) at height 0,
    // a start at z = 3 gives 3, so the point is lifted to 0.1; a start at z = -3 puts it at -0.1.
    const float side = dot(normal, from) + n->plane[3];
    return add(hit, scale(normal, side < 0.0f ? -0.1f : 0.1f));
}

// ---------------------------------------------------------------------------
// Sprites.

static void set_sprite(Chunk* c, const BoundStrip& s, float size, float frame_rate) {
    c->sprite.texels = s.texels;
    c->sprite.width = s.strip.width;
    c->sprite.height = s.strip.height;
    c->sprite.frame_size = s.strip.width * s.strip.height;
    c->sprite.frame_count = s.strip.frame_count;
    c->sprite.size = size;
    c->sprite.frame_rate = frame_rate;
}

static void sprite_body(Chunk* c, const Matrix& m, float half, Vector velocity, int32_t life) {
    c->matrix = m;
    // A zero spin is not a rotation: composed with the matrix it wipes out the axes. Kinds updated
    // by flight_chunk_update therefore store IDENTITY or a real spin after this call.
    memset(&c->spin, 0, sizeof(Matrix));
    set_box(c, half);
    c->velocity = velocity;
    c->life = life;
    set_draw(c, draw_sprite_chunk);
}

static const Matrix IDENTITY = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

// Needs a real chunk as anchor, as the spark starts at the anchor's own position; a list head has
// no matrix to read.
Chunk* make_spark_chunk(Chunk* anchor) {
    Chunk* c = alloc_chunk(anchor, 10);
    if (!c) return nullptr;
    sprite_body(c, identity_at(chunk_position(anchor)), 0.5f, {0, 0, 0}, 11);
    c->spin = IDENTITY;
    set_sprite(c, trail_strip, 4.0f, 1.0f);
    set_update(c, flight_chunk_update);
    return c;
}

// A chunk's life counts down as a 32-bit word: a script or a shatter can
// start it at either limit.
static void shorten_life(Chunk* c, int32_t turns) { c->life = wrap_sub_i32(c->life, turns); }

// A puff and up to eight debris where a body piece hits something.
static void break_body_piece(Chunk* piece) {
    // More than piece_life can give: at most 123 - 300 = -177, so a body piece with such a life
    // ends in the update in which it first hits something.
    shorten_life(piece, 300);
    const Vector at = chunk_position(piece);
    // The anchor stays valid through these allocations because the piece is the updating chunk,
    // which is not recycled.
    if (Chunk* puff = alloc_chunk(piece, 10)) {
        puff->matrix = piece->matrix;
        puff->spin = piece->spin;
        puff->box_min = piece->box_min;
        puff->box_max = piece->box_max;
        puff->velocity = {0, 0, 0};
        set_sprite(puff, trail_strip, 16.0f, 1.0f);
        puff->life = 11;
        set_update(puff, flight_chunk_update);
        set_draw(puff, draw_sprite_chunk);
    }
    for (int i = 0; i < 8; i++) {
        // Debris asks with priority 0 and alloc_chunk recycles only lower ones, so debris does not
        // displace the other effects. The loop stops at the first refusal.
        Chunk* d = alloc_chunk(piece, 0);
        if (!d) break;
        make_debris_chunk(d, &at, 1.0f, 48, 16);
    }
}

// ---------------------------------------------------------------------------
// Updates.

// Fans lift the chunk: they work in units per second.
static void lift_by_fans(Chunk* c) {
    const Vector at = chunk_position(c);
    Vector push = scale(c->velocity, 30.0f);
    // Written back only when the call reports a lift. Otherwise the way through 30 and back would
    // wear the velocity down: 0.5 becomes 15, and 15 comes back as 0.4999995.
    if (apply_fan_lift(c->section, &at, &push, FAN_CHUNKS)) c->velocity = scale(push, 0.0333333f);
}

// The common step of thrown chunks: turn by the spin, move, bounce or fall, age, then take the
// lift of fans. Returns 1 when the life has run out.
int flight_chunk_update(Chunk* c) {
    const Matrix m = c->matrix;
    const Matrix spin = c->spin;
    Matrix turned;
    compose_matrix(&m, &spin, &turned);
    c->matrix = turned;
    const float f = game_timer.smoothed_factor;
    const Vector from = chunk_position(c);
    const Vector to = add(from, scale(c->velocity, f));
    Vector hit;
    if (const BspNode* n = test_chunk_path(c, &from, &to, &hit)) {
        // The flag alone is not enough: break_body_piece is meant for a chunk drawn as a model
        // part, so the draw call-back is checked as well.
        if ((c->flags & CHUNK_BODY) && c->draw == cb32<ChunkDrawFn>::of(draw_piece_chunk))
            break_body_piece(c);
        // A bounce costs 20 turns on top of the time that passes, so a chunk that keeps hitting
        // things ends sooner.
        shorten_life(c, 20);
        const Vector normal = plane_normal(n);
        const Vector v = c->velocity;
        // Turns the part along the normal round and keeps 0.4 of it, while the part along the
        // surface is unchanged. With 5 units into the plane the dot product is -5, the added push
        // is 7 and 2 units outwards remain. This counts on a normal of length 1.
        c->velocity = add(v, scale(normal, dot(normal, v) * -1.4f));
        // Off the plane: a path that starts on a plane never crosses it, so
        // a chunk left on the floor would fall through it next time.
        set_chunk_position(c, off_the_plane(hit, n, from));
    } else {
        set_chunk_position(c, to);
        // Gravity, applied only after a free move: a factor of 1 takes 0.071111 off the upward
        // speed. The move above used the speed from before this step.
        c->velocity.z -= f * 0.284444f * 0.25f;
    }
    shorten_life(c, game_timer.turns);
    if (c->life <= 0) {
        if (c->flags & CHUNK_FIRES) {
            const Vector at = chunk_position(c);
            // The projectile leaves from where the chunk ended, and the third argument is the
            // width of the chunk's box.
            fire_alien_projectile(c->section, &at, c->box_max.x - c->box_min.x);
        }
        return 1;
    }
    lift_by_fans(c);
    return 0;
}

int sparking_chunk_update(Chunk* c) {
    c->spark_countdown -= game_timer.turns;
    if (c->spark_countdown <= 0) {
        // Set back to the full interval whatever the overshoot, so one long frame gives a single
        // spark and not several. The spark appears at the position before this frame's move.
        c->spark_countdown = c->spark_interval;
        make_spark_chunk(c);
    }
    return flight_chunk_update(c);
}

// A bubble has two stages in one chunk. First it rises, drifts and grows; when its life ends or it
// hits something it changes to the popping strip, and only the end of that stage returns 1.
int bubble_chunk_update(Chunk* c) {
    const float dt = game_timer.seconds;
    if (!c->sprite.popped) {
        c->velocity.z += dt * 0.5f;
        const float rx = r16();
        c->velocity.x += rx * 0.0001f * dt;
        const float ry = r16();
        c->velocity.y += ry * 0.0001f * dt;
        c->sprite.size += dt * 4.0f;
    }
    const Vector v = c->velocity;
    if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) {
        const Vector from = chunk_position(c);
        const Vector to = add(from, scale(v, game_timer.smoothed_factor));
        Vector hit;
        if (test_chunk_path(c, &from, &to, &hit)) {
            // Ends the current stage at the point of the hit. The life check below sees it in the
            // same call, so an unpopped bubble starts popping at once and stands still.
            c->life = 0;
            set_chunk_position(c, hit);
            c->velocity = {0, 0, 0};
        } else {
            set_chunk_position(c, to);
        }
    }
    shorten_life(c, game_timer.turns);
    if (c->life <= 0) {
        if (c->sprite.popped) return 1;
        set_sprite(c, bubble_pop_strip, c->sprite.size, c->sprite.frame_rate);
        c->sprite.popped = 1;
        // Fits the frame rate of 0.5: with 8 frames the life starts at 15, and 15 * 0.5 = 7.5
        // stays below the frame count.
        c->life = 2 * c->sprite.frame_count - 1;
    }
    return 0;
}

// Keeps a sprite on a reference point of its alien and lets it throw bursts of sparks towards a
// second point. It returns 0 on every path, so the chunk does not end by itself: its animation
// starts again whenever the life falls below 0.
int attached_chunk_update(Chunk* c) {
    shorten_life(c, game_timer.turns);
    if (c->life < 0) {
        c->life = 2 * c->sprite.frame_count - 1;
        const int32_t drop = 128 + (zef_rand() & 127);
        const int32_t chance = c->sprite.attached.spark_chance - drop;
        // Each pass of the animation takes 128 to 255 off the chance. From the starting value of
        // 32767 it reaches 0 after 129 to 256 passes, and then no new burst begins.
        c->sprite.attached.spark_chance = chance < 0 ? 0 : chance;
    }
    Alien* owner = c->sprite.attached.owner;
    if (!owner) return 0;
    const Vector a = owner->ref_points[c->sprite.attached.point_a];
    set_chunk_position(c, a);
    if (c->sprite.attached.spark_timer <= 0 && zef_rand() < c->sprite.attached.spark_chance) {
        // A burst lasts 30 turns and throws one sprite per update. Its jitter is drawn once, so
        // the sprites of one burst share the same deviation of at most a quarter unit per axis.
        c->sprite.attached.spark_timer = 30;
        const float jx = r16();
        const float jy = r16();
        const float jz = r16();
        c->sprite.attached.spark_jitter = {jx / 65536.0f, jy / 65536.0f, jz / 65536.0f};
    }
    if (c->sprite.attached.spark_timer > 0) {
        const Vector b = owner->ref_points[c->sprite.attached.point_b];
        // If both points coincide, normalise gives the zero vector and only the jitter sets the
        // direction.
        const Vector d = scale(add(normalise(sub(b, a)), c->sprite.attached.spark_jitter), 0.5f);
        const Matrix m = c->matrix;
        fling_sprite_chunk(&m, &d, c, 4.0f);
        const int32_t t = c->sprite.attached.spark_timer - game_timer.turns;
        c->sprite.attached.spark_timer = t < 0 ? 0 : t;
    }
    return 0;
}

// Every live target of an arena gets a spark: the first the chunk itself,
// the others clones. Gives false when a clone could not be made.
static bool hand_out_arena(Chunk* c, Arena* arena, bool* first) {
    for (Alien* al = arena->aliens; al; al = al->next) {
        if (!al->in_use || (al->flag_word & (ALIEN_HIDDEN | ALIEN_NOT_TARGET))) continue;
        if (*first) {
            c->trail.target = al;
            *first = false;
            continue;
        }
        // The clone is appended to the source's arena even when its target is in another one;
        // test_chunk_path moves it over when it flies there.
        Chunk* k = clone_trail_chunk(c);
        if (!k) return false;
        k->trail.target = al;
    }
    return true;
}

// Deals out targets from the spark's own arena and from one further arena of the hero's. Without
// any target the chunk keeps a null target and flies on unguided.
static void hand_out_targets(Chunk* c) {
    const Damp* hero = hero_record();
    Arena* own = c->section;
    Arena* current = hero->current_arena;
    Arena* secondary = hero->secondary_arena;
    Arena* other = nullptr;
    if (current && current != own)
        other = current;
    else if (secondary && !hero->overlay_streaming)
        other = secondary;
    bool first = true;
    if (own) hand_out_arena(c, own, &first);
    if (other) hand_out_arena(c, other, &first);
}

// Winds the spark upwards around spiral_centre on a widening path, then hands it to
// homing_chunk_update. The angle grows by 720 degrees a second up to 1440, which is four turns in
// two seconds; the life is not shortened meanwhile.
int spiral_chunk_update(Chunk* c) {
    const float angle = c->spiral_angle + game_timer.seconds * 720.0f;
    c->spiral_angle = angle;
    const float r = angle / 1440.0f;
    float a, b;
    sin_cos_deg(angle + c->spiral_phase, &a, &b);
    const Vector centre = c->spiral_centre;
    // Radius and height grow together: at 720 degrees r is 0.5 and both are 7.5, at the end both
    // are 15. The place comes from the centre each time, so a push off a wall does not add up over
    // the frames.
    Vector target = {centre.x + 15.0f * r * a, centre.y + 15.0f * r * b, centre.z + 15.0f * r};
    const Vector from = chunk_position(c);
    Vector hit;
    if (const BspNode* n = test_chunk_path(c, &from, &target, &hit)) target = off_the_plane(hit, n, from);
    set_chunk_position(c, target);
    push_trail_point(c->trail.trail);
    // At right angles to the radius and 200 units a second, so the spark leaves the spiral along
    // its curve when homing takes over.
    c->velocity = {200.0f * b, -200.0f * a, 0.0f};
    hero_record()->item_use_restricted = 1;
    if (angle > 1440.0f) {
        c->life = 150;
        // Life and call-back must be set before the targets are handed out, because the clones
        // copy both. Earlier, they would start their own spiral.
        set_update(c, homing_chunk_update);
        hand_out_targets(c);
    }
    return 0;
}

// A box is six floats, the three minima and then the three maxima.
static Vector box_centre(const float* box) {
    return {(box[0] + box[3]) * 0.5f, (box[1] + box[4]) * 0.5f, (box[2] + box[5]) * 0.5f};
}

static bool box_holds(const float* box, Vector p) {
    return p.x >= box[0] && p.x <= box[3] && p.y >= box[1] && p.y <= box[4] && p.z >= box[2] && p.z <= box[5];
}

// Damage to every target of the chunk's arena whose box holds the spark.
static void spark_hits(Chunk* c, Vector p) {
    Arena* arena = c->section;
    if (!arena) return;
    const Vector hero = hero_record()->position;
    for (Alien* al = arena->aliens; al;) {
        // Read before the alien can be killed below, so the walk does not depend on what starting
        // a death does to its link.
        Alien* next = al->next;
        float box[6];
        memcpy(box, al->world_box, sizeof box);
        if (al->in_use && al->hit_points > 0 && !(al->flag_word & (ALIEN_HIDDEN | ALIEN_NOT_TARGET)) &&
            box_holds(box, p)) {
            const Vector centre = box_centre(box);
            // The direction from the hero to the target, not that of the spark's flight. The death
            // is started with the opposite heading.
            const float heading = atan2_deg(centre.y - hero.y, centre.x - hero.x);
            // Damage grows with the time spent inside: 2 turns take 4 points. An alien at or above
            // ALIEN_UNHURT_HP loses none but is still marked as hit.
            if (al->hit_points < ALIEN_UNHURT_HP) al->hit_points -= 2 * game_timer.turns;
            al->hit_mark = 255;
            al->hit_heading = heading;
            al->hit_pitch = 0.0f;
            if (al->hit_points <= 0) {
                count_enemy_killed(al);
                start_alien_death(al, &centre, heading + 180.0f);
            }
            // Each target that holds the spark also wears it down. With two of them a turn costs 3
            // turns of life, counting the one homing_chunk_update takes.
            shorten_life(c, game_timer.turns);
        }
        al = next;
    }
}

// Moves the spark, reflects it off planes, deals its damage and then steers it towards its target.
// The velocity is in units per second here, unlike in flight_chunk_update, which moves by
// smoothed_factor.
int homing_chunk_update(Chunk* c) {
    const Vector from = chunk_position(c);
    const Vector to = add(from, scale(c->velocity, game_timer.seconds));
    Vector hit;
    if (const BspNode* n = test_chunk_path(c, &from, &to, &hit)) {
        const Vector normal = plane_normal(n);
        const Vector v = c->velocity;
        // A full reflection without loss, unlike the 1.4 of flight_chunk_update: 100 units into
        // the plane become 100 units out of it.
        c->velocity = add(v, scale(normal, -2.0f * dot(normal, v)));
        set_chunk_position(c, off_the_plane(hit, n, from));
    } else {
        set_chunk_position(c, to);
    }
    hero_record()->item_use_restricted = 1;
    const Vector p = chunk_position(c);
    spark_hits(c, p);
    shorten_life(c, game_timer.turns);
    if (c->life <= 0) return 1;
    push_trail_point(c->trail.trail);
    lift_by_fans(c);
    Alien* target = c->trail.target;
    // The target may have died or left use since it was handed out. It is then forgotten, and the
    // spark flies on with its last velocity until its life ends.
    if (!target || !target->in_use || target->hit_points <= 0) {
        c->trail.target = nullptr;
        return 0;
    }
    float box[6];
    memcpy(box, target->world_box, sizeof box);
    Vector dir = sub(box_centre(box), p);
    const float l2 = dot(dir, dir);
    // At the very centre of the box the direction has no length; it stays zero and adds no push.
    if (l2 != 0.0f && l2 != 1.0f) dir = scale(dir, 1.0f / std::sqrt(l2));
    // The speed settles at 200, the speed at which the spiral released it: 0.9 * 200 + 20 = 200.
    // The old direction fades by a tenth per update, which gives a curved approach.
    c->velocity = add(scale(c->velocity, 0.9f), scale(dir, 20.0f));
    return 0;
}

// ---------------------------------------------------------------------------
// Factories.

static Vector face_normal(Vector a, Vector b, Vector c) { return normalise(cross(sub(b, a), sub(b, c))); }

// Fills a chunk that the caller has already allocated, so it cannot fail. Four jittered corners
// make a small tetrahedron, thrown mostly upwards. base_colour and colour_range are stored in 8
// signed bits.
void make_debris_chunk(Chunk* c, const Vector* position, float size, int base_colour, int colour_range) {
    const float r = r16();
    // Between half and one and a half times the size asked for. Only pieces of 1.0 or larger can
    // become sparking ones below, and of those one in four.
    const float s = (r / 32768.0f + 1.0f) * size;
    memset(c->kind_area, 0, sizeof c->kind_area);
    c->mesh.triangle_count = 4;
    c->mesh.vertex_count = 4;
    c->mesh.base_colour = int8_t(base_colour);
    c->mesh.colour_range = int8_t(colour_range);
    for (int i = 0; i < 4; i++) {
        const float jx = r16();
        const float jy = r16();
        const float jz = r16();
        const Vector k = debris_corners[i];
        c->mesh.vertices[i] = {(k.x + jx * 0.00002f) * s, (k.y + jy * 0.00002f) * s, (k.z + jz * 0.00002f) * s};
    }
    set_box(c, 0.5f * s);
    for (int i = 0; i < 4; i++) {
        Triangle t = {};
        for (int j = 0; j < 3; j++) t.vertex[j] = debris_faces[i][j];
        c->mesh.triangles[i] = t;
        c->mesh.normals[i] = face_normal(c->mesh.vertices[t.vertex[0]], c->mesh.vertices[t.vertex[1]],
                                         c->mesh.vertices[t.vertex[2]]);
    }
    const float ox = r16();
    const float oy = r16();
    const float oz = r16();
    c->matrix = identity_at(add(*position, {ox / 16384.0f, oy / 16384.0f, oz / 32768.0f}));
    const float vx = r16();
    const float vy = r16();
    // Subtracting 2048 instead of 16384 favours upward flight: the speed runs from -0.125 to about
    // 1.875.
    const float vz = float(zef_rand() - 2048);
    c->velocity = {vx / 16384.0f, vy / 16384.0f, vz / 16384.0f};
    random_spin(c, 28.0f);
    c->life = piece_life();
    set_update(c, flight_chunk_update);
    if (s >= 1.0f && (zef_rand() & 3) == 0) make_sparking(c);
    set_draw(c, draw_mesh_chunk);
}

// Turns one triangle of a model into a loose piece, with its corners taken relative to their
// centre so that it spins about itself. The material table is borrowed and has to outlive the
// chunk.
Chunk* make_shard_chunk(Chunk* anchor, const Vector* p0, const Vector* p1, const Vector* p2, int code,
                        const Vector* velocity, float spin_scale, const TexCoord* uv0, const TexCoord* uv1,
                        const TexCoord* uv2, ref32<Material>* materials) {
    Chunk* c = alloc_chunk(anchor, 25);
    if (!c) return nullptr;
    const Vector centre = scale(add(add(*p0, *p1), *p2), 0.333333f);
    memset(c->kind_area, 0, sizeof c->kind_area);
    c->mesh.triangle_count = 2;
    c->mesh.vertex_count = 3;
    c->mesh.vertices[0] = sub(*p0, centre);
    c->mesh.vertices[1] = sub(*p1, centre);
    c->mesh.vertices[2] = sub(*p2, centre);
    // The same triangle in both windings, as draw_mesh_chunk drops faces turned away; a tumbling
    // shard would otherwise vanish for half of each turn.
    static const uint16_t faces[2][3] = {{0, 1, 2}, {0, 2, 1}};
    for (int i = 0; i < 2; i++) {
        Triangle t = {};
        for (int j = 0; j < 3; j++) t.vertex[j] = faces[i][j];
        t.color_code = int16_t(code);
        t.uv[0][0] = uv0->u;
        t.uv[0][1] = uv0->v;
        t.uv[1][0] = uv1->u;
        t.uv[1][1] = uv1->v;
        t.uv[2][0] = uv2->u;
        t.uv[2][1] = uv2->v;
        c->mesh.triangles[i] = t;
    }
    c->shard.materials = materials;
    c->box_min = {0, 0, 0};
    c->box_max = {0, 0, 0};
    c->matrix = identity_at(centre);
    c->velocity = *velocity;
    random_spin(c, spin_scale * 28.0f);
    c->life = 40 + (zef_rand() >> 9);
    set_update(c, flight_chunk_update);
    set_draw(c, draw_mesh_chunk);
    return c;
}

// Placed like the alien (its roll and heading), 2 units higher.
static Matrix piece_matrix(const Alien* alien) {
    Matrix m;
    const Vector p = alien->position;
    make_matrix_zx(alien->spin, alien->heading, p.x, p.y, p.z, &m);
    m.m[11] += 2.0f;
    return m;
}

static bool part_is_body(const ModelPart* part) {
    // One byte longer than the name field and zeroed, so strstr finds an end even when the name
    // fills the field.
    char name[sizeof part->name + 1] = {};
    memcpy(name, part->name, sizeof part->name);
    return strstr(name, "body") != nullptr;
}

static void piece_body(Chunk* c, ModelPart* part, ref32<Material>* materials) {
    memset(c->kind_area, 0, sizeof c->kind_area);
    c->piece.part_count = 1;
    c->piece.materials = materials;
    c->piece.part = part;
    set_box(c, 0.5f);
    set_draw(c, draw_piece_chunk);
}

// The part still belongs to the model, so CHUNK_OWNS_PART stays clear. A body part keeps the
// alien's exact velocity, spins more slowly and always sparks; other parts are scattered, and one
// in four sparks.
void make_piece_chunk(Chunk* c, Alien* alien, ModelPart* part, ref32<Material>* materials) {
    piece_body(c, part, materials);
    c->matrix = piece_matrix(alien);
    const bool body = part_is_body(part);
    Vector v = alien->velocity;
    if (body) {
        c->flags |= CHUNK_BODY;
    } else {
        const float jx = r16();
        const float jy = r16();
        const float jz = float(zef_rand() - 2048);
        v = add(v, {jx / 16384.0f, jy / 16384.0f, jz / 16384.0f});
    }
    c->velocity = v;
    random_spin(c, body ? 8.0f : 28.0f);
    c->life = piece_life();
    set_update(c, flight_chunk_update);
    const bool sparks = (zef_rand() & 3) == 0;
    if (sparks || body) make_sparking(c);
}

void make_launched_piece_chunk(Chunk* c, Alien* alien, ModelPart* part, const Vector* direction) {
    EnemyType* type = alien->type;
    piece_body(c, part, type ? static_cast<ref32<Material>*>(type->face_materials) : nullptr);
    // Hands the part over to the chunk: free_chunk gives it to MemFree, so it must come from that
    // heap and the caller must not free it.
    c->flags |= CHUNK_OWNS_PART;
    Matrix m = piece_matrix(alien);
    const Vector dir = *direction;
    Vector d;
    rotate_vector(&m, &dir, &d);
    m.m[3] += d.x;
    m.m[7] += d.y;
    m.m[11] += d.z;
    c->matrix = m;
    float length = std::sqrt(dot(dir, dir));
    // A zero direction would divide by zero. With 1 instead, the piece gets no launch speed, only
    // the alien's velocity and the jitter.
    if (length == 0.0f) length = 1.0f;
    const float jx = r16();
    const float jy = r16();
    const float jz = r16();
    // The direction's length sets how far out the piece starts, not how fast it goes: (0, 0, 4)
    // starts 4 units away and leaves at 1 unit before the other two parts are added.
    c->velocity = add(add(scale(d, 1.0f / length), alien->velocity), {jx / 16384.0f, jy / 16384.0f, jz / 16384.0f});
    random_spin(c, 28.0f);
    c->life = piece_life();
    set_update(c, flight_chunk_update);
    if ((zef_rand() & 3) == 0) make_sparking(c);
}

Chunk* make_bubble_chunk(const Vector* position, Arena* arena) {
    Chunk* c = alloc_chunk(arena ? arena_chunks(arena) : nullptr, 5);
    if (!c) return nullptr;
    memset(c->kind_area, 0, sizeof c->kind_area);
    const float r = r16();
    set_sprite(c, bubble_strip, 10.0f + r * 0.0002f, 0.5f);
    sprite_body(c, identity_at(*position), 0.5f, {0, 0, 0}, 64);
    set_update(c, bubble_chunk_update);
    return c;
}

Chunk* attach_sprite_chunk(Alien* alien, const Vector* position, int point_a, int point_b) {
    // The points name reference points of the alien; no other value is one.
    if (point_a < 0 || point_a >= MAX_REF_POINTS || point_b < 0 || point_b >= MAX_REF_POINTS) return nullptr;
    Arena* arena = alien->arena;
    Chunk* c = alloc_chunk(arena ? arena_chunks(arena) : nullptr, 50);
    if (!c) return nullptr;
    memset(c->kind_area, 0, sizeof c->kind_area);
    set_sprite(c, sprite_sets[SPRITE_SL_BIG], 10.0f, 0.5f);
    Matrix m = alien->world_matrix;
    m.m[3] = position->x;
    m.m[7] = position->y;
    m.m[11] = position->z;
    // The life is read from frame_count, so set_sprite has to come first. The given position holds
    // until the first update with an owner, which places the sprite on point_a.
    sprite_body(c, m, 0.5f, {0, 0, 0}, 2 * c->sprite.frame_count - 1);
    c->sprite.attached.owner = alien;
    c->sprite.attached.point_a = point_a;
    c->sprite.attached.point_b = point_b;
    c->sprite.attached.spark_chance = 32767;
    c->sprite.attached.spark_timer = 0;
    set_update(c, attached_chunk_update);
    return c;
}

Chunk* fling_sprite_chunk(const Matrix* matrix, const Vector* velocity, Chunk* anchor, float size) {
    Chunk* c = alloc_chunk(anchor, 5);
    if (!c) return nullptr;
    memset(c->kind_area, 0, sizeof c->kind_area);
    const int pick = zef_rand() & 1;
    set_sprite(c, sprite_sets[pick == 0 ? SPRITE_SL_MED : SPRITE_SL_SMA], size, 0.25f);
    // Four turns of life per frame go with the rate of 0.25: with 8 frames, 31 * 0.25 = 7.75 stays
    // below the count.
    sprite_body(c, *matrix, 0.5f, *velocity, 4 * c->sprite.frame_count - 1);
    c->spin = IDENTITY;
    set_update(c, flight_chunk_update);
    return c;
}

// The two-vertex shape along z whose ends give the ribbon's edges.
static void trail_shape(Chunk* c) {
    c->trail.shape_vertices[0] = {0.0f, 0.0f, -1.0f};
    c->trail.shape_vertices[1] = {0.0f, 0.0f, 1.0f};
    ModelPart shape = {};
    shape.vertex_count = 2;
    // Points into this very chunk, so the trail data cannot be copied to another chunk byte by
    // byte; clone_trail_chunk builds it anew for that reason.
    shape.vertices = &c->trail.shape_vertices[0];
    const float box[6] = {0, 0, -1, 0, 0, 1};
    memcpy(shape.local_box, box, sizeof box);
    c->trail.shape = shape;
}

// The chunk's matrix must be set before this call, since the ribbon is started from it.
static void start_ribbon(Chunk* c, Trail* t) {
    c->trail.trail = t;
    c->trail.target = nullptr;
    trail_shape(c);
    init_trail(t, &c->trail.shape, &c->matrix, 5);
    set_trail_edges(t, nullptr, 2);
}

Chunk* make_trail_chunk(Arena* arena, const Vector* position) {
    Chunk* c = alloc_chunk(arena ? arena_chunks(arena) : nullptr, 100);
    if (!c) return nullptr;
    Trail* t = alloc_trail(nullptr);
    if (!t) {
        // The flags are still 0 from alloc_chunk, so this returns the chunk without touching the
        // trail pointer its last user left behind.
        free_chunk(c);
        return nullptr;
    }
    memset(c->kind_area, 0, sizeof c->kind_area);
    c->flags |= CHUNK_OWNS_TRAIL;
    c->matrix = identity_at(*position);
    start_ribbon(c, t);
    memset(&c->spin, 0, sizeof(Matrix));
    c->spiral_centre = *position;
    c->spiral_angle = 0.0f;
    c->spiral_phase = 0.0f;
    c->velocity = {0, 0, 0};
    c->life = 150;
    set_box(c, 0.5f);
    set_update(c, spiral_chunk_update);
    set_draw(c, draw_trail_chunk);
    return c;
}

Chunk* clone_trail_chunk(Chunk* source) {
    Chunk* c = alloc_chunk(source, 100);
    if (!c) return nullptr;
    Trail* t = alloc_trail(nullptr);
    if (!t) {
        free_chunk(c);
        return nullptr;
    }
    c->update = source->update;
    c->draw = source->draw;
    c->spin = source->spin;
    c->matrix = source->matrix;
    c->velocity = source->velocity;
    c->life = source->life;
    // Brings CHUNK_OWNS_TRAIL along, which is right only because the clone has a trail of its own
    // by now. Copied before alloc_trail, the flag would make the failure path above free a stale
    // pointer.
    c->flags = source->flags;
    c->box_min = source->box_min;
    c->box_max = source->box_max;
    memset(c->kind_area, 0, sizeof c->kind_area);
    start_ribbon(c, t);
    return c;
}

// ---------------------------------------------------------------------------
// Drawing.

static Chunk* chunk_of(ViewObject* o) { return static_cast<Chunk*>(o->object); }

// Takes the chunk's own coordinates straight to view space; the chunk is placed first, then the
// camera applied.
static Matrix view_times(const Chunk* c) {
    const Matrix view = camera->view_matrix;
    const Matrix m = c->matrix;
    Matrix out;
    compose_matrix(&view, &m, &out);
    return out;
}

void draw_mesh_chunk(ViewObject* o) {
    Chunk* c = chunk_of(o);
    floor_span_mode = 0;
    int n = c->mesh.vertex_count;
    // The chunk has room for four vertices; any other count draws nothing and is refused before
    // screen vertices are allocated.
    if (n < 0 || n > 4) return;
    ScreenVertex* sv = alloc_vertices(n);
    if (!sv) return;
    const Matrix vm = view_times(c);
    for (int i = 0; i < n; i++) {
        const Vector p = c->mesh.vertices[i];
        transform_vertex(&vm, &p, &sv[i]);
    }
    // Debris has four faces shaded by their turn to the viewer; a shard
    // two textured ones from the model it was cut from.
    const bool shard = c->mesh.triangle_count == 2;
    ref32<Material>* saved = material_state.face_materials;
    if (shard) material_state.face_materials = c->shard.materials;
    const int count = c->mesh.triangle_count < 4 ? c->mesh.triangle_count : 4;
    for (int i = 0; i < count; i++) {
        const Triangle t = c->mesh.triangles[i];
        // A corner index beyond the allocated vertices would read outside sv, so that face is
        // skipped.
        if (t.vertex[0] >= n || t.vertex[1] >= n || t.vertex[2] >= n) continue;
        const ScreenVertex& a = sv[t.vertex[0]];
        const ScreenVertex& b = sv[t.vertex[1]];
        const ScreenVertex& d = sv[t.vertex[2]];
        // Drops faces whose screen winding shows them turned away from the viewer.
        if ((b.sx - a.sx) * (d.sy - a.sy) - (b.sy - a.sy) * (d.sx - a.sx) < 0.0f) continue;
        int code = t.color_code;
        if (!shard) {
            const Vector nm = c->mesh.normals[i];
            // The third row gives the normal's depth in view space, so a face turned to the viewer
            // has a negative value.
            float toward = nm.x * vm.m[8] + nm.y * vm.m[9] + nm.z * vm.m[10];
            // A cosine; a face with no normal (its corners too far apart
            // for one) shades as one turned away.
            if (!(toward < 0.0f)) toward = 0.0f;
            if (toward < -1.0f) toward = -1.0f;
            // A negative code carrying the shade. With base 48 and range 16, a face seen straight
            // on gives -64 and one seen edge-on gives -48.
            code = int(-(float(c->mesh.base_colour) - float(c->mesh.colour_range) * toward));
        }
        const TexCoord ta = {t.uv[0][0], t.uv[0][1]};
        const TexCoord tb = {t.uv[1][0], t.uv[1][1]};
        const TexCoord tc = {t.uv[2][0], t.uv[2][1]};
        clip_triangle(&a, &b, &d, &ta, &tb, &tc, code);
    }
    // material_state is shared with the other drawing code, so the table in use before has to be
    // put back.
    material_state.face_materials = saved;
    free_vertices(sv, n);
}

void draw_piece_chunk(ViewObject* o) {
    Chunk* c = chunk_of(o);
    ModelPart* part = c->piece.part;
    if (!part) return;
    const Matrix vm = view_times(c);
    ref32<Material>* materials = c->piece.materials;
    if (game_state.render_switch_a) {
        // The sort list takes the materials as an argument, whereas draw_object_sorted below takes
        // none, so there the table goes through material_state for the length of the call.
        add_object_to_sort_list(part, c->piece.part_count, &vm, materials, 0);
        return;
    }
    ref32<Material>* saved = material_state.face_materials;
    material_state.face_materials = materials;
    draw_object_sorted(part, c->piece.part_count, &vm, 0);
    material_state.face_materials = saved;
}

void draw_trail_chunk(ViewObject* o) {
    Chunk* c = chunk_of(o);
    const Matrix view = camera->view_matrix;
    // Only the view is passed, as the chunk's matrix already reached the ribbon through
    // init_trail.
    draw_trail_strip(c->trail.trail, &view);
}
