// The level load in its steps, each shown on the loading screen.
#include "main/level/loadlevel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/angles.h"
#include "main/aliens/levelscript.h"
#include "main/app/bundle.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/memblock.h"
#include "main/app/memheap.h"
#include "main/app/sound.h"
#include "main/app/soundset.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/hud.h"
#include "main/level/leveldraw.h"
#include "main/level/newgame.h"
#include "main/level/pickups.h"
#include "main/level/weapons.h"
#include "main/render/chunks.h"
#include "main/render/fans.h"
#include "main/render/overlay.h"
#include "main/render/sky.h"
#include "platform/space.h"
#include "share/loadmats.h"
#include "share/readbin.h"
#include "share/setupob.h"

// Loads a level in a fixed order and checks its data before play uses it. load_level reads the
// materials, sprite bundle, script, sounds and level data, then builds the arenas and enemy types
// and joins them by name. check_level_data proves the offsets, counts and floats of the level
// data, and the later readers follow them without testing again. Hotspots, palette and teleports
// are not copied but used inside LevelData, so writes to them change the blob, and
// forget_level_data drops the pointers together.
const LevelOrder level_order_table[LEVEL_COUNT] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};

// The position in this table is the index into LevelSamples, so entries cannot be moved freely.
// RICO1 to RICO3 must stay adjacent, because the burst sound adds a random number to SAMPLE_RICO1.
// Null names are skipped by the lookup.
const char* const LEVEL_SAMPLE_NAMES[LEVEL_SAMPLE_COUNT] = {
    "SNIPERSHOT", "SNIPERON", "SNIPEROFF", "BREATH",   "MULTIFIRE", "GATTFIRE", "RICO1",   "RICO2",
    "RICO3",      "ALERT",    "ALDIE",     "CHUTEOUT", "CHUTEIN",   "CHUTEON",  "LAND",    "FOOT1",
    "FOOT2",      "FOOT3",    "FOOT4",     "EXPLODE",  nullptr,     nullptr,    nullptr,   nullptr,
    "GRUNTFIRE",  "APPLE",    "DUMMY",     "COW",      "SNIPRELD",  "RUNNER",   "FAN",     "TORNADO",
    "RASPBER",    "ZOOMBEG",  "ZOOM",      "WMIB",     "BONES",     "COLLECT",
};

SoundSample* LevelSamples[LEVEL_SAMPLE_COUNT];
uint8_t* LevelData;
uint32_t level_data_size;
char level_data_name[PATH_SIZE];
uint8_t* level_palette;
uint8_t level_ramps[LEVEL_RAMPS][4];
LevelSprites level_sprites;
Bullet* bullets;

