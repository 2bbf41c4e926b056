// The BSP model renderer and the placing of view objects in the tree.
#include "main/render/bsp.h"

#include <cmath>

#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/winmain.h"
#include "main/level/damp.h"
#include "main/level/tornado.h"
#include "main/render/clip.h"
#include "main/render/maths.h"
#include "main/render/sortlist.h"
#include "main/render/vertex.h"
#include "share/allocenm.h"
#include "share/setupob.h"

// Draws a model far to near by walking its BSP tree, with the moving objects slotted in between
// the triangles. draw_bsp_model fills the shared renderer record, the tornado's pieces and the
// view objects go into lists kept for the sides of nodes, and the walk from node 0 then draws
// them. At each node it draws the far subtree, the far side's objects, the node's triangles, the
// near side's objects and last the near subtree. Placing has to be finished before the walk, which
// empties each list as it draws it. The shared record means one model at a time.
int32_t camera_level = 1;
int32_t wire_colour;

namespace {

struct RendererState {
    BspNode* nodes;
    Triangle* triangles;
    ScreenVertex* verts;
    Vector eye;
    ViewObject* objects;
    int count;
    // Null until the hero has been placed, and reset for each model, as it points into node_lists.
    ViewObject** special_node_list;  // the list that received the hero's entry
};

RendererState renderer;

// The object lists of the current model, and which entries are in use so
// that clearing them costs what was used.
BspNodeObjects node_lists[MAX_BSP_NODES];
// Room for 2 * 192 + 64 = 448 notes. A node may be noted once for each side, which is harmless
// because clearing it twice gives the same empty pair.
int used_lists[2 * (MaxObjects + 1) + 64];
int used_count;
bool used_overflow;

float plane_value(const BspNode& n, const Vector& p) {
    return n.plane[0] * p.x + n.plane[1] * p.y + n.plane[2] * p.z + n.plane[3];
}

void clear_node_lists() {
    // Once a note has been dropped the record is incomplete, so the whole array is swept instead.
    if (used_overflow) {
        for (BspNodeObjects& l : node_lists) l = BspNodeObjects{};
    } else {
        for (int i = 0; i < used_count; i++) node_lists[used_lists[i]] = BspNodeObjects{};
    }
    used_count = 0;
    used_overflow = false;
}

void note_used(int node) {
    if (used_count < int(sizeof used_lists / sizeof used_lists[0]))
        used_lists[used_count++] = node;
    else
        used_overflow = true;
}

ViewObject** list_of(int node, bool positive) {
    BspNodeObjects& l = node_lists[node];
    return positive ? &l.positive : &l.negative;
}

// Puts the entry into the list of a side of a node, where that side has no
// child; hero entries make that list the special one.
void insert_at(int node, bool positive, ViewObject* o, bool may_be_special) {
    ViewObject** list = list_of(node, positive);
    if (!*list) note_used(node);
    insert_node_object(o, list);
    // The hero is recognised by its call-back. Entries with VO_HERO_LIST that come later in the
    // array are then linked straight into this list.
    if (may_be_special && o->draw == animate_player) renderer.special_node_list = list;
}

void draw_list(ViewObject** list) {
    if (!*list) return;
    draw_node_objects(*list, list == renderer.special_node_list);
    *list = nullptr;
}

// ---- placing ----

bool has_parts(const ViewObject* o) {
    const Alien* alien = static_cast<const Alien*>(o->object);
    const EnemyType* type = alien ? alien->type.get() : nullptr;
    return type && type->parts;
}

// The radius is half the box's diagonal, so the sphere encloses the box: sides of 2, 2 and 1 have
// a diagonal of 3 and give 1.5.
void box_centre(const ViewObject* o, Vector* c, float* r) {
    *c = {(o->box[0] + o->box[3]) * 0.5f, (o->box[1] + o->box[4]) * 0.5f, (o->box[2] + o->box[5]) * 0.5f};
    float dx = o->box[3] - o->box[0], dy = o->box[4] - o->box[1], dz = o->box[5] - o->box[2];
    *r = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
}

void widen(float* box, const float* by) {
    for (int k = 0; k < 3; k++) {
        box[k] = std::fmin(box[k], by[k]);
        box[k + 3] = std::fmax(box[k + 3], by[k + 3]);
    }
}

// Moves the parts of a multi-part alien whose boxes lie across the plane
// from d into an entry of their own. Returns the (possibly flipped) d.
float split_by_parts(ViewObject* o, const BspNode& node, float d, int* count) {
    Alien* alien = static_cast<Alien*>(o->object);
    EnemyType* type = alien->type;
    ModelPart* parts = type->parts;
    // The masks have 32 bits, so parts from 32 on take no part in the split.
    int part_count = type->part_count < 32 ? type->part_count : 32;
    uint32_t mask = o->part_mask, moved = 0;
    for (int j = 0; j < part_count; j++) {
        if (!(mask >> j & 1)) continue;
        ModelPart part = parts[j];
        Vector c{(part.world_box[0] + part.world_box[3]) * 0.5f, (part.world_box[1] + part.world_box[4]) * 0.5f,
                 (part.world_box[2] + part.world_box[5]) * 0.5f};
        // Each part is judged by the centre of its own box; a centre exactly on the plane counts
        // as positive.
        if ((plane_value(node, c) < 0) != (d < 0)) {
            mask &= ~(1u << j);
            moved |= 1u << j;
        }
    }
    // Parts in head_parts stay in one entry with the body part, wherever that goes. With mask
    // 0111, body part 0 and head_parts 0110, moving part 0 alone leaves mask 0110 and moved 0001;
    // this step makes them 0 and 0111.
    uint8_t anchor = type->body_part;
    if (anchor < 32) {
        uint32_t attached = type->head_parts, bit = 1u << anchor;
        if (moved & bit) {
            moved |= mask & attached;
            mask &= ~attached;
        } else if (mask & bit) {
            mask |= moved & attached;
            moved &= ~attached;
        }
    }
    // Nothing is left on d's side, so no second entry is needed: the whole entry crosses the plane
    // by the change of sign.
    if (!mask) {
        o->part_mask = moved;
        return -d;
    }
    o->part_mask = mask;
    if (!moved) return d;
    // An inside-out box, so that the first part widened into it sets all six bounds.
    const float empty[6] = {9.0e7f, 9.0e7f, 9.0e7f, -9.0e7f, -9.0e7f, -9.0e7f};
    for (int k = 0; k < 6; k++) o->box[k] = empty[k];
    // The copy goes at the end of the array, where the loop in place_view_objects reaches it later
    // and places it from the root. The caller has checked that a slot is free.
    ViewObject* copy = &renderer.objects[(*count)++];
    *copy = *o;
    copy->part_mask = moved;
    for (int j = 0; j < part_count; j++) {
        ModelPart part = parts[j];
        if (mask >> j & 1) widen(o->box, part.world_box);
        if (moved >> j & 1) widen(copy->box, part.world_box);
    }
    return d;
}

// Drops an entry from the root to a side without a child, following the sign of d. That is the
// plane value of the box's centre, unless the box crosses the plane and one of the two rules below
// changes it.
void place_box(ViewObject* o, int* count) {
    Vector c;
    float r;
    box_centre(o, &c, &r);
    int index = 0;
    for (;;) {
        BspNode node = renderer.nodes[index];
        float d = plane_value(node, c);
        // A cheap test first: if the enclosing sphere misses the plane, the box cannot cross it.
        if (d > -r && d < r) {
            const float n[3] = {node.plane[0], node.plane[1], node.plane[2]};
            // The corner reaching farthest toward the other side from the centre. For the plane z
            // = 0 and a box from z = -1 to 5, d is 2 and this corner gives e = -1; the opposite
            // signs show that the box crosses.
            Vector far{n[0] * d >= 0 ? o->box[0] : o->box[3], n[1] * d >= 0 ? o->box[1] : o->box[4],
                       n[2] * d >= 0 ? o->box[2] : o->box[5]};
            float e = plane_value(node, far);
            if (e * d < 0) {
                // The limit on count keeps the array's last slot out of reach of splits. A
                // part_mask of 0 means the entry is not to be split.
                if (game_state.render_switch_b && o->draw == draw_alien && o->part_mask && *count <= MaxObjects - 1 &&
                    has_parts(o)) {
                    d = split_by_parts(o, node, d, count);
                    // The entry's box may have shrunk to the parts it kept, so the nodes below
                    // need a new centre and radius.
                    box_centre(o, &c, &r);
                } else if (d / e > -1.0f) {
                    // The box reaches farther beyond the plane than its centre stands before it,
                    // so the eye's side is taken and the node's triangles do not paint over it.
                    // With d = 1 and e = -3 the ratio is -0.33 and the eye decides; with d = 2 and
                    // e = -1 it is -2 and the centre's side stands.
                    d = plane_value(node, renderer.eye);
                }
            }
        }
        bool positive = d >= 0;
        int child = positive ? node.positive_child : node.negative_child;
        if (child < 0) {
            insert_at(index, positive, o, true);
            return;
        }
        index = child;
    }
}

void place_segment(ViewObject* o, int* count) {
    int index = 0;
    for (;;) {
        BspNode node = renderer.nodes[index];
        Vector p1{o->box[0], o->box[1], o->box[2]}, p2{o->box[3], o->box[4], o->box[5]};
        float f1 = plane_value(node, p1), f2 = plane_value(node, p2);
        bool positive;
        if (f1 * f2 >= 0) {
            // An end lying on the plane follows the other end; with both on it the segment goes to
            // the positive side.
            positive = f1 > 0 || (f1 == 0 && f2 >= 0);
        } else if ((o->flags & VO_SPLIT_SEGMENT) && *count <= MaxObjects - 1) {
            Vector x;
            split_segment_at_plane(f1, &p1, &p2, &node, &x);
            ViewObject* copy = &renderer.objects[(*count)++];
            *copy = *o;
            // The copy runs from the cut to p2 and waits at the end of the array; the entry keeps
            // p1 up to the cut, so it goes on down p1's side.
            copy->box[0] = x.x, copy->box[1] = x.y, copy->box[2] = x.z;
            o->box[3] = x.x, o->box[4] = x.y, o->box[5] = x.z;
            o->depth = (o->box[2] + o->box[5]) * 0.5f;
            copy->depth = (copy->box[2] + copy->box[5]) * 0.5f;
            positive = f1 >= 0;
        } else {
            // A crossing segment that is not cut goes whole to the side it reaches farther into:
            // values -1 and 4 choose the positive side.
            float v = std::fabs(f1) > std::fabs(f2) ? f1 : f2;
            positive = v >= 0;
        }
        int child = positive ? node.positive_child : node.negative_child;
        if (child < 0) {
            insert_at(index, positive, o, false);
            return;
        }
        index = child;
    }
}

}  // namespace

