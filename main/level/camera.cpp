// The level camera: a third-person eye behind and above the hero that damps
// toward the arena's pitch, lags behind jumps and falls, and keeps walls and
// solid aliens out of its line of sight by pushing the hero clear of them.
#include "main/level/camera.h"

#include <cmath>

#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"
#include "main/render/bsp.h"
#include "main/render/collide.h"
#include "main/render/trace.h"
#include "share/setupob.h"

float camera_lag, camera_lift;
int32_t camera_hold;
float top_down_height = 50.0f;
int32_t camera_in_secondary;
int32_t camera_collision_enabled = 1;

namespace {

constexpr float HEAD_HEIGHT = 5.5f;          // the line of sight starts here above the feet
constexpr float CONNECTION_HEIGHT = 3.0f;    // the eye's connection test starts here
constexpr float CLEAR_RADIUS = 0.75f;        // slide limit of the hero's push-out moves
constexpr uint32_t NOT_SOLID_FOR_EYE = ALIEN_HIDDEN | ALIEN_MINOR;
constexpr uint32_t SOLID_FOR_EYE = 0x01000000;  // byte 331 bit 0x01

Vector cross(const Vector& a, const Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void set_camera_scales(Camera* c, float depth_sign) {
    c->scale_x = 2.0f / c->zoom;
    float aspect = scope_overlay ? 280.0f / 384.0f : 360.0f / 600.0f;
    c->scale_y = 1.0f / (c->zoom * 0.5f * aspect);
    c->depth_sign = depth_sign;
}

void set_row(Matrix* m, int row, const Vector& v, float scale, float translation) {
    m->m[row * 4 + 0] = v.x * scale;
    m->m[row * 4 + 1] = v.y * scale;
    m->m[row * 4 + 2] = v.z * scale;
    m->m[row * 4 + 3] = translation;
}

// The listener row: the axis over its length, with -(axis . eye) the same way.
void set_axis_row(Matrix* m, int row, const Vector& v, const Vector& eye) {
    float length = std::sqrt(dot(v, v));
    float k = length > 0 ? 1.0f / length : 0.0f;
    set_row(m, row, v, k, -dot(v, eye) * k);
}

Arena* second_arena_for_tests(const Damp* hero) {
    return hero->overlay_streaming ? nullptr : hero->secondary_arena.get();
}

bool sweep_arena(Arena* arena, const Vector& from, const Vector& to, Vector* stop, BspNode** node) {
    static const Vector EXTENTS = {0.1f, 0.1f, 0.1f};
    if (!arena) return false;
    return sweep_box_bsp(&from, &to, &EXTENTS, stop, 0, arena->nodes, arena->triangles, arena->vertices, 0.0f,
                         node, nullptr) != nullptr;
}

bool floor_below(const Damp* hero, float dx, float dy) {
    const Arena* arena = hero->current_arena;
    const Vector& p = hero->position;
    Vector top = {p.x + dx, p.y + dy, p.z + 4.0f}, bottom = {p.x + dx, p.y + dy, p.z - 4.0f}, hit;
    return trace_segment(&top, &bottom, arena->nodes, arena->triangles, arena->vertices, &hit) != nullptr;
}

// The hero moves by (dx, dy) as far as he can; the eye follows him.
void push_hero(Camera* c, Damp* hero, float dx, float dy) {
    Vector before = hero->position;
    move_player(dx, dy, 0.0f, CLEAR_RADIUS, nullptr, nullptr);
    c->eye.x += hero->position.x - before.x;
    c->eye.y += hero->position.y - before.y;
    c->eye.z += hero->position.z - before.z;
}

// A wall between the hero's head and the eye pushes the hero along its
// normal by the eye's horizontal distance from where the sweep stopped, but
// only where there is floor to stand on (or while he is in the air). false
// when no push found floor.
bool clear_walls(Camera* c, Damp* hero, const Vector& head) {
    Vector stop;
    BspNode* node = nullptr;
    if (!sweep_arena(hero->current_arena, head, c->eye, &stop, &node)) {
        node = nullptr;
        if (!sweep_arena(second_arena_for_tests(hero), head, c->eye, &stop, &node)) return true;
    }
    if (!node) return true;
    BspNode plane = *node;
    float nx = plane.plane[0], ny = plane.plane[1];
    float side = plane.plane[0] * head.x + plane.plane[1] * head.y + plane.plane[2] * head.z + plane.plane[3];
    if (side < 0) nx = -nx, ny = -ny;
    float d = std::hypot(stop.x - c->eye.x, stop.y - c->eye.y);
    float vx = d * nx, vy = d * ny;
    if (hero->player_floor) {
        const float tries[3][2] = {{vx, vy}, {vx + 0.5f * d * ny, vy - 0.5f * d * nx},
                                   {vx - 0.5f * d * ny, vy + 0.5f * d * nx}};
        int i = 0;
        while (i < 3 && !floor_below(hero, tries[i][0], tries[i][1])) i++;
        if (i == 3) return false;
        vx = tries[i][0], vy = tries[i][1];
    }
    push_hero(c, hero, vx, vy);
    return true;
}

// Solid alien parts that the line of sight enters through a side pull the
// eye in to the entry point; the hero moves by the eye's pull.
void clear_aliens(Camera* c, Damp* hero, const Vector& head) {
    static const Vector MARGIN = {0.1f, 0.1f, 0.1f};
    Vector q = c->eye;
    for (Alien* a = hero->current_arena->aliens; a; a = a->next) {
        uint32_t flags = a->flag_word;
        if (!a->in_use || a->hit_points == 0 || (flags & NOT_SOLID_FOR_EYE) || !(flags & SOLID_FOR_EYE)) continue;
        float box[6];
        for (int k = 0; k < 6; k++) box[k] = a->world_box[k];
        if (!segment_box_overlap_margin(&head, &q, box, &MARGIN)) continue;
        EnemyType* type = a->type;
        if (!type || !type->parts) continue;
        ModelPart* parts = type->parts;
        for (int32_t i = 0; i < type->part_count; i++) {
            float part_box[6];
            for (int k = 0; k < 6; k++) part_box[k] = parts[i].world_box[k];
            Vector entry;
            if (segment_hits_box_sides(&head, &q, part_box, &entry, nullptr) == 1) q = entry;
        }
    }
    push_hero(c, hero, q.x - c->eye.x, q.y - c->eye.y);
}

void keep_camera_clear(Camera* c) {
    Damp* hero = hero_record();
    if (!hero->current_arena) return;
    const Vector head = {hero->position.x, hero->position.y, hero->position.z + HEAD_HEIGHT};
    if (!clear_walls(c, hero, head)) return;
    if (hero->aliens_active) clear_aliens(c, hero, head);
}

void damp_pitch(Camera* c, const Damp* hero, float arena_pitch) {
    if (hero->sniper_mode || c->pitch == arena_pitch || c->pitch_hold)
        c->pitch_hold = 0;
    else
        c->pitch = 0.85f * c->pitch + 0.15f * arena_pitch;
}

// The lag follows the frame's rise at 3 percent and creeps back toward it
// when the hero stops rising or falling.
void update_lag(Damp* hero) {
    float dz = hero->position.z - hero->prev_position.z;
    dz = dz < -0.5f ? -0.5f : dz > 0.5f ? 0.5f : dz;
    hero->prev_position = hero->position;
    camera_lag = 0.97f * camera_lag + 0.03f * dz;
    float step = 0.02f * game_timer.factor;
    if (camera_lag < 0 && dz >= 0) {
        camera_lag += step;
        if (camera_lag > dz) camera_lag = dz;
    } else if (camera_lag > 0 && dz <= 0) {
        camera_lag -= step;
        if (camera_lag < dz) camera_lag = dz;
    }
}

float update_lift(const Damp* hero) {
    if (hero->air_time != 0) {
        camera_lift = hero->air_time * 2.0f / 3.0f;
        if (camera_lift > 40.0f) camera_lift = 40.0f;
    } else if (camera_lift > 0) {
        camera_lift -= 40.0f * game_timer.seconds;
        if (camera_lift < 0) camera_lift = 0;
    }
    return camera_lift;
}

// The look offset keeps pitch + offset within -60 - p .. 90 - p.
float limited_look(const Camera* c, float arena_pitch, float look) {
    if (look == 0 || c->pitch == arena_pitch) return look;
    float low = -60.0f - arena_pitch - c->pitch, high = 90.0f - arena_pitch - c->pitch;
    return look < low ? low : look > high ? high : look;
}

void place_eye(Camera* c, const Damp* hero, float a, float ca, float sa) {
    float x = hero->position.x, y = hero->position.y, z = hero->position.z;
    float A = cos_deg(hero->heading), B = sin_deg(hero->heading);
    float d = hero->camera_distance, h = hero->camera_height - c->eye_drop;
    if (a > 0) {
        float m = 5.0f * (1.0f - ca);
        c->eye = {x - A * (d * ca - m), y - B * (d * ca - m), z + h + d * sa};
    } else {
        float near = a >= -20.0f ? d : (a + 100.0f) * d * 0.0125f;
        c->eye = {x - A * near * ca, y - B * near * ca, z + h + near * sa};
    }
    if (hero->shake != 0) {
        c->eye.x += 0.2f * hero->scope_shake[0];
        c->eye.y += 0.2f * hero->scope_shake[1];
    }
}

void set_view_window(Camera* c, const Damp* hero) {
    if (hero->sniper_mode && hero->scope_phase != 0) {
        c->projection = 1.0f;
        c->view_width = 384, c->view_height = 280;
        c->centre_x = 299, c->centre_y = 219;
        c->window_left = 107, c->window_top = 79;
    } else {
        c->projection = 2.4f;
        c->view_width = 600, c->view_height = 360;
        c->centre_x = 300, c->centre_y = 180;
        c->window_left = 0, c->window_top = 0;
    }
}

}  // namespace

void build_camera_view(float a, float b, int keep_clear) {
    Camera* c = camera;
    float sa = c->frame_pitch_sin, ca = c->frame_pitch_cos, sr, cr;
    sin_cos_deg(c->roll + c->extra_roll, &sr, &cr);
    c->up = {a * cr * sa + b * sr, b * cr * sa - a * sr, cr * ca};
    set_camera_scales(c, -1.0f);
    Vector back = c->back;
    Vector s = cross(c->up, back), t = cross(s, back);
    if (keep_clear && camera_collision_enabled && hero_record()->look_offset == 0) keep_camera_clear(c);
    const Vector eye = c->eye;
    Matrix& v = c->view_matrix;
    set_row(&v, 0, s, c->scale_x, -c->scale_x * dot(s, eye));
    set_row(&v, 1, t, c->scale_y, -c->scale_y * dot(t, eye));
    set_row(&v, 2, back, -1.0f, dot(back, eye));
    set_axis_row(&c->axes, 0, s, eye);
    set_axis_row(&c->axes, 1, t, eye);
    set_axis_row(&c->axes, 2, back, eye);
}

void set_top_down_camera() {
    Camera* c = camera;
    const Damp* hero = hero_record();
    float x = hero->position.x, y = hero->position.y, z = hero->position.z, s, k;
    sin_cos_deg(hero->heading, &s, &k);
    set_camera_scales(c, 1.0f);
    const Vector r0 = {s, -k, 0}, r1 = {-k, -s, 0}, r2 = {0, 0, -1};
    const float t0 = y * k - x * s, t1 = x * k + y * s, t2 = z + top_down_height;
    set_row(&c->view_matrix, 0, r0, c->scale_x, c->scale_x * t0);
    set_row(&c->view_matrix, 1, r1, c->scale_y, c->scale_y * t1);
    set_row(&c->view_matrix, 2, r2, 1.0f, t2);
    set_row(&c->axes, 0, r0, 1.0f, t0);
    set_row(&c->axes, 1, r1, 1.0f, t1);
    set_row(&c->axes, 2, r2, 1.0f, t2);
    c->eye = {x, y, z + top_down_height};
}

void set_camera_axes(Camera* c, const Vector& eye, const Vector& across, const Vector& down, const Vector& forward,
                     float sx, float sy) {
    const Vector* rows[3] = {&across, &down, &forward};
    const float scales[3] = {sx, sy, 1.0f};
    for (int k = 0; k < 3; k++) {
        const Vector& r = *rows[k];
        set_row(&c->axes, k, r, 1.0f, -dot(r, eye));
        set_row(&c->view_matrix, k, r, scales[k], -dot(r, eye) * scales[k]);
    }
    c->eye = eye;
}

void update_camera() {
    Camera* c = camera;
    Damp* hero = hero_record();
    if (!hero->sniper_mode && camera_hold) {
        // The window too: a save brings the held camera back with its words
        // as they were written, any, and the draws clip to them.
        set_view_window(c, hero);
        set_top_down_camera();
        hero->prev_position = hero->position;
        return;
    }
    const Arena* arena = hero->current_arena;
    float arena_pitch = arena ? arena->camera_pitch : 0.0f;
    damp_pitch(c, hero, arena_pitch);
    update_lag(hero);
    float look = limited_look(c, arena_pitch, hero->look_offset);
    c->yaw = 90.0f - hero->heading;
    float a = c->pitch + look - 40.0f * camera_lag + update_lift(hero), sa, ca;
    sin_cos_deg(a, &sa, &ca);
    c->frame_pitch = a, c->frame_pitch_sin = sa, c->frame_pitch_cos = ca;
    float A = cos_deg(hero->heading), B = sin_deg(hero->heading);
    c->back = {-A * ca, -B * ca, sa};
    place_eye(c, hero, a, ca, sa);
    build_camera_view(A, B, 1);
    set_view_window(c, hero);
    camera_in_secondary = 0;
    const Vector from = {hero->position.x, hero->position.y, hero->position.z + CONNECTION_HEIGHT};
    Arena* beyond = find_crossed_connection(hero->current_arena, &from, &c->eye);
    if (beyond && beyond == hero->secondary_arena.get()) camera_in_secondary = 1;
}