namespace {

// Kept beyond the load of the bundle, because the checks that bind its sprites much later name it
// in their fatal errors.
char sprite_bundle_name[PATH_SIZE];
// The teleport count as the load checked it: the load's writes in place can
// reach a hotspot list that a damaged file lays over the count.
uint32_t teleport_count;

// Header fields of the level data.
enum DtiField { DTI_START = 16, DTI_TELEPORTS = 20, DTI_ARENAS = 24, DTI_PALETTE = 28, DTI_SKY = 32 };
// The last field starts at 32 and takes 4 bytes.
constexpr uint32_t DTI_HEADER_BYTES = 36;

// Reads without a bounds test; the blob must already be known to hold the whole header.
uint32_t dti_offset(const uint8_t* blob, DtiField f) { return blob_u32(blob + f); }

// A section of n bytes at offset lies inside the blob.
bool inside(uint32_t size, uint64_t offset, uint64_t n) { return offset <= size && n <= size - offset; }

// A table of a u32 count and count entries of entry bytes at offset.
bool table_inside(const uint8_t* blob, uint32_t size, uint32_t offset, uint32_t entry) {
    // The count is read only after its own 4 bytes are known to lie inside. The product is taken
    // in 64 bits: 0x10000000 entries of 16 bytes would come to 0 in 32 bits and pass.
    return inside(size, offset, 4) && inside(size, uint64_t(offset) + 4, uint64_t(blob_u32(blob + offset)) * entry);
}

// The floats of a hotspot that play reads: a box for triggers, connections
// and fans, a point for generators, pick-ups and points (a name lies over
// the rest); nothing of a disabled hotspot or a type no one reads.
int hotspot_floats(int32_t type) {
    switch (type) {
    case HOTSPOT_SHOW:
    case HOTSPOT_PREPARE:
    case HOTSPOT_CONNECT:
    case HOTSPOT_FAN:
        return 6;
    case HOTSPOT_GEN:
    case HOTSPOT_PICK:
    case HOTSPOT_POINT:
    case HOTSPOT_NUMBERED:
        return 3;
    default:
        return 0;
    }
}

// A hotspot list (checked to lie inside) whose floats are numbers.
bool hotspots_finite(const uint8_t* list) {
    // The entries follow the 4-byte count. Only the floats that a hotspot's type uses are tested,
    // so leftover bytes in the others do not reject a level.
    const uint8_t* h = list + 4;
    for (uint32_t i = 0; i < blob_u32(list); i++, h += sizeof(Hotspot))
        if (!blob_floats_finite(h + offsetof(Hotspot, box), uint64_t(hotspot_floats(blob_i32(h))))) return false;
    return true;
}

bool arenas_ok(const uint8_t* blob, uint32_t size) {
    uint32_t table = dti_offset(blob, DTI_ARENAS);
    if (!table_inside(blob, size, table, DTI_ARENA_BYTES)) return false;
    uint32_t count = blob_u32(blob + table);
    // The first word of the start section is the index of the starting arena. check_level_data has
    // to prove that section inside before calling this.
    if (count < 1 || blob_u32(blob + dti_offset(blob, DTI_START)) >= count) return false;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* e = blob + table + 4 + DTI_ARENA_BYTES * i;
        // An arena entry holds its name at 0, the offset of its hotspot list at 8 and the camera
        // pitch at 12.
        uint32_t list = blob_u32(e + 8);
        // The list must be proven inside before hotspots_finite walks it, so the order of these
        // tests matters.
        if (!table_inside(blob, size, list, sizeof(Hotspot)) || !blob_floats_finite(e + 12, 1) ||
            !hotspots_finite(blob + list))
            return false;
    }
    return true;
}

bool teleports_ok(const uint8_t* blob, uint32_t size) {
    uint32_t table = dti_offset(blob, DTI_TELEPORTS);
    if (!table_inside(blob, size, table, DTI_TELEPORT_BYTES)) return false;
    // Reads the arena count without a test, so this may run only after arenas_ok has passed; the
    // caller's order ensures it.
    uint32_t arenas = blob_u32(blob + dti_offset(blob, DTI_ARENAS));
    uint32_t count = blob_u32(blob + table);
    for (uint32_t i = 0; i < count; i++) {
        // The word at 4 is an arena index and the four floats at 8 must be numbers.
        const uint8_t* e = blob + table + 4 + DTI_TELEPORT_BYTES * i;
        if (blob_u32(e + 4) >= arenas || !blob_floats_finite(e + 8, 4)) return false;
    }
    return true;
}

void level_path(char* out, const char* pattern, int folder) {
    // The folder number is passed twice because the patterns use it in both the directory and the
    // file name.
    snprintf(out, PATH_SIZE, pattern, game_state.level_data_folder, folder, folder);
}

void set_level_budget() {
    int32_t skill = config.Skill;
    // A skill outside 0..2 would read past LEVEL_BUDGET, so the timers keep the values they have.
    if (skill < 0 || skill > 2) return;
    float t = LEVEL_BUDGET[skill];
    game_state.LevelTimers = LevelTimerSet{t, t, t};
}

void read_level_data(int folder) {
    char path[PATH_SIZE];
    level_path(path, "%s\\LEVEL%d\\LEVEL%d.DTI", folder);
    // Stored before the read, so that the fatal error can name the file.
    snprintf(level_data_name, PATH_SIZE, "%s", path);
    void* blob = nullptr;
    uint32_t size = read_bin_slot(path, "TLEVEL.DTI", &blob, alloc_level_mem);
    // A read that leaves the blob null ends here as well, since the check refuses null.
    if (!use_level_data(static_cast<uint8_t*>(blob), size)) fatal_data_error(level_data_name);
}

void read_palette_block() {
    const uint8_t* block = LevelData + dti_offset(LevelData, DTI_PALETTE);
    hero_record()->level_colour_count = int32_t(blob_u32(block));
    // Points past the colour count into the blob itself; the colours are not copied.
    level_palette = LevelData + dti_offset(LevelData, DTI_PALETTE) + 4;
}

