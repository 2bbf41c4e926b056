/*
 * Sets up the world commands' sample by altering three things handed in: the hall's faces, the
 * level's hotspots and the script file. Geometry, script text and type table are tied together
 * only by plain numbers and names: the script addresses parts by the ids given to the faces here,
 * and each type it creates needs an entry in the table. The room must already hold its floor piece
 * and the script file its arenas, since both are looked up and not made here.
 */
#include "tools/zefdata/levelworld.h"

#include <algorithm>
#include <string>

#include "tools/zefdata/alpath.h"
#include "tools/zefdata/levels.h"
#include "tools/zefdata/mesh.h"
#include "tools/zefdata/object.h"

namespace {

// The floor piece of the hall that holds the start (700, 300).
constexpr float PIECE_X0 = SAMPLE_PIT_X1, PIECE_X1 = 800, PIECE_Y0 = SAMPLE_COURSE_Y0, PIECE_Y1 = SAMPLE_COURSE_Y1;
// The tiles must end where the replaced piece ended: 640 + 4 * 40 = 800 = PIECE_X1. The start at x
// 700 falls on the second tile, 680 to 720, which is part 2.
constexpr float TILE_X0 = 640, TILE_W = 40;
constexpr int TILES = 4;

// Compares the bounding box of a four-point face at z 0, so the order of the corners does not
// matter. The equality is exact, so the face must have been built from the same values.
bool is_rect(const RoomFace& f, float x0, float y0, float x1, float y1) {
    if (f.points.size() != 4) return false;
    float lx = 1e9f, ly = 1e9f, hx = -1e9f, hy = -1e9f;
    for (const MeshVec& p : f.points) {
        if (p.z != 0) return false;
        lx = std::min(lx, p.x), ly = std::min(ly, p.y), hx = std::max(hx, p.x), hy = std::max(hy, p.y);
    }
    return lx == x0 && ly == y0 && hx == x1 && hy == y1;
}

// With x0 < x1 and y0 < y1 the corners run anticlockwise seen from above, which turns the face
// upward.
void floor_quad(Room& r, float x0, float y0, float x1, float y1, FaceStyle s) {
    room_quad(r, {x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, s);
}

// The box stands on z 0, centred on the origin, with its reference point in the middle of the +x
// side: box(3, 8, ...) puts it at (3, 0, 4).
ObjectDesc box(float half, float height, int16_t code) {
    ObjectDesc d;
    d.parts = {box_part("BODY", {-half, -half, 0}, {half, half, height}, code)};
    d.ref_points = {{half, 0, height / 2}};
    return d;
}

// The label orb_path is not defined in this text; add_world_script appends it. The waits in
// world_hall add up to 7.5 seconds before the teleport. Both arena scripts make the door at the
// same place, each naming the other's arena, so the two lines must change together.
const char* const WORLD_SOURCE = R"(
world_hall:
    OP_DEBUG_PRINT 0 "arena HALL"
    OP_SET_SLOT_SCRIPT 0xFF 5 window_hit
    OP_MAKE_HOTSPOT_FAN 1 "LIFT" 0 1 40
    OP_MAKE_CONVEYOR 6 "BELT" 20 1 0 0 0.5 0
    OP_MAKE_DOOR 820 300 0 0 1 "DOOR" "CPASS" door_main
    OP_CREATE 560 120 0 "SPAWNER" spawner_main
    OP_CREATE 500 200 0 "PAIR" pair_main
    OP_CREATE_ROW orb_path 20 "ORB" 0
    OP_CREATE 300 520 0 "SNAKE" snake_main
    OP_CREATE 400 580 0 "TURRET" turret_main
    OP_CREATE 760 200 0 "BLASTER" blaster_main
    OP_CREATE 230 430 5 "FLOATER" floater_main
    OP_CREATE 150 200 0 "KAMI" kami_main
    OP_WAIT 0.5
    OP_PART_WAVE 2 1 4 0 0
    OP_PREPARE_ARENA "CPASS"
    OP_BSP_SHOW "CPASS"
    OP_WAIT 2.0
    OP_SET_CONVEYOR_SPEED "BELT" 0 1
    OP_WAIT 5.0
    OP_DEBUG_PRINT 0 "teleport"
    OP_TELEPORT_PLAYER "YARD" 1500 300 0 180
    OP_STOP

world_corridor:
    OP_DEBUG_PRINT 0 "arena CPASS"
    OP_MAKE_DOOR 820 300 0 0 1 "DOOR" "HALL" door_main
    OP_STOP

door_main:
    OP_DEBUG_PRINT 0 "door"
    OP_STOP

window_hit:
    OP_SHATTER_PART_FROM 5 2.0 8 30 790 220 50 -1 0 0
    OP_SET_PART_STATE 5 0
    OP_DEBUG_PRINT 0 "window"
    .end

spawner_main:
    OP_CREATE 600 100 0 "DRONE" drone_main
    OP_CREATE_LOCAL 0 -30 0 "DRONE" drone_main
    OP_CREATE_WITH_ID 620 140 0 90 5 "DRONE" drone_main
    OP_STOP
drone_main:
    OP_DEBUG_PRINT 0 "drone"
    OP_STOP

pair_main:
    OP_CREATE_PARTNER "PAIR" partner_main
    OP_DEBUG_PRINT 0 "pair"
    OP_STOP
partner_main:
    OP_DEBUG_PRINT 0 "partner"
    OP_STOP

snake_main:
    OP_CREATE_CHAIN 3 "LINK" link_main
    OP_STOP
link_main:
    OP_DEBUG_PRINT 0 "link"
    OP_STOP

turret_main:
    OP_WAIT 1.0
    OP_FIRE 0 0 "BOLT" bolt_main
    OP_GOTO_RANDOM turret_main
bolt_main:
    OP_DEBUG_PRINT 0 "bolt"
    OP_STOP

blaster_main:
    OP_WAIT 2.0
    OP_EXPLOSION_BLAST 0 760 240 30 1.0 200 100 5
    OP_DEBUG_PRINT 0 "blast"
    OP_STOP

floater_main:
    OP_SET_FLAGS 0x06
    OP_MARK
floater_loop:
    OP_WAIT 0.5
    OP_DEBUG_PRINT 0 "floater"
    OP_GOTO_RANDOM floater_loop

kami_main:
    OP_CONTACT_DAMAGE 1 5 1
    OP_SLIDE_ZONE 1 90 4
    OP_WAIT 0.1
    OP_GOTO_RANDOM kami_main
)";

}  // namespace

