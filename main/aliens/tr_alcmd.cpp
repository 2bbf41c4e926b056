// Animation and model-part commands: stop frames, hidden parts, material
// frames, parts blown off as flying pieces, and bullet holes stamped into
// the texture where the alien was hit.
#include <cmath>
#include <cstring>

#include "main/aliens/actions.h"
#include "main/aliens/alien.h"
#include "main/aliens/boxtests.h"
#include "main/aliens/script.h"
#include "main/app/deltaanim.h"
#include "main/app/memheap.h"
#include "main/app/sprite.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/loadlevel.h"
#include "main/render/bsp.h"
#include "main/render/chunks.h"
#include "share/loadmats.h"
#include "share/setupob.h"

static const char SOURCE[] = "main\\tr_alcmd";

namespace {

constexpr int BLOWOFF_PRIORITY = 30;

// The next name of a list in the stream (u8 L, L bytes); the decoder has
// checked that every one lies inside the blob and is terminated.
const char* next_name(uint8_t*& p) {
    const uint8_t n = *p++;
    const char* name = n ? reinterpret_cast<const char*>(p) : "";
    p += n;
    return name;
}

// A name that fills the whole field has no terminator, so its length is taken with strnlen and
// compared first.
bool part_named(const ModelPart& part, const char* name) {
    const size_t n = strlen(name);
    return n <= sizeof part.name && strnlen(part.name, sizeof part.name) == n && memcmp(part.name, name, n) == 0;
}

// The parts the names of the list at p match ("ALL" every part).
uint32_t named_parts(const Alien* a, uint8_t* p) {
    const EnemyType* type = a->type;
    const int count = *p++;
    uint32_t mask = 0;
    for (int k = 0; k < count; k++) {
        const char* name = next_name(p);
        if (!type || !type->parts) continue;
        const bool all = strcmp(name, "ALL") == 0;
        for (int32_t i = 0; i < type->part_count; i++)
            if (all || part_named(type->parts[i], name)) mask |= part_bit(i);
    }
    return mask;
}

Vector sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float axis(const Vector& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

}  // namespace

int op_end_anim(ScriptCall& call, ScriptCommand&) {
    call.alien->anim_stop = -256;
    return STEP_CONTINUE;
}

int op_set_anim_stop(ScriptCall& call, ScriptCommand& c) {
    // Scripts count frames from 1 and the alien from 0: 10 is stored as 9, and 0 becomes -1. The
    // cut to 16 bits comes first so that the value is read as signed.
    call.alien->anim_stop = int16_t(int16_t(c.op[0].u & 0xFFFF) - 1);
    return STEP_CONTINUE;
}

int op_hide_parts(ScriptCall& call, ScriptCommand& c) {
    call.alien->hidden_parts |= named_parts(call.alien, c.start + 1);
    return STEP_CONTINUE;
}

int op_show_parts(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    // Parts that were blown off stay hidden, even for "ALL". With listed parts 0110 and kept parts
    // 0010, only 0100 is shown again.
    a->hidden_parts &= ~(named_parts(a, c.start + 1) & ~a->kept_hidden_parts);
    return STEP_CONTINUE;
}

int op_set_material_frame(ScriptCall& call, ScriptCommand& c) {
    const EnemyType* type = call.alien->type;
    if (!type || !type->face_materials) return STEP_CONTINUE;
    const char* name = c.op[0].name;
    for (int32_t i = 0; i < type->material_count; i++) {
        Material* m = type->face_materials[i];
        // strncmp stops at the field size and would accept a longer name with the same beginning,
        // so such names are refused first. Only the first material that matches is stepped.
        if (!m || strlen(name) > sizeof m->name || strncmp(m->name, name, sizeof m->name) != 0) continue;
        // The script's frame number starts at 1, and the material's at 0.
        step_delta_anim(m, 0, c.op[1].f - 1.0f);
        break;
    }
    return STEP_CONTINUE;
}

// Walks the list twice: first to hide the parts and add up their sizes, then to copy their
// geometry into one piece. The return value is the place after the list on all paths, so a caller
// can read on from there.
uint8_t* blow_off_parts(Alien* a, uint8_t* p, int launch) {
    uint8_t* names = p;
    const int count = *p++;
    int32_t vertices = 0, faces = 0;
    Vector centre = {0, 0, 0};
    bool found = false;
    for (int k = 0; k < count; k++) {
        const int i = find_model_part_index(a, next_name(p));
        if (i < 0) continue;
        const ModelPart& part = a->type->parts[i];
        a->hidden_parts |= part_bit(i);
        // The second mask keeps op_show_parts from bringing the part back.
        a->kept_hidden_parts |= part_bit(i);
        // The piece's origin is the average of the vertices of the first matching part alone;
        // later parts are placed relative to it.
        if (!found && part.vertex_count > 0) {
            Vector sum = {0, 0, 0};
            const Vector* v = part.vertices;
            for (int32_t n = 0; n < part.vertex_count; n++) sum = {sum.x + v[n].x, sum.y + v[n].y, sum.z + v[n].z};
            const float f = 1.0f / float(part.vertex_count);
            centre = {sum.x * f, sum.y * f, sum.z * f};
        }
        found = true;
        vertices += part.vertex_count;
        faces += part.triangle_count;
    }
    // Names that match no part launch nothing.
    if (!found) return p;
    // The header, the vertices and the triangles share one block, in that order, so a single
    // MemFree releases the whole piece.
    const size_t bytes = sizeof(ModelPart) + size_t(vertices) * sizeof(Vector) + size_t(faces) * sizeof(Triangle);
    auto* piece = static_cast<ModelPart*>(MemAllocFatal(bytes, "BLOWOFF", SOURCE, __LINE__));
    memset(static_cast<void*>(piece), 0, bytes);
    memcpy(piece->name, "BLOWOFF", 8);
    piece->vertex_count = vertices;
    piece->triangle_count = faces;
    auto* vout = reinterpret_cast<Vector*>(piece + 1);
    auto* fout = reinterpret_cast<Triangle*>(vout + vertices);
    piece->vertices = vout;
    piece->triangles = fout;
    int32_t vn = 0, fn = 0;
    uint8_t* q = names + 1;
    for (int k = 0; k < count; k++) {
        const ModelPart* part = find_model_part(a, next_name(q));
        if (!part) continue;
        const Vector* v = part->vertices;
        const Triangle* t = part->triangles;
        const int32_t base = vn;
        for (int32_t n = 0; n < part->vertex_count; n++) vout[vn++] = sub(v[n], centre);
        for (int32_t n = 0; n < part->triangle_count; n++) {
            Triangle f = t[n];
            // Indices count from the start of their own part, so they are moved up by the vertices
            // already copied: index 2 of a part that follows 8 vertices becomes 10.
            for (uint16_t& index : f.vertex) index = uint16_t(index + base);
            fout[fn++] = f;
        }
    }
    Chunk* chunk = alloc_chunk(a->arena ? arena_chunks(a->arena) : nullptr, BLOWOFF_PRIORITY);
    if (!chunk) {
        // Without a chunk nothing takes over the piece, so it is freed here; the parts stay hidden
        // all the same.
        MemFree(piece, SOURCE, __LINE__);
        return p;
    }
    make_launched_piece_chunk(chunk, a, piece, &centre);
    if (launch == 1) chunk->flags |= CHUNK_FIRES;
    return p;
}

// With reduced effects the parts stay in place and visible, but the names are still walked so that
// the returned position is the same either way.
uint8_t* blow_off_parts_if_effects(Alien* a, uint8_t* p, int launch) {
    if (full_effects()) return blow_off_parts(a, p, launch);
    const int count = *p++;
    for (int k = 0; k < count; k++) next_name(p);
    return p;
}

int op_blow_off_parts(ScriptCall& call, ScriptCommand& c) {
    const uint32_t m = c.op[0].u;
    // Modes 0 and 1 blow the parts off in any case, and 1 also sets the piece on fire; mode 2 does
    // so only with full effects. Other values do nothing. The list starts after the mode byte,
    // hence start + 2.
    if (m <= 1) blow_off_parts(call.alien, c.start + 2, int(m));
    if (m == 2) blow_off_parts_if_effects(call.alien, c.start + 2, 0);
    return STEP_CONTINUE;
}

// Seen along axes i and j, gives how far from a to b the line through c and p crosses, with 0 at a
// and 1 at b; -1 stands for parallel lines. For a (0,0), b (4,0), c (0,4) and p (1,2) it is 4 / 8
// = 0.5.
float edge_parameter(const Vector* a, const Vector* b, const Vector* c, const Vector* p, int i, int j) {
    const Vector u = sub(*b, *a), w = sub(*p, *c);
    const float den = axis(w, i) * axis(u, j) - axis(w, j) * axis(u, i);
    if (den == 0.0f) return -1.0f;
    return ((axis(*a, i) - axis(*c, i)) * axis(w, j) - (axis(*a, j) - axis(*c, j)) * axis(w, i)) / den;
}

namespace {

// The face the alien was hit on and its material; false when the hit names
// no face of the type or the face has no texture that takes a hole.
bool hit_face(const Alien* a, const ModelPart** part, const Triangle** face, Material** material) {
    const EnemyType* type = a->type;
    // hit_part counts from 1 and 0 means no hit, so part 1 is parts[0]. hit_triangle counts from
    // 0.
    if (!type || !type->parts || a->hit_part == 0 || a->hit_part > type->part_count) return false;
    *part = &type->parts[a->hit_part - 1];
    if (a->hit_triangle < 0 || a->hit_triangle >= (*part)->triangle_count || !(*part)->triangles) return false;
    *face = &(*part)->triangles[a->hit_triangle];
    // For a textured face the colour code is the index of its material; a value outside the table
    // means there is no texture to stamp.
    const int code = (*face)->color_code;
    if (code < 0 || code >= type->material_count || !type->face_materials) return false;
    *material = type->face_materials[code];
    Material* m = *material;
    if (!m || (m->flags & MATERIAL_WRAP) || !m->texels || m->width <= 0 || m->height <= 0) return false;
    const Triangle f = **face;
    // hit_texel reads the three vertices without checking them, so their indices are tested here.
    for (uint16_t index : f.vertex)
        if (index >= (*part)->vertex_count) return false;
    return true;
}

// The texture pair of the hit point on the face; false when it has none.
bool hit_texel(const Alien* a, const ModelPart* part, const Triangle* face, float* u, float* v) {
    const Matrix m = a->world_matrix;
    const Vector hp = a->hit_point;
    const Vector d = {hp.x - m.m[3], hp.y - m.m[7], hp.z - m.m[11]};
    const float s2 = a->scale * a->scale;
    // Takes the hit point back into the model's space. The matrix holds rotation times scale, so
    // multiplying by its transpose leaves the scale in twice, and dividing by its square undoes
    // both.
    const Vector local = {(m.m[0] * d.x + m.m[4] * d.y + m.m[8] * d.z) / s2,
                          (m.m[1] * d.x + m.m[5] * d.y + m.m[9] * d.z) / s2,
                          (m.m[2] * d.x + m.m[6] * d.y + m.m[10] * d.z) / s2};
    const Vector* vs = part->vertices;
    const Vector A = vs[face->vertex[0]], B = vs[face->vertex[1]], C = vs[face->vertex[2]];
    const Vector p = sub(local, A);
    int i, j;
    // Picks the two axes on which the hit lies farthest from corner A and drops the third, which
    // keeps the flat problem well spread. An offset of (1, 5, 3) gives i = 1 and j = 2.
    if (std::fabs(p.y) > std::fabs(p.x)) {
        i = std::fabs(p.z) > std::fabs(p.x) ? 1 : 0;
        j = i == 1 ? 2 : 1;
    } else {
        i = 0;
        j = std::fabs(p.z) > std::fabs(p.y) ? 2 : 1;
    }
    const float t = edge_parameter(&B, &C, &A, &local, i, j);
    if (t == -1.0f) return false;  // parallel: no crossing
    float uv[3][2];
    memcpy(uv, face->uv, sizeof uv);
    if (t == 0.0f) {
        *u = uv[0][0];
        *v = uv[0][1];
    } else {
        // e is where the line from A through the hit meets the edge BC, and s is how far along
        // that line the hit lies, 1 being the edge. The same two fractions, t and s, then blend
        // the texture pairs.
        const Vector e = {B.x + t * (C.x - B.x), B.y + t * (C.y - B.y), B.z + t * (C.z - B.z)};
        const int k = axis(p, j) > axis(p, i) ? j : i;
        const float span = axis(e, k) - axis(A, k);
        if (span == 0.0f) return false;
        const float s = axis(p, k) / span;
        *u = uv[0][0] + s * (uv[1][0] + t * (uv[2][0] - uv[1][0]) - uv[0][0]);
        *v = uv[0][1] + s * (uv[1][1] + t * (uv[2][1] - uv[1][1]) - uv[0][1]);
    }
    // A scale of zero or a degenerate face can give infinities or NaN, which must not reach the
    // conversion to whole texels.
    return std::isfinite(*u) && std::isfinite(*v);
}

}  // namespace

void stamp_bullet_hole(Alien* a) {
    const ModelPart* part;
    const Triangle* face;
    Material* m;
    float u, v;
    if (!hit_face(a, &part, &face, &m) || !hit_texel(a, part, face, &u, &v)) return;
    const LevelImage& hole = level_sprites.bullet_hole;
    if (!hole.pixels) return;
    ScaledSprite s{};
    s.x = trunc_i32(u) & m->u_mask;
    // v_mask is kept shifted up by the width, so it is shifted back to give a row. With a width of
    // 64, a mask of 4032 becomes 63, and row 70 wraps to 6.
    s.y = trunc_i32(v) & (m->v_mask >> m->log2_width);
    s.x_scale = s.y_scale = 256;
    s.width = hole.width;
    s.height = hole.height;
    s.pixels = hole.pixels;
    s.span = span_copy_transparent;
    // Draws into the material's own texels, so the hole stays and shows wherever that material is
    // used, not just on the face that was hit.
    draw_scaled_sprite_to(&s, m->width, m->height, m->width, m->texels);
    // The hardware programs upload the changed texels again.
    free_texture(m);
    make_texture(m);
}

int op_bullet_hole(ScriptCall& call, ScriptCommand&) {
    stamp_bullet_hole(call.alien);
    return STEP_CONTINUE;
}