void read_start_section() {
    const uint8_t* s = LevelData + dti_offset(LevelData, DTI_START);
    Damp* hero = hero_record();
    float f[4];
    // Copied bytewise, because the section is plain bytes in the blob and not a float array.
    memcpy(f, s + 4, sizeof f);
    hero->position = Vector{f[0], f[1], f[2]};
    // Onto the circle, as a command's heading: the aim and the camera read
    // it as an angle of one turn.
    hero->heading = wrap_deg(f[3]);
    // Equal positions keep the first frame from seeing a move from wherever the hero stood before.
    hero->prev_position = hero->position;
    uint32_t sky = dti_offset(LevelData, DTI_SKY);
    // The sky has no length of its own here: it gets everything from its offset to the end of the
    // blob.
    set_sky_picture(s, LevelData + sky, level_data_size - sky);
    for (int i = 0; i < LEVEL_RAMPS; i++) {
        const uint8_t* r = s + 52 + 16 * i;
        // The first and third words change places: file words 10, 20, 30, 40 are stored as 30, 20,
        // 10, 40, each cut to its low byte.
        level_ramps[i][0] = uint8_t(blob_u32(r + 8));
        level_ramps[i][1] = uint8_t(blob_u32(r + 4));
        level_ramps[i][2] = uint8_t(blob_u32(r));
        level_ramps[i][3] = uint8_t(blob_u32(r + 12));
    }
}

}  // namespace

void build_arenas() {
    const uint8_t* table = LevelData + dti_offset(LevelData, DTI_ARENAS);
    arena_count = int32_t(blob_u32(table));
    // Arenas are referred to by address from here on, by the hero and by their script aliens, so
    // the table must stay where it is until the level is dropped.
    arena_table = static_cast<Arena*>(alloc_level_mem(uint32_t(arena_count) * sizeof(Arena)));
    memset(static_cast<void*>(arena_table), 0, size_t(arena_count) * sizeof(Arena));
    hero_record()->current_arena = &arena_table[blob_u32(LevelData + dti_offset(LevelData, DTI_START))];
    for (int32_t i = 0; i < arena_count; i++) {
        Arena* a = &arena_table[i];
        const uint8_t* e = table + 4 + DTI_ARENA_BYTES * uint32_t(i);
        // The name may fill its field with no terminator; bind_arena_scripts adds one in a copy
        // before using it as a string.
        memcpy(a->name, e, sizeof a->name);
        // Has to follow the memset above, which would wipe the list set up here.
        init_chunk_list(a);
        uint32_t list = blob_u32(e + 8);
        a->hotspot_count = int32_t(blob_u32(LevelData + list));
        // The hotspots stay in the level data, so disable_bad_hotspots, run earlier, has already
        // acted on these same entries, and resolve_hotspot_names writes into them later.
        a->hotspots = reinterpret_cast<Hotspot*>(LevelData + list + 4);
        float pitch;
        memcpy(&pitch, e + 12, sizeof pitch);
        a->camera_pitch = pitch;
        // Arenas whose names begin with c in either case keep flags of 0; the others get both
        // flags.
        if (a->name[0] != 'c' && a->name[0] != 'C') a->flags = ARENA_OVERLAY | ARENA_MUSIC;
    }
}

