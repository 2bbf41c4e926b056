/*
 * Gives two levels their endings and every level the bombers of the air strikes. For the tornado
 * level the pieces depend on each other: the hall's ceiling is cut into tiles with an opening,
 * targets and a pick-up are placed, and the hall's script label is switched to one that plays the
 * strike and then watches a box. Each add function takes the level's number or is called for one
 * level only, and changes a room, level, script file or overlay that the caller has already
 * filled.
 */
#include "tools/zefdata/levelend.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "tools/zefdata/alanim.h"
#include "tools/zefdata/levels.h"

namespace {

// Must equal the height that sample_level_room gives the hall, because is_ceiling compares
// exactly.
constexpr float CEILING_Z = 300;

// Walls fail because some of their points lie on the floor. Any four-cornered face wholly at this
// height passes, so the caller takes the first one.
bool is_ceiling(const RoomFace& f) {
    if (f.points.size() != 4) return false;
    for (const MeshVec& p : f.points)
        if (p.z != CEILING_Z) return false;
    return true;
}

// a is the origin, b the end of u and d the end of v. The fourth corner comes out as b + d - a, so
// the face must be a parallelogram.
MeshVec lerp(MeshVec a, MeshVec b, MeshVec d, float u, float v) {
    return {a.x + u * (b.x - a.x) + v * (d.x - a.x), a.y + u * (b.y - a.y) + v * (d.y - a.y),
            a.z + u * (b.z - a.z) + v * (d.z - a.z)};
}

bool in_skylight(MeshVec p) {
    return p.x >= TORNADO_SKYLIGHT[0] && p.y >= TORNADO_SKYLIGHT[1] && p.x <= TORNADO_SKYLIGHT[2] &&
           p.y <= TORNADO_SKYLIGHT[3];
}

// Waits on the hall's entry for the scripted strike, then watches the end box.
std::string tornado_source() {
    // %g writes at most 13 characters, so six numbers and their spaces fit easily. The box becomes
    // "610 160 -10 680 560 60".
    char box[160];
    snprintf(box, sizeof box, "%g %g %g %g %g %g", double(TORNADO_END_BOX[0]), double(TORNADO_END_BOX[1]),
             double(TORNADO_END_BOX[2]), double(TORNADO_END_BOX[3]), double(TORNADO_END_BOX[4]),
             double(TORNADO_END_BOX[5]));
    return std::string(R"(
tornado_hall:
    OP_DEBUG_PRINT 0 "arena HALL"
    OP_SET_POSITION 700 300 0       ; the hero's start, where the strike leaves him
    OP_CAMERA_OR_END 51             ; '3': the scripted air strike's fly-by
    OP_CAMERA_OR_END 53             ; '5': back to the level
    OP_MARK
tornado_watch:
    OP_IF_PLAYER_IN_BOX )") + box + R"( goto tornado_end
    OP_WAIT 0.0
    OP_GOTO_RANDOM tornado_watch
tornado_end:
    OP_DEBUG_PRINT 0 "end of level"
    OP_CAMERA_OR_END 1              ; the end of the level
    OP_STOP

strike_target_main:
    OP_SET_DEATH_SCRIPT strike_target_down
    OP_MARK
strike_target_loop:
    OP_WAIT 0.5
    OP_DEBUG_PRINT 0 "target"
    OP_GOTO_RANDOM strike_target_loop
strike_target_down:
    OP_IF_HIT_KIND -7 gosub strike_target_bombed
    OP_DEBUG_PRINT 0 "down"
    OP_STOP
strike_target_bombed:
    OP_DEBUG_PRINT 0 "bombed"
    OP_RETURN

finale_hall:
    OP_DEBUG_PRINT 0 "arena HALL"
    OP_CAMERA_OR_END 81             ; 'Q': the finale
    OP_STOP
)";
}

}  // namespace

