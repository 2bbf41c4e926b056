// Parts are found by the part id byte of each triangle; parts 1..16 carry
// hit data in the arena record, and the hidden, non-solid and pending-hide
// masks cover parts 0..31.
#include "main/render/parts.h"

#include <cmath>

#include "main/aliens/alien.h"
#include "main/level/arena.h"
#include "main/render/bsp.h"
#include "main/render/chunks.h"
#include "main/render/clip.h"
#include "main/render/maths.h"

namespace {

// Changes and shatters arena parts by scanning the arena's whole triangle list for a matching part
// id. Shattering works through one shared record: hit_model_part or set_shatter_source leaves a
// centre and a direction in it, shatter_part adds the remaining settings, and shatter_triangle
// halves triangles until make_shard can turn the pieces into chunks. The source must therefore be
// set before shatter_part runs. A flash spans two calls: hit_model_part shows the part and marks
// it pending, and a later apply_part_masks hides it again.
struct ShatterState {
    Vector direction;
    Vector centre;
    float size_limit;   // squared
    float farthest;     // squared distance of the part's far corner
    float speed;
    float life;
    Arena* arena;
    bool radial;
    bool exhausted;     // no effect object was free
};

ShatterState shatter;

struct Corner {
    Vector p;
    TexCoord uv;
};

Vector sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector cross(const Vector& a, const Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Corner midpoint(const Corner& a, const Corner& b) {
    return {{(a.p.x + b.p.x) * 0.5f, (a.p.y + b.p.y) * 0.5f, (a.p.z + b.p.z) * 0.5f},
            {(a.uv.u + b.uv.u) * 0.5f, (a.uv.v + b.uv.v) * 0.5f}};
}

void make_shard(const Corner& a, const Corner& b, const Corner& c, int code, ref32<Material>* materials) {
    Vector mean{(a.p.x + b.p.x + c.p.x) / 3, (a.p.y + b.p.y + c.p.y) / 3, (a.p.z + b.p.z + c.p.z) / 3};
    Vector o = sub(mean, shatter.centre);
    float o2 = dot(o, o);
    // A part whose corners all lie at the centre has no falloff to speak of.
    float f = shatter.farthest > 0 ? 1.0f - o2 / shatter.farthest : 1.0f;
    // Speed falls off with the squared distance: with farthest 100 and a centroid 5 away, f is 1 -
    // 25 / 100 = 0.75, so a speed of 8 becomes 6.
    float s = shatter.speed * f;
    Vector v;
    if (!shatter.radial) {
        v = {shatter.direction.x * s, shatter.direction.y * s, shatter.direction.z * s};
    } else if (o2 == 0) {
        // A centroid exactly on the centre has no outward direction and would divide by zero
        // below, so it flies along +z.
        v = {0, 0, s};
    } else {
        float len = std::sqrt(o2);
        v = {o.x / len * s, o.y / len * s, o.z / len * s};
    }
    Chunk* anchor = reinterpret_cast<Chunk*>(&shatter.arena->chunks);
    Chunk* shard = make_shard_chunk(anchor, &a.p, &b.p, &c.p, code, &v, f, &a.uv, &b.uv, &c.uv, materials);
    if (!shard) {
        shatter.exhausted = true;
        return;
    }
    // Seconds become thirtieths, truncated: 1.55 gives 46.
    shard->life = trunc_i32(shatter.life * 30.0f);
}

void shatter_triangle(const Corner& a, const Corner& b, const Corner& c, int code, ref32<Material>* materials) {
    Vector n = cross(sub(b.p, a.p), sub(b.p, c.p));
    // The cross product's length is twice the area, so its square drops to a quarter with each
    // split. With size 4 the limit is 4: a right triangle with legs of 2 gives 16 and is split,
    // and its halves give 4 and become shards. The negated test also ends the recursion on a NaN.
    if (!(dot(n, n) > shatter.size_limit)) {
        make_shard(a, b, c, code, materials);
        return;
    }
    float ac = dot(sub(a.p, c.p), sub(a.p, c.p));
    float bc = dot(sub(b.p, c.p), sub(b.p, c.p));
    float ab = dot(sub(a.p, b.p), sub(a.p, b.p));
    // Cutting the longest edge keeps the pieces from thinning into slivers. A tie for longest
    // falls to the last branch, which cuts ab; the area is halved whichever edge is cut.
    if (ac > bc && ac > ab) {
        Corner m = midpoint(a, c);
        shatter_triangle(a, m, b, code, materials);
        if (!shatter.exhausted) shatter_triangle(m, c, b, code, materials);
    } else if (bc > ac && bc > ab) {
        Corner m = midpoint(b, c);
        shatter_triangle(c, m, a, code, materials);
        if (!shatter.exhausted) shatter_triangle(m, b, a, code, materials);
    } else {
        Corner m = midpoint(a, b);
        shatter_triangle(a, m, c, code, materials);
        if (!shatter.exhausted) shatter_triangle(m, b, c, code, materials);
    }
}

// The smallest and largest coordinates over the part's vertices give the
// squared distance from the centre to the part's farthest corner.
float farthest_corner(const Arena* arena, int part) {
    // The bounds start inverted so the first vertex replaces both. With no matching triangle the
    // sum overflows to infinity, but shatter_part then makes no shard that would use it.
    Vector lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    const Vector* verts = arena->vertices;
    for (int i = 0; i < arena->triangle_count; i++) {
        Triangle t = arena->triangles[i];
        if (t.part_id != part) continue;
        for (uint16_t k : t.vertex) {
            Vector v = verts[k];
            lo = {std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z)};
            hi = {std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z)};
        }
    }
    const Vector& c = shatter.centre;
    auto axis = [](float c, float lo, float hi) { return std::fmax((c - lo) * (c - lo), (c - hi) * (c - hi)); };
    // Each axis takes its farther side: centre 2 in a span of 0 to 10 gives max(4, 64) = 64. The
    // corner is that of the bounding box, so no shard's centroid lies beyond it and the falloff
    // does not go below 0, rounding aside.
    return axis(c.x, lo.x, hi.x) + axis(c.y, lo.y, hi.y) + axis(c.z, lo.z, hi.z);
}

}  // namespace

