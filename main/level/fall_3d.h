// Game mode 2: the free fall before each of the first five levels. An
// opening of 150 turns (space, moon and earth, a zoom blend, the hero flying
// in), then 33 seconds of fall between radar beams, missiles and pick-ups
// over the planet tunnel, then a fade to black. What it hands on is the
// health left and the pick-ups collected.
#pragma once
#include <cstdint>

struct Alien;
struct ScaledSprite;
struct SoundSample;
struct SoundVoice;
struct Vector;

constexpr int FALL_START_TURNS = 150;
constexpr float FALL_SECONDS = 33.0f;
constexpr float FALL_FINISH_TIME = 30.0f;  // the hero is pulled to the centre, missiles stop hitting
constexpr float FALL_FADE_TIME = 31.0f;
constexpr float FALL_START_Z = 5270.0f;
constexpr float FALL_X_BOUND = 58.82353f;
constexpr float FALL_Y_BOUND = 35.294117f;
constexpr int FALL_ZOOM_FRAMES = 16;
constexpr int FALL_LANDING_FRAMES = 8;
constexpr int FALL_ZOOM_LEVEL_MAX = 3072;       // 12 table rows of 256
constexpr int FALL_COLOUR_TABLE_BYTES = 13568;  // 53 tables of 256
constexpr int FALL_COLOUR_TABLES = FALL_COLOUR_TABLE_BYTES / 256;
constexpr int FALL_TRANSLUCENCY = 1024;         // the blend tables' base in the block
constexpr int FALL_MAX_ZOOM_WEIGHT = 36;        // the blend rows stay inside the block
constexpr int FALL_FLARE_SLOT = 10;
constexpr int FALL_MAX_FLARE_PIXEL = 34;        // slot 10 + 8 + p stays inside the block
constexpr int FALL_PLANET_PITCH = 1024;
constexpr int FALL_PLANET_ROWS = 1024;
constexpr int FALL_POD_PITCH = 64;
constexpr int FALL_MAX_LANDING_HEIGHT = 640;

// Sample handles, in FallState.samples.
enum FallSample {
    FS_EXPLODE1, FS_EXPLODE2, FS_R_START, FS_R_MOVE, FS_M_PASS, FS_M_LNCH, FS_P_CHUTE, FS_P_COLL, FS_P_FALL,
    FS_Q_HIT1, FS_Q_FINISH = FS_Q_HIT1 + 7, FS_Q_COLL1, FS_Q_COLL2, FS_Q_SEEN, FS_WINDLOOP, FS_C_GRIND, FS_BONES,
    FALL_SAMPLES
};
static_assert(FALL_SAMPLES == 23);
extern const char* const FALL_SAMPLE_NAMES[FALL_SAMPLES];

struct FallImage {
    int32_t width, height;
    uint8_t* pixels;
};

// The fall's state: one static block, cleared by start_fall. Its assets live
// in level memory and go with it.
struct FallState {
    uint8_t* hero_anim;           // "VOSKANIM"
    uint8_t* hit_anim;            // "VOSK_HIT"
    uint8_t* bones_anim;          // "BONESANM"
    Alien* objects;               // the hero is always the head
    int32_t late_fall;            // Bones falls too
    int32_t bones_passed;
    FallImage earth, moon, space;
    uint8_t* space_palette;       // "SPACEPAL"
    uint8_t* landing[FALL_LANDING_FRAMES];
    int32_t landing_width, landing_height;
    float landing_frame;          // 0 <= value < 8
    FallImage pick, flare[4], skull;
    uint8_t* zoom[FALL_ZOOM_FRAMES];  // span lists
    int32_t zoom_index;
    int32_t zoom_level;           // 0 .. FALL_ZOOM_LEVEL_MAX
    uint32_t* bang;
    float descent_speed;          // units a second along z
    float fall_time;              // seconds of fall proper
    float palette_factor, palette_rate, palette_target;
    float radar_speed, missile_spread;
    int32_t missiles_per_sighting, missile_gap, radar_gap;
    uint8_t* planet;              // "LEVEL%d", 1024 bytes a row
    uint8_t* fall_palette;        // "FALLP%d"
    uint8_t* pod;                 // "POD%d", 64 bytes a row
    int32_t last_stamped_row;
    uint8_t* translucency;        // level_colour_tables + FALL_TRANSLUCENCY
    SoundSample* samples[FALL_SAMPLES];
    SoundVoice* wind_voice;
    SoundVoice* grind_voice;
    int32_t pickup_count;         // names of the list still to drop
    int32_t pickup_timer, radar_timer, missiles_left, missile_timer;
    int32_t start_countdown;
    uint8_t* pickup_list;         // 12-byte names, an empty one last
};
extern FallState fall_state;

