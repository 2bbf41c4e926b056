// The save file on the packet stream: the level-start and mid-level forms,
// their checks, the preview and the thumbnail.
#include <cstdio>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/angles.h"
#include "main/aliens/anim.h"
#include "main/aliens/levelscript.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/text.h"
#include "main/app/textfmt.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/frontend/intermission.h"
#include "main/frontend/savegame.h"
#include "main/level/arena.h"
#include "main/level/arenastream.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"
#include "main/level/newgame.h"
#include "main/level/pickups.h"
#include "main/level/player.h"
#include "main/level/sniper.h"
#include "main/level/traverse.h"
#include "main/level/weapons.h"
#include "main/render/bsp.h"
#include "main/render/fans.h"
#include "main/render/sky.h"
#include "platform/space.h"
#include "share/bytes.h"

static int level_start;

static uint32_t word_at(const void* record, size_t offset) {
    uint32_t v;
    memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
    return v;
}

static void set_word_at(void* record, size_t offset, uint32_t v) {
    memcpy(static_cast<uint8_t*>(record) + offset, &v, 4);
}

// ---- the load's walk: the shape of what it follows, before it follows it ----

struct SaveShape {
    int32_t game[GAME_WORDS];
    int32_t arenas;       // AREN packets
    int32_t aliens;       // ALIE packets
    int32_t fans;         // FAND packets
};

// The modes a save resumes in and the level and health a load accepts.
static bool game_words_valid(const int32_t* g) {
    bool mode_ok = g[0] == MODE_LEVEL || g[0] == MODE_INTERMISSION || g[0] == MODE_LOAD_LEVEL ||
                   g[0] == SAVE_MID_LEVEL + MODE_LEVEL;
    return mode_ok && g[1] >= 0 && g[1] <= 5 && g[3] >= 1 && g[3] <= 150;
}

// The packet header that follows, without its checks; false at the end.
static bool next_header(uint32_t* tag, int32_t* length) {
    uint8_t header[8];
    savegame_get_bytes(8, header);
    *tag = blob_u32(header);
    *length = int32_t(blob_u32(header + 4));
    return !savegame_read_failed();
}

static bool read_save_packet() {
    uint8_t keys[2];
    if (!savegame_read_packet(TAG_SAVE, keys)) return false;
    savegame_set_keys(keys[0], keys[1]);
    return true;
}

// The level's packets of a mid-level save: MORE, PLAY, DAMP, CAME, each
// AREN with its ALIE and FAND packets, and the three BULL, where the load
// stops reading.
static bool walk_level(SaveShape* shape) {
    static const uint32_t fixed[] = {TAG_MORE, TAG_PLAY, TAG_DAMP};
    for (uint32_t tag : fixed)
        if (!savegame_skip_packet(tag)) return false;
    uint32_t tag;
    int32_t length;
    if (!next_header(&tag, &length) || tag != TAG_CAME || (length != 200 && length != int32_t(sizeof(Camera))))
        return false;
    savegame_skip_bytes(size_t(length));
    int bullets = 0;
    while (next_header(&tag, &length)) {
        if (length != savegame_packet_length(tag)) return false;
        if (tag == TAG_BULL) {
            savegame_skip_bytes(size_t(length));
            if (++bullets == MAX_BULLETS) return !savegame_read_failed();
            continue;
        }
        if (tag != TAG_AREN || bullets) return false;
        uint8_t arena[sizeof(Arena)];
        savegame_get_bytes(sizeof arena, arena);
        int32_t aliens = int32_t(word_at(arena, 12)), fans = int32_t(word_at(arena, 16));
        if (aliens < 0 || aliens > MAX_ALIENS || fans < 0 || fans > MAX_FANS) return false;
        shape->arenas++;
        shape->aliens += aliens;
        shape->fans += fans;
        for (int i = 0; i < aliens + fans; i++)
            if (!savegame_skip_packet(i < aliens ? TAG_ALIE : TAG_FAND)) return false;
    }
    return false;
}

// A GAME packet the load refuses, which has no message of its own.
static bool game_refused;

// After the SAVE packet: THMB, GAME and, for a mid-level save, the level's
// packets; whatever follows is never read. The stream is put back where it
// was.
static bool walk_save(SaveShape* shape) {
    *shape = SaveShape{};
    long after_save = savegame_tell();
    uint8_t keys[2];
    savegame_get_keys(&keys[0], &keys[1]);
    bool ok = savegame_skip_packet(TAG_THMB) && savegame_read_packet(TAG_GAME, shape->game);
    if (ok && !game_words_valid(shape->game)) {
        game_refused = true;
        ok = false;
    }
    if (ok && shape->game[0] >= SAVE_MID_LEVEL) ok = walk_level(shape);
    savegame_set_keys(keys[0], keys[1]);
    return savegame_seek(after_save) && ok;
}

bool savegame_exists(const char* path) {
    savegame_quiet = 1;
    bool ok = savegame_open(path);
    savegame_close_read();
    savegame_quiet = 0;
    return ok;
}

// What the load screen shows of a save: its stored values as they are.
bool savegame_preview(const char* path, Thumbnail* thumbnail, int32_t* level, int32_t* health, int32_t* deaths,
                      int32_t* mode_code) {
    savegame_quiet = 1;
    static Thumbnail scratch;
    int32_t game[GAME_WORDS];
    bool ok = savegame_open(path) && read_save_packet();
    if (ok) zef_srand(GAME_RANDOM_SEED);
    ok = ok && savegame_read_packet(TAG_THMB, thumbnail ? thumbnail : &scratch) &&
         savegame_read_packet(TAG_GAME, game);
    savegame_close_read();
    savegame_quiet = 0;
    if (!ok) return false;
    if (level) *level = game[1];
    if (health) *health = game[3];
    if (deaths) *deaths = game[4];
    if (mode_code) *mode_code = game[0];
    return true;
}

