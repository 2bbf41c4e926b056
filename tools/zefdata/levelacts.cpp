/*
 * Puts a set of scripted actors into a level's hall and adds their scripts and box models to a
 * script file. The ACTORS table ties the two halves together: add_action_hotspots makes a spawn
 * point from each row, and add_action_script makes from the same row a script entry named by
 * arena, type and id. Scripts and models also meet by name, through the type that OP_FIRE asks for
 * and the part names that the target's script tests. Both functions append to structures the
 * caller has already begun to fill.
 */
#include "tools/zefdata/levelacts.h"

#include <cstring>

#include "tools/zefdata/levels.h"
#include "tools/zefdata/mti.h"
#include "tools/zefdata/object.h"

namespace {

// Every actor notes itself once a second through its own variable 0, and
// each names what it does in the text of its lines.
const char* const ACTION_SOURCE = R"(
act_second:
    OP_ADD_VAR_PER_SECOND 2 0 1.0
    OP_IF_VAR @2.0 > 1.0 gosub act_note
    OP_RETURN
act_note:
    OP_SET_VAR 2 0 0
    OP_DEBUG_PRINT 0 "act"
    OP_RETURN

act_turret_main:
    OP_SET_HIT_POINTS 65000
    OP_MARK
act_turret_loop:
    OP_TURN_TO_PLAYER_POINT 90 100 0 0 0
    OP_GOSUB_RANDOM act_second
    OP_ADD_VAR_PER_SECOND 2 1 1.0
    OP_IF_VAR @2.1 > 2.0 gosub act_turret_fires
    OP_WAIT 0.0
    OP_GOTO_RANDOM act_turret_loop
act_turret_fires:
    OP_SET_VAR 2 1 0
    OP_AIM_AT_PLAYER 100.0
    OP_FIRE 0 1 "XBLT" act_bolt_main
    OP_DEBUG_PRINT 0 "fires"
    OP_RETURN
act_bolt_main:
    OP_SET_MOVE_SPEED 80
    OP_SET_KIND_WORD 3.0
    OP_MARK
act_bolt_loop:
    OP_IF_TOUCHES_PLAYER goto act_bolt_hits
    OP_WAIT 0.0
    OP_GOTO_RANDOM act_bolt_loop
act_bolt_hits:
    OP_DAMAGE_PLAYER 1
    OP_DEBUG_PRINT 0 "bolt hits"
    OP_REMOVE

act_cruiser_main:
    OP_SET_SPEED_A 20
    OP_SET_SPEED_B 10
    OP_CRUISE 1
    OP_MARK
act_cruiser_loop:
    OP_TURN 30
    OP_GOSUB_RANDOM act_second
    OP_WAIT 0.0
    OP_GOTO_RANDOM act_cruiser_loop

act_carrier_main:
    OP_SET_SPEED_A 15
    OP_SET_SPEED_B 15
    OP_CRUISE 1
    OP_MARK
act_carrier_loop:
    OP_TURN -20
    OP_GOSUB_RANDOM act_second
    OP_WAIT 0.0
    OP_GOTO_RANDOM act_carrier_loop

act_rider_main:
    OP_RIDE 0 0 "XCAR_1"
    OP_MARK
act_rider_loop:
    OP_GOSUB_RANDOM act_second
    OP_WAIT 0.0
    OP_GOTO_RANDOM act_rider_loop

act_attacker_main:
    OP_SET_HIT_POINTS 200
    OP_APPROACH_PLAYER
    OP_MARK
act_attacker_loop:
    OP_GOSUB_RANDOM act_second
    OP_WAIT 0.0
    OP_GOTO_RANDOM act_attacker_loop

act_jumper_main:
    OP_SET_FALLS 1
    OP_SET_COLLIDES 1
    OP_SET_GRAVITY 30
    OP_MARK
act_jumper_loop:
    OP_WAIT 3.0
    OP_ADD_VELOCITY 0 0 30
    OP_JUMP_AT_PLAYER 1 40
    OP_DEBUG_PRINT 0 "jump"
    OP_GOTO_RANDOM act_jumper_loop

act_hummer_main:
    OP_SET_LOOP_SOUND "FAN"
    OP_MARK
act_hummer_loop:
    OP_WAIT 2.0
    OP_PLAY_SOUND 0x20 0 "RICO1"
    OP_PLAY_SOUND 0x12 0 0 4 "RICO2"
    OP_DEBUG_PRINT 0 "hum"
    OP_GOTO_RANDOM act_hummer_loop

act_target_main:
    OP_SET_HIT_POINTS 20
    OP_SET_DEATH_SCRIPT act_target_dies
    OP_MARK
act_target_loop:
    OP_IF_PART_HIT "XG1_BODY" gosub act_target_hit
    OP_WAIT 0.0
    OP_GOTO_RANDOM act_target_loop
act_target_hit:
    OP_DEBUG_PRINT 0 "body hit"
    OP_RETURN
act_target_dies:
    OP_BULLET_HOLE
    OP_BLOW_OFF_PARTS 0 "XG1_HEAD"
    OP_DEBUG_PRINT 0 "head off"
    OP_WAIT 3.0
    OP_HIDE_PARTS "ALL"
    OP_REMOVE

act_patrol_main:
    OP_SET_FALLS 1
    OP_SET_COLLIDES 1
    OP_SET_SPEED_A 30
    OP_SET_SPEED_B 60
    OP_MARK
act_patrol_loop:
    OP_GO_TO_POINT 280 80 0
    OP_DEBUG_PRINT 0 "to north-west"
    OP_WAIT 5.0
    OP_GO_TO_POINT 380 80 0
    OP_DEBUG_PRINT 0 "to north-east"
    OP_WAIT 5.0
    OP_GO_TO_POINT 380 180 0
    OP_DEBUG_PRINT 0 "to south-east"
    OP_WAIT 5.0
    OP_GO_NEAR_PLAYER 20 0
    OP_DEBUG_PRINT 0 "near the player"
    OP_WAIT 5.0
    OP_GOTO_RANDOM act_patrol_loop

act_leader_main:
    OP_SET_SPEED_A 10
    OP_SET_SPEED_B 10
    OP_SET_GROUP_RANK 2
    OP_ORDER 1 2 "XFOL"
    OP_CRUISE 1
    OP_MARK
act_leader_loop:
    OP_TURN 10
    OP_GOSUB_RANDOM act_second
    OP_WAIT 0.0
    OP_GOTO_RANDOM act_leader_loop

act_reader_main:
    OP_MARK
act_reader_loop:
    OP_WAIT 0.5
    OP_IF_PLAYER_HEALTH < 100 goto act_reader_hurt
    OP_GOTO_RANDOM act_reader_loop
act_reader_hurt:
    OP_DEBUG_PRINT 0 "player hurt"
    OP_STOP

act_follower_main:
    OP_SET_SPEED_A 12
    OP_SET_OBEY_LIMIT 5
    OP_MARK
act_follower_loop:
    OP_GOSUB_RANDOM act_second
    OP_WAIT 0.0
    OP_GOTO_RANDOM act_follower_loop
)";