void split_segment_at_plane(float f1, const Vector* p1, const Vector* p2, const BspNode* plane, Vector* out) {
    Vector d{p2->x - p1->x, p2->y - p1->y, p2->z - p1->z};
    float dn = plane->plane[0] * d.x + plane->plane[1] * d.y + plane->plane[2] * d.z;
    // The plane value changes by dn along the segment, so it is zero at -f1 / dn: from 2 to -2, dn
    // is -4 and t is 0.5. A segment parallel to the plane gives p2 rather than a division by zero.
    float t = dn == 0 ? 1.0f : -f1 / dn;
    *out = {p1->x + t * d.x, p1->y + t * d.y, p1->z + t * d.z};
}

// With render_switch_a on, entries are pushed at the head, as draw_node_objects sorts them later.
// Otherwise the list is kept farthest first, and an entry of equal depth goes before those already
// there.
void insert_node_object(ViewObject* o, ViewObject** list) {
    if (game_state.render_switch_a) {
        o->link = *list;
        *list = o;
        return;
    }
    while (*list && (*list)->depth > o->depth) list = &(*list)->link;
    o->link = *list;
    *list = o;
}

// Reads renderer.eye without setting it, so the eye has to be stored beforehand.
int place_view_objects(BspNode* nodes, int count, ViewObject* objects) {
    renderer.nodes = nodes;
    renderer.objects = objects;
    renderer.special_node_list = nullptr;
    // count is passed on by address and grows with every split, so this loop also places the
    // entries added while it runs.
    for (int i = 0; i < count; i++) {
        ViewObject* o = &objects[i];
        // Works only for entries that come after the hero in the array; before that, or without a
        // hero, they are placed like the others.
        if ((o->flags & VO_HERO_LIST) && renderer.special_node_list) {
            insert_node_object(o, renderer.special_node_list);
            continue;
        }
        if (o->flags & (VO_SEGMENT | VO_SPLIT_SEGMENT))
            place_segment(o, &count);
        else
            place_box(o, &count);
    }
    renderer.count = count;
    return count;
}