namespace {

void clear_level_pools() {
    reset_alien_pool();
    // The pool is allocated once and reused by later levels, which is why it is cleared separately
    // below.
    if (!bullets) bullets = static_cast<Bullet*>(space_calloc(MAX_BULLETS * sizeof(Bullet)));
    memset(static_cast<void*>(bullets), 0, MAX_BULLETS * sizeof(Bullet));
    init_fans();
}

// The first type of the table with exactly this name (12 bytes at most).
int find_type_index(const char* name, size_t field) {
    char key[13];
    // The field may have no terminator, so the length is bounded and the copy terminated. Names
    // must be 12 characters or fewer to fit key: a hotspot's name field and the 10 characters from
    // link_destroyed_variants do.
    size_t n = strnlen(name, field);
    memcpy(key, name, n);
    key[n] = 0;
    // Besides the comparison, the key must be shorter than the table's name field, so a longer
    // name cannot match by its beginning alone.
    for (int i = 0; i < MAX_ENEMY_TYPES; i++)
        if (strncmp(EnemyTypeTable[i].name, key, sizeof EnemyTypeTable[i].name) == 0 &&
            strlen(key) < sizeof EnemyTypeTable[i].name)
            return i;
    return -1;
}

void link_destroyed_variants() {
    for (int i = 0; i < MAX_ENEMY_TYPES; i++) {
        char name[16];
        // A type GRUNT looks for GRUNTD. Nine characters at most are kept before the D, so a
        // longer name is cut before the search.
        snprintf(name, sizeof name, "%.9sD", EnemyTypeTable[i].name);
        int k = find_type_index(name, sizeof name);
        // A type without such a partner keeps the wreck it had.
        if (k >= 0) EnemyTypeTable[i].wreck = &EnemyTypeTable[k];
    }
}

void resolve_hotspot_names() {
    for (int32_t a = 0; a < arena_count; a++) {
        Hotspot* h = arena_table[a].hotspots;
        for (int32_t i = 0; i < arena_table[a].hotspot_count; i++) {
            // Only generators and pick-ups carry a type name; in other hotspots these bytes may be
            // box floats.
            if (h[i].type != HOTSPOT_GEN && h[i].type != HOTSPOT_PICK) continue;
            char name[sizeof h[i].name];
            memcpy(name, h[i].name, sizeof name);
            int k = find_type_index(name, sizeof name);
            const char* what = h[i].type == HOTSPOT_GEN ? "HotGen" : "HotPick";
            // A missing name is only logged and the value stays as it was. A generator keeps its
            // own value and gets the type index in the upper 16 bits: value 3 with type 5 becomes
            // 0x50003. A pick-up's value is replaced by the index.
            if (k < 0)
                log_debug_errorf("%s %.12s not found", what, name);
            else if (h[i].type == HOTSPOT_GEN)
                h[i].value = int32_t(uint32_t(h[i].value) | uint32_t(k) << 16);
            else
                h[i].value = k;
        }
    }
}

void bind_arena_scripts() {
    for (int32_t i = 0; i < arena_count; i++) {
        Arena* a = &arena_table[i];
        char name[sizeof a->name + 1];
        memcpy(name, a->name, sizeof a->name);
        name[sizeof a->name] = 0;
        // The script alien stands for the arena itself. It gets the first enemy type, so code that
        // reads an alien's type finds one here too.
        a->script_alien.type = EnemyTypeTable;
        a->script_alien.arena = a;
        a->script_alien.script_pos = find_arena_script(name);
    }
}

// A frame list item of the bundle: its count, offsets and sprite headers
// inside the bundle.
uint32_t* get_frame_list(const char* name) {
    uint32_t* list;
    get_bundle_words(name, &list);
    const uint8_t* start = reinterpret_cast<const uint8_t*>(list);
    // The list's place in the bundle; the frame offsets in the list count from here and not from
    // the bundle's start.
    uint32_t at = uint32_t(start - current_bundle);
    if (!inside(current_bundle_size, at, 4)) fatal_data_error(sprite_bundle_name);
    uint32_t count = blob_u32(start);
    // The offsets must be proven inside before the loop reads them. A list at 100 with 3 frames
    // needs bytes 100 to 115, and then 8 bytes at 100 plus each offset.
    if (!inside(current_bundle_size, at, 4 + uint64_t(count) * 4)) fatal_data_error(sprite_bundle_name);
    for (uint32_t i = 0; i < count; i++)
        if (!inside(current_bundle_size, uint64_t(at) + blob_u32(start + 4 + 4 * i), 8)) fatal_data_error(sprite_bundle_name);
    return list;
}

void bind_scope_sprites() {
    uint8_t* picture;
    get_bundle_payload("SNIPERS1", &picture);
    // The picture is drawn at a fixed size, so a shorter item must stop the load before its
    // pointer is published.
    if (!inside(current_bundle_size, uint64_t(picture - current_bundle), SCOPE_PICTURE_BYTES))
        fatal_data_error(sprite_bundle_name);
    scope_picture = picture;
    get_bundle_payload("SNIPERS2", &level_sprites.scope_overlay);
    level_sprites.grenade_anim = get_frame_list("SNIPERGA");
}

void bind_level_sprites() {
    LevelSprites& s = level_sprites;
    s.bomb_target = get_frame_list("BOMBTARG");
    s.cross = get_frame_list("CROSS");
    // Pairs an item's name with the pointer it fills, so another animation needs only another line
    // in the table.
    struct Named {
        const char* name;
        uint8_t** out;
    };
    const Named items[] = {
        {"H150_I", &s.idle_anim},         {"H150_R", &s.run_anim},          {"SW_THUMP", &s.thumper_anim},
        {"SW_DUM_M", &s.dummy_move_anim}, {"SW_DUM_I", &s.dummy_idle_anim}, {"SW_INTER", &s.inter_anim},
        {"SW_NUKE", &s.nuke_anim},        {"X_STRIKB", &s.strike_anim},
    };
    for (const Named& n : items) *n.out = get_bundle_item(n.name);
    int count;
    get_bundle_image(game_state.content_switch ? "BHOLE" : "BHOLE2", &s.bullet_hole.width, &s.bullet_hole.height,
                     &count, &s.bullet_hole.pixels);
    get_bundle_image("SKULL", &s.skull.width, &s.skull.height, &count, &s.skull.pixels);
}

void show_loading_picture(int picture, uint8_t* palette) {
    char path[PATH_SIZE];
    snprintf(path, sizeof path, "MISC\\LOAD_%d.LBB", picture);
    int w, h;
    uint8_t* pixels;
    read_lbb(path, &w, &h, &pixels, palette);
    set_picture_palette(palette);
    // Clears progress and text left by an earlier loading screen before the new picture is set.
    loading_screen = LoadingScreen{};
    loading_screen.text_key = "LOAD_MSG";
    loading_screen.picture_width = w;
    loading_screen.picture_height = h;
    loading_screen.picture = pixels;
    // Must be set before the first step, because draw_loading_screen does nothing while it is 0.
    loading_screen.active = 1;
    set_loading_step(0, LEVEL_LOAD_STEPS);
}

void end_loading_screen() {
    // Cleared before the picture is freed, so a later draw cannot read it.
    loading_screen.active = 0;
    if (loading_screen.picture) MemFree(loading_screen.picture, "loadlevel", __LINE__);
    loading_screen.picture = nullptr;
}

}  // namespace