// One row is one actor. The label must be defined in ACTION_SOURCE, and type and id together must
// be unique, since they form the name of the script entry; rows of one type may share a label, as
// the three XFOL rows do.
struct Actor {
    const char* type;
    int id;
    float at[3];
    const char* label;
};

// In the hall's north-east, round its pillar (x 300..360, y 100..160) and
// within sight of the hero's start at (700, 300).
const Actor ACTORS[] = {
    {"XTUR", 1, {620, 420, 0}, "act_turret_main"},   {"XCRU", 1, {520, 480, 20}, "act_cruiser_main"},
    {"XCAR", 1, {640, 160, 8}, "act_carrier_main"},  {"XRID", 1, {640, 160, 14}, "act_rider_main"},
    {"XATK", 1, {760, 520, 0}, "act_attacker_main"}, {"XJMP", 1, {560, 200, 0}, "act_jumper_main"},
    {"XHUM", 1, {700, 560, 0}, "act_hummer_main"},   {"XTGT", 1, {760, 380, 0}, "act_target_main"},
    {"XPAT", 1, {260, 130, 0}, "act_patrol_main"},   {"XLED", 1, {460, 300, 6}, "act_leader_main"},
    {"XFOL", 1, {450, 290, 6}, "act_follower_main"}, {"XFOL", 2, {450, 310, 6}, "act_follower_main"},
    {"XFOL", 3, {440, 300, 6}, "act_follower_main"}, {"XRDR", 1, {790, 590, 0}, "act_reader_main"},
};

