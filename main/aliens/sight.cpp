/*
 * Answers what an alien and the hero can see of each other and what lies around an alien, using
 * distances, angles and segments traced through arena geometry. Both view tests check the distance
 * first, then the cone, and trace last through line_of_sight. Sight is traced in the hero's
 * arenas, while the wall and floor probes use the alien's own arena. The op_if commands turn
 * script operands into arguments for these tests and return nonzero when the condition holds.
 */
#include "main/aliens/sight.h"

#include <cmath>

#include "main/aliens/alien.h"
#include "main/aliens/angles.h"
#include "main/aliens/goto.h"
#include "main/aliens/script.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/levelhelp.h"
#include "main/render/bsp.h"
#include "main/render/trace.h"

namespace {

Vector raised(Vector p, float dz) { return {p.x, p.y, p.z + dz}; }

// The angle off a heading, folded into [0, 360).
float off_heading(float heading, float direction) { return wrap_deg(std::fabs(heading - direction)); }

// Inside a cone whose half-angle narrows from 90 degrees at the eye to cone
// at the reach.
bool in_cone(float off, float cone, float reach, float dist) {
    // The limit falls in a straight line with distance: with a cone of 10 and a reach of 32, it is
    // 90 at distance 0, 50 at 16 and 10 at 32. The angle is not folded to its shorter side, so at
    // 16 an angle of 350 passes through the second test, being at least 310.
    const float lim = (cone - 90.0f) / reach * dist + 90.0f;
    return off <= lim || off >= 360.0f - lim;
}

}  // namespace

bool line_of_sight(const Vector* from, const Vector* to) {
    const Damp* hero = hero_record();
    if (segment_blocked(from, to, hero->current_arena)) return false;
    if (!hero->secondary_active || hero->overlay_streaming) return true;
    return !segment_blocked(from, to, hero->secondary_arena);
}

bool alien_sees_player(Alien* alien, float range, float cone) {
    const Damp* hero = hero_record();
    const Vector player = hero->position, at = alien->position;
    const float dist = get_distance(&player.x, &at.x);
    // Checking the range first also keeps dist within the cone's reach, so the limit in in_cone
    // does not drop below cone.
    if (dist > range) return false;
    const float off = off_heading(alien->heading, atan2_deg(player.y - at.y, player.x - at.x));
    if (!in_cone(off, cone, range, dist)) return false;
    // The hover height is taken off the alien's end: hovering at 4, the traced point is 6 above
    // its position.
    const Vector eye = raised(player, 5.0f), body = raised(at, 10.0f - alien->hover_height);
    return line_of_sight(&eye, &body);
}

bool player_sees_alien(Alien* alien, float near, float far, float cone) {
    const Damp* hero = hero_record();
    const Vector player = hero->position, at = alien->position;
    const float dist = get_distance(&player.x, &at.x);
    if (dist < near || dist > far) return false;
    // Here the direction runs from the hero to the alien and is compared with the hero's heading,
    // the reverse of alien_sees_player. The cone narrows over far alone; near does not shift it.
    const float off = off_heading(hero->heading, atan2_deg(at.y - player.y, at.x - player.x));
    if (!in_cone(off, cone, far, dist)) return false;
    const Vector eye = raised(player, 5.0f), body = raised(at, 2.0f);
    return line_of_sight(&eye, &body);
}

bool probe_wall(Alien* alien, float angle, float length) {
    // The 4 applies only to aliens that fall; others are probed at the height of their position.
    // Both ends share one height, so the segment is level.
    const Vector from = raised(alien->position, (alien->flag_word & ALIEN_FALLS) ? 4.0f : 0.0f);
    float s, c;
    sin_cos_deg(alien->heading + angle, &s, &c);
    const Vector to{from.x + length * c, from.y + length * s, from.z};
    return segment_blocked(&from, &to, alien->arena);
}