// ---- the game packet ----

void savegame_write_game() {
    PlayerStats* stats = player_stats_record();
    int32_t g[GAME_WORDS];
    if (level_start)
        g[0] = game_state.game_mode == MODE_INTERMISSION ? MODE_INTERMISSION : MODE_LEVEL;
    else
        g[0] = SAVE_MID_LEVEL + MODE_LEVEL;
    g[1] = game_state.level_index;
    g[2] = 0;
    g[3] = stats->health;
    if (level_start && g[3] <= 100) g[3] = 100;
    g[4] = stats->deaths;
    g[5] = stats->air_strike_called;
    savegame_write_packet(TAG_GAME, g);
}

static bool read_level();

bool savegame_read_game() {
    int32_t g[GAME_WORDS];
    if (!savegame_read_packet(TAG_GAME, g)) return false;
    level_start = g[0] < SAVE_MID_LEVEL;
    int32_t mode = level_start ? g[0] : g[0] - SAVE_MID_LEVEL;
    game_state.game_mode = uint8_t(mode);
    game_state.level_index = g[1];
    PlayerStats* stats = player_stats_record();
    stats->health = g[3];
    stats->deaths = g[4];
    stats->air_strike_called = g[5];
    if (g[1] < 0 || g[1] > 5 || g[3] < 1 || g[3] > 150) return false;
    return level_start || read_level();
}

// ---- references ----

// Packing forms of the words of a record.
enum PackForm : uint8_t {
    PACK_ARENA,           // byte offset from the arena table, -1 none
    PACK_SCRIPT,          // byte offset from the script blob, -1 none
    PACK_SCRIPT_OR_NULL,  // the same; outside the blob it is none
    PACK_OBJECT,          // object number, 0 none
    PACK_ZERO,            // written and read as 0
    PACK_READ_ZERO,       // written as it is, read as 0
    PACK_FLOOR,           // written as it is; non-zero reads as the placeholder triangle
    PACK_FLOOR_PLANE,     // ... as the placeholder plane
    PACK_TELEPORT,        // none -1, end of level -2, else an arena
    PACK_POSITION,        // an alien's position by its object number, the hero's -1, 0 none
};

struct PackRow {
    uint16_t offset;
    PackForm form;
};

// A thrown item's looping sound may be named outside the blob: it is
// stored as none.
static const PackRow alien_rows[] = {
    {12, PACK_ZERO},         {96, PACK_ARENA},        {236, PACK_SCRIPT_OR_NULL}, {264, PACK_SCRIPT},
    {268, PACK_SCRIPT},      {272, PACK_SCRIPT},      {276, PACK_SCRIPT_OR_NULL}, {312, PACK_OBJECT},
    {320, PACK_SCRIPT},      {336, PACK_SCRIPT},      {340, PACK_SCRIPT},         {344, PACK_ZERO},
    {348, PACK_SCRIPT_OR_NULL}, {352, PACK_READ_ZERO},   {356, PACK_READ_ZERO},      {360, PACK_READ_ZERO},
    {364, PACK_READ_ZERO},   {368, PACK_READ_ZERO},   {372, PACK_READ_ZERO},      {376, PACK_READ_ZERO},
    {380, PACK_READ_ZERO},   {560, PACK_SCRIPT},      {588, PACK_SCRIPT},         {592, PACK_SCRIPT},
    {596, PACK_SCRIPT},      {600, PACK_SCRIPT},      {604, PACK_SCRIPT},         {608, PACK_SCRIPT},
    {612, PACK_SCRIPT},      {616, PACK_SCRIPT},      {632, PACK_OBJECT},         {688, PACK_FLOOR},
    {692, PACK_FLOOR_PLANE}, {696, PACK_OBJECT},      {700, PACK_ARENA},
};

// Door aliens (flags byte 2 bit 0x10) hold an arena and script names in
// their kind data; aliens with numbered parts (byte 1 bit 0x20) a name.
static const PackRow door_rows[] = {
    {770, PACK_ARENA},  {774, PACK_SCRIPT}, {778, PACK_SCRIPT}, {790, PACK_SCRIPT},
    {794, PACK_SCRIPT}, {798, PACK_SCRIPT}, {802, PACK_SCRIPT},
};
static const PackRow named_rows[] = {{770, PACK_SCRIPT}};
static const PackRow pickup_rows[] = {{786, PACK_OBJECT}};
// A falling bomb or cow (byte 3 bit 0x40) points at the position it falls
// toward: an alien's or the hero's.
static const PackRow falling_rows[] = {{770, PACK_POSITION}};

static const PackRow damp_rows[] = {
    {76, PACK_ARENA},      {168, PACK_ARENA},     {308, PACK_ARENA},     {356, PACK_ARENA},
    {360, PACK_ARENA},     {368, PACK_ARENA},     {704, PACK_TELEPORT},  {100, PACK_OBJECT},
    {220, PACK_OBJECT},    {452, PACK_OBJECT},    {608, PACK_OBJECT},    {612, PACK_OBJECT},
    {620, PACK_OBJECT},    {624, PACK_OBJECT},    {696, PACK_OBJECT},    {276, PACK_ZERO},
    {280, PACK_ZERO},      {288, PACK_ZERO},      {292, PACK_ZERO},      {468, PACK_ZERO},
    {472, PACK_ZERO},      {476, PACK_ZERO},      {480, PACK_ZERO},      {484, PACK_ZERO},
    {488, PACK_ZERO},      {492, PACK_ZERO},      {496, PACK_ZERO},      {500, PACK_ZERO},
    {504, PACK_ZERO},      {508, PACK_ZERO},      {512, PACK_ZERO},      {516, PACK_ZERO},
    {520, PACK_ZERO},      {524, PACK_ZERO},      {528, PACK_ZERO},      {684, PACK_ZERO},
    {592, PACK_FLOOR},     {596, PACK_FLOOR_PLANE},
};

