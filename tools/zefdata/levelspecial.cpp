/*
 * Extends a sample level with doors, shooting targets, a lamp, pick-ups and a bomber, each with
 * its model and most with a script. The three public functions append to the level data or the
 * script file they are given, and build models and door animations through the local helpers. The
 * pieces meet by name alone: a hotspot, its script binding, its model type and the labels in the
 * script text must be spelled alike. The arenas must be in place before the hotspots and scripts
 * are added.
 */
#include "tools/zefdata/levelspecial.h"

#include <string>

#include "tools/zefdata/alanim.h"
#include "tools/zefdata/alpath.h"
#include "tools/zefdata/levels.h"
#include "tools/zefdata/levelworld.h"
#include "tools/zefdata/object.h"

namespace {

// Must stay at least 2, as the frame position is divided by DOOR_FRAMES - 1.
constexpr int DOOR_FRAMES = 12;
// Must stay below 64: at 512 to the unit, 60 becomes 30720, while 64 would give 32768 and no
// longer fit an int16_t.
constexpr float DOOR_LIFT = 60.0f;

// The door's panel rises by the lift over the frames (or sinks, reversed);
// its lock and frame post stay.
Bytes door_anim(bool opening) {
    AnimRecord r;
    r.frames = DOOR_FRAMES;
    for (const ObjectPart& part : sample_door_model().parts) {
        AnimTrack t;
        t.part = part.name;
        // The rest positions go in as a flat x, y, z list in the model's vertex order.
        for (const MeshVec& v : part.vertices) t.base.insert(t.base.end(), {v.x, v.y, v.z});
        if (part.name != "PANEL") {
            // A still part gets no matrices, just its base positions.
            t.delta_scale = 1.0f;
            r.tracks.push_back(t);
            continue;
        }
        // Each shift halves the value that stands for 1.0, starting from 32768, so the matrix
        // numbers below must change along with the shifts.
        t.rotation_shift = 1;     // 1.0 is 16384
        t.translation_shift = 6;  // 1.0 is 512
        for (int f = 0; f < DOOR_FRAMES; f++) {
            // k runs from 0 to 1 inclusive, so the last opening frame and the first closing frame
            // hold the same pose and the panel does not jump between them.
            const float k = float(opening ? f : DOOR_FRAMES - 1 - f) / float(DOOR_FRAMES - 1);
            // Three rows of four, the fourth column being the translation; only z moves. Opening
            // frame 1 gives 60 / 11 * 512, cut to 2792.
            t.matrices.push_back({16384, 0, 0, 0, 0, 16384, 0, 0, 0, 0, 16384, int16_t(DOOR_LIFT * k * 512)});
        }
        r.tracks.push_back(t);
    }
    return anim_record(r);
}

// The box stands on z = 0, centred in x and y, with its reference point in the middle of the +x
// face: half 2 and height 8 give (2, 0, 4).
ObjectDesc box(const char* name, float half, float height, int16_t code) {
    ObjectDesc d;
    d.parts = {box_part(name, {-half, -half, 0}, {half, half, height}, code)};
    d.ref_points = {{half, 0, height / 2}};
    return d;
}

// Body, wings and ten separately named bombs hanging under the body.
ObjectDesc bomber() {
    ObjectDesc d;
    d.parts = {box_part("X_BODY", {-12, -4, 0}, {12, 4, 5}, -195), box_part("X_WINGS", {-3, -16, 3}, {3, 16, 4}, -196)};
    for (int i = 0; i < 10; i++) {
        // Bombs start every 2 units from x = -9 to 9 and are 1.5 long, leaving gaps of 0.5; the
        // last ends at 10.5, inside the body's 12.
        const float x = -9.0f + 2.0f * float(i);
        d.parts.push_back(box_part(("BOMB_" + std::to_string(i)).c_str(), {x, -1, -2}, {x + 1.5f, 1, 0}, -197));
    }
    d.ref_points = {{-20, 0, 6}, {10, 0, 0}};
    return d;
}

// Every script line of the doors and targets notes itself with its state,
// so that a run can be followed in the debug log.
const char* const SPECIAL_SOURCE = R"(
special_hall:
    OP_DEBUG_PRINT 0 "arena HALL"
    OP_MAKE_DOOR 820 300 0 0 1 "DOOR" "CPASS" special_door
    OP_CREATE 640 230 20 "LAMP" lamp_main
    OP_CREATE_PICKUP 660 360 160 "SW_H25" dropped_main
    OP_STOP

special_corridor:
    OP_DEBUG_PRINT 0 "arena CPASS"
    OP_MAKE_DOOR 820 300 0 0 1 "DOOR" "HALL" special_door
    OP_MAKE_DOOR 1150 300 0 0 2 "DOOR" "YARD" locked_door
    OP_WAIT 2.0
    OP_SET_FLAG 0 0
    OP_DEBUG_PRINT 0 "unlock"
    OP_STOP

special_door:
    OP_SET_HIT_POINTS 65000
    OP_SET_DOOR_ANIMS door_open door_close
    OP_SET_DOOR_SOUNDS "DOOROPEN" "DOORSHUT" "DOOROPND" "DOORSHTD"
    OP_MARK
door_watch:
    OP_WAIT 0.25
    OP_IF_FLAG_SET @5.0 gosub door_open_note
    OP_IF_FLAG_SET @5.1 gosub door_opening_note
    OP_IF_FLAG_SET @5.2 gosub door_closing_note
    OP_IF_FLAG_SET @5.3 gosub door_closed_note
    OP_GOTO_RANDOM door_watch
door_open_note:
    OP_DEBUG_PRINT 0 "open"
    OP_RETURN
door_opening_note:
    OP_DEBUG_PRINT 0 "opening"
    OP_RETURN
door_closing_note:
    OP_DEBUG_PRINT 0 "closing"
    OP_RETURN
door_closed_note:
    OP_DEBUG_PRINT 0 "closed"
    OP_RETURN

locked_door:
    OP_SET_HIT_POINTS 65000
    OP_SET_DOOR_OPTIONS 0x40
    OP_DEBUG_PRINT 0 "locked"
    OP_MARK
locked_wait:
    OP_WAIT 0.25
    OP_IF_FLAG_SET @0.0 goto locked_free
    OP_GOTO_RANDOM locked_wait
locked_free:
    OP_CLEAR_FLAG 5 6
    OP_DEBUG_PRINT 0 "unlocked"
    OP_STOP

lamp_main:
    OP_SWING 640 230 60 4 0.5
    OP_MARK
lamp_loop:
    OP_WAIT 0.5
    OP_DEBUG_PRINT 0 "swing"
    OP_GOTO_RANDOM lamp_loop

dropped_main:
    OP_MARK
dropped_loop:
    OP_WAIT 0.5
    OP_DEBUG_PRINT 0 "dropped"
    OP_GOTO_RANDOM dropped_loop

hbomb_main:
    OP_MARK
hbomb_loop:
    OP_WAIT 0.1
    OP_DEBUG_PRINT 0 "bombs"
    OP_GOTO_RANDOM hbomb_loop

h150_main:
    OP_SET_FLAGS 0x04                                   ; collides, so that it runs on the floor
    OP_MARK
h150_loop:
    OP_WAIT 0.5
    OP_DEBUG_PRINT 0 "health"
    OP_GOTO_RANDOM h150_loop

target_main:
    OP_SET_DEATH_SCRIPT target_down
    OP_MARK
target_loop:
    OP_WAIT 0.5
    OP_DEBUG_PRINT 0 "target"
    OP_GOTO_RANDOM target_loop
target_down:
    OP_IF_HIT_KIND -7 gosub target_bombed
    OP_DEBUG_PRINT 0 "down"
    OP_STOP
target_bombed:
    OP_DEBUG_PRINT 0 "bombed"
    OP_RETURN
)";

}  // namespace