// The probe point pairs b with the cosine in y as well as in x: P = (x - a
// cos h - b sin h, y - b cos h - a sin h). A c of zero probes 3 above to 3
// below, any other c from 3 above to c.
BspNode* probe_floor(Alien* alien, float a, float b, float c) {
    const Arena* arena = alien->arena;
    // Null here looks the same to callers as finding no floor, so without arena geometry both
    // floor commands come out true.
    if (!arena || !arena->nodes || !arena->vertices) return nullptr;
    float s, co;
    sin_cos_deg(alien->heading, &s, &co);
    const Vector at = alien->position;
    // At heading 0 this is (x - a, y - b), so a negative a lies ahead: op_flank passes -42 to test
    // the floor 42 in front.
    const float px = at.x - a * co - b * s, py = at.y - b * co - a * s;
    const Vector top{px, py, at.z + 3.0f};
    // c is a signed offset from the alien's height, so a deeper probe needs a negative value: -10
    // reaches 10 below.
    const Vector bottom{px, py, c == 0.0f ? at.z - 3.0f : at.z + c};
    Vector hit;
    return trace_segment_floor(&top, &bottom, arena->nodes, arena->triangles, arena->vertices, &hit);
}

bool point_sees_player(const Vector* point, float distance) {
    const Vector player = hero_record()->position;
    if (get_distance(&player.x, &point->x) > distance) return false;
    const Vector eye = raised(player, 5.0f);
    return line_of_sight(&eye, point);
}

// ---- commands ----

int op_if_sees_player(ScriptCall& call, ScriptCommand& c) {
    return alien_sees_player(call.alien, float(c.op[0].u), float(c.op[1].u));
}

int op_if_not_sees_player(ScriptCall& call, ScriptCommand& c) {
    // True as soon as one test fails: too far, outside the cone or blocked.
    return !alien_sees_player(call.alien, float(c.op[0].u), float(c.op[1].u));
}

int op_if_player_sees(ScriptCall& call, ScriptCommand& c) {
    return player_sees_alien(call.alien, float(c.op[0].u), float(c.op[1].u), float(c.op[2].u));
}

// Reference points 0..7; a larger number names none and is false.
int op_if_player_near_point(ScriptCall& call, ScriptCommand& c) {
    const uint32_t k = c.op[0].u;
    if (k >= uint32_t(MAX_REF_POINTS)) {
        log_debug_errorf("%.9s reference point %u out of range", call_type_name(call), k);
        return 0;
    }
    // Copied out of the packed record so that an aligned Vector can be passed by pointer.
    const Vector point = call.alien->ref_points[k];
    return point_sees_player(&point, float(c.op[1].u));
}

int op_if_sees_remote_bomb(ScriptCall& call, ScriptCommand&) {
    const Alien* bomb = hero_record()->remote_bomb;
    if (!bomb) return 0;
    // Neither a range nor a cone applies to the bomb; only geometry between the two raised points
    // can hide it.
    const Vector from = raised(call.alien->position, 5.0f), to = raised(bomb->position, 5.0f);
    return line_of_sight(&from, &to);
}

// The angle is relative to the alien's heading, so 0 probes straight ahead.
int op_if_wall_ahead(ScriptCall& call, ScriptCommand& c) { return probe_wall(call.alien, c.op[0].f, c.op[1].f); }

int op_if_no_floor_at(ScriptCall& call, ScriptCommand& c) {
    return probe_floor(call.alien, c.op[0].f, c.op[1].f, c.op[2].f) == nullptr;
}

int op_if_floor_steep(ScriptCall& call, ScriptCommand& c) {
    const BspNode* node = probe_floor(call.alien, c.op[0].f, c.op[1].f, c.op[2].f);
    // The third plane component is the upright part of the floor's normal, and its size counts
    // whichever way the plane faces. With a limit of 0.7, a floor of 0.5 is steep and one of 0.9
    // is not. A missing floor counts as steep.
    return !node || std::fabs(node->plane[2]) < c.op[3].f;
}