static const PackRow fan_rows[] = {{4, PACK_ARENA}, {8, PACK_SCRIPT}};

static const PackRow bullet_rows[] = {{24, PACK_ARENA}, {28, PACK_ZERO}, {216, PACK_OBJECT}};
static const PackRow bullet_path_rows[] = {{224, PACK_SCRIPT}};

// ---- floats ----

// The floats of a record as it is saved, as runs of whole words: what the
// load refuses when one is not finite. An alien's kind data (its last 44
// bytes) is not among them: which of its layouts holds goes by kind bits
// that may be set together, and an integer of one kind (-1 among them)
// would read as a NaN of another.
struct FloatRun {
    uint16_t offset;
    uint16_t count;
};

#define FLOAT_RUN(T, first, last) \
    {uint16_t(offsetof(T, first)), uint16_t((offsetof(T, last) + sizeof(T::last) - offsetof(T, first)) / 4)}
#define FLOATS(T, field) FLOAT_RUN(T, field, field)

static const FloatRun damp_floats[] = {
    FLOAT_RUN(Damp, position, prev_position),
    {uint16_t(offsetof(Damp, screen)), 5},  // x, y, z, sx, sy; the outcode is a word
    FLOAT_RUN(Damp, heading, box),
    FLOAT_RUN(Damp, floor_height, feet_height),
    FLOATS(Damp, vertical_speed),
    FLOATS(Damp, air_time),
    FLOATS(Damp, run_frame),
    FLOATS(Damp, zoom_limit),
    FLOATS(Damp, shake),
    FLOATS(Damp, scope_shake),
    FLOAT_RUN(Damp, forward_speed, hit_stun),
    FLOAT_RUN(Damp, camera_distance, camera_height),
    FLOATS(Damp, invulnerable_time),
    FLOATS(Damp, aim_point),
    FLOAT_RUN(Damp, slide_velocity, slide_normal),
    FLOATS(Damp, knockback),
    FLOATS(Damp, ridden_heading),
    FLOATS(Damp, scope_scale),
    FLOATS(Damp, bomb_reload),
    FLOATS(Damp, health_bar_timer),
    FLOAT_RUN(Damp, teleport_point, teleport_heading),
};

// The whole record: a 200-byte packet has its last three floats set to 1.0.
static const FloatRun camera_floats[] = {
    FLOAT_RUN(Camera, eye, projection),
    FLOAT_RUN(Camera, view_matrix, frame_pitch_cos),
    FLOAT_RUN(Camera, scale_x, depth_sign),
};

// The first word of the view matrix holds the object number in a save.
static const FloatRun alien_floats[] = {
    FLOAT_RUN(Alien, position, hover_height),
    FLOATS(Alien, depth_range),
    {uint16_t(offsetof(Alien, view_matrix) + 4), 11},
    FLOAT_RUN(Alien, world_matrix, anim_rate),
    FLOATS(Alien, path_speed),
    FLOAT_RUN(Alien, path_time, path_side_offset),
    FLOAT_RUN(Alien, move_target, waypoint),
    FLOATS(Alien, pitch),
    FLOAT_RUN(Alien, last_position, hit_point),
    FLOAT_RUN(Alien, hit_heading, wait_time),
    FLOAT_RUN(Alien, limit_box, push),
    FLOATS(Alien, detour_data),
    FLOAT_RUN(Alien, hit_box_scale, blast_range),
    FLOATS(Alien, lines),
};

// Of what the load takes from AREN; its script alien goes by alien_floats.
static const FloatRun arena_floats[] = {FLOAT_RUN(Arena, box_min, box_max), FLOATS(Arena, camera_pitch)};

// Both forms of the fan's union are floats.
static const FloatRun fan_floats[] = {
    FLOATS(Fan, strength),
    FLOAT_RUN(Fan, box, ramp),
};

static const FloatRun bullet_floats[] = {
    FLOAT_RUN(Bullet, heading, roll),
    FLOATS(Bullet, position),
    FLOAT_RUN(Bullet, depth_range, inset_zoom),
    FLOAT_RUN(Bullet, speed, turn_rate),
    FLOATS(Bullet, vertical_speed),
};

// Of MORE's words: the time left, the budget, the top-down camera's height.
static const FloatRun more_floats[] = {{4, 2}, {40, 1}};

// Of each inventory entry; the weapon switch timer.
static const FloatRun item_floats[] = {FLOAT_RUN(InventoryItem, x, speed_y), FLOATS(InventoryItem, zero)};
static const FloatRun player_floats[] = {FLOATS(PlayerStats, switch_timer)};

#undef FLOATS
#undef FLOAT_RUN

static bool floats_finite(const void* record, const FloatRun* runs, size_t n) {
    const uint8_t* r = static_cast<const uint8_t*>(record);
    for (size_t i = 0; i < n; i++)
        if (!blob_floats_finite(r + runs[i].offset, runs[i].count)) return false;
    return true;
}