void add_world_hall_parts(Room& r) {
    FaceStyle floor{1, MESH_FLOOR_SPAN, 0};
    for (size_t i = 0; i < r.faces.size(); i++) {
        if (!is_rect(r.faces[i], PIECE_X0, PIECE_Y0, PIECE_X1, PIECE_Y1)) continue;
        // The new floor takes over the old piece's colour code and flags. If no face matches, the
        // default style stays and the new faces are laid all the same.
        floor = FaceStyle{r.faces[i].code, r.faces[i].flags, 0};
        r.faces.erase(r.faces.begin() + long(i));
        break;
    }
    floor_quad(r, PIECE_X0, PIECE_Y0, TILE_X0, PIECE_Y1, floor);
    for (int k = 0; k < TILES; k++) {
        const float x = TILE_X0 + TILE_W * float(k);
        // Tile k gets part k + 1 and its own colour code: -160, -168, -176 and -184 for parts 1 to
        // 4.
        floor_quad(r, x, PIECE_Y0, x + TILE_W, PIECE_Y1, FaceStyle{int16_t(-160 - 8 * k), MESH_FLOOR_SPAN, uint8_t(k + 1)});
    }
    // The window faces the start (-x), left of the doorway.
    room_quad(r, {790, 240, 20}, {790, 200, 20}, {790, 200, 80}, {790, 240, 80}, FaceStyle{-200, 0, 5});
    room_block(r, {400, 500, 0}, {600, 540, 2}, FaceStyle{-176, MESH_FLOOR_SPAN, 6}, FaceStyle{-177, 0, 0});
}

void add_world_hotspots(DtiLevel& l) {
    const float lo[3] = {100, 180, 0}, hi[3] = {200, 220, 50};
    // The script creates "KAMI" at (150, 200), the middle of this box in x and y.
    l.arenas[SAMPLE_HALL].hotspots.push_back(dti_box_hotspot(9, 0, 0, lo, hi));
}

void add_world_script(CmiFile& f) {
    const Bytes path = path_record({{0, {100, 580, 5}, {0, 0, 0}, {0, 0, 0}}, {60, {300, 580, 5}, {0, 0, 0}, {0, 0, 0}}});
    f.source += WORLD_SOURCE;
    f.source += "orb_path:\n" + bytes_as_data(path);
    const struct {
        const char* name;
        ObjectDesc model;
    } types[] = {{"SPAWNER", box(3, 6, -180)}, {"DRONE", box(2, 4, -181)},  {"PAIR", box(2, 5, -182)},
                 {"ORB", box(1, 2, -183)},     {"SNAKE", box(2, 2, -184)}, {"LINK", box(1.5f, 2, -185)},
                 {"TURRET", box(3, 8, -186)},  {"BOLT", box(0.5f, 1, -187)}, {"BLASTER", box(3, 6, -188)},
                 {"FLOATER", box(2, 3, -189)}, {"KAMI", box(2, 4, -190)},  {"DOOR", sample_door_model()}};
    for (const auto& t : types) f.types.push_back({t.name, object_model_block(t.model, true)});
    // Only arenas already in the list get their script, so they must be added before this runs.
    for (CmiArena& a : f.arenas) {
        if (a.name == "HALL") a.script_label = "world_hall";
        if (a.name == "CPASS") a.script_label = "world_corridor";
    }
}

ObjectDesc sample_door_model() {
    ObjectDesc d;
    d.parts = {box_part("PANEL", {-1, -50, 0}, {1, 50, 200}, -150), box_part("LOCK", {-2, -5, 90}, {2, 5, 110}, -151),
               box_part("HC_POST", {-2, -52, 0}, {2, -50, 200}, -152)};
    return d;
}
