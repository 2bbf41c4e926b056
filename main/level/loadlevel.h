// The level load: the level's files (materials, sprite bundle, script,
// sounds, level data, overlay archive) read into level memory, and what is
// built from them (arenas, enemy types, samples, sky, colour ramps, sprites).
//
// Level data (.DTI), a blob used in place; offsets from its first byte:
// 16-byte own name; u32 offsets of the start section, the teleport table,
// the arena table, the palette block and the sky pixels. Start section (116
// bytes): u32 start arena, f32 x, y, z, heading, i32 sky top and bottom
// colours, sky y and x offsets, width W and height H, reflection top and
// bottom colours, four ramps of i32 red, green, blue, weight. Teleport table:
// u32 count, 24-byte entries {i32 number, i32 arena, f32 x, y, z, heading}.
// Arena table: u32 count, 16-byte entries {8-byte name, u32 hotspot list
// offset, f32 camera pitch}; a hotspot list is a u32 count and 36-byte
// Hotspot records. Palette block: u32 level colour count n (0..192), 256 RGB
// triples. Sky: H rows of W + 4 bytes, twice with a reflection.
#pragma once
#include <cstdint>

struct SoundSample;

constexpr int LEVEL_COUNT = 6;
constexpr int LEVEL_LOAD_STEPS = 13;
constexpr int LEVEL_RAMPS = 4;
constexpr int LEVEL_MAX_COLOURS = 192;  // palette entries from 64 on
constexpr uint32_t DTI_START_BYTES = 116;
constexpr uint32_t DTI_TELEPORT_BYTES = 24;
constexpr uint32_t DTI_ARENA_BYTES = 16;
constexpr uint32_t DTI_PALETTE_BYTES = 4 + 768;
constexpr uint32_t SCOPE_PICTURE_BYTES = 640 * 480;

// Level budgets by skill, in 1/30 s.
constexpr float LEVEL_BUDGET[3] = {81000.0f, 54000.0f, 36000.0f};

// Index i: folder LEVELn and loading picture LOAD_n with n = i + 1.
struct LevelOrder {
    int32_t folder;
    int32_t picture;
};
extern const LevelOrder level_order_table[LEVEL_COUNT];

enum LevelSampleSlot {
    SAMPLE_SNIPERSHOT, SAMPLE_SNIPERON, SAMPLE_SNIPEROFF, SAMPLE_BREATH, SAMPLE_MULTIFIRE, SAMPLE_GATTFIRE,
    SAMPLE_RICO1, SAMPLE_RICO2, SAMPLE_RICO3, SAMPLE_ALERT, SAMPLE_ALDIE, SAMPLE_CHUTEOUT, SAMPLE_CHUTEIN,
    SAMPLE_CHUTEON, SAMPLE_LAND, SAMPLE_FOOT1, SAMPLE_FOOT2, SAMPLE_FOOT3, SAMPLE_FOOT4, SAMPLE_EXPLODE,
    SAMPLE_ARENA_MUSIC1, SAMPLE_ARENA_MUSIC2, SAMPLE_CORRIDOR_MUSIC1, SAMPLE_CORRIDOR_MUSIC2,
    SAMPLE_GRUNTFIRE, SAMPLE_APPLE, SAMPLE_DUMMY, SAMPLE_COW, SAMPLE_SNIPRELD, SAMPLE_RUNNER, SAMPLE_FAN,
    SAMPLE_TORNADO, SAMPLE_RASPBER, SAMPLE_ZOOMBEG, SAMPLE_ZOOM, SAMPLE_WMIB, SAMPLE_BONES, SAMPLE_COLLECT,
    LEVEL_SAMPLE_COUNT
};
// The name of each slot found by name; null for the two music pairs.
extern const char* const LEVEL_SAMPLE_NAMES[LEVEL_SAMPLE_COUNT];
// Null where the level has no sample of that name.
extern SoundSample* LevelSamples[LEVEL_SAMPLE_COUNT];

// The .DTI blob, its length and the name it was read under.
extern uint8_t* LevelData;
extern uint32_t level_data_size;
extern char level_data_name[];
// 256 RGB triples inside the level data, entry 0 black.
extern uint8_t* level_palette;
// The four colour ramps as blue, green, red, weight bytes.
extern uint8_t level_ramps[LEVEL_RAMPS][4];

struct LevelImage {
    int32_t width, height;
    uint8_t* pixels;
};

// What the level takes from its sprite bundle (TRAVSPRT.BNI).
struct LevelSprites {
    uint8_t* scope_overlay;     // "SNIPERS2": the full-screen run-length overlay
    uint32_t* grenade_anim;     // "SNIPERGA": a frame list
    uint32_t* bomb_target;      // "BOMBTARG": a frame list
    uint32_t* cross;            // "CROSS": a frame list, its second frame the cross-hair
    uint8_t* idle_anim;         // "H150_I"
    uint8_t* run_anim;          // "H150_R"
    uint8_t* thumper_anim;      // "SW_THUMP"
    uint8_t* dummy_move_anim;   // "SW_DUM_M"
    uint8_t* dummy_idle_anim;   // "SW_DUM_I"
    uint8_t* inter_anim;        // "SW_INTER"
    uint8_t* nuke_anim;         // "SW_NUKE"
    uint8_t* strike_anim;       // "X_STRIKB"
    LevelImage bullet_hole;     // "BHOLE", or "BHOLE2" while content_switch is off
    LevelImage skull;           // "SKULL": drawn scaled while the hero dies
};
extern LevelSprites level_sprites;

// The level data's teleport table: its entries (24 bytes each) and count;
// null with no level.
uint8_t* teleport_table(uint32_t* count);
// The arena a teleport entry names, or null when it is not one of the
// level's: the level's own rewrites in place may change an entry a damaged
// file laid over a hotspot list after the checks.
struct Arena;
Arena* teleport_entry_arena(const uint8_t* entry);

// Builds the level of level_index in level memory.
void load_level();
// The level's three sound sets, the streamed archive and the named samples.
void load_level_sounds();
// The level data's checks: offsets and sections inside the blob, at least
// one arena, start arena and teleport arenas below the count, hotspot lists
// inside, n in 0..192, the sky inside, and the start position and heading,
// the arenas' pitches and the teleports' points and headings finite. True
// when they hold.
bool check_level_data(const uint8_t* blob, uint32_t size);
// The checks, then the blob becomes the level data, its bad hotspots are
// disabled and palette entry 0 made black, and the checks must hold again
// after those writes in place; false (no level data) when they fail.
bool use_level_data(uint8_t* blob, uint32_t size);
// The arena table of the level data in level memory; the current arena is
// the start arena.
void build_arenas();
// Triggers to arenas outside -1..count-1 and connections below 1000 (already
// a link, an arena index) to no arena of the level are logged and disabled.
void disable_bad_hotspots();
// Everything load_level pointed at forgotten (the bytes go with level memory).
void forget_level_data();
