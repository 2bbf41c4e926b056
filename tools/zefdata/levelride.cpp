/*
 * Sets up a rideable car, a pick-up bomb and a hidden watcher in a level's hall. add_ride_hotspots
 * places them, and add_ride_script supplies their scripts and the models of car and watcher. The
 * car's script is joined from three texts that run straight on into each other: parked until held,
 * a repeated driving step, then the release.
 */
#include "tools/zefdata/levelride.h"

#include <string>

#include "tools/zefdata/levels.h"
#include "tools/zefdata/object.h"

namespace {

// The control bit (flag byte 331 bit 1) makes an alien rideable; clearing it
// while ridden lets the hero off.
const char* const RIDE_SOURCE = R"(
ride_bomb_main:
    OP_MARK
ride_bomb_loop:
    OP_WAIT 0.2
    OP_DEBUG_PRINT 0 "lying"
    OP_GOTO_RANDOM ride_bomb_loop

ride_watch_main:
    OP_SET_FLAGS 0x10                                   ; kept out of the view
    OP_MARK
ride_watch_loop:
    OP_WAIT 0.1
    OP_IF_NO_REMOTE_BOMB gosub ride_watch_none else ride_watch_live
    OP_GOTO_RANDOM ride_watch_loop
ride_watch_none:
    OP_DEBUG_PRINT 0 "no remote bomb"
    OP_RETURN
ride_watch_live:
    OP_DEBUG_PRINT 0 "remote bomb"
    OP_RETURN

ride_car_main:
    OP_SET_HIT_POINTS 65000
    OP_SET_FLAGS 0x02000000
    OP_MARK
ride_car_parked:
    OP_WAIT 0.25
    OP_DEBUG_PRINT 0 "parked"
    OP_IF_HELD goto ride_car_driven
    OP_GOTO_RANDOM ride_car_parked
ride_car_engine:
    OP_DEBUG_PRINT 0 "engine"
    OP_RETURN
ride_car_up:
    OP_DEBUG_PRINT 0 "hero in the air"
    OP_RETURN
ride_car_down:
    OP_DEBUG_PRINT 0 "hero on the floor"
    OP_RETURN
ride_car_driven:
)";

// A quarter second of driving: where the vehicle is, and its engine.
const char* const DRIVEN_STEP = R"(    OP_WAIT 0.25
    OP_DEBUG_PRINT 0 "driven"
    OP_IF_SOUND_PLAYING "DUMMY" gosub ride_car_engine
)";

// Reached by falling out of the last driving step. It clears the flag that ride_car_main set, then
// reports every 0.1 seconds whether the hero is on the floor.
const char* const LET_OFF = R"(    OP_CLEAR_FLAGS 0x02000000
    OP_DEBUG_PRINT 0 "let off"
ride_car_left:
    OP_WAIT 0.1
    OP_IF_PLAYER_ON_FLOOR gosub ride_car_down else ride_car_up
    OP_GOTO_RANDOM ride_car_left
)";

// A low car: a body and a cab, facing +x.
ObjectDesc ride_car_model() {
    ObjectDesc d;
    d.parts = {box_part("XD_BODY", {-8, -3, 0}, {8, 3, 2.5f}, -186),
               box_part("XD_CAB", {-3, -2.5f, 2.5f}, {1, 2.5f, 4.5f}, -187)};
    d.ref_points = {{8, 0, 1.5f}};
    return d;
}

ObjectDesc ride_watch_model() {
    ObjectDesc d;
    d.parts = {box_part("XRMT", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1}, -188)};
    d.ref_points = {{0, 0, 0.5f}};
    return d;
}

DtiHotspot point(int32_t type, int32_t id, float x, float y, const char* name) {
    const float at[3] = {x, y, 0};
    return dti_point_hotspot(type, id, at, name);
}

}  // namespace

void add_ride_hotspots(DtiLevel& l) {
    std::vector<DtiHotspot>& h = l.arenas[SAMPLE_HALL].hotspots;
    h.push_back(point(4, 0, RIDE_LINE_X, RIDE_BOMB_Y, "SW_INTER"));
    h.push_back(point(2, 1, RIDE_LINE_X, RIDE_CAR_Y, "XD"));
    // The watcher stands away from the line x = 700, out of the hero's way.
    h.push_back(point(2, 1, 780, 40, "XRMT"));
}

void add_ride_script(CmiFile& f) {
    // This text ends at the label ride_car_driven, so the driving steps must be the very next
    // thing appended.
    f.source += RIDE_SOURCE;
    // Four steps of 0.25 seconds make a second, so 4 seconds give 16 copies. A part of a step is
    // cut off: 4.1 seconds would also give 16.
    for (int i = 0; i < int(RIDE_DRIVE_SECONDS * 4); i++) f.source += DRIVEN_STEP;
    f.source += LET_OFF;
    // The pick-up is entered by name alone, as YARD$MEDKIT is, while the type 2 spots below carry
    // their id. Its model is not added here because sample_level_script already lists SW_INTER
    // among the items.
    f.hotspot_scripts.push_back({"HALL$SW_INTER", "ride_bomb_main"});
    f.hotspot_scripts.push_back({"HALL$XD_1", "ride_car_main"});
    f.hotspot_scripts.push_back({"HALL$XRMT_1", "ride_watch_main"});
    f.types.push_back({"XD", object_model_block(ride_car_model(), true)});
    f.types.push_back({"XRMT", object_model_block(ride_watch_model(), true)});
}