template <size_t N>
static bool floats_finite(const void* record, const FloatRun (&runs)[N]) {
    return floats_finite(record, runs, N);
}

// The entries in use (a count already checked); a new entry is made whole.
static bool player_floats_finite(const PlayerStats* s) {
    const uint8_t* items = reinterpret_cast<const uint8_t*>(s) + offsetof(PlayerStats, items);
    for (int32_t i = 0; i < s->item_count; i++)
        if (!floats_finite(items + sizeof(InventoryItem) * size_t(i), item_floats)) return false;
    return floats_finite(s, player_floats);
}

int32_t savegame_ptr_to_offset(const void* pointer, const void* base) {
    if (!pointer || !base || pointer < base) return -1;
    return int32_t(static_cast<const uint8_t*>(pointer) - static_cast<const uint8_t*>(base));
}

void* savegame_offset_to_ptr(int32_t offset, void* base) {
    if (offset < 0 || !base) return nullptr;
    return static_cast<uint8_t*>(base) + offset;
}

static Alien* script_alien_of(int32_t k) { return &arena_table[k].script_alien; }

// Numbering order: per arena its script alien, then its list from the head.
// Lists are walked at most MAX_ALIENS deep, so a broken list ends.
template <class Visit>
static bool visit_objects(Visit visit) {
    int32_t number = 0;
    for (int32_t k = 0; k < arena_count; k++) {
        if (visit(script_alien_of(k), ++number)) return true;
        int steps = 0;
        for (Alien* a = arena_table[k].aliens; a && steps < MAX_ALIENS; a = a->next, steps++)
            if (visit(a, ++number)) return true;
    }
    return false;
}

int32_t savegame_object_number(const Alien* alien) {
    int32_t found = 0;
    if (alien) visit_objects([&](Alien* a, int32_t n) { return a == alien && (found = n); });
    return found;
}

Alien* savegame_find_object(int32_t number) {
    Alien* found = nullptr;
    if (number > 0)
        visit_objects([&](Alien* a, int32_t) {
            if (int32_t(word_at(a, offsetof(Alien, view_matrix))) != number) return false;
            found = a;
            return true;
        });
    return found;
}

static uint32_t raw_offset(const void* p) { return p ? space_offset_of(p) : 0; }

static uint32_t pack_word(uint32_t raw, PackForm form) {
    uint32_t blob = raw_offset(ScriptBlob), arenas = raw_offset(arena_table);
    switch (form) {
    case PACK_ARENA: return raw && arenas && raw >= arenas ? raw - arenas : uint32_t(-1);
    case PACK_SCRIPT:
    case PACK_SCRIPT_OR_NULL:
        if (!raw || !blob || raw < blob) return uint32_t(-1);
        if (form == PACK_SCRIPT_OR_NULL && raw - blob >= script_blob_size) return uint32_t(-1);
        return raw - blob;
    case PACK_OBJECT: return uint32_t(savegame_object_number(ref32<Alien>::raw(raw).get()));
    case PACK_ZERO: return 0;
    case PACK_TELEPORT:
        if (raw == TELEPORT_NONE) return uint32_t(-1);
        if (raw == TELEPORT_END_LEVEL) return uint32_t(-2);
        return pack_word(raw, PACK_ARENA);
    case PACK_POSITION: {
        if (!raw) return 0;
        if (raw == raw_offset(&hero_record()->position)) return uint32_t(-1);
        int32_t found = 0;
        visit_objects([&](Alien* a, int32_t n) { return raw == raw_offset(&a->position) && (found = n); });
        return uint32_t(found);
    }
    default: return raw;
    }
}

static void pack_rows(uint8_t* record, const PackRow* rows, size_t n) {
    for (size_t i = 0; i < n; i++) set_word_at(record, rows[i].offset, pack_word(word_at(record, rows[i].offset), rows[i].form));
}

template <size_t N>
static void pack_rows(uint8_t* record, const PackRow (&rows)[N]) {
    pack_rows(record, rows, N);
}

// The placeholders that a reloaded floor reference points at: a triangle of
// vertices 0, 1, 2 and colour -1, and a node whose plane faces up.
static Triangle* placeholder_triangle;
static BspNode* placeholder_plane;

static void make_placeholders() {
    if (placeholder_triangle) return;
    placeholder_triangle = static_cast<Triangle*>(space_calloc(sizeof(Triangle)));
    placeholder_triangle->vertex[1] = 1;
    placeholder_triangle->vertex[2] = 2;
    placeholder_triangle->color_code = -1;
    placeholder_plane = static_cast<BspNode*>(space_calloc(sizeof(BspNode)));
    placeholder_plane->plane[2] = 1.0f;
    placeholder_plane->negative_child = placeholder_plane->positive_child = -1;
}

