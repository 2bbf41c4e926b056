// Alien placement before an arena is drawn (matrices, world box, screen
// rectangle, reference points, the cross-hair pick) and the draw call-back
// of model aliens.
#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/angles.h"
#include "main/aliens/anim.h"
#include "main/aliens/boxes.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/winmain.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/levelhelp.h"
#include "main/render/bsp.h"
#include "main/render/sortlist.h"
#include "main/render/vertex.h"
#include "share/allocenm.h"
#include "share/loadmats.h"
#include "share/setupob.h"

namespace {

constexpr float SPIN_LIMIT = 10.0f;
constexpr float ROCK_STEP = 2.0f;
constexpr float BANK_TURN_LIMIT = 2.0f;
constexpr float BANK_DECAY = 0.95f;
// The sniper cross-hair's window in view pixels (exclusive bounds).
constexpr int32_t PICK_LEFT = 267, PICK_RIGHT = 331, PICK_TOP = 187, PICK_BOTTOM = 251;

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

bool of_record0(const Alien* a) { return EnemyTypeTable && a->type.get() == &EnemyTypeTable[0]; }

// Rocking swings the roll between the limits; otherwise the roll banks into
// turns and the pitch of a path follower leans into its climb.
void rock_or_bank(Alien* a) {
    if (a->flags[0] & ALIEN_TILT) {
        int32_t way;
        memcpy(&way, a->kind_data, sizeof way);
        float spin = a->spin;
        if (way > 0) {
            spin += ROCK_STEP;
            if (spin >= SPIN_LIMIT) spin = SPIN_LIMIT, way = -1;
        } else {
            spin -= ROCK_STEP;
            if (spin <= -SPIN_LIMIT) spin = -SPIN_LIMIT, way = 1;
        }
        a->spin = spin;
        memcpy(a->kind_data, &way, sizeof way);
        return;
    }
    // The update has made the current values its last ones by now: the turn
    // and the climb are taken from the previous frame's, kept for this.
    float previous_heading;
    Vector q;
    previous_motion(a, &previous_heading, &q);
    if (!(a->flags[0] & ALIEN_NO_SPIN)) {
        const float turns = game_timer.smoothed_factor;
        const float turn = turns > 0.0f ? clampf((a->heading - previous_heading) / turns, -BANK_TURN_LIMIT,
                                                 BANK_TURN_LIMIT)
                                        : 0.0f;
        placed_heading(a);
        a->spin = clampf((a->spin - turn) * BANK_DECAY, -SPIN_LIMIT, SPIN_LIMIT);
    }
    if (a->path && (a->flag_word & ALIEN_PATH_PITCH)) {
        const Vector p = a->position;
        const float dx = p.x - q.x, dy = p.y - q.y;
        float climb = atan2_deg(p.z - q.z, std::sqrt(dx * dx + dy * dy));
        const float pitch = a->pitch;
        if (climb - pitch > 180.0f) climb -= 360.0f;
        else if (climb - pitch < -180.0f) climb += 360.0f;
        a->pitch = wrap_deg(0.8f * pitch + 0.2f * climb);
    }
}

void build_world_matrix(Alien* a) {
    Matrix w;
    const Vector p = a->position;
    if (a->flags[0] & ALIEN_ROLLS) {
        const AlienRoll r = a->roll;
        const float s = a->scale;
        for (int row = 0; row < 3; row++) {
            for (int col = 0; col < 3; col++) w.m[4 * row + col] = r.orientation[3 * row + col] * s;
        }
        w.m[3] = p.x;
        w.m[7] = p.y;
        w.m[11] = p.z + a->hover_height;
    } else {
        make_matrix_zyx(a->spin, a->pitch, a->heading, a->scale, p.x, p.y, p.z, &w);
    }
    a->world_matrix = w;
}

// The screen rectangle and depth range of the world box; the outcodes of
// its corners ANDed.
uint32_t project_world_box(Alien* a, const Matrix& cam) {
    float box[6];
    memcpy(box, a->world_box, sizeof box);
    int32_t rect[4] = {999999, 999999, -999999, -999999};
    float depth[2] = {0, 0};
    uint32_t all = ~0u;
    for (int c = 0; c < 8; c++) {
        const Vector corner{box[c & 1 ? 3 : 0], box[c & 2 ? 4 : 1], box[c & 4 ? 5 : 2]};
        ScreenVertex v;
        transform_vertex(&cam, &corner, &v);
        all &= v.outcode;
        if (c == 0) depth[0] = depth[1] = v.z;
        else if (v.z < depth[0]) depth[0] = v.z;
        else if (v.z > depth[1]) depth[1] = v.z;
        // A corner that is no number bounds nothing; one beyond every screen
        // widens the rectangle to the reach, which keeps it a true bound and
        // the sums on it in range.
        if (!(v.z > NEAR_PLANE_Z) || std::isnan(v.sx) || std::isnan(v.sy)) continue;
        const int32_t sx = screen_int(v.sx), sy = screen_int(v.sy);
        if (sx < rect[0]) rect[0] = sx;
        if (sy < rect[1]) rect[1] = sy;
        if (sx > rect[2]) rect[2] = sx;
        if (sy > rect[3]) rect[3] = sy;
    }
    memcpy(a->screen_rect, rect, sizeof rect);
    memcpy(a->depth_range, depth, sizeof depth);
    return all;
}

// The alien nearest the eye whose rectangle reaches into the cross-hair.
void pick_under_crosshair(Alien* a) {
    Damp* hero = hero_record();
    if (a->flags[0] & (ALIEN_HIDDEN | ALIEN_NOT_TARGET)) return;
    if (!hero->sniper_mode || !hero->scope_phase || of_record0(a) || hero->drawing_insets) return;
    int32_t r[4];
    memcpy(r, a->screen_rect, sizeof r);
    if (!(r[0] < PICK_RIGHT && r[2] > PICK_LEFT && r[1] < PICK_BOTTOM && r[3] > PICK_TOP)) return;
    const Alien* target = hero->crosshair_alien;
    if (hero->crosshair_hit && target && !(a->depth_range[0] < target->depth_range[0])) return;
    hero->crosshair_alien = a;
    hero->crosshair_hit = 1;
}

}  // namespace

