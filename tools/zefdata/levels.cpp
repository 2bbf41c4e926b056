#include "tools/zefdata/levels.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tools/zefdata/alanim.h"
#include "tools/zefdata/alpath.h"
#include "tools/zefdata/fti.h"
#include "tools/zefdata/hudimages.h"
#include "tools/zefdata/levelwatch.h"
#include "tools/zefdata/levelacts.h"
#include "tools/zefdata/levelend.h"
#include "tools/zefdata/levelride.h"
#include "tools/zefdata/leveltouch.h"
#include "tools/zefdata/levelspecial.h"
#include "tools/zefdata/levelworld.h"
#include "tools/zefdata/mesh.h"
#include "tools/zefdata/mti.h"
#include "tools/zefdata/object.h"
#include "tools/zefdata/rle.h"
#include "tools/zefdata/wav.h"

namespace {

constexpr float DOOR_Y0 = 250, DOOR_Y1 = 350, DOOR_TOP = 200;
constexpr float HALL_END = 800, PASS_X0 = 840, PASS_X1 = 1160, YARD_END = 1960;
constexpr float BACK_X0 = 1500, BACK_X1 = 1600, BACK_Y0 = 640, BACK_Y1 = 960;

// The hero's course in the hall (levels.h).
constexpr float COURSE_Y0 = SAMPLE_COURSE_Y0, COURSE_Y1 = SAMPLE_COURSE_Y1;
constexpr float LEDGE_X0 = SAMPLE_LEDGE_X0, LEDGE_X1 = SAMPLE_LEDGE_X1, LEDGE_TOP = SAMPLE_LEDGE_TOP;
constexpr float RAMP_X0 = SAMPLE_RAMP_X0, DROP_X0 = SAMPLE_DROP_X0, DROP_TOP = SAMPLE_DROP_TOP;
constexpr float PIT_X0 = SAMPLE_PIT_X0, PIT_X1 = SAMPLE_PIT_X1;

bool has_back(int level) { return level % 2 == 0; }

// Rooms draw with the overlay block's materials, corridors with the level list's.
const FaceStyle ROOM_WALL{0}, ROOM_FLOOR{1, MESH_FLOOR_SPAN}, ROOM_CEILING{-40};
const FaceStyle ROOM_SLOPE{1, MESH_SLIPPERY};
const FaceStyle CORR_WALL{0}, CORR_FLOOR{1, MESH_FLOOR_SPAN}, CORR_CEILING{-41};
// Floor, ceiling, and the style of every wall.
const std::vector<FaceStyle> ROOM_STYLES = {ROOM_FLOOR, ROOM_CEILING, ROOM_WALL};
const std::vector<FaceStyle> CORR_STYLES = {CORR_FLOOR, CORR_CEILING, CORR_WALL};

// The room's floor (its first face) as four pieces around a hole.
void cut_floor_hole(Room& r, float x_end, float y_end, float x0, float x1, float y0, float y1) {
    RoomFace floor = r.faces.front();
    r.faces.erase(r.faces.begin());
    const FaceStyle s{floor.code, floor.flags, floor.part};
    auto piece = [&](float ax, float ay, float bx, float by) {
        room_quad(r, {ax, ay, 0}, {bx, ay, 0}, {bx, by, 0}, {ax, by, 0}, s);
    };
    piece(0, 0, x_end, y0);
    piece(0, y1, x_end, y_end);
    piece(0, y0, x0, y1);
    piece(x1, y0, x_end, y1);
}

DtiHotspot box_spot(int32_t type, int32_t value, int32_t kind, MeshVec lo, MeshVec hi) {
    const float a[3] = {lo.x, lo.y, lo.z}, b[3] = {hi.x, hi.y, hi.z};
    return dti_box_hotspot(type, value, kind, a, b);
}

DtiHotspot point_spot(int32_t type, int32_t value, MeshVec at, const char* name) {
    const float a[3] = {at.x, at.y, at.z};
    DtiHotspot h = dti_point_hotspot(type, value, a, name);
    return h;
}

// The walker's patrol: a circle about (PATROL_X, PATROL_Y) on the hall's
// floor; the flyer's flight from its start across the hall, rising.
constexpr float PATROL_X = 560, PATROL_Y = 440, PATROL_R = 40;
constexpr float FLIGHT_FROM[3] = {640, 470, 20}, FLIGHT_TO[3] = {440, 400, 80};
// The sizes of the walker's and the flyer's models (about the hero's height).
constexpr float XG_SIZE = 8, XF_SIZE = 6;

// The connection planes: hall to passage at x = PASS_X0, passage to yard at
// x = PASS_X1, yard to the back corridor at y = BACK_Y0.
DtiHotspot hall_door(int kind) { return box_spot(6, 1001, kind, {PASS_X0, DOOR_Y0, 0}, {PASS_X0, DOOR_Y1, DOOR_TOP}); }
DtiHotspot yard_door(int kind) { return box_spot(6, 1002, kind, {PASS_X1, DOOR_Y0, 0}, {PASS_X1, DOOR_Y1, DOOR_TOP}); }
DtiHotspot back_door(int kind) { return box_spot(6, 1003, kind, {BACK_X0, BACK_Y0, 0}, {BACK_X1, BACK_Y0, DOOR_TOP}); }

std::vector<DtiHotspot> level_hotspots(int level, int arena) {
    switch (arena) {
    case SAMPLE_HALL:
        return {
            box_spot(1, SAMPLE_CPASS, 0, {740, DOOR_Y0, 0}, {760, DOOR_Y1, DOOR_TOP}),
            hall_door(1),
            box_spot(1, -1, 0, {100, 0, 0}, {120, 600, 300}),
            point_spot(2, 1, {400, 150, 0}, "GUARD"),
            // The live aliens west of the start, beside the hero's course: a
            // walker lapping a patrol, a flyer on a one-way flight, a body
            // that falls through the floor and one whose script kills it.
            point_spot(2, 2, {PATROL_X + PATROL_R, PATROL_Y, 0}, "XG"),
            point_spot(2, 1, {FLIGHT_FROM[0], FLIGHT_FROM[1], FLIGHT_FROM[2]}, "XF"),
            point_spot(2, 3, {520, 380, 40}, "XG"),
            point_spot(2, 4, {600, 530, 0}, "XG"),
            box_spot(7, 1, 0, {200, 400, 0}, {260, 460, 150}),
            point_spot(5, 1, {300, 300, 0}, ""),
            point_spot(8, 2, {500, 450, 0}, ""),
            // Pick-ups on the hero's way from the start to the doorway.
            point_spot(4, 0, {706, 300, 0}, "SW_HOME"),
            point_spot(4, 0, {711, 300, 0}, "SW_H25"),
            point_spot(4, 0, {716, 300, 0}, "SW_GATT"),
            point_spot(4, 0, {721, 300, 0}, "SW_HBOMB"),
            point_spot(4, 0, {726, 300, 0}, "SW_DUMMY"),
        };
    case SAMPLE_CPASS:
        return {hall_door(0), box_spot(3, SAMPLE_YARD, 0, {1100, DOOR_Y0, 0}, {1120, DOOR_Y1, DOOR_TOP}), yard_door(5)};
    case SAMPLE_YARD: {
        std::vector<DtiHotspot> h = {yard_door(4), box_spot(1, SAMPLE_CPASS, 0, {1200, DOOR_Y0, 0}, {1220, DOOR_Y1, DOOR_TOP}),
                                     point_spot(4, 0, {1500, 300, 0}, "MEDKIT")};
        if (has_back(level)) h.push_back(back_door(3));
        return h;
    }
    default:
        return {back_door(2)};
    }
}

// Entries 1..63 hold the system colours the screen shows there: the
// Direct3D programs colour textures through these bytes, the other programs
// through the screen's palette, so a texel below 64 looks alike on all.
Bytes level_palette(int level) {
    Bytes p = sample_system_palette();
    p.resize(768, 0);
    p[0] = p[1] = p[2] = 10;  // entry 0 is made black at load
    for (int i = 64; i < 256; i++) {
        double t = (i - 64) / 191.0;
        p[3 * i] = uint8_t(lround(255 * t * (level % 2 ? 1.0 : 0.8)));
        p[3 * i + 1] = uint8_t(lround(255 * t * (level % 3 ? 0.9 : 1.0)));
        p[3 * i + 2] = uint8_t(lround(255 * t));
    }
    return p;
}

// Sky rows of W + 4 bytes: a gradient with a band of clouds; the reflection
// is the picture upside down.
Bytes sky_pixels(int width, int height, bool reflected) {
    Bytes b;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width + 4; x++)
            b.push_back(uint8_t(96 + y * 60 / height + ((x / 16 + y / 8) % 5 == 0 ? 20 : 0)));
    if (!reflected) return b;
    Bytes picture = b;
    for (int y = height - 1; y >= 0; y--)
        b.insert(b.end(), picture.begin() + y * (width + 4), picture.begin() + (y + 1) * (width + 4));
    return b;
}