// A packed word resolved; false when it names nothing.
static bool unpack_word(uint32_t packed, PackForm form, uint32_t* out) {
    int32_t v = int32_t(packed);
    *out = 0;
    switch (form) {
    case PACK_ARENA:
        if (v == -1) return true;
        if (v < 0 || v % int32_t(sizeof(Arena)) || v / int32_t(sizeof(Arena)) >= arena_count) return false;
        *out = raw_offset(arena_table) + uint32_t(v);
        return true;
    case PACK_SCRIPT:
    case PACK_SCRIPT_OR_NULL:
        if (v == -1) return true;
        if (v >= 0 && uint32_t(v) < script_blob_size && ScriptBlob) {
            *out = raw_offset(ScriptBlob) + uint32_t(v);
            return true;
        }
        return form == PACK_SCRIPT_OR_NULL;
    case PACK_OBJECT:
        if (v == 0) return true;
        *out = raw_offset(savegame_find_object(v));
        return *out != 0;
    case PACK_FLOOR: *out = packed ? raw_offset(placeholder_triangle) : 0; return true;
    case PACK_FLOOR_PLANE: *out = packed ? raw_offset(placeholder_plane) : 0; return true;
    case PACK_TELEPORT:
        if (v == -1) return true;
        if (v == -2) {
            *out = TELEPORT_END_LEVEL;
            return true;
        }
        return unpack_word(packed, PACK_ARENA, out);
    case PACK_POSITION: {
        if (v == 0) return true;
        if (v == -1) {
            *out = raw_offset(&hero_record()->position);
            return true;
        }
        Alien* a = savegame_find_object(v);
        *out = a ? raw_offset(&a->position) : 0;
        return a != nullptr;
    }
    default: return true;
    }
}

static bool unpack_rows(uint8_t* record, const PackRow* rows, size_t n) {
    make_placeholders();
    for (size_t i = 0; i < n; i++) {
        uint32_t w;
        if (!unpack_word(word_at(record, rows[i].offset), rows[i].form, &w)) return false;
        set_word_at(record, rows[i].offset, w);
    }
    return true;
}

template <size_t N>
static bool unpack_rows(uint8_t* record, const PackRow (&rows)[N]) {
    return unpack_rows(record, rows, N);
}

// The kind-data rows of an alien by its flags; a door that also claims
// numbered parts is packed as a door.
static const PackRow* kind_rows(const uint8_t* record, size_t* n, bool log_both) {
    uint8_t b1 = record[offsetof(Alien, flags) + 1], b2 = record[offsetof(Alien, flags) + 2];
    *n = 0;
    if (b2 & 0x10) {
        if ((b1 & 0x20) && log_both) log_debug_error("Alien is both a door and has numbered parts: saved as a door");
        *n = sizeof door_rows / sizeof door_rows[0];
        return door_rows;
    }
    if (b1 & 0x20) {
        *n = 1;
        return named_rows;
    }
    if (record[offsetof(Alien, flags) + 3] & 0x40) {
        *n = 1;
        return falling_rows;
    }
    return nullptr;
}

void savegame_pack_alien(const Alien* live, uint8_t* out) {
    memcpy(out, static_cast<const void*>(live), sizeof(Alien));
    set_word_at(out, offsetof(Alien, view_matrix), uint32_t(savegame_object_number(live)));
    size_t n;
    const PackRow* rows = kind_rows(out, &n, true);
    // The pickup's parachute and the door's link word share byte 786.
    bool pickup = out[offsetof(Alien, flags) + 2] & 0x20;
    pack_rows(out, alien_rows);
    if (rows) pack_rows(out, rows, n);
    if (pickup && !(out[offsetof(Alien, flags) + 2] & 0x10)) pack_rows(out, pickup_rows);
}

bool savegame_unpack_alien(Alien* record) {
    uint8_t* r = reinterpret_cast<uint8_t*>(record);
    size_t n;
    const PackRow* rows = kind_rows(r, &n, false);
    bool pickup = (r[offsetof(Alien, flags) + 2] & 0x20) && !(r[offsetof(Alien, flags) + 2] & 0x10);
    if (record->gosub_depth < 0 || record->gosub_depth > MAX_GOSUB_DEPTH) return false;
    return unpack_rows(r, alien_rows) && (!rows || unpack_rows(r, rows, n)) && (!pickup || unpack_rows(r, pickup_rows));
}

// ---- the mid-level form: writing ----

static uint32_t more_word(int i) {
    const LevelTimerSet& t = game_state.LevelTimers;
    float f = i == 1 ? t.time_left : i == 2 ? t.time_budget : t.last_drawn;
    uint32_t w = 0;
    switch (i) {
    case 0: return script_blob_size;
    case 1:
    case 2:
    case 3: memcpy(&w, &f, 4); return w;
    case 4: return uint32_t(scope_overlay);
    case 5: return uint32_t(game_state.frame_count);
    case 6: return uint32_t(game_state.game_clock);
    case 7: return uint32_t(background_mode);
    case 8: return uint32_t(savegame_object_number(lure_alien));
    case 9: return uint32_t(camera_hold);
    case 10: memcpy(&w, &top_down_height, 4); return w;
    case 11: return uint32_t(bomb_ride_words[0]);
    default: return uint32_t(bomb_ride_words[1]);
    }
}

static int32_t list_length(Alien* head) {
    int32_t n = 0;
    for (Alien* a = head; a && n < MAX_ALIENS; a = a->next) n++;
    return n;
}

static int32_t fan_list_length(Fan* head) {
    int32_t n = 0;
    for (Fan* f = head; f && n < MAX_FANS; f = f->next) n++;
    return n;
}

static void write_arena(Arena* arena) {
    static uint8_t packed[sizeof(Arena)];
    memcpy(packed, static_cast<const void*>(arena), sizeof packed);
    set_word_at(packed, 12, uint32_t(list_length(arena->aliens)));
    set_word_at(packed, 16, uint32_t(fan_list_length(arena->fans)));
    for (int i = 0; i < ARENA_PART_SLOTS; i++)
        set_word_at(packed, 140 + 4 * i, pack_word(word_at(packed, 140 + 4 * i), PACK_SCRIPT));
    savegame_pack_alien(&arena->script_alien, packed + offsetof(Arena, script_alien));
    savegame_write_packet(TAG_AREN, packed);
    int steps = 0;
    for (Alien* a = arena->aliens; a && steps < MAX_ALIENS; a = a->next, steps++) {
        uint8_t alien[sizeof(Alien)];
        savegame_pack_alien(a, alien);
        savegame_write_packet(TAG_ALIE, alien);
    }
    steps = 0;
    for (Fan* f = arena->fans; f && steps < MAX_FANS; f = f->next, steps++) {
        uint8_t fan[sizeof(Fan)];
        memcpy(fan, static_cast<const void*>(f), sizeof fan);
        pack_rows(fan, fan_rows);
        savegame_write_packet(TAG_FAND, fan);
    }
}