bool check_level_data(const uint8_t* blob, uint32_t size) {
    if (!blob || size < DTI_HEADER_BYTES) return false;
    uint32_t palette = dti_offset(blob, DTI_PALETTE), sky = dti_offset(blob, DTI_SKY);
    uint32_t start = dti_offset(blob, DTI_START);
    // The start section is proven here because arenas_ok reads its first word. A sky offset equal
    // to the size passes, leaving an empty remainder for set_sky_picture to judge.
    if (!inside(size, start, DTI_START_BYTES) || !inside(size, palette, DTI_PALETTE_BYTES) || sky > size)
        return false;
    if (!blob_floats_finite(blob + start + 4, 4)) return false;  // the start position and heading
    if (!arenas_ok(blob, size) || !teleports_ok(blob, size)) return false;
    if (blob_u32(blob + palette) > uint32_t(LEVEL_MAX_COLOURS)) return false;
    // set_sky_picture fills the global sky_picture, so the current one is saved and put back: a
    // check leaves the sky unchanged whether it passes or fails.
    SkyPicture kept = sky_picture;
    bool sky_ok = set_sky_picture(blob + start, blob + sky, size - sky);
    // The Direct3D programs keep the picture in three surfaces of 640 columns.
    bool d3d = program_kind == PROGRAM_D3D || program_kind == PROGRAM_D3D_BASIC;
    // Tested between the trial and the restore, while sky_picture still describes the new sky.
    if (d3d && sky_picture.width > SKY_MAX_WIDTH_D3D) sky_ok = false;
    sky_picture = kept;
    return sky_ok;
}