ObjectDesc guard_object(float size, int16_t body = -70, int16_t head = -80) {
    ObjectDesc d;
    d.parts = {box_part("XG1_BODY", {-size, -size, 0}, {size, size, 3 * size}, body),
               box_part("XG1_HEAD", {-size / 2, -size / 2, 3 * size}, {size / 2, size / 2, 4 * size}, head)};
    d.ref_points = {{0, 0, 4 * size}, {size, 0, 2 * size}};
    return d;
}

// The walk of "XG": eight frames of delta keys that sway the top of the
// body to and fro (the base pose comes back at frame 0).
Bytes walk_anim() {
    const ObjectPart body = guard_object(XG_SIZE).parts[0];
    AnimTrack t;
    t.part = body.name;
    for (const MeshVec& v : body.vertices) t.base.insert(t.base.end(), {v.x, v.y, v.z});
    t.delta_scale = 0.4f;
    const int8_t sway[7] = {4, 4, -4, -4, -4, -4, 4};
    for (int f = 1; f <= 7; f++) {
        AnimDeltaKey k{int16_t(f), {}};
        for (const MeshVec& v : body.vertices) k.deltas.insert(k.deltas.end(), {v.z > XG_SIZE ? sway[f - 1] : int8_t(0), 0, 0});
        t.keys.push_back(k);
    }
    AnimRecord r;
    r.frames = 8;
    r.tracks = {t};
    return anim_record(r);
}