static void write_bullet(const Bullet* b) {
    uint8_t packed[sizeof(Bullet)];
    memcpy(packed, static_cast<const void*>(b), sizeof packed);
    pack_rows(packed, bullet_rows);
    set_word_at(packed, offsetof(Bullet, flight), uint32_t(get_bullet_callback_code(b->flight)));
    if (b->flags & BULLET_ON_PATH) pack_rows(packed, bullet_path_rows);
    savegame_write_packet(TAG_BULL, packed);
}

static void write_level() {
    uint32_t more[MORE_WORDS];
    for (int i = 0; i < MORE_WORDS; i++) more[i] = more_word(i);
    savegame_write_packet(TAG_MORE, more);
    savegame_write_packet(TAG_PLAY, player_stats_record());
    static uint8_t damp[sizeof(Damp)];
    memcpy(damp, static_cast<const void*>(hero_record()), sizeof damp);
    pack_rows(damp, damp_rows);
    savegame_write_packet(TAG_DAMP, damp);
    savegame_write_packet(TAG_CAME, camera);
    for (int32_t k = 0; k < arena_count; k++) write_arena(&arena_table[k]);
    for (int i = 0; i < MAX_BULLETS; i++) write_bullet(&bullets[i]);
}

static void show_write_failure(const char* path) {
    char text[512];
    TextArg arg = text_arg_s(path);
    format_table_text(text, sizeof text, find_fti_entry("SV_FAIL"), &arg, 1);
    show_text_screen(text);
}

bool savegame_write(const char* path, const Thumbnail* thumbnail, int form) {
    level_start = form;
    if (!savegame_create(path)) {
        show_write_failure(path);
        return false;
    }
    uint8_t keys[2];
    keys[0] = uint8_t(zef_rand());
    keys[1] = uint8_t(zef_rand());
    savegame_write_packet(TAG_SAVE, keys);
    savegame_set_keys(keys[0], keys[1]);
    savegame_write_packet(TAG_THMB, thumbnail);
    savegame_write_game();
    if (!level_start) write_level();
    savegame_write_packet(TAG_SEND, nullptr);
    bool ok = savegame_close();
    zef_srand(GAME_RANDOM_SEED);
    if (!ok) show_write_failure(path);
    return ok;
}

// ---- the mid-level form: reading ----

static bool read_camera() {
    int32_t length = int32_t(sizeof(Camera));
    static uint8_t bytes[sizeof(Camera)];
    if (!savegame_read_packet_upto(TAG_CAME, bytes, &length)) return false;
    if (length != int32_t(sizeof(Camera)) && length != int32_t(CAMERA_SAVED_BYTES)) {
        char text[96];
        snprintf(text, sizeof text, "SAVE CORRUPT: want CAME:%d, found CAME:%d", int32_t(CAMERA_SAVED_BYTES), length);
        savegame_report(text);
        return false;
    }
    if (length == int32_t(CAMERA_SAVED_BYTES)) {
        float one = 1.0f;
        for (size_t o = CAMERA_SAVED_BYTES; o < sizeof(Camera); o += 4) memcpy(bytes + o, &one, 4);
    }
    if (!floats_finite(bytes, camera_floats)) return false;
    memcpy(static_cast<void*>(camera), bytes, sizeof(Camera));
    return true;
}

static void restore_more(const uint32_t* more) {
    float f;
    memcpy(&f, &more[1], 4);
    game_state.LevelTimers.time_left = f;
    memcpy(&f, &more[2], 4);
    game_state.LevelTimers.time_budget = f;
    game_state.LevelTimers.last_drawn = f;
    scope_overlay = int32_t(more[4]);
    game_state.frame_count = int32_t(more[5]);
    game_state.game_clock = int32_t(more[6]);
    background_mode = int32_t(more[7]);
    camera_hold = int32_t(more[9]);
    memcpy(&top_down_height, &more[10], 4);
    bomb_ride_words[0] = int32_t(more[11]);
    bomb_ride_words[1] = int32_t(more[12]);
}

// The live arena takes only its state from the packet; what the level
// entry built stays. The box comes with the script alien: a box left unset
// would place the alien at the box centre when the geometry loads again,
// over the position the save holds.
static void copy_arena_state(Arena* live, const uint8_t* packed) {
    static const struct {
        uint16_t from, to;
    } ranges[] = {{68, 92}, {108, 280}, {280, 1118}, {1122, 1126}};
    uint8_t* l = reinterpret_cast<uint8_t*>(live);
    for (const auto& r : ranges) memcpy(l + r.from, packed + r.from, size_t(r.to - r.from));
}

static int32_t free_alien_count() {
    int32_t n = 0;
    for (Alien* a = alien_free_list; a && n <= MAX_ALIENS; a = a->next) n++;
    return n;
}

// Only free records are taken: with the free list empty alloc_alien would
// take one from another arena's list, whose records are still packed.
static bool take_aliens(Arena* arena, int32_t n) {
    if (n > free_alien_count()) return false;
    for (int32_t i = 0; i < n; i++)
        if (!alloc_alien(arena)) return false;
    return true;
}

