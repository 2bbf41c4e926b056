// game_soft plays level index 0 from copies of the sample data whose level
// files hold what a level may hold but the sample does not: a passage that
// hides the yard while its block still streams in, rooms that take the one
// overlay buffer from each other (at the start or through a door between
// them), and a start in the passage. Each run goes on to its last pass; the
// walks run from the hall's start along +x into the yard. Copies whose level,
// fall or model floats are no numbers stop at the load, in game_soft and a
// hardware program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/programs.h"
#include "tests/support/scriptrun.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/dti.h"
#include "tools/zefdata/fall.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/levels.h"
#include "tools/zefdata/mto.h"

namespace {

constexpr int KEY_SHIFT = 42;  // the run key
constexpr int KEY_F = 33;      // the free fall, under the developer letter
constexpr int LAST_PASS = 520;
constexpr int EXIT_999 = 999 & 0xFF;  // as a parent sees it
constexpr int HOTSPOT_SHOW = 1, HOTSPOT_PREPARE = 3, HOTSPOT_CONNECT = 6;
const std::string MEDKIT_NOTE = "MEDKIT:0 (1500,300,0,0) \"medkit\"";

// Up and run held from pass 40: the hall's door at about pass 150, the
// passage's prepare trigger at about 360, the yard's door soon after.
KeyScript walk() {
    return level_keys(3).key_at_pass(40, true, SCRIPT_UP).key_at_pass(40, true, KEY_SHIFT);
}
KeyScript stand() { return level_keys(3); }

struct Copy {
    const char* what;
    DtiLevel level = sample_level_data(1);
    bool pad_yard = false;  // the yard's block streams in three pieces
    bool walks = false;
};

struct Outcome {
    TracedRun run;
    std::string log;
    int colours = 0;  // in the last screenshot of the screen
};

Outcome play(const Copy& c) {
    SampleDataCopy data;
    write_file(data.path("TRAVERSE/LEVEL1/LEVEL1.DTI"), dti_file("LEVEL1.DTI", c.level));
    if (c.pad_yard) {
        std::vector<MtoBlock> blocks = sample_level_overlays(1);  // the hall's and the yard's
        blocks[1].anims.push_back({"BIG", Bytes(60000, 1)});
        write_file(data.path("TRAVERSE/LEVEL1/LEVEL1O.MTO"), mto_file("LEVEL1O.MTO", blocks));
    }
    Outcome o;
    o.run = run_script(data, c.walks ? walk() : stand(), LAST_PASS, std::to_string(LAST_PASS - 10), {"-flagsT"},
                       {{"zef_development", "1"}});
    o.log = read_host_file(data.path("debug.err"));
    std::string shot = read_host_file(data.path("zef_shot_" + std::to_string(LAST_PASS - 10) + ".ppm"));
    std::vector<bool> seen(1 << 24);
    for (size_t i = 15; i + 2 < shot.size(); i += 3) {
        size_t rgb = size_t(uint8_t(shot[i])) << 16 | size_t(uint8_t(shot[i + 1])) << 8 | uint8_t(shot[i + 2]);
        if (!seen[rgb]) o.colours++;
        seen[rgb] = true;
    }
    return o;
}

// The level's passes from the first to the last of the run, or (fall_ok)
// until the hero's fall through a room without its floor ends it and the
// front end follows.
void expect_level_to_the_end(const TracedRun& r, bool fall_ok = false) {
    int first = r.first_pass(3);
    ASSERT_GT(first, 0) << "the level never started";
    EXPECT_GE(r.trace.size(), size_t(LAST_PASS - 5));
    size_t i = size_t(first);
    while (i < r.trace.size() && r.trace[i].mode == 3) i++;
    if (i == r.trace.size()) return;
    ASSERT_TRUE(fall_ok) << "the level ended at pass " << i;
    EXPECT_GT(i, size_t(first + 60));
    for (; i < r.trace.size(); i++) ASSERT_EQ(r.trace[i].mode, 0) << "pass " << i;
}

TEST(LevelDataRun, AHideTriggerWhileTheYardStreamsIn) {
    Copy c{"a hide trigger after the prepare"};
    std::vector<DtiHotspot>& pass = c.level.arenas[SAMPLE_CPASS].hotspots;
    const float lo[3] = {1100, 250, 0}, hi[3] = {1120, 350, 200};
    pass.insert(pass.begin() + 2, dti_box_hotspot(HOTSPOT_SHOW, -1, 0, lo, hi));
    c.pad_yard = true;
    c.walks = true;
    Outcome o = play(c);
    ASSERT_EQ(o.run.run.exit_code, 0) << o.run.run.err;
    expect_level_to_the_end(o.run);
    EXPECT_EQ(count_text(o.log, MEDKIT_NOTE), 1) << "the yard was never entered\n" << o.log;
}

TEST(LevelDataRun, RoomsThatTakeTheOverlayBufferFromEachOther) {
    const float lo[3] = {690, 250, 0}, hi[3] = {710, 350, 200};
    const float door_lo[3] = {840, 250, 0}, door_hi[3] = {840, 350, 200};
    Copy prepared{"the yard prepared at the start"};
    prepared.level.arenas[SAMPLE_HALL].hotspots.push_back(dti_box_hotspot(HOTSPOT_PREPARE, SAMPLE_YARD, 0, lo, hi));
    Copy shown{"the yard shown at the start"};
    shown.level.arenas[SAMPLE_HALL].hotspots.push_back(dti_box_hotspot(HOTSPOT_SHOW, SAMPLE_YARD, 0, lo, hi));
    Copy joined{"the hall's door leads into the yard"};
    joined.level.arenas[SAMPLE_HALL].hotspots[0].type = 0;   // the passage's show trigger
    joined.level.arenas[SAMPLE_CPASS].hotspots[0].type = 0;  // the passage's side of the door
    joined.level.arenas[SAMPLE_YARD].hotspots[0] = dti_box_hotspot(HOTSPOT_CONNECT, 1001, 0, door_lo, door_hi);
    joined.walks = true;
    // The hall loses its floor to the yard's block, and a hero in the hall,
    // or in the yard short of its floor, falls.
    for (const Copy& c : {prepared, shown, joined}) {
        SCOPED_TRACE(c.what);
        Outcome o = play(c);
        ASSERT_EQ(o.run.run.exit_code, 0) << o.run.run.err;
        expect_level_to_the_end(o.run, true);
        if (c.walks) {
            EXPECT_EQ(count_text(o.log, MEDKIT_NOTE), 1) << "the yard was never entered\n" << o.log;
        }
    }
}

// The passage drawn round the hero, who stands on its floor all through: a
// hero without a floor falls to his death within about 130 passes.
TEST(LevelDataRun, ALevelThatStartsInThePassage) {
    Copy c{"the start in the passage"};
    c.level.start_arena = SAMPLE_CPASS;
    c.level.start[0] = 1000;
    Outcome o = play(c);
    ASSERT_EQ(o.run.run.exit_code, 0) << o.run.run.err;
    expect_level_to_the_end(o.run);
    EXPECT_GT(o.colours, 20) << "the passage is not drawn";
}

// Little-endian floats in file bytes, as the readers take them.
float f32_at(const Bytes& b, size_t at) {
    float f;
    memcpy(&f, &b[at], 4);
    return f;
}
void set_f32(Bytes& b, size_t at, float v) { memcpy(&b[at], &v, 4); }

// The first vertex's x in the object description at `at`: after the u32
// name count and its 16-byte entries, in the full form the part count and
// the part's 12-byte name and three pivot floats, and the vertex count.
size_t first_vertex_x(const Bytes& b, size_t at, bool full) {
    uint32_t names;
    memcpy(&names, &b[at], 4);
    size_t x = at + 4 + 16 * size_t(names) + (full ? 4 + 24 : 0) + 4;
    uint32_t vertices;
    memcpy(&vertices, &b[x - 4], 4);
    EXPECT_GT(vertices, 0u);
    return x;
}

struct DamagedFile {
    const char* what;
    const char* file;  // in the data folder
    Bytes bytes;
    KeyScript keys;
    const char* message;
};

DamagedFile damaged_level1(const char* what, const DtiLevel& l) {
    return {what, "TRAVERSE/LEVEL1/LEVEL1.DTI", dti_file("LEVEL1.DTI", l), stand(),
            "Error in data in TRAVERSE\\LEVEL1\\LEVEL1.DTI"};
}

// The free fall's missile, a multi-part model: its first vertex x (-0.4).
DamagedFile fall_missile() {
    std::vector<BniItem> items = sample_fall_bundle();
    for (BniItem& i : items)
        if (i.name == "MISSILE") {
            size_t at = first_vertex_x(i.bytes, 4, true);  // after the item's header
            EXPECT_EQ(f32_at(i.bytes, at), -0.4f);
            set_f32(i.bytes, at, std::nanf(""));
        }
    return {"the fall's missile with a vertex no number", "FALL3D/FALL3D.BNI", make_bni(items),
            KeyScript().tap(10, SCRIPT_ENTER).tap(20, KEY_F), "Error in data in FALL3D\\FALL3D.BNI"};
}

// The second level's first enemy type with a model: its first vertex x.
DamagedFile level2_model() {
    CmiFile f = sample_level_script(2);
    for (CmiType& t : f.types) {
        if (t.model.empty()) continue;
        uint32_t form;
        memcpy(&form, &t.model[0], 4);
        set_f32(t.model, first_vertex_x(t.model, 4, form == 1), std::nanf(""));
        break;
    }
    return {"an enemy model of the second level with a vertex no number", "TRAVERSE/LEVEL2/LEVEL2.CMI",
            cmi_file("LEVEL2.CMI", f), level_keys(4), "Error in data in TRAVERSE\\LEVEL2\\LEVEL2.CMI"};
}

// Floats the view turns into integers: a start, a heading, a room's pitch, a
// hotspot's place or a model's vertex that is no finite number is a data
// error, in the software and the hardware programs alike, with no
// undefined behaviour on the way (the sanitizer-built programs report it).
TEST(LevelDataRun, FloatsThatAreNoNumberStopTheLoad) {
    const float NaN = std::nanf(""), INF = std::numeric_limits<float>::infinity();
    DtiLevel nan_x = sample_level_data(1);
    nan_x.start[0] = NaN;
    DtiLevel inf_heading = sample_level_data(1);
    inf_heading.heading = INF;
    DtiLevel nan_pitch = sample_level_data(1);
    nan_pitch.arenas[SAMPLE_HALL].camera_pitch = NaN;
    DtiLevel inf_generator = sample_level_data(1);
    inf_generator.arenas[SAMPLE_HALL].hotspots[6].f[0] = INF;  // a generator at x 520
    const DamagedFile files[] = {
        damaged_level1("the start x not a number", nan_x),
        damaged_level1("an infinite heading", inf_heading),
        damaged_level1("the hall's pitch not a number", nan_pitch),
        damaged_level1("the hall's generator at an infinite x", inf_generator),
        fall_missile(),
        level2_model(),
    };
    for (const DamagedFile& f : files) {
        for (const char* program : {"game_soft", "game_d3d_basic"}) {
            SCOPED_TRACE(std::string(f.what) + " in " + program);
            SampleDataCopy data;
            write_file(data.path(f.file), f.bytes);
            TracedRun r = run_program_script(program, data, f.keys, 60, "", {"-flagsT"});
            EXPECT_EQ(r.run.exit_code, EXIT_999) << r.run.err;
            EXPECT_NE(r.run.err.find(f.message), std::string::npos) << r.run.err;
            EXPECT_EQ(r.run.err.find("runtime error:"), std::string::npos) << r.run.err;
        }
    }
}

}  // namespace