// The hover of "XF": sixteen frames of matrices that lift body and head
// together by up to 3 and back.
Bytes hover_anim() {
    AnimRecord r;
    r.frames = 16;
    for (const ObjectPart& part : guard_object(XF_SIZE).parts) {
        AnimTrack t;
        t.part = part.name;
        for (const MeshVec& v : part.vertices) t.base.insert(t.base.end(), {v.x, v.y, v.z});
        t.rotation_shift = 1;     // 1.0 is 16384
        t.translation_shift = 6;  // 1.0 is 512
        for (int f = 0; f < r.frames; f++) {
            const int16_t lift = int16_t(lround(3.0 * 512 * std::sin(f * 2 * M_PI / r.frames)));
            t.matrices.push_back({16384, 0, 0, 0, 0, 16384, 0, 0, 0, 0, 16384, lift});
        }
        r.tracks.push_back(t);
    }
    return anim_record(r);
}

// The patrol: nine points round the circle, the last where the first is,
// 20 path units a point (a lap in 160 turns at the default speed).
Bytes patrol_path() {
    std::vector<PathKey> keys;
    const double step = M_PI / 4, tangent = PATROL_R * step;
    for (int i = 0; i <= 8; i++) {
        const double a = i * step;
        const float c = float(std::cos(a)), s = float(std::sin(a));
        const float tx = float(-tangent * s), ty = float(tangent * c);
        keys.push_back({20 * i, {PATROL_X + PATROL_R * c, PATROL_Y + PATROL_R * s, 0}, {tx, ty, 0}, {tx, ty, 0}});
    }
    return path_record(keys);
}

// The flight: a straight rise in 180 path units.
Bytes flight_path() {
    float d[3];
    for (int k = 0; k < 3; k++) d[k] = (FLIGHT_TO[k] - FLIGHT_FROM[k]) / 2;
    const float mid[3] = {FLIGHT_FROM[0] + d[0], FLIGHT_FROM[1] + d[1], FLIGHT_FROM[2] + d[2]};
    return path_record({{0, {FLIGHT_FROM[0], FLIGHT_FROM[1], FLIGHT_FROM[2]}, {d[0], d[1], d[2]}, {d[0], d[1], d[2]}},
                        {90, {mid[0], mid[1], mid[2]}, {d[0], d[1], d[2]}, {d[0], d[1], d[2]}},
                        {180, {FLIGHT_TO[0], FLIGHT_TO[1], FLIGHT_TO[2]}, {d[0], d[1], d[2]}, {d[0], d[1], d[2]}}});
}

ObjectDesc small_box(float size, int16_t code) {
    ObjectDesc d;
    d.parts = {box_part("", {-size, -size, 0}, {size, size, size}, code)};
    return d;
}

Bytes tone(double hz, uint32_t ms, uint32_t rate = 11025) {
    WavSpec spec;
    spec.bits = 8;
    spec.rate = rate;
    return write_tone_wav(spec, hz, 0.5, ms);
}

std::vector<uint8_t> sprite_disc(int size, uint8_t colour) {
    std::vector<uint8_t> px(size_t(size) * size, 0);
    float c = (size - 1) / 2.0f;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            if ((x - c) * (x - c) + (y - c) * (y - c) <= c * c) px[size_t(y) * size + x] = uint8_t(colour + (x + y) % 4);
    return write_rle_sprite(px.data(), size, size, size / 2, size / 2);
}

Bytes frame_list_item(int frames, int size, uint8_t colour) {
    std::vector<std::vector<uint8_t>> sprites;
    for (int i = 0; i < frames; i++) sprites.push_back(sprite_disc(size + 2 * i, uint8_t(colour + 4 * i)));
    return bni_item(0, write_frame_list(sprites));
}