// Every alien and fan of the file is taken from the pools, then read over.
static bool read_arena(Arena* arena) {
    static uint8_t packed[sizeof(Arena)];
    if (!savegame_read_packet(TAG_AREN, packed)) return false;
    if (!floats_finite(packed, arena_floats) || !floats_finite(packed + offsetof(Arena, script_alien), alien_floats))
        return false;
    for (int i = 0; i < ARENA_PART_SLOTS; i++) {
        uint32_t w;
        if (!unpack_word(word_at(packed, 140 + 4 * i), PACK_SCRIPT, &w)) return false;
        set_word_at(packed, 140 + 4 * i, w);
    }
    copy_arena_state(arena, packed);
    int32_t aliens = int32_t(word_at(packed, 12)), fans = int32_t(word_at(packed, 16));
    if (!take_aliens(arena, aliens)) {
        log_debug_error("Error creating aliens from save file");
        return false;
    }
    // The links are kept whatever the read did to the record: the failure
    // path walks the lists.
    for (Alien* a = arena->aliens; a; a = a->next) {
        ref32<Alien> link = a->next;
        bool read = savegame_read_packet(TAG_ALIE, a);
        a->next = link;
        if (!read || !floats_finite(a, alien_floats)) return false;
    }
    for (int32_t i = 0; i < fans; i++)
        if (!alloc_fan(arena)) {
            log_debug_error("Error creating fans from save file");
            return false;
        }
    for (Fan* f = arena->fans; f; f = f->next) {
        ref32<Fan> link = f->next;
        bool read = savegame_read_packet(TAG_FAND, f);
        f->next = link;
        if (!read || !floats_finite(f, fan_floats)) return false;
    }
    return true;
}

static bool resolve_bullet(Bullet* b) {
    uint8_t* r = reinterpret_cast<uint8_t*>(b);
    uint32_t code = word_at(r, offsetof(Bullet, flight));
    if (code > 3 || !unpack_rows(r, bullet_rows)) return false;
    if ((b->flags & BULLET_ON_PATH) && !unpack_rows(r, bullet_path_rows)) return false;
    b->flight = get_bullet_callback(int32_t(code));
    if (b->state && b->target_part && b->target && !(b->flags & BULLET_ON_PATH)) {
        Alien* t = b->target;
        int32_t parts = t->type_index < MAX_ENEMY_TYPES ? EnemyTypeTable[t->type_index].part_count : 0;
        if (b->target_part_index < 0 || b->target_part_index >= parts) return false;
    }
    return true;
}

// After the arenas are shown the targets have their types again.
static void rebuild_bullet_part(Bullet* b) {
    if (!b->state || !b->target_part || (b->flags & BULLET_ON_PATH)) return;
    Alien* t = b->target;
    EnemyType* type = t ? t->type.get() : nullptr;
    bool ok = type && type->parts && b->target_part_index >= 0 && b->target_part_index < type->part_count;
    b->target_part = ok ? &type->parts.get()[b->target_part_index] : nullptr;
}

// The bad records logged in this load: one line a record, however many
// aliens name it.
static const uint8_t* bad_anims_logged[MAX_ALIENS];
static int bad_anims_count;

static void log_bad_anim(const uint8_t* record) {
    for (int i = 0; i < bad_anims_count; i++)
        if (bad_anims_logged[i] == record) return;
    if (bad_anims_count < MAX_ALIENS) bad_anims_logged[bad_anims_count++] = record;
    log_debug_errorf("Bad animation record %p", static_cast<const void*>(record));
}

// A mesh alien's animation is followed as soon as its arena is shown, and
// the save may point it at any bytes of the blob: the record is checked as
// a start would check it, and a bad one is dropped. A sprite alien's anim
// is its picture and the shared record 0 has none to follow.
void savegame_check_alien_anim(Alien* a) {
    if (!a->anim || a->type_index == 0 || a->type_index == ALIEN_SPRITE_TYPE) return;
    const uint8_t* record = a->anim;
    const EnemyType* type =
        EnemyTypeTable && a->type_index < MAX_ENEMY_TYPES ? &EnemyTypeTable[a->type_index] : nullptr;
    if (check_anim_record(record, anim_record_room(record), type)) return;
    log_bad_anim(record);
    a->anim = nullptr;
}

static bool resolve_records(uint8_t* damp) {
    bad_anims_count = 0;
    for (int32_t k = 0; k < arena_count; k++) {
        Arena* arena = &arena_table[k];
        if (!savegame_unpack_alien(&arena->script_alien)) return false;
        arena->script_alien.type = &EnemyTypeTable[0];
        for (Alien* a = arena->aliens; a; a = a->next) {
            if (!savegame_unpack_alien(a)) return false;
            savegame_check_alien_anim(a);
        }
        for (Fan* f = arena->fans; f; f = f->next)
            if (!unpack_rows(reinterpret_cast<uint8_t*>(f), fan_rows)) return false;
    }
    for (int i = 0; i < MAX_BULLETS; i++)
        if (!resolve_bullet(&bullets[i])) return false;
    return unpack_rows(damp, damp_rows);
}

// MORE word 8: the lure alien by its object number, 0 none.
static bool resolve_lure(uint32_t number) {
    lure_alien = number ? savegame_find_object(int32_t(number)) : nullptr;
    return !number || lure_alien;
}

static SaveShape load_shape;
// Set once the load's own level entry has emptied the lists it fills.
static bool load_entered_level;

