// The view object list is a fixed local array of MaxObjects + 1 entries: an
// entry that finds the list full is written to the spare last slot and not
// counted.
#include "main/render/arena.h"

#include <cstring>

#include "main/aliens/alien.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/levelhelp.h"
#include "main/level/weapons.h"
#include "main/render/bsp.h"
#include "main/render/chunks.h"
#include "main/render/clip.h"
#include "main/render/fans.h"
#include "main/render/maths.h"
#include "main/render/vertex.h"
#include "share/allocenm.h"
#include "share/loadmats.h"

Arena* current_draw_arena;
int32_t show_hotspot_boxes;

namespace {

constexpr uint32_t RIDE_HIDES_HERO = 0x20;     // vehicle, bomb ride
constexpr uint32_t RIDE_HERO_LIST = 0x20000;   // snowboard: drawn in the hero's list
constexpr uint8_t ALIEN_NO_SPLIT = 0x80;       // second flag byte

struct ObjectList {
    ViewObject entries[MaxObjects + 1];
    int count;
};

ViewObject* next_entry(ObjectList& l) { return &l.entries[l.count < MaxObjects ? l.count : MaxObjects]; }

void count_entry(ObjectList& l) {
    if (l.count < MaxObjects) {
        l.count++;
        return;
    }
    if (game_state.development_mode) fatal_error("Overflowed MaxObjects in draw_arena");
    memset(static_cast<void*>(&l.entries[MaxObjects]), 0, sizeof(ViewObject));
}

void set_box(ViewObject* o, const float* box) {
    for (int k = 0; k < 6; k++) o->box[k] = box[k];
}

void add_hero(ObjectList& l, Arena* arena, const Matrix& view, const SceneFilter* scene) {
    Damp* hero = hero_record();
    if (scene && !scene->hero) return;
    if (hero->current_arena.get() != arena) return;
    if (hero->sniper_mode && hero->scope_phase == 3) return;
    // The ride flags stay as they were after a ride ends; only a ride still
    // going hides the hero inside its alien.
    if (hero->held_alien && (hero->ride_flags & RIDE_HIDES_HERO)) return;
    ViewObject* o = next_entry(l);
    *o = ViewObject{};
    o->draw = animate_player;
    o->flags = VO_SORT_ITEM;
    float box[6];
    for (int k = 0; k < 6; k++) box[k] = hero->box[k];
    if (hero->gliding && !scene) box[5] += 8.0f;
    set_box(o, box);
    Vector pos = hero->position;
    ScreenVertex sv;
    transform_vertex(&view, &pos, &sv);
    hero->screen = sv;
    // The entry stays whatever the projection (it runs the hero's
    // animation); a position beyond every screen keeps the sprite's anchor
    // off it, where the sums on the anchor stay in range.
    if (!hero->lifted_off || scene) {
        hero->sprite_x = screen_int(sv.sx);
        hero->sprite_y = screen_int(sv.sy);
    }
    o->depth = sv.z;
    Vector up{pos.x, pos.y, pos.z + 1.0f};
    ScreenVertex su;
    transform_vertex(&view, &up, &su);
    // Measured only where both points are on some screen; elsewhere the last
    // measure holds.
    if (screen_reachable(sv.sx, sv.sy) && screen_reachable(su.sx, su.sy))
        hero->pixels_per_unit = int32_t(su.sy - sv.sy);
    count_entry(l);
}

void add_line(ObjectList& l, const Alien& a, const Vector& from, const Vector& to, bool short_box,
              const Matrix& view) {
    ScreenVertex s, e;
    transform_vertex(&view, &from, &s);
    transform_vertex(&view, &to, &e);
    if (s.outcode & e.outcode) return;
    ViewObject* o = next_entry(l);
    *o = ViewObject{};
    o->draw = draw_line_object;
    o->flags = VO_SORT_ITEM | VO_SEGMENT;
    o->number = a.line_colour;
    const float box[6] = {from.x, from.y, from.z, to.x, to.y, short_box ? from.z + 5.0f : to.z};
    set_box(o, box);
    o->depth = to.z;
    count_entry(l);
}

void add_alien_lines(ObjectList& l, const Alien& a, const Matrix& view) {
    if (a.line_mask == 0xff) {
        // Anchor points 0..3 to end points 4..7.
        for (int i = 0; i < 4; i++) {
            Vector end = a.ref_points[i + 4];
            if (end.x == 0 && end.y == 0 && end.z == 0) continue;
            add_line(l, a, a.ref_points[i], end, false, view);
        }
        return;
    }
    for (int j = 0; j < 2; j++) {
        if (!(a.line_mask >> j & 1)) continue;
        Vector from{a.lines[j][0], a.lines[j][1], a.lines[j][2]}, to{a.lines[j][3], a.lines[j][4], a.lines[j][5]};
        add_line(l, a, from, to, true, view);
    }
}

// The hero stands on this alien: the parts under the hero go into the hero's
// own list, the rest stay where they are placed. True when that took a
// second entry (in the slot after this one).
bool split_stood_on(ObjectList& l, ViewObject* o, uint32_t stood, int part_count) {
    uint32_t all = part_count >= 32 ? ~0u : (1u << part_count) - 1;
    uint32_t parts = o->part_mask ? o->part_mask : all;
    if ((parts & stood) == parts || !(parts & stood) || (o->flags & VO_HERO_LIST) || l.count >= MaxObjects - 1) {
        o->flags |= VO_HERO_LIST;
        return false;
    }
    ViewObject* dup = &l.entries[l.count + 1];
    *dup = *o;
    dup->part_mask = parts & stood;
    dup->flags |= VO_HERO_LIST;
    o->part_mask = parts & ~stood;
    return true;
}

void add_aliens(ObjectList& l, Arena* arena, const SceneFilter* scene) {
    Damp* hero = hero_record();
    if (!hero->aliens_active) return;
    for (Alien* a = arena->aliens; a; a = a->next) {
        if (!a->in_use || (scene && !scene->alien(a))) continue;
        if (a->flags[0] & ALIEN_HIDDEN) {
            transform_alien(a);
            continue;
        }
        // Lines have their own test against the view: a line can show while
        // its alien does not.
        if (!transform_alien(a)) {
            if (!scene) add_alien_lines(l, *a, camera->view_matrix);
            continue;
        }
        ViewObject* o = next_entry(l);
        *o = ViewObject{};
        o->object = a;
        bool sprite = a->type_index == ALIEN_SPRITE_TYPE;
        o->draw = sprite ? draw_sprite_alien : draw_alien;
        o->flags = sprite ? VO_SORT_ITEM : 0;
        float box[6];
        for (int k = 0; k < 6; k++) box[k] = a->world_box[k];
        set_box(o, box);
        EnemyType* type = a->type;
        int part_count = type && !sprite ? type->part_count : 0;
        if (game_state.render_switch_b && !(a->flags[1] & ALIEN_NO_SPLIT) && part_count > 0) {
            uint32_t all = part_count >= 32 ? ~0u : (1u << part_count) - 1;
            o->part_mask = ~a->hidden_parts & all;
        }
        if (a->type_index == 0) {
            o->part_mask = 0;
            o->flags = VO_SORT_ITEM;
        }
        if (hero->held_alien.get() == a && (hero->ride_flags & RIDE_HERO_LIST)) o->flags |= VO_HERO_LIST;
        o->depth = (a->depth_range[0] + a->depth_range[1]) * 0.5f;
        bool split = hero->floor_object.get() == a && split_stood_on(l, o, hero->floor_part_mask, part_count);
        count_entry(l);
        if (split) count_entry(l);
        if (!scene) add_alien_lines(l, *a, camera->view_matrix);
    }
}

void add_bullets(ObjectList& l, Arena* arena) {
    if (!bullets) return;
    for (int i = 0; i < MAX_BULLETS; i++) {
        Bullet* b = &bullets[i];
        if (b->state != BULLET_FLYING || b->arena.get() != arena) continue;
        prepare_bullet_draw(b);
        ViewObject* o = next_entry(l);
        *o = ViewObject{};
        o->number = i;
        o->draw = draw_bullet;
        set_box(o, b->world_box);
        o->depth = (b->depth_range[0] + b->depth_range[1]) * 0.5f;
        count_entry(l);
    }
}

void add_chunks(ObjectList& l, Arena* arena, const Matrix& view) {
    Chunk* sentinel = reinterpret_cast<Chunk*>(&arena->chunks);
    for (Chunk* c = arena->chunks.first; c && c != sentinel; c = c->next) {
        // A chunk made at a point that is no number (a script's operand) is
        // nowhere; the drawers turn its view position into integers.
        if (!vector_finite(Vector{c->matrix.m[3], c->matrix.m[7], c->matrix.m[11]})) continue;
        ViewObject* o = next_entry(l);
        *o = ViewObject{};
        o->object = c;
        ChunkDrawFn draw = c->draw.get();
        o->draw = draw;
        o->flags = draw == draw_piece_chunk ? 0 : VO_SORT_ITEM;
        Matrix m = c->matrix;
        Vector lo = c->box_min, hi = c->box_max;
        const float box[6] = {m.m[3] + lo.x, m.m[7] + lo.y, m.m[11] + lo.z, m.m[3] + hi.x, m.m[7] + hi.y, m.m[11] + hi.z};
        set_box(o, box);
        o->depth = view.m[8] * m.m[3] + view.m[9] * m.m[7] + view.m[10] * m.m[11] + view.m[11];
        count_entry(l);
    }
}

void draw_hotspot_boxes(Arena* arena) {
    for (int i = 0; i < arena->hotspot_count; i++) {
        Hotspot h = arena->hotspots[i];
        if (h.type == HOTSPOT_POINT || h.type == HOTSPOT_NUMBERED) {
            Vector p = h.position;
            Vector lo{p.x - 0.5f, p.y - 0.5f, p.z}, hi{p.x + 0.5f, p.y + 0.5f, p.z + 1.0f};
            draw_debug_box(&lo, &hi);
        } else if (h.type == HOTSPOT_SHOW || h.type == HOTSPOT_PREPARE || h.type == HOTSPOT_CONNECT) {
            Vector lo{h.box[0], h.box[1], h.box[2]}, hi{h.box[3], h.box[4], h.box[5]};
            draw_debug_box(&lo, &hi);
        }
    }
    draw_fan_boxes(arena);
}

}  // namespace