// The hero's animation lists: the 23 of the level bundle, then the 6 of the
// slot sound set, with the frame counts the states index.
struct HeroList {
    const char* name;
    int frames;
};
const HeroList HERO_LISTS[] = {
    {"Q_BANG", 6},   {"Q_BFLIP", 6},  {"Q_CHUTE", 5},  {"Q_CHUTEC", 4}, {"Q_CRASHL", 8}, {"Q_FALL", 4},
    {"Q_FLOATC", 4}, {"Q_HANG", 16},  {"Q_IDLE", 8},   {"Q_JUMP", 16},  {"Q_LAND", 4},   {"Q_LOOKD", 4},
    {"Q_LOOKU", 4},  {"Q_MUZZF", 4},  {"Q_RJMP", 16},  {"Q_RUN", 18},   {"Q_RUNFIR", 20}, {"Q_SHOT", 4},
    {"Q_SIDE", 8},   {"Q_SPWEP", 12}, {"Q_STILL", 4},  {"Q_TAKEOF", 6}, {"Q_TRN45", 8},
    {"Q_BSLIDE", 4}, {"Q_FSLIDE", 4}, {"Q_SLIDE", 4},  {"Q_SLIP", 4},   {"Q_SURF", 4},   {"Q_SURFJ", 8},
};
constexpr int HERO_BUNDLE_LISTS = 23;

// A figure of the list's colour with a marker band at its top: a cell of
// HERO_MARK_START, then the list index and the frame index as 5 bits each,
// high bit first (HERO_MARK_ONE, HERO_MARK_ZERO). The muzzle flash is a
// small star with the same band.
std::vector<uint8_t> hero_sprite(int list, int frame) {
    const bool flash = std::string(HERO_LISTS[list].name) == "Q_MUZZF";
    const int w = flash ? HERO_MARK_WIDTH : HERO_SPRITE_WIDTH, h = flash ? 16 : HERO_SPRITE_HEIGHT;
    std::vector<uint8_t> px(size_t(w) * size_t(h), 0);
    const uint8_t body = uint8_t(96 + (list * 5) % 150), dark = uint8_t(body + 20);
    for (int y = 8; y < h; y++)
        for (int x = 0; x < w; x++) {
            float cx = w / 2.0f + float((frame % 4) - 2) * (flash ? 0 : 2.0f);
            float dx = x - cx;
            bool head = (y - 18) * (y - 18) + dx * dx < 64;
            bool torso = y >= 26 && y < 70 && dx * dx < 100;
            bool legs = y >= 70 && dx * dx < 144 && (int(dx + 12) / 6 + frame) % 2 == 0;
            if (flash) head = torso = legs = ((x + y + frame) % 3 == 0);
            if (head || torso || legs) px[size_t(y) * w + x] = (x + y) % 7 ? body : dark;
        }
    auto cell = [&](int i, uint8_t colour) {
        for (int y = HERO_MARK_TOP; y < HERO_MARK_TOP + HERO_MARK_CELL; y++)
            for (int x = 0; x < HERO_MARK_CELL; x++) px[size_t(y) * w + HERO_MARK_CELL * i + x] = colour;
    };
    cell(0, HERO_MARK_START);
    for (int b = 0; b < 5; b++) cell(1 + b, (list >> (4 - b)) & 1 ? HERO_MARK_ONE : HERO_MARK_ZERO);
    for (int b = 0; b < 5; b++) cell(6 + b, (frame >> (4 - b)) & 1 ? HERO_MARK_ONE : HERO_MARK_ZERO);
    return write_rle_sprite(px.data(), w, h, w / 2, 0);
}

Bytes hero_list(int list) {
    std::vector<std::vector<uint8_t>> sprites;
    for (int f = 0; f < HERO_LISTS[list].frames; f++) sprites.push_back(hero_sprite(list, f));
    return write_frame_list(sprites);
}

}  // namespace

Bytes sample_hero_list(const char* name) {
    for (int i = 0; i < int(std::size(HERO_LISTS)); i++)
        if (std::string(HERO_LISTS[i].name) == name) return hero_list(i);
    return {};
}

int sample_hero_list_frames(const char* name) {
    for (const HeroList& l : HERO_LISTS)
        if (std::string(l.name) == name) return l.frames;
    return 0;
}

std::vector<std::string> sample_level_arenas(int level) {
    std::vector<std::string> a = {"HALL", "CPASS", "YARD"};
    if (has_back(level)) a.push_back("CBACK");
    return a;
}