bool use_level_data(uint8_t* blob, uint32_t size) {
    if (!check_level_data(blob, size)) return false;
    // Set before the data is fully accepted, because disable_bad_hotspots works on LevelData. The
    // failing path below takes it back.
    LevelData = blob;
    level_data_size = size;
    disable_bad_hotspots();
    uint8_t* palette = blob + dti_offset(blob, DTI_PALETTE) + 4;
    // Forces the first colour to black in the blob itself, where level_palette will later point.
    palette[0] = palette[1] = palette[2] = 0;
    // A damaged file can lay a hotspot or the palette over the tables
    // checked above (an arena count written to 0): they must still hold.
    if (check_level_data(blob, size)) {
        teleport_count = blob_u32(blob + dti_offset(blob, DTI_TELEPORTS));
        return true;
    }
    LevelData = nullptr;
    level_data_size = 0;
    return false;
}

void disable_bad_hotspots() {
    const uint8_t* table = LevelData + dti_offset(LevelData, DTI_ARENAS);
    int32_t count = int32_t(blob_u32(table));
    for (int32_t a = 0; a < count; a++) {
        const uint8_t* e = table + 4 + DTI_ARENA_BYTES * uint32_t(a);
        uint8_t* list = LevelData + blob_u32(e + 8);
        Hotspot* h = reinterpret_cast<Hotspot*>(list + 4);
        // The count is read again on each pass, as the writes below go into the same blob.
        for (uint32_t i = 0; i < blob_u32(list); i++) {
            int32_t type = h[i].type, value = h[i].value;
            // A trigger may hold -1 for no arena, but a connection may not; connections from
            // HOTSPOT_CONNECT_BASE upward are not arena indexes and pass. With 4 arenas, a trigger
            // keeps -1 to 3 and loses 4.
            bool trigger = type == HOTSPOT_SHOW || type == HOTSPOT_PREPARE;
            if (trigger && (value < -1 || value >= count))
                log_debug_errorf("Trigger %u of %.8s: arena %d not in the level", i, e, value);
            else if (type == HOTSPOT_CONNECT && value < HOTSPOT_CONNECT_BASE && (value < 0 || value >= count))
                log_debug_errorf("Connection %u of %.8s: arena %d not in the level", i, e, value);
            else
                continue;
            // The entry stays in the list, so the indexes of the others do not move, and the
            // second check no longer looks at its floats.
            h[i].type = HOTSPOT_NONE;
        }
    }
}

Arena* teleport_entry_arena(const uint8_t* entry) {
    uint32_t index = blob_u32(entry + 4);
    // The index is tested again at use, since the entry lies in writable level data. Callers must
    // expect null.
    return index < uint32_t(arena_count) ? &arena_table[index] : nullptr;
}

uint8_t* teleport_table(uint32_t* count) {
    // With no level loaded the count is 0 as well, so a loop over the table does nothing.
    if (!LevelData) {
        *count = 0;
        return nullptr;
    }
    *count = teleport_count;
    return LevelData + dti_offset(LevelData, DTI_TELEPORTS) + 4;
}

void load_level_sounds() {
    int folder = level_order_table[game_state.level_index].folder;
    char path[PATH_SIZE];
    // Names that are not found or are null must read as no sound, not as a sample of the last
    // level.
    memset(LevelSamples, 0, sizeof LevelSamples);
    snprintf(path, sizeof path, "%s\\TRAVERSE.sni", game_state.level_data_folder);
    load_level_sound_set(path);
    level_path(path, "%s\\LEVEL%d\\LEVEL%ds.sni", folder);
    load_slot_sound_set(path, "tlevel.sni");
    level_path(path, "%s\\LEVEL%d\\LEVEL%do.sni", folder);
    open_level_archive(path, "tlevel.sno");
    // Runs after the shared set, the level's own set and the archive are in, so a name can be
    // found in any of them.
    for (int i = 0; i < LEVEL_SAMPLE_COUNT; i++)
        if (LEVEL_SAMPLE_NAMES[i]) LevelSamples[i] = SOUND_Find(LEVEL_SAMPLE_NAMES[i]);
    char music[2][SCRIPT_MUSIC_NAME];
    // The two corridor tracks take their names from arena C and not from the table; an empty name
    // leaves its slot null.
    get_arena_sounds("C", music[0], music[1]);
    for (int i = 0; i < 2; i++)
        if (music[i][0]) LevelSamples[SAMPLE_CORRIDOR_MUSIC1 + i] = SOUND_Find(music[i]);
}

