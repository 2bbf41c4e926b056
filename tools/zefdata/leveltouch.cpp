#include "tools/zefdata/leveltouch.h"

#include <cmath>
#include <string>

#include "tools/zefdata/levels.h"
#include "tools/zefdata/object.h"

namespace {

// The toucher tries its contact once a second and notes each that struck.
// The reader's chain notes the highest band the health reaches: "health N"
// for N up to N + 9 (N of 0 also below), "health 100" for 100 and more.
std::string touch_source() {
    std::string s = R"(
touch_main:
    OP_SET_HIT_POINTS 65000
    OP_MARK
touch_loop:
    OP_WAIT 1.0
    OP_CONTACT_DAMAGE 1 )" + std::to_string(TOUCH_DAMAGE) + R"( 2 touch_hit
    OP_GOTO_RANDOM touch_loop
touch_hit:
    OP_DEBUG_PRINT 0 "touch"
    OP_GOTO_RANDOM touch_loop

slope_main:
    OP_SET_FLAGS 0x10
    OP_MARK
slope_loop:
    OP_WAIT 1.0
    OP_DEBUG_PRINT 0 "probes"
    OP_IF_FLOOR_STEEP 0 0 0 0.9 gosub slope_steeper_9
    OP_IF_FLOOR_STEEP 0 0 0 0.8 gosub slope_steeper_8
    OP_GOTO_RANDOM slope_loop
slope_steeper_9:
    OP_DEBUG_PRINT 0 "steeper than 0.9"
    OP_RETURN
slope_steeper_8:
    OP_DEBUG_PRINT 0 "steeper than 0.8"
    OP_RETURN

health_main:
    OP_SET_FLAGS 0x10
    OP_MARK
health_loop:
    OP_WAIT 0.5
)";
    for (int band = 100; band >= 10; band -= 10)
        s += "    OP_IF_PLAYER_HEALTH > " + std::to_string(band - 1) + ".5 goto health_" + std::to_string(band) + "\n";
    s += "    OP_GOTO_RANDOM health_0\n";
    for (int band = 100; band >= 0; band -= 10) {
        const std::string n = std::to_string(band);
        s += "health_" + n + ":\n    OP_DEBUG_PRINT 0 \"health " + n + "\"\n    OP_GOTO_RANDOM health_loop\n";
    }
    return s;
}

// The ramp's run for its rise at 30 degrees.
const float RAMP_RUN = TOUCH_RAMP_TOP / std::tan(30.0f * 3.14159265f / 180.0f);

}  // namespace

void add_touch_hall_parts(Room& r) {
    const FaceStyle floor{1, MESH_FLOOR_SPAN}, wall{0};
    room_ramp(r, {TOUCH_RAMP_X0, TOUCH_RAMP_Y0, 0}, {TOUCH_RAMP_X1, TOUCH_RAMP_Y0 + RAMP_RUN, TOUCH_RAMP_TOP}, 1, floor,
              wall);
}

void add_touch_hotspots(DtiLevel& l) {
    // The probers stand halfway up the ramp, at its height there, and on
    // the floor beside it.
    const float toucher[3] = {TOUCH_X, TOUCH_Y, 0}, reader[3] = {780, 560, 0};
    const float x = (TOUCH_RAMP_X0 + TOUCH_RAMP_X1) / 2, y = TOUCH_RAMP_Y0 + RAMP_RUN / 2;
    const float on_ramp[3] = {x, y, TOUCH_RAMP_TOP / 2}, beside[3] = {TOUCH_RAMP_X1 + 30, y, 0};
    std::vector<DtiHotspot>& h = l.arenas[SAMPLE_HALL].hotspots;
    h.push_back(dti_point_hotspot(2, 1, toucher, "XTCH"));
    h.push_back(dti_point_hotspot(2, 1, reader, "XHLT"));
    h.push_back(dti_point_hotspot(2, 1, on_ramp, "XSLP"));
    h.push_back(dti_point_hotspot(2, 2, beside, "XSLP"));
}

void add_touch_script(CmiFile& f) {
    f.source += touch_source();
    f.hotspot_scripts.push_back({"HALL$XTCH_1", "touch_main"});
    f.hotspot_scripts.push_back({"HALL$XHLT_1", "health_main"});
    f.hotspot_scripts.push_back({"HALL$XSLP_1", "slope_main"});
    f.hotspot_scripts.push_back({"HALL$XSLP_2", "slope_main"});
    ObjectDesc toucher;
    toucher.parts = {box_part("XTCH_BODY", {-3, -3, 0}, {3, 3, 8}, -150)};
    ObjectDesc reader;
    reader.parts = {box_part("XHLT_BODY", {-1, -1, 0}, {1, 1, 2}, -100)};
    f.types.push_back({"XTCH", object_model_block(toucher, true)});
    f.types.push_back({"XHLT", object_model_block(reader, true)});
    f.types.push_back({"XSLP", object_model_block(reader, true)});
}