void set_part_flags(int part, int type, int triangle_count, Triangle* triangles) {
    if (part < 1 || part > 255) return;
    for (int i = 0; i < triangle_count; i++) {
        Triangle& t = triangles[i];
        if (t.part_id != part) continue;
        uint8_t f = t.flags;
        switch (type) {
            case PART_HIDE_AND_PASS: f |= TRI_HIDDEN | TRI_NOT_SOLID; break;
            case PART_HIDE: f |= TRI_HIDDEN; break;
            case PART_SHOW: f &= uint8_t(~TRI_HIDDEN); break;
            case PART_PASS: f |= TRI_NOT_SOLID; break;
            case PART_SOLID: f &= uint8_t(~TRI_NOT_SOLID); break;
            default: f &= uint8_t(~(TRI_HIDDEN | TRI_NOT_SOLID)); break;
        }
        t.flags = f;
    }
}

void set_part_color(int part, int code, Arena* arena) {
    // A negative code skips the table check because it selects no face material; shatter_part
    // gives such triangles zero texture coordinates and no table.
    if (code >= 0 && code >= arena->face_name_count) return;
    for (int i = 0; i < arena->triangle_count; i++) {
        Triangle& t = arena->triangles[i];
        if (t.part_id == part) t.color_code = int16_t(code);
    }
}