int transform_alien(Alien* a) {
    const float empty[6] = {1.0e29f, 1.0e29f, 1.0e29f, -1.0e29f, -1.0e29f, -1.0e29f};
    memcpy(a->world_box, empty, sizeof empty);
    rock_or_bank(a);
    build_world_matrix(a);
    const Matrix world = a->world_matrix;
    EnemyType* type = a->type;
    ModelPart* parts = type ? type->parts.get() : nullptr;
    if (parts) {
        float box[6];
        memcpy(box, empty, sizeof box);
        const uint32_t hidden = a->hidden_parts;
        for (int32_t i = 0; i < type->part_count; i++)
            if (!(hidden & part_bit(i))) grow_box_by_part(box, &parts[i], &world);
        memcpy(a->world_box, box, sizeof box);
    }
    for (int i = 0; i < MAX_REF_POINTS; i++) {
        const Vector local = type ? type->ref_points[i] : Vector{0, 0, 0};
        Vector w;
        transform_point(&world, &local, &w);
        a->ref_points[i] = w;
    }
    // Without a camera (aliens made before a level view exists) nothing can
    // be seen yet.
    if (!camera) return 0;
    const Matrix cam = camera->view_matrix;
    Matrix view;
    compose_matrix(&cam, &world, &view);
    a->view_matrix = view;
    if (project_world_box(a, cam)) return 0;
    pick_under_crosshair(a);
    return 1;
}

namespace {

void draw_alien_boxes(const Alien* a, const EnemyType* type, uint32_t view_mask) {
    const ModelPart* parts = type->parts;
    for (int32_t i = 0; i < type->part_count; i++) {
        if (view_mask && !(view_mask & part_bit(i))) continue;
        float b[6];
        memcpy(b, parts[i].world_box, sizeof b);
        const Vector lo{b[0], b[1], b[2]}, hi{b[3], b[4], b[5]};
        draw_debug_box(&lo, &hi);
    }
    float b[6];
    memcpy(b, a->world_box, sizeof b);
    const Vector lo{b[0], b[1], b[2]}, hi{b[3], b[4], b[5]};
    draw_debug_box(&lo, &hi);
}

}  // namespace

void draw_alien(ViewObject* o) {
    Alien* a = static_cast<Alien*>(o->object);
    const EnemyType* type = a->type;
    ModelPart* parts = type ? type->parts.get() : nullptr;
    if (!parts) return;
    uint32_t mask = a->hidden_parts;
    if (o->part_mask) mask |= ~o->part_mask;
    const Matrix view = a->view_matrix;
    if (of_record0(a)) {
        draw_explosion_frame(type, &view, mask, a->anim_frame < 0 ? 0 : a->anim_frame);
    } else if (game_state.render_switch_a) {
        add_object_to_sort_list(parts, type->part_count, &view, type->face_materials, mask);
    } else {
        ref32<Material>* saved = material_state.face_materials;
        material_state.face_materials = type->face_materials;
        draw_object_sorted(parts, type->part_count, &view, mask);
        material_state.face_materials = saved;
    }
    if (hero_record()->dev_boxes) draw_alien_boxes(a, type, o->part_mask);
}