void load_level() {
    int index = game_state.level_index;
    // The index selects the folder and picture in level_order_table, so it is tested before the
    // first lookup.
    if (index < 0 || index >= LEVEL_COUNT) {
        char text[64];
        snprintf(text, sizeof text, "Level index %d is not one of 0..5", index);
        fatal_error(text);
    }
    set_level_budget();
    int folder = level_order_table[index].folder;
    uint8_t palette[768];
    show_loading_picture(level_order_table[index].picture, palette);
    char path[PATH_SIZE];
    level_path(path, "%s\\LEVEL%d\\LEVEL%dS.MTI", folder);
    load_level_materials(path, "TLEVEL.MTI", alloc_level_mem);
    set_loading_step(1, LEVEL_LOAD_STEPS);
    snprintf(sprite_bundle_name, sizeof sprite_bundle_name, "%s\\TRAVSPRT.BNI", game_state.level_data_folder);
    load_bundle_scratch(sprite_bundle_name);
    set_loading_step(2, LEVEL_LOAD_STEPS);
    // The path goes into the shared script_blob_name, which the two script errors and
    // build_enemy_table below use.
    level_path(script_blob_name, "%s\\LEVEL%d\\LEVEL%d.CMI", folder);
    void* script = nullptr;
    read_bin_slot_size(script_blob_name, "TLEVEL.CMI", &script, &script_blob_size, alloc_level_mem);
    ScriptBlob = static_cast<uint8_t*>(script);
    // build_enemy_table reads the script later, so a bad one has to stop the load here.
    if (!check_script_blob(ScriptBlob, script_blob_size)) fatal_data_error(script_blob_name);
    set_loading_step(3, LEVEL_LOAD_STEPS);
    load_level_sounds();
    set_loading_step(4, LEVEL_LOAD_STEPS);
    // Everything from read_palette_block on follows offsets in LevelData, which is set only once
    // this call has accepted the file.
    read_level_data(folder);
    set_loading_step(5, LEVEL_LOAD_STEPS);
    level_path(path, "%s\\LEVEL%d\\LEVEL%dO.MTO", folder);
    open_overlay(path, "TLEVEL.mto");
    set_loading_step(6, LEVEL_LOAD_STEPS);
    read_palette_block();
    read_start_section();
    build_arenas();
    init_chunks();
    set_loading_step(7, LEVEL_LOAD_STEPS);
    set_loading_step(8, LEVEL_LOAD_STEPS);
    // The pools are emptied before the enemy table is filled and the arenas are linked to it.
    clear_level_pools();
    build_enemy_table(ScriptBlob, script_blob_size, get_enemy_type_dir(), EnemyTypeTable, MAX_ENEMY_TYPES,
                      script_blob_name);
    // Explosions and sprites draw with record 0's first part and material.
    if (!EnemyTypeTable[0].parts || EnemyTypeTable[0].part_count < 1 || EnemyTypeTable[0].material_count < 1)
        fatal_data_error(script_blob_name);
    // These joins need both the finished enemy table, searched by name, and the arenas built
    // above, so they cannot move up.
    link_destroyed_variants();
    resolve_hotspot_names();
    bind_arena_scripts();
    link_connections();
    set_loading_step(9, LEVEL_LOAD_STEPS);
    set_loading_step(10, LEVEL_LOAD_STEPS);
    bind_scope_sprites();
    load_hud_images(HUD_LEVEL_IMAGES);
    set_loading_step(11, LEVEL_LOAD_STEPS);
    bind_player_animations();
    load_pickup_pictures();
    set_loading_step(12, LEVEL_LOAD_STEPS);
    bind_level_sprites();
    set_loading_step(13, LEVEL_LOAD_STEPS);
    // Frees the loading picture; until here each step may still redraw it.
    end_loading_screen();
}

// Drops the pointers but frees nothing, as the blobs came from level memory. With arena_count at
// 0, loops over the arenas end at once and teleport_entry_arena returns null. The bullet pool is
// kept for the next level.
void forget_level_data() {
    LevelData = nullptr;
    level_data_size = 0;
    teleport_count = 0;
    ScriptBlob = nullptr;
    script_blob_size = 0;
    level_palette = nullptr;
    arena_table = nullptr;
    arena_count = 0;
    scope_picture = nullptr;
    level_sprites = LevelSprites{};
    memset(LevelSamples, 0, sizeof LevelSamples);
    clear_sky_picture();
}