// Needs the hall's entry in the arena table. The targets stand 20 to either side of the doorway's
// y of 300.
void add_special_hotspots(DtiLevel& l) {
    std::vector<DtiHotspot>& h = l.arenas[SAMPLE_HALL].hotspots;
    const float health[3] = {748, 318, 0}, left[3] = {805, 280, 0}, right[3] = {805, 320, 0};
    h.push_back(dti_point_hotspot(4, 0, health, "SW_H150"));
    // Numbers 1 and 2 tell the two targets apart, matching TARGET_1 and TARGET_2 in the script
    // bindings.
    h.push_back(dti_point_hotspot(2, 1, left, "TARGET"));
    h.push_back(dti_point_hotspot(2, 2, right, "TARGET"));
}

void add_special_script(CmiFile& f) {
    // The text begins with a line break, so it joins on even if the source so far does not end
    // with one.
    f.source += SPECIAL_SOURCE;
    // These two labels are what special_door names in OP_SET_DOOR_ANIMS.
    f.source += "door_open:\n" + bytes_as_data(door_anim(true));
    f.source += "door_close:\n" + bytes_as_data(door_anim(false));
    f.hotspot_scripts.push_back({"HALL$SW_H150", "h150_main"});
    f.hotspot_scripts.push_back({"HALL$SW_HBOMB", "hbomb_main"});
    f.hotspot_scripts.push_back({"HALL$TARGET_1", "target_main"});
    f.hotspot_scripts.push_back({"HALL$TARGET_2", "target_main"});
    f.types.push_back({"DOOR", object_model_block(sample_door_model(), true)});
    // Models with named parts pass true here, the item model with its unnamed part false.
    f.types.push_back({"LAMP", object_model_block(box("LAMP", 1.5f, 3, -198), true)});
    f.types.push_back({"TARGET", object_model_block(box("TARGET", 2, 8, -199), true)});
    // Replaces the start scripts of these two arenas; an arena not yet in the list is passed over
    // silently.
    for (CmiArena& a : f.arenas) {
        if (a.name == "HALL") a.script_label = "special_hall";
        if (a.name == "CPASS") a.script_label = "special_corridor";
    }
}

// The hall's SW_H150 hotspot finds its type name here, while TARGET is registered with the
// scripts, so a complete hall needs both functions.
void add_special_types(CmiFile& f) {
    const ObjectDesc item = sample_item_model(-192);
    f.types.push_back({"SW_H150", object_model_block(item, false)});
    f.types.push_back({"SW_CHUTE", object_model_block(box("CANOPY", 4, 2, -193), true)});
    f.types.push_back({"SW_NUKE", object_model_block(item, false)});
    f.types.push_back({"X_STRIKE", object_model_block(bomber(), true)});
    f.types.push_back({"X_TOOTH", object_model_block(box("TOOTH", 0.7f, 1.5f, -194), true)});
}