Room sample_level_room(int level, int arena) {
    Room r;
    switch (arena) {
    case SAMPLE_HALL:
        r.face_names = {"SWALL", "SFLOOR"};
        room_box(r, {0, 0, 0}, {HALL_END, 600, 300}, ROOM_STYLES,
                 {{1, DOOR_Y0, DOOR_Y1, 0, DOOR_TOP, PASS_X0 - HALL_END}});
        cut_floor_hole(r, HALL_END, 600, PIT_X0, PIT_X1, COURSE_Y0, COURSE_Y1);
        room_block(r, {300, 100, 0}, {360, 160, 300}, ROOM_WALL, ROOM_WALL);
        // The hero's course west of the start: a ledge, a slippery ramp up
        // from its top to a platform, and a hole in the floor beyond.
        room_block(r, {RAMP_X0, COURSE_Y0, 0}, {LEDGE_X1, COURSE_Y1, LEDGE_TOP}, ROOM_FLOOR, ROOM_WALL);
        room_ramp(r, {RAMP_X0, COURSE_Y0, LEDGE_TOP}, {LEDGE_X0, COURSE_Y1, DROP_TOP}, 2, ROOM_SLOPE, ROOM_WALL);
        room_block(r, {DROP_X0, COURSE_Y0, 0}, {RAMP_X0, COURSE_Y1, DROP_TOP}, ROOM_FLOOR, ROOM_WALL);
        if (level == WORLD_LEVEL) add_world_hall_parts(r);
        if (level == TOUCH_LEVEL) add_touch_hall_parts(r);
        if (level == TORNADO_LEVEL) add_tornado_hall_parts(r);
        break;
    case SAMPLE_CPASS:
        r.face_names = {"WALL", "FLOOR"};
        room_box(r, {PASS_X0, DOOR_Y0 - 10, 0}, {PASS_X1, DOOR_Y1 + 10, DOOR_TOP + 10}, CORR_STYLES,
                 {{3, DOOR_Y0, DOOR_Y1, 0, DOOR_TOP, 8}, {1, DOOR_Y0, DOOR_Y1, 0, DOOR_TOP, 8}});
        break;
    case SAMPLE_YARD: {
        r.face_names = {"SWALL", "SFLOOR"};
        std::vector<RoomDoor> doors = {{3, DOOR_Y0, DOOR_Y1, 0, DOOR_TOP, 40}};
        if (has_back(level)) doors.push_back({2, BACK_X0, BACK_X1, 0, DOOR_TOP, BACK_Y0 - 600});
        room_box(r, {PASS_X1, 0, 0}, {YARD_END, 600, 300}, ROOM_STYLES, doors);
        room_ramp(r, {1400, 420, 0}, {1560, 520, 60}, 0, ROOM_FLOOR, ROOM_WALL);
        break;
    }
    default:
        r.face_names = {"WALL", "FLOOR"};
        room_box(r, {BACK_X0 - 10, BACK_Y0, 0}, {BACK_X1 + 10, BACK_Y1, DOOR_TOP + 10}, CORR_STYLES,
                 {{0, BACK_X0, BACK_X1, 0, DOOR_TOP, 8}});
        break;
    }
    return r;
}

DtiLevel sample_level_data(int level) {
    DtiLevel l;
    l.start_arena = SAMPLE_HALL;
    l.start[0] = 700;
    l.start[1] = 300;
    l.heading = 0;
    l.sky_top = 100;
    l.sky_bottom = 160;
    l.sky_y_offset = 10;
    l.sky_x_offset = 0;
    l.sky_width = 1800;  // three background surfaces in the Direct3D programs
    l.sky_height = 64;
    bool reflected = level % 2 == 1;
    l.reflection_top = reflected ? 120 : 0;
    l.reflection_bottom = reflected ? 140 : 0;
    const int32_t ramps[4][4] = {{0, 0, 0, 128}, {255, 0, 0, 64}, {255, 255, 255, 96}, {0, 0, 255, 64}};
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++) l.ramps[i][k] = ramps[i][k];
    l.teleports = {{1, SAMPLE_CPASS, 1000, 300, 0, 0},
                   {2, SAMPLE_YARD, 1500, 300, 0, 180},
                   {3, SAMPLE_YARD, 1450, 260, 0, 90},
                   {5, SAMPLE_YARD, 1500, 300, 0, 180}};
    std::vector<std::string> names = sample_level_arenas(level);
    for (size_t i = 0; i < names.size(); i++)
        l.arenas.push_back({names[i], 0, i == SAMPLE_YARD ? 15.0f : 10.0f, level_hotspots(level, int(i))});
    if (level == WORLD_LEVEL) add_world_hotspots(l);
    if (level == ACTION_LEVEL) add_action_hotspots(l);
    if (level == WATCH_LEVEL) add_watcher_hotspots(l);
    if (level == RIDE_LEVEL) add_ride_hotspots(l);
    if (level == TOUCH_LEVEL) add_touch_hotspots(l);
    if (level == SPECIAL_LEVEL) add_special_hotspots(l);
    add_end_hotspots(l, level);
    l.level_colours = 192;
    l.palette = level_palette(level);
    l.sky_pixels = sky_pixels(l.sky_width, l.sky_height, reflected);
    return l;
}