void draw_node_objects(ViewObject* list, bool special) {
    if (!game_state.render_switch_a) {
        for (ViewObject* o = list; o; o = o->link) o->draw(o);
        return;
    }
    set_sort_mode(special ? 1 : 0);
    clear_sort_list();
    push_vertex_pool();
    // Entries without VO_SORT_ITEM run their call-back here, before the sort list is drawn.
    for (ViewObject* o = list; o; o = o->link) {
        if (o->flags & VO_SORT_ITEM)
            add_sort_object(o);
        else
            o->draw(o);
    }
    draw_sort_list();
    pop_vertex_pool();
    clear_sort_list();
}

void draw_triangle_range(int count, int first) {
    for (int i = first; i < first + count; i++) {
        Triangle t = renderer.triangles[i];
        if (t.flags & TRI_HIDDEN) continue;
        // Set anew for each triangle, so that one floor triangle does not leave the mode on for
        // the next.
        floor_span_mode = (t.flags & TRI_FLOOR_SPAN) && camera_level ? 1 : 0;
        const ScreenVertex* v[3] = {&renderer.verts[t.vertex[0]], &renderer.verts[t.vertex[1]],
                                    &renderer.verts[t.vertex[2]]};
        const TexCoord uv[3] = {{t.uv[0][0], t.uv[0][1]}, {t.uv[1][0], t.uv[1][1]}, {t.uv[2][0], t.uv[2][1]}};
        clip_triangle(v[0], v[1], v[2], &uv[0], &uv[1], &uv[2], t.color_code);
        if (wire_colour) {
            clip_line(v[0], v[1], wire_colour);
            clip_line(v[1], v[2], wire_colour);
            clip_line(v[2], v[0], wire_colour);
        }
        if ((t.outline & TRI_OUTLINE_ON) && draw_this_frame) {
            int code = t.color_code;
            // Codes from 0 up outline in colour 1, -17 gives colour 17, and codes below -255 are
            // passed on unchanged, so -300 stays -300.
            int colour = code >= 0 ? 1 : code >= -255 ? -code : code;
            if (t.outline & TRI_EDGE_01) clip_line(v[0], v[1], colour);
            if (t.outline & TRI_EDGE_12) clip_line(v[1], v[2], colour);
            if (t.outline & TRI_EDGE_02) clip_line(v[0], v[2], colour);
        }
    }
}