// The difficulty parameters by skill and level index (0..4); a skill outside
// 0..2 leaves them all 0.
struct FallDifficulty {
    float radar_speed, missile_spread;
    int32_t missiles_per_sighting, missile_gap, radar_gap;
};
FallDifficulty fall_difficulty(int skill, int level);

void start_fall();
// 0 while the fall runs, 1 when it is done.
int run_fall_frame();
// Safe at any point after start_fall, and when it never started.
void end_fall();

// Fades of a 768-byte palette, shown with set_palette; factor clamped to
// 0..1. White: all 0 keeps colour 0 as it is.
void fall_fade_black(float factor, const uint8_t* palette);
void fall_fade_white(float factor, const uint8_t* palette, int all);
// The camera straight down the -z axis from the eye.
void set_fall_camera(const Vector* eye);
// The fall's translucent colour codes -1029 - s, s = 0..FALL_SLOTS - 1: the
// beam's greens, the trails' whites and the glow's yellows, each a colour
// and a weight of 256. The 8-bit fall makes remap tables of them, the
// hardware programs translucent colours.
constexpr int FALL_SLOTS = 37;
struct FallSlot {
    uint8_t red, green, blue;
    int weight;
};
FallSlot fall_slot(int s);
// The 37 translucency tables of the block from the palette.
void build_fall_colour_tables(const uint8_t* palette);
// One frame of the opening.
void run_fall_intro();
void draw_fall_moon(float p);
void draw_fall_earth(float p);
// The tunnel, the scene, messages, HUD, inventory bar and the skull of the
// given size (0 none, 256 full).
void draw_fall_frame(int skull);
void start_fall_wind();
void update_fall_grind();

// The backdrop of one tunnel frame, worked out by prepare_fall_tunnel (which
// also stamps the pod streak into the planet): the source walk of the span
// list in 16.16 fixed point and the landing-site sprite.
struct FallTunnel {
    int32_t x0, y0, step;          // 16.16
    const uint8_t* source;         // the planet row of y0's integer part
    const uint8_t* span_list;
    const uint8_t* table;          // 64K
    int32_t sprite_x, sprite_y, sprite_scale;
    const uint8_t* sprite;         // the landing-site frame
};
void prepare_fall_tunnel(FallTunnel* t);
// The source walk of the frame into a span-list blit of either screen
// depth: the fractions of the 16.16 positions and step in the upper half.
template <class SpanBlit>
void set_fall_tunnel_walk(const FallTunnel& t, SpanBlit* b) {
    const uint32_t fraction = uint32_t(t.step & 0xFFFF) << 16;
    b->x_start_fraction = uint32_t(t.x0 & 0xFFFF) << 16;
    b->y_fraction = uint32_t(t.y0 & 0xFFFF) << 16;
    b->x_fraction_step = fraction;
    b->y_fraction_step = fraction;
    b->x_step = t.step >> 16;
    b->row_bytes = (t.step >> 16) * FALL_PLANET_PITCH;
    b->source_row = t.source + (t.x0 >> 16);
}
// The landing-site sprite of the frame (its span left to the back-end).
void fall_landing_sprite(const FallTunnel& t, ScaledSprite* s);
// Advances the zoom index (back to 0 at 16) and gives its span list.
const uint8_t* next_fall_zoom_frame();
// The blend tables at the zoom level rounded down to a row.
const uint8_t* fall_zoom_table();

// The back-end's forms: game_soft's in soft/falldraw.cpp.
void draw_fall_picture();
void draw_fall_tunnel();
void draw_fall_scene();
// The back-end's part of entering and leaving the fall: the hardware
// programs make the explosion's frame textures and hand the texture store
// the fall's palette; game_soft has none.
void enter_fall_display();
void leave_fall_display();