namespace {

// The scripts of the sample levels: each arena script notes its start and
// sets its arena variable 0, the hall's starts a looping hum at a point of
// the floor 40 units west of the hero's start and then ticks every second;
// the guard's
// entry script runs once when it is made, its main script reports every half
// second through a subroutine; the medkit notes itself once.
const char* const SAMPLE_LEVEL_SOURCE = R"(
arena_start:
    OP_DEBUG_PRINT 0 "arena"
    OP_SET_VAR 1 0 0x40400000       ; arena variable 0 = 3.0
    OP_STOP
hall_arena:
    OP_DEBUG_PRINT 0 "arena HALL"
    OP_SET_VAR 1 0 0x40400000
    OP_CREATE_SPRITE 2 600.0 380.0 6.0 8.0 8.0 8.0 "SPRITEX" 0   ; a sprite alien by the walker's patrol
    OP_PLAY_SOUND 0x40 660.0 300.0 0.0 "HUM"
    OP_MARK
hall_tick:
    OP_WAIT 1.0
    OP_DEBUG_PRINT 0 "tick HALL"
    OP_GOTO_RANDOM hall_tick

guard_entry:
    OP_DEBUG_PRINT 0 "entry"
    .end
guard_main:
    OP_DEBUG_PRINT 0 "main"
    OP_MARK
guard_loop:
    OP_WAIT 0.5
    OP_GOSUB_RANDOM guard_report
    OP_IF_VAR @1.0 == 3.0 gosub guard_seen
    OP_GOTO_RANDOM guard_loop
guard_report:
    OP_DEBUG_PRINT 0 "report"
    OP_RETURN
guard_seen:
    OP_DEBUG_PRINT 0 "arena variable 3"
    OP_RETURN

medkit_main:
    OP_DEBUG_PRINT 0 "medkit"
    OP_STOP

walker_main:
    OP_PLAY_ANIM_LOOP xg_walk
    OP_FOLLOW_PATH patrol_path 0x02 0 0 0 0.0 0.0 0.0   ; pushed round the patrol
    OP_MARK
walker_loop:
    OP_WAIT 1.0
    OP_DEBUG_PRINT 0 "walk"
    OP_GOTO_RANDOM walker_loop

flyer_main:
    OP_PLAY_ANIM_LOOP xf_hover
    OP_FOLLOW_PATH flight_path 0 1 0 0 0.0 0.0 0.0      ; one way
    OP_MARK
flyer_loop:
    OP_WAIT 1.0
    OP_DEBUG_PRINT 0 "fly"
    OP_GOTO_RANDOM flyer_loop

faller_main:
    OP_SET_FLAGS 0x02                                   ; falls, collides with nothing
    OP_MARK
faller_loop:
    OP_WAIT 0.25
    OP_DEBUG_PRINT 0 "fall"
    OP_GOTO_RANDOM faller_loop

doomed_main:
    OP_MARK
doomed_wait:
    OP_WAIT 2.5
    OP_DEBUG_PRINT 0 "dies"
    OP_SHAKE_LEVEL 160                                  ; the screen flashes
    OP_SET_HIT_POINTS 0
    OP_STOP
)";

std::string sample_level_source() {
    return std::string(SAMPLE_LEVEL_SOURCE) + "xg_walk:\n" + bytes_as_data(walk_anim()) + "xf_hover:\n" +
           bytes_as_data(hover_anim()) + "patrol_path:\n" + bytes_as_data(patrol_path()) + "flight_path:\n" +
           bytes_as_data(flight_path());
}

// The shared explosion type: one square of the frame-strip material
// EXPLODE, facing +x (an explosion is turned toward the eye), the strip's
// frame mapped over it.
ObjectDesc explosion_object() {
    ObjectDesc d;
    d.face_names = {"EXPLODE"};
    ObjectPart p;
    p.vertices = {{0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}};
    const float uv[4][2] = {{0.5f, 31.5f}, {31.5f, 31.5f}, {31.5f, 0.5f}, {0.5f, 0.5f}};
    for (const auto& corners : {std::array<uint16_t, 3>{0, 2, 1}, std::array<uint16_t, 3>{0, 3, 2}}) {
        MeshTriangle t;
        t.code = 0;
        for (int k = 0; k < 3; k++) {
            t.v[k] = corners[size_t(k)];
            t.uv[k][0] = uv[corners[size_t(k)]][0];
            t.uv[k][1] = uv[corners[size_t(k)]][1];
        }
        p.triangles.push_back(t);
    }
    d.parts = {p};
    return d;
}

}  // namespace