// Recurses only into the far subtree and loops on into the near one, so the stack grows with the
// far turns alone. An eye exactly on a plane counts as being on its negative side.
void walk_bsp_tree(int index) {
    while (index >= 0) {
        BspNode node = renderer.nodes[index];
        BspNodeObjects& lists = node_lists[index];
        if (plane_value(node, renderer.eye) <= 0) {
            if (node.positive_child >= 0) walk_bsp_tree(node.positive_child);
            draw_list(&lists.positive);
            // The low half is the count and the high half the first index: 0x00050003 draws three
            // triangles from number 5.
            draw_triangle_range(node.range_below & 0xffff, node.range_below >> 16);
            draw_list(&lists.negative);
            index = node.negative_child;
        } else {
            if (node.negative_child >= 0) walk_bsp_tree(node.negative_child);
            draw_list(&lists.negative);
            draw_triangle_range(node.range_above & 0xffff, node.range_above >> 16);
            draw_list(&lists.positive);
            index = node.positive_child;
        }
    }
}

void draw_bsp_model(const Vector* eye, BspNode* nodes, Triangle* triangles, ScreenVertex* verts, int count,
                    ViewObject* objects) {
    if (!verts) return;
    // Has to come before the tornado's pieces are inserted, as they go into the same lists.
    clear_node_lists();
    renderer.nodes = nodes;
    renderer.triangles = triangles;
    renderer.verts = verts;
    renderer.eye = *eye;
    renderer.objects = objects;
    renderer.count = count;
    insert_tornado_pieces(nodes);
    place_view_objects(nodes, count, objects);
    walk_bsp_tree(0);
    // The lists point into the caller's object array, so no entry is left in them after the draw.
    clear_node_lists();
}

ViewObject** bsp_node_list(int node, bool positive) {
    ViewObject** list = list_of(node, positive);
    // Noted before anything is linked in, since the caller fills the list itself; a note for a
    // list left empty costs one needless clear.
    if (!*list) note_used(node);
    return list;
}