ObjectDesc body_and_head(float size, int16_t body, int16_t head) {
    ObjectDesc d;
    // Size 4 gives a body 8 wide and 12 high with a head 4 wide on top, from z 12 to 16. The
    // target's script names XG1_BODY in its hit test and XG1_HEAD when it blows the head off, so
    // these names must change together with the script.
    d.parts = {box_part("XG1_BODY", {-size, -size, 0}, {size, size, 3 * size}, body),
               box_part("XG1_HEAD", {-size / 2, -size / 2, 3 * size}, {size / 2, size / 2, 4 * size}, head)};
    // The first point is the top of the head, the second the front of the body at two thirds of
    // its height: (0, 0, 16) and (4, 0, 8) for size 4. Some callers replace one or both.
    d.ref_points = {{0, 0, 4 * size}, {size, 0, 2 * size}};
    return d;
}

// Spreads the whole texture over each side of the model's boxes (two
// triangles a side, as box_part writes them), so that a bullet hole lands
// where the shot struck.
void spread_texture(ObjectDesc& d, float size) {
    // Only the texture coordinates are overwritten; the triangles keep their corners and colour
    // codes.
    for (ObjectPart& part : d.parts)
        for (size_t i = 0; i < part.triangles.size(); i++) {
            // The two halves of one square, cut along the diagonal from (0, 0) to (size, size), so
            // that a pair covers the texture once.
            const float corners[2][3][2] = {{{0, 0}, {size, size}, {size, 0}}, {{0, 0}, {0, size}, {size, size}}};
            // Copies three corners of two floats in one go. Choosing by i % 2 holds only while the
            // two triangles of a side stand next to each other, the first at an even index.
            memcpy(part.triangles[i].uv, corners[i % 2], sizeof corners[0]);
        }
}

}  // namespace

void add_action_hotspots(DtiLevel& l) {
    // The hall must already be in l.arenas, so sample_level_data calls this after its arena loop.
    // Type 2 is the one the level's other aliens use; pick-ups have 4.
    for (const Actor& a : ACTORS) l.arenas[SAMPLE_HALL].hotspots.push_back(dti_point_hotspot(2, a.id, a.at, a.type));
}

void add_action_script(CmiFile& f) {
    // Appended, not assigned: sample_level_script sets source, hotspot_scripts and types with
    // plain assignments first, and a call before those would lose everything added here. The text
    // is shared with the other scripts, so the act_ prefix keeps these labels apart from theirs.
    f.source += ACTION_SOURCE;
    // The row {"XFOL", 2, ...} becomes "HALL$XFOL_2" with the label act_follower_main. Type and id
    // are the same pair that add_action_hotspots gives the spawn point.
    for (const Actor& a : ACTORS) f.hotspot_scripts.push_back({"HALL$" + std::string(a.type) + "_" + std::to_string(a.id), a.label});
    // The target's faces take the level's plain texture, so that holes show.
    ObjectDesc target = body_and_head(4, 0, 0);
    // Both of the target's parts have code 0 and so need a face name, while the other models here
    // use negative codes and list none.
    target.face_names = {"SKIN"};
    // Coordinates run from 0 to the last texel, one less than the texture's size.
    spread_texture(target, float(SAMPLE_SKIN_SIZE - 1));
    ObjectDesc carrier = body_and_head(5, -150, -160);
    // One point on top of the head (4 x 5 = 20) takes the place of the usual two.
    carrier.ref_points = {{0, 0, 20}};
    // The turret fires from low on its front, at the hero's middle.
    ObjectDesc turret = body_and_head(4, -130, -140);
    // Brings the second point down from z 8 to z 0, still on the front face at x 4; the first
    // stays at the top of the head.
    turret.ref_points[1] = {4, 0, 0};
    ObjectDesc rider = body_and_head(2, -170, -180);
    // The rider's only point is at its base, where the model would otherwise have one at z 8 and
    // one at z 4.
    rider.ref_points = {{0, 0, 0}};
    const struct {
        const char* name;
        ObjectDesc model;
    } types[] = {
        {"XTUR", turret}, {"XCRU", body_and_head(3, -190, -200)}, {"XCAR", carrier},
        {"XRID", rider},                        {"XATK", body_and_head(3, -210, -220)}, {"XJMP", body_and_head(3, -230, -240)},
        {"XHUM", body_and_head(2, -110, -120)}, {"XTGT", target},                       {"XPAT", body_and_head(4, -250, -90)},
        {"XLED", body_and_head(4, -100, -110)}, {"XFOL", body_and_head(2, -120, -130)}, {"XRDR", body_and_head(1, -100, -100)},
        {"XBLT", body_and_head(0.5f, -90, -90)},
    };
    // XBLT has a type but no row in ACTORS: the turret's OP_FIRE names it, so it needs a model but
    // no spawn point.
    for (const auto& t : types) f.types.push_back({t.name, object_model_block(t.model, true)});
}