CmiFile sample_level_script(int level) {
    CmiFile f;
    f.source = sample_level_source();
    f.hotspot_scripts = {{"HALL$GUARD_1", "guard_main"}, {"YARD$MEDKIT", "medkit_main"}, {"HALL$XG_2", "walker_main"},
                         {"HALL$XF_1", "flyer_main"},    {"HALL$XG_3", "faller_main"},  {"HALL$XG_4", "doomed_main"}};
    f.types = {{"EXPL", object_model_block(explosion_object(), false)},
               {"SHOT", object_model_block(small_box(0.25f, -60), false)},
               {"XG", object_model_block(guard_object(XG_SIZE, -200, -240), true)},
               {"XF", object_model_block(guard_object(XF_SIZE, -170, -220), true)},
               {"GUARD", object_model_block(guard_object(1.5f), true)},
               {"GUARDD", object_model_block(small_box(1.5f, -90), false)},
               {"MEDKIT", object_model_block(small_box(0.5f, -100), false)},
               {"XOVER", {}}};
    // The sniper projectiles, the cow, the bomb ride's bomb, the pick-ups, the
    // nine inventory items and the plain rifle's ammunition (its scope icon).
    int16_t code = -120;
    for (const char* n : {"SW_HOME", "SW_SGREN", "SW_HGREN", "SW_LGREN", "SW_HCOW", "XBN_BOMB", "SW_H25", "SW_DUMMY",
                          "SW_INTER", "SW_TWIST", "SW_THUMP", "SW_HBOMB", "SW_GATT", "SW_KEY", "SW_SEAL", "SW_SBONE",
                          "SW_SHOT"})
        f.types.push_back({n, object_model_block(sample_item_model(code--), false)});
    f.entry_scripts = {{"HALL$GUARD", "guard_entry"}};
    for (const std::string& a : sample_level_arenas(level)) {
        CmiArena rec{a, {"", ""}, false, a == "HALL" ? "hall_arena" : "arena_start"};
        if (a == "HALL") rec.music[0] = "HALLM1", rec.music[1] = "HALLM2";
        if (a == "YARD") rec.music[0] = "YARDM1";
        f.arenas.push_back(rec);
    }
    f.arenas.push_back({"C", {"CORRM1", "CORRM2"}, false, ""});
    if (level == WORLD_LEVEL) add_world_script(f);
    add_action_script(f);
    if (level == WATCH_LEVEL) add_watcher_script(f);
    if (level == RIDE_LEVEL) add_ride_script(f);
    if (level == TOUCH_LEVEL) add_touch_script(f);
    if (level == SPECIAL_LEVEL) add_special_script(f);
    add_special_types(f);
    add_end_scripts(f, level);
    return f;
}

std::vector<MtoBlock> sample_level_overlays(int level) {
    std::vector<MtoBlock> blocks;
    for (int arena : {SAMPLE_HALL, SAMPLE_YARD}) {
        MtoBlock b;
        b.arena = sample_level_arenas(level)[size_t(arena)];
        b.materials = mti_image(b.arena.c_str(), sample_room_materials());
        if (arena == SAMPLE_HALL) b.models.push_back({"XOVER", object_model_block(small_box(2.0f, -110), false)});
        Bytes palette = level_palette(level + arena);
        b.palette = Bytes(palette.begin() + 3 * 64, palette.end());
        b.mesh = mesh_block(build_room_mesh(sample_level_room(level, arena)));
        if (arena == SAMPLE_HALL) add_end_overlay(b, level);
        blocks.push_back(b);
    }
    return blocks;
}

std::vector<SoundSetItem> sample_level_slot_sounds(int) {
    std::vector<SoundSetItem> items = {{"CORRM1", 3, 20000, tone(220, 400), 0}, {"CORRM2", 3, 20000, tone(277, 400), 0}};
    for (int i = HERO_BUNDLE_LISTS; i < int(std::size(HERO_LISTS)); i++)
        items.push_back({HERO_LISTS[i].name, SOUNDSET_DATA_ITEM, 0, sound_set_data_item(hero_list(i)), 0});
    return items;
}

std::vector<SoundSetItem> sample_level_archive(int level) {
    std::vector<SoundSetItem> items = {{"HALLM1", 3, 20000, tone(330, 500), 0},
                                       {"HALLM2", 3, 20000, tone(392, 500), 0},
                                       {"YARDM1", 3, 20000, tone(440, 500), 0}};
    std::vector<std::string> names = sample_level_arenas(level);
    for (size_t i = 0; i < names.size(); i++)
        if (names[i][0] == 'C')
            items.push_back({names[i], SOUNDSET_DATA_ITEM, 0, mesh_block(build_room_mesh(sample_level_room(level, int(i)))), 0});
    return items;
}

std::vector<SoundSetItem> sample_level_samples() {
    static const char* const names[] = {
        "SNIPERSHOT", "SNIPERON", "SNIPEROFF", "BREATH", "MULTIFIRE", "GATTFIRE", "RICO1", "RICO2", "RICO3",
        "ALERT", "ALDIE", "CHUTEOUT", "CHUTEIN", "CHUTEON", "LAND", "FOOT1", "FOOT2", "FOOT3", "FOOT4",
        "EXPLODE", "GRUNTFIRE", "APPLE", "DUMMY", "COW", "SNIPRELD", "RUNNER", "FAN", "TORNADO", "RASPBER",
        "ZOOMBEG", "ZOOM", "WMIB", "BONES", "COLLECT", "BUTSLIDE", "BUTBRAKE", "SKI", "SKILAND", "SKITURN", "DROP",
        "NUKE", "DOOROPEN", "DOORSHUT", "DOOROPND", "DOORSHTD",
    };
    std::vector<SoundSetItem> items;
    int i = 0;
    for (const char* n : names) items.push_back({n, 0, 32767, tone(300 + 40 * i++, 80), 0});
    // The hall's positional hum (it loops).
    items.push_back({"HUM", 1, 24000, tone(220, 1000), 0});
    return items;
}