void draw_arena(Arena* arena) { draw_arena_scene(arena, nullptr); }

void draw_arena_scene(Arena* arena, const SceneFilter* scene) {
    // An overlay arena whose block gave way to another's has no geometry
    // until it streams again.
    if (!arena->vertices || !arena->nodes) return;
    int n = arena->vertex_count;
    ScreenVertex* verts = alloc_vertices(n);
    if (!verts) return;
    begin_arena_batch();
    arena->screen_vertices = verts;
    const Matrix view = camera->view_matrix;
    const Vector* model = arena->vertices;
    for (int i = 0; i < n; i++) {
        Vector v = model[i];
        transform_vertex(&view, &v, &verts[i]);
    }
    material_state.face_materials = arena->face_materials;
    static ObjectList list;
    memset(static_cast<void*>(&list), 0, sizeof list);
    add_hero(list, arena, view, scene);
    add_aliens(list, arena, scene);
    if (!scene) add_bullets(list, arena);
    add_chunks(list, arena, view);
    current_draw_arena = arena;
    Vector eye = camera->eye;
    draw_bsp_model(&eye, arena->nodes, arena->triangles, verts, list.count, list.entries);
    free_vertices(verts, n);
    if (show_hotspot_boxes && !scene) draw_hotspot_boxes(arena);
    end_arena_batch();
}