void apply_part_masks(Arena* arena, int initial) {
    Triangle* tris = arena->triangles;
    int count = arena->triangle_count;
    if (initial) {
        for (int i = 0; i < count; i++)
            if (tris[i].flags & TRI_BIND_HIDDEN) tris[i].flags = uint8_t(tris[i].flags | TRI_HIDDEN | TRI_NOT_SOLID);
        // These masks only add flags: a clear bit neither shows a part nor makes it solid. Bit 0
        // has no effect, as set_part_flags refuses part 0.
        uint32_t pass = arena->non_solid_parts, hidden = arena->hidden_parts;
        for (int p = 0; p < 32; p++) {
            bool in_pass = pass >> p & 1, in_hidden = hidden >> p & 1;
            if (in_pass && in_hidden)
                set_part_flags(p, PART_HIDE_AND_PASS, count, tris);
            else if (in_pass)
                set_part_flags(p, PART_PASS, count, tris);
            else if (in_hidden)
                set_part_flags(p, PART_HIDE, count, tris);
        }
        return;
    }
    uint32_t pending = arena->pending_hide_parts;
    for (int p = 0; p < 32; p++)
        if (pending >> p & 1) set_part_flags(p, PART_HIDE, count, tris);
    // Cleared so that each hide happens once; a bit left set would hide the part on every later
    // frame, even after something had shown it.
    arena->pending_hide_parts = 0;
}

int hit_model_part(Arena* arena, const Triangle* hit, int damage, uint32_t kinds, int script_arg,
                   const Vector* hit_point, const Vector* new_position, const Vector* old_position) {
    int p = hit->part_id;
    if (p < 1 || p > ARENA_PART_SLOTS) return 0;
    int slot = p - 1;
    int result = 0;
    bool forced = false;
    uint8_t flags = arena->part_hit_flags[slot];
    // One byte holds both the hit kinds a part reacts to and its reactions. Kinds 8 against flags
    // 0x68 match: 0x40 raises a damage of 0 to 1 and 0x20 adds 2 to the result, so a part with a
    // script returns 3.
    if (kinds & flags) {
        if (flags & PART_HIT_FLASH) {
            arena->pending_hide_parts |= 1u << p;
            set_part_flags(p, PART_SHOW, arena->triangle_count, arena->triangles);
        }
        if (flags & PART_HIT_FORCED) {
            forced = true;
            if (damage == 0) damage = 1;
        }
        if (flags & PART_HIT_RESULT) result |= 2;
    }
    uint8_t* script = arena->part_scripts[slot];
    // A forced hit overrides the script's own kind mask but not a missing script. Returning here
    // leaves the damage count and the shatter source untouched.
    if (!script || (!(kinds & arena->part_script_kinds[slot]) && !forced)) return result;
    // Stored before the script runs, so that a script shattering the part gets this hit's path and
    // point.
    shatter.direction = sub(*new_position, *old_position);
    shatter.centre = *hit_point;
    // A count a save brings back as any word: it wraps.
    arena->part_damage[slot] = wrap_add_i32(arena->part_damage[slot], damage);
    run_oneshot_script(script, arena, script_arg);
    return result | 1;
}

void set_shatter_source(const Vector* point, const Vector* direction) {
    shatter.centre = *point;
    shatter.direction = *direction;
}

void shatter_part(int part, float life, float size, Arena* arena, float speed) {
    shatter.exhausted = false;
    if (part < 1 || part > 255) return;
    shatter.size_limit = size * size * 0.25f;
    shatter.arena = arena;
    shatter.speed = speed;
    shatter.life = life;
    float len = std::sqrt(dot(shatter.direction, shatter.direction));
    shatter.radial = len == 0;
    if (shatter.radial)
        shatter.direction = {0, 0, 1};
    else
        shatter.direction = {shatter.direction.x / len, shatter.direction.y / len, shatter.direction.z / len};
    shatter.farthest = farthest_corner(arena, part);
    const Vector* verts = arena->vertices;
    ref32<Material>* materials = arena->face_materials;
    // This only creates shards; the part's own triangles stay as they are, and hiding them takes a
    // set_part_flags call.
    for (int i = 0; i < arena->triangle_count; i++) {
        Triangle t = arena->triangles[i];
        if (t.part_id != part) continue;
        Corner c[3];
        for (int k = 0; k < 3; k++) {
            c[k].p = verts[t.vertex[k]];
            c[k].uv = t.color_code < 0 ? TexCoord{0, 0} : TexCoord{t.uv[k][0], t.uv[k][1]};
        }
        shatter_triangle(c[0], c[1], c[2], t.color_code, t.color_code < 0 ? nullptr : materials);
    }
}