std::vector<BniItem> sample_level_sprites() {
    Bytes scope(640 * 480);
    Bytes overlay(600 * 360, 0);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            float dx = x - 320.0f, dy = y - 240.0f;
            scope[size_t(y) * 640 + x] = dx * dx + dy * dy < 190.0f * 190.0f ? 0 : uint8_t(16 + (x + y) % 8);
        }
    // The overlay covers the view round the lens but for the three windows
    // the projectiles' inset views show through.
    const int windows[3][4] = {{72, 10, 211, 79}, {228, 0, 367, 69}, {384, 10, 523, 79}};
    auto in_window = [&windows](int x, int y) {
        for (const auto& w : windows)
            if (x >= w[0] && x <= w[2] && y >= w[1] && y <= w[3]) return true;
        return false;
    };
    for (int y = 0; y < 360; y++)
        for (int x = 0; x < 600; x++) {
            float dx = x - 300.0f, dy = y - 180.0f;
            if (dx * dx + dy * dy > 140.0f * 140.0f && !in_window(x, y)) overlay[size_t(y) * 600 + x] = 17;
        }
    std::vector<BniItem> items = {
        {"SNIPERS1", bni_item(0, scope)},
        {"SNIPERS2", bni_item(0, write_rle_screen(overlay.data(), overlay.size(), 0))},
        {"SNIPERGA", frame_list_item(4, 16, 200)},
        {"BOMBTARG", frame_list_item(1, 40, 220)},
        {"CROSS", frame_list_item(2, 12, 230)},
    };
    // The animation records of the big health and the thrown items (they
    // move the item model's one part; the thumper's thumps reach frame 127,
    // the nuke's shake ramps from frame 70), and the air strike's list.
    const struct {
        const char* name;
        int frames;
    } anims[] = {{"H150_I", 30}, {"H150_R", 10}, {"SW_THUMP", 128}, {"SW_DUM_M", 8},
                 {"SW_DUM_I", 1}, {"SW_INTER", 8}, {"SW_NUKE", 100}};
    for (const auto& a : anims) items.push_back({a.name, still_anim_record(sample_item_model(0).parts, a.frames)});
    items.push_back({"X_STRIKB", strike_anim(STRIKE_PLAYER_FRAMES)});
    Bytes hole(64), hole2(64);
    for (int i = 0; i < 64; i++) {
        int x = i % 8, y = i / 8;
        int d = (x - 3) * (x - 3) + (y - 3) * (y - 3);
        hole[size_t(i)] = d < 6 ? 1 : 0;
        hole2[size_t(i)] = d < 3 ? 2 : 0;
    }
    items.push_back({"BHOLE", bni_image(8, 8, hole)});
    items.push_back({"BHOLE2", bni_image(8, 8, hole2)});
    Bytes skull(48 * 48, 0);
    for (int i = 0; i < 48 * 48; i++) {
        int x = i % 48 - 24, y = i / 48 - 24;
        if (x * x + y * y < 22 * 22) skull[size_t(i)] = uint8_t(240 + (x * x + y * y) % 4);
    }
    items.push_back({"SKULL", bni_image(48, 48, skull)});
    for (int i = 0; i < HERO_BUNDLE_LISTS; i++) items.push_back({HERO_LISTS[i].name, bni_item(0, hero_list(i))});
    for (BniItem& i : sample_hud_images()) items.push_back(i);
    items.push_back(sample_pickup_pictures());
    return items;
}

bool write_sample_levels(const std::string& dir) {
    if (!write_file(data_file_path(dir, "TRAVERSE\\TRAVERSE.SNI"), write_sni("TRAVERSE.SNI", sample_level_samples())) ||
        !write_file(data_file_path(dir, "TRAVERSE\\TRAVSPRT.BNI"), make_bni(sample_level_sprites())))
        return false;
    for (int n = 1; n <= SAMPLE_LEVELS; n++) {
        char name[64];
        const char* own = name;  // the writers keep its base name
        auto path = [&](const char* pattern) {
            snprintf(name, sizeof name, pattern, n, n);
            return data_file_path(dir, name);
        };
        std::string p = path("TRAVERSE\\LEVEL%d\\LEVEL%d.DTI");
        if (!write_file(p, dti_file(own, sample_level_data(n)))) return false;
        p = path("TRAVERSE\\LEVEL%d\\LEVEL%d.CMI");
        if (!write_file(p, cmi_file(own, sample_level_script(n)))) return false;
        p = path("TRAVERSE\\LEVEL%d\\LEVEL%dO.MTO");
        if (!write_file(p, mto_file(own, sample_level_overlays(n)))) return false;
        p = path("TRAVERSE\\LEVEL%d\\LEVEL%dS.SNI");
        if (!write_file(p, write_sni(own, sample_level_slot_sounds(n)))) return false;
        p = path("TRAVERSE\\LEVEL%d\\LEVEL%dO.SNI");
        if (!write_sound_archive_file(p, own, sample_level_archive(n))) return false;
    }
    return true;
}

ObjectDesc sample_item_model(int16_t code) { return small_box(1.0f, code); }