void add_tornado_hall_parts(Room& r) {
    for (size_t i = 0; i < r.faces.size(); i++) {
        if (!is_ceiling(r.faces[i])) continue;
        // Copied before the erase, which would leave a reference pointing at another face or past
        // the end.
        const RoomFace ceiling = r.faces[i];
        r.faces.erase(r.faces.begin() + long(i));
        const MeshVec a = ceiling.points[0], b = ceiling.points[1], d = ceiling.points[3];
        for (int y = 0; y < TORNADO_TILES_Y; y++)
            for (int x = 0; x < TORNADO_TILES_X; x++) {
                // Neighbouring tiles work out their shared edge from the same fraction, so they
                // meet without a gap.
                const float u0 = float(x) / TORNADO_TILES_X, u1 = float(x + 1) / TORNADO_TILES_X;
                const float v0 = float(y) / TORNADO_TILES_Y, v1 = float(y + 1) / TORNADO_TILES_Y;
                // The centre decides for the whole tile. With u along x the tiles are 50 x 50, and
                // centres at x 725 and 775, y 425 to 575 fall inside: eight tiles are left out,
                // opening x 700..800, y 400..600.
                if (in_skylight(lerp(a, b, d, (u0 + u1) / 2, (v0 + v1) / 2))) continue;
                // A checkerboard of two shades: the hall's ceiling code -40 on odd tiles, -44 on
                // even ones.
                const FaceStyle s{int16_t((x + y) % 2 ? ceiling.code : ceiling.code - 4)};
                room_quad(r, lerp(a, b, d, u0, v0), lerp(a, b, d, u1, v0), lerp(a, b, d, u1, v1), lerp(a, b, d, u0, v1),
                          s);
            }
        // The loop has to end here: the new tiles lie at the same height, so is_ceiling would
        // accept them and they would be cut up in turn.
        return;
    }
}

ObjectDesc strike_bomber() {
    ObjectDesc d;
    // Boxes and STRIKE_PARTS rows are matched by index, so reordering the table would give a box
    // another part's name and colour.
    d.parts = {box_part(STRIKE_PARTS[0].name, {-3, -14, 0}, {3, 14, 1}, STRIKE_PARTS[0].code),
               box_part(STRIKE_PARTS[1].name, {1, -1, 1}, {4, 1, 3}, STRIKE_PARTS[1].code),
               box_part(STRIKE_PARTS[2].name, {-10, -2, -2}, {8, 2, 1}, STRIKE_PARTS[2].code),
               box_part(STRIKE_PARTS[3].name, {-10, -0.5f, 1}, {-7, 0.5f, 6}, STRIKE_PARTS[3].code)};
    // The camera's target, then its eye behind and above the bomber.
    d.ref_points = {{0, 0, 0}, {-150, 0, 40}};
    return d;
}

Bytes strike_anim(int frames) {
    // No tracks are added, so the record says how long the animation lasts and moves no part.
    AnimRecord r;
    r.frames = frames;
    return anim_record(r);
}

void add_end_scripts(CmiFile& f, int level) {
    f.types.push_back({"X_STRIKB", object_model_block(strike_bomber(), true)});
    f.types.push_back({"X_STRIKD", object_model_block(strike_bomber(), true)});
    if (level != FINALE_LEVEL && level != TORNADO_LEVEL) return;
    f.source += tornado_source();
    // f.arenas must be filled by now. The new label replaces hall_arena, so the hall's usual hum
    // and ticks do not start in these levels.
    for (CmiArena& a : f.arenas)
        if (a.name == "HALL") a.script_label = level == FINALE_LEVEL ? "finale_hall" : "tornado_hall";
    // The work narrows in steps: bombers for every level, the script text for both ending levels,
    // and from here on targets and pick-up for the tornado level alone.
    if (level != TORNADO_LEVEL) return;
    ObjectDesc target;
    target.parts = {box_part("XSTG_BODY", {-2, -2, 0}, {2, 2, 8}, -199)};
    f.types.push_back({"XSTG", object_model_block(target, true)});
    f.types.push_back({"SW_BONES", object_model_block(sample_item_model(-191), false)});
    // Counts from 1 to match the ids in add_end_hotspots, where target 0 gets id 1 and so the
    // entry "HALL$XSTG_1".
    for (int i = 1; i <= int(std::size(STRIKE_TARGETS)); i++)
        f.hotspot_scripts.push_back({"HALL$XSTG_" + std::to_string(i), "strike_target_main"});
}

void add_end_hotspots(DtiLevel& l, int level) {
    if (level != TORNADO_LEVEL) return;
    std::vector<DtiHotspot>& h = l.arenas[0].hotspots;
    const float bones[3] = {STRIKE_BONES_X, 300, 0};
    h.push_back(dti_point_hotspot(4, 0, bones, "SW_BONES"));
    for (size_t i = 0; i < std::size(STRIKE_TARGETS); i++) {
        const float at[3] = {STRIKE_TARGETS[i][0], STRIKE_TARGETS[i][1], 0};
        h.push_back(dti_point_hotspot(2, int32_t(i + 1), at, "XSTG"));
    }
}

void add_end_overlay(MtoBlock& hall, int level) {
    if (level == TORNADO_LEVEL) hall.anims.push_back({"X_STRIKD", strike_anim(STRIKE_SCRIPTED_FRAMES)});
}