static void restore_weapon_selection(const PlayerStats* play) {
    PlayerStats* stats = player_stats_record();
    stats->weapon = play->weapon;
    stats->requested_weapon = play->requested_weapon;
    stats->rounds = play->rounds;
    stats->switch_timer = play->switch_timer;
}

static bool read_level_records() {
    static uint32_t more[MORE_WORDS];
    static uint8_t damp[sizeof(Damp)];
    static PlayerStats play;
    load_entered_level = false;
    if (!savegame_read_packet(TAG_MORE, more) || !savegame_read_packet(TAG_PLAY, &play)) return false;
    if (!floats_finite(more, more_floats) || !check_player_stats(&play) || !player_floats_finite(&play))
        return false;
    *player_stats_record() = play;
    stage_level_files(game_state.level_index);
    enter_level(2);
    load_entered_level = true;
    // The entry resets the weapon selection for a new level; a saved level
    // goes on with the weapon it was saved with.
    restore_weapon_selection(&play);
    if (more[0] != script_blob_size) {
        savegame_report("Mismatch Version on Save File");
        return false;
    }
    // A recording is not walked first: its packets are checked as they are read.
    if (!demo_playing && (load_shape.arenas != arena_count || load_shape.aliens > free_alien_count() ||
                          load_shape.fans > count_free_fans()))
        return false;
    restore_more(more);
    if (!savegame_read_packet(TAG_DAMP, damp) || !floats_finite(damp, damp_floats) || !read_camera()) return false;
    for (int32_t k = 0; k < arena_count; k++)
        if (!read_arena(&arena_table[k])) return false;
    for (int i = 0; i < MAX_BULLETS; i++)
        if (!savegame_read_packet(TAG_BULL, &bullets[i]) || !floats_finite(&bullets[i], bullet_floats)) return false;
    if (!resolve_records(damp) || !resolve_lure(more[8])) return false;
    Damp* hero = hero_record();
    memcpy(static_cast<void*>(hero), damp, sizeof damp);
    bound_restored_anim(hero);
    // Onto the circle, as every command's heading: the aim and the camera
    // read it as an angle of one turn.
    hero->heading = wrap_deg(hero->heading);
    return true;
}

static void start_loaded_level() {
    Damp* hero = hero_record();
    Arena* owner = hero->overlay_owner;
    hero->overlay_owner = nullptr;
    preload_arena(owner);
    hero->music_arena = nullptr;
    hero->music_streaming = 0;
    hero->corridor_pending = 0;
    hero->overlay_streaming = 0;
    show_arena(hero->current_arena);
    if (hero->secondary_arena) show_arena(hero->secondary_arena);
    for (int i = 0; i < MAX_BULLETS; i++) rebuild_bullet_part(&bullets[i]);
    for (int i = 0; i < MAX_BULLETS; i++) rebind_bullet_type(&bullets[i]);
    restore_sniper_screen();
}

// The lists a failed load filled hold records as the file gave them, packed
// or half resolved, which the level's leave would follow: they are emptied
// first, by the list links alone. The aliens go back to the free list wiped,
// as unlink_alien leaves them; the fans need only leave their lists, since
// every level load links the whole fan pool again.
static void drop_loaded_records() {
    for (int32_t k = 0; k < arena_count; k++) {
        Arena* arena = &arena_table[k];
        for (int n = 0; arena->aliens && n < MAX_ALIENS; n++) {
            Alien* a = arena->aliens;
            arena->aliens = a->next;
            memset(static_cast<void*>(a), 0, sizeof(Alien));
            a->next = alien_free_list;
            alien_free_list = a;
        }
        arena->aliens = nullptr;
        arena->fans = nullptr;
    }
}

static bool read_level() {
    if (!read_level_records()) {
        if (load_entered_level) drop_loaded_records();
        leave_level();
        return false;
    }
    start_loaded_level();
    return true;
}

// Opens the file and reads its SAVE packet; the messages of both steps.
static bool open_save(const char* path) {
    char text[320];
    if (!savegame_open(path)) {
        snprintf(text, sizeof text, "Cannot load game %s", path ? path : "");
        savegame_report(text);
        return false;
    }
    bool ok = read_save_packet();
    if (!ok) {
        snprintf(text, sizeof text, "SAVE CORRUPT: %s has incorrect header", path);
        savegame_report(text);
        savegame_close_read();
    }
    return ok;
}

static bool read_save() {
    if (!walk_save(&load_shape)) return false;
    reset_game_state();
    zef_srand(GAME_RANDOM_SEED);
    bool ok;
    if (program_kind == PROGRAM_SOFT && ViewBuffer)
        ok = savegame_read_packet(TAG_THMB, ViewBuffer);
    else
        ok = savegame_skip_packet(TAG_THMB);
    return ok && savegame_read_game();
}

bool savegame_load(const char* path) {
    savegame_reports = 0;
    game_refused = false;
    level_start = 1;
    if (!open_save(path)) return false;
    bool ok = read_save();
    savegame_close_read();
    if (ok && level_start) {
        if (game_state.game_mode == MODE_LEVEL) {
            stage_level_files(game_state.level_index);
            enter_level(0);
        } else if (game_state.game_mode == MODE_INTERMISSION) {
            intermission_enter(1);
        }
    }
    // A failure without a message of its own is named, but for a GAME packet
    // out of range, which fails silently.
    if (!ok && !savegame_reports && !game_refused) {
        char text[320];
        snprintf(text, sizeof text, "Cannot load game %s", path ? path : "");
        savegame_report(text);
    }
    return ok;
}
