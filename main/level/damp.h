// The hero record, Damp, with the level-wide state kept beside the hero
// (streaming, music, shake, flashes, the scope, the teleport request), and
// the per-frame animation request. The save file stores Damp whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/ref32.h"
#include "main/render/maths.h"
#include "main/render/vertex.h"

struct Alien;
struct Arena;
struct BspNode;
struct EnemyType;
struct SoundSample;
struct Triangle;

constexpr int DAMP_OVERLAY_SOUNDS = 16;
constexpr int DAMP_LEVEL_STATS = 7;
// teleport_request in its raw form: no request, or the end of the level;
// any other value is an arena.
constexpr uint32_t TELEPORT_NONE = 0;
constexpr uint32_t TELEPORT_END_LEVEL = 0xFFFFFFFFu;

// ground_flags
constexpr uint8_t GROUND_ON_GROUND = 0x01;
constexpr uint8_t GROUND_FLOOR_OBJECT = 0x02;

// ride_flags as set when mounting (bytes 628..631).
constexpr uint32_t RIDE_VEHICLE = 0x10039;
constexpr uint32_t RIDE_SNOWBOARD = 0x20002;
constexpr uint32_t RIDE_BOMB = 0x40031;

#pragma pack(push, 1)
struct Damp {
    Vector position;                    // the hero's feet
    Vector prev_position;
    ScreenVertex screen;                // position through the camera, while drawn
    float heading;                      // degrees, [0, 360)
    float box[6];                       // min x, y, z, max x, y, z
    ref32<Arena> current_arena;
    int32_t sprite_x;                   // screen anchor of the sprite
    int32_t sprite_y;
    uint8_t ground_flags;               // GROUND_*
    uint8_t unused0[3];
    float floor_height;                 // on the floor object found
    float feet_height;                  // feet above the floor object's origin
    ref32<Alien> found_floor_object;    // found under the hero by the floor search
    uint32_t found_floor_part_mask;
    int32_t aliens_active;
    int32_t gravity_on;
    int32_t collision_on;
    int32_t player_firing;              // the fire loop sound runs
    float vertical_speed;               // units per second, up
    int32_t hanging;                    // 0 no, 2 hanging and climbing up
    int32_t gliding;                    // the parachute is open
    float air_time;                     // turns; 0 on the ground
    int32_t jumping;
    int32_t jump_boost;                 // turns left
    int32_t jump_latch;                 // jump key must be released first
    int32_t turn_counter;
    int32_t takeoff_latch;              // from take-off until the jump key is released
    int32_t sniper_mode;
    int32_t scope_phase;                // 0 not up, 1 entering, 2 fading in, 3 running
    ref32<Arena> secondary_arena;
    int32_t secondary_active;
    int32_t anim_state;
    int32_t drawn_state;                // state of the last drawn frame
    int32_t anim_frame;
    float run_frame;
    int32_t anim_priority;              // the knock-down command sets 9 here
    int32_t run_direction;              // +1 forward, -1 backward
    int32_t forward_input;
    int32_t crosshair_hit;              // an alien lies under the cross-hair
    int32_t scope_words[3];             // cleared on scope entry
    ref32<Alien> crosshair_alien;
    float zoom_limit;
    int32_t frame_counter;              // bit 0 alternates the muzzle flash
    float shake;                        // screen shake amount
    int32_t shake_x, shake_old_x;       // centre 20
    int32_t shake_y, shake_old_y;       // centre 60
    float scope_shake[2];
    int32_t always_zero;
    uint8_t unused1[4];
    int32_t dev_boxes;
    int32_t refire_counter;             // also the bomb ride's fire latch
    ref32<SoundSample> music[2];        // playing pair
    int32_t music_volume;               // 0..32767
    ref32<SoundSample> fading_music[2];
    int32_t fading_volume;
    int32_t alert_counter;              // turns; 10 whenever ALERT plays
    int32_t remove_countdown;           // set when certain aliens are removed
    ref32<Arena> overlay_owner;
    int32_t sprite_offset;              // -101 normally
    int32_t run_lock;
    int32_t overlay_streaming;
    int32_t corridor_pending;
    int32_t drawing_insets;
    float forward_speed;                // units per turn
    float side_speed;
    float turn_rate;                    // degrees per turn
    float zoom_speed;
    float look_offset;                  // degrees added to the camera pitch
    float hit_stun;
    ref32<Arena> last_current_arena;
    ref32<Arena> last_secondary_arena;
    int32_t music_streaming;
    ref32<Arena> music_arena;
    char music_names[2][12];
    int32_t global_vars[4];             // the global scope of the scripts
    uint32_t global_flags;              // top byte written by the level time limit
    int32_t level_ending;               // the tornado runs
    int32_t lifted_off;                 // lifted off by the tornado
    int32_t flash_a;                    // also the scripts' shake level
    int32_t flash_a_applied;
    int32_t damage_flash;
    int32_t damage_flash_applied;
    float camera_distance;              // 8.0; 0 in sniper mode
    float camera_height;                // 4.5; 4.0 in sniper mode
    int32_t pixels_per_unit;            // upward at the hero's depth, negative up
    ref32<Alien> floor_object;          // the object the hero stands on
    uint32_t floor_part_mask;
    int32_t carried;                    // the object carries the hero
    int32_t level_colour_count;
    ref32<SoundSample> overlay_sounds[DAMP_OVERLAY_SOUNDS];
    float invulnerable_time;            // seconds
    int32_t aim_valid;
    Vector aim_point;
    int32_t sliding;                    // > 0 sliding; < 0 counts up to the end
    int32_t safe_fall;
    float slide_velocity[2];            // units per second
    float slide_max_speed;
    Vector slide_normal;
    float knockback[2];
    ref32<Triangle> player_floor;       // the floor triangle of the last vertical move
    ref32<BspNode> floor_node;          // its node; the node's plane is the floor plane
    int32_t item_use_restricted;
    int32_t bombs_updated;
    ref32<Alien> decoy_item;
    ref32<Alien> remote_bomb;
    float ridden_heading;
    ref32<Alien> touched_alien;
    ref32<Alien> held_alien;            // the ridden alien
    uint32_t ride_flags;                // RIDE_*
    int32_t scope_faded;
    int32_t level_stats[DAMP_LEVEL_STATS];
    float scope_scale[2];
    int32_t camera_character;           // the scripted camera's mode; non-zero while it runs
    int32_t bombs_ready;
    float bomb_reload;                  // seconds
    ref32<EnemyType> wreck_clones;      // head of the deferred destroyed-variant clones
    uint32_t typed_word_flags;
    float health_bar_timer;
    ref32<Alien> health_bar_alien;
    int32_t dying_countdown;            // turns
    ref32<Arena> teleport_request;      // raw TELEPORT_NONE, TELEPORT_END_LEVEL or an arena
    Vector teleport_point;
    float teleport_heading;
};

// The animation request of the current frame: the higher priority wins at
// the end of the hero update.
struct AnimRequest {
    int32_t state;
    int32_t priority;
};
#pragma pack(pop)

// ---- what the rest of the game calls ----
struct ViewObject;

// The hero's draw call-back in the arena's view object list: advances the
// hero's animation and draws it.
void animate_player(ViewObject* o);
// Ends sniper mode and the ride it belongs to.
void leave_sniper_mode();
// The screen shake becomes the amount when it is below it.
void raise_screen_shake(float amount);
// Binds the hero's animation lists from the level's sprite bundle.
void bind_player_animations();
// Moves the hero by the displacement as far as the arenas and the aliens let
// him: a box of the half-extents (none: the walking box) swept with the slide
// limit factor. Gives the triangle the first sweep hit, or null; *hit_node
// (when given) its node.
Triangle* move_player(float dx, float dy, float dz, float slide_factor, const Vector* extents, BspNode** hit_node);
// The arm gun's fire loop: 0 stops it, otherwise the gatling's or the
// normal gun's loop plays (by the gatling's rounds).
void set_fire_sound(int on);
// Damage to the hero scaled by the difficulty; source is where it came from
// or null.
void damage_player(int32_t damage, const Vector* source);

static_assert(sizeof(Damp) == 724);
static_assert(offsetof(Damp, prev_position) == 12);
static_assert(offsetof(Damp, screen) == 24);
static_assert(offsetof(Damp, heading) == 48);
static_assert(offsetof(Damp, box) == 52);
static_assert(offsetof(Damp, current_arena) == 76);
static_assert(offsetof(Damp, ground_flags) == 88);
static_assert(offsetof(Damp, floor_height) == 92);
static_assert(offsetof(Damp, found_floor_object) == 100);
static_assert(offsetof(Damp, aliens_active) == 108);
static_assert(offsetof(Damp, player_firing) == 120);
static_assert(offsetof(Damp, vertical_speed) == 124);
static_assert(offsetof(Damp, sniper_mode) == 160);
static_assert(offsetof(Damp, scope_phase) == 164);
static_assert(offsetof(Damp, secondary_arena) == 168);
static_assert(offsetof(Damp, anim_state) == 176);
static_assert(offsetof(Damp, anim_priority) == 192);
static_assert(offsetof(Damp, crosshair_alien) == 220);
static_assert(offsetof(Damp, frame_counter) == 228);
static_assert(offsetof(Damp, shake) == 232);
static_assert(offsetof(Damp, scope_shake) == 252);
static_assert(offsetof(Damp, refire_counter) == 272);
static_assert(offsetof(Damp, music) == 276);
static_assert(offsetof(Damp, fading_music) == 288);
static_assert(offsetof(Damp, alert_counter) == 300);
static_assert(offsetof(Damp, remove_countdown) == 304);
static_assert(offsetof(Damp, overlay_owner) == 308);
static_assert(offsetof(Damp, overlay_streaming) == 320);
static_assert(offsetof(Damp, corridor_pending) == 324);
static_assert(offsetof(Damp, forward_speed) == 332);
static_assert(offsetof(Damp, side_speed) == 336);
static_assert(offsetof(Damp, last_current_arena) == 356);
static_assert(offsetof(Damp, music_streaming) == 364);
static_assert(offsetof(Damp, music_arena) == 368);
static_assert(offsetof(Damp, music_names) == 372);
static_assert(offsetof(Damp, global_vars) == 396);
static_assert(offsetof(Damp, global_flags) == 412);
static_assert(offsetof(Damp, level_ending) == 416);
static_assert(offsetof(Damp, flash_a) == 424);
static_assert(offsetof(Damp, camera_distance) == 440);
static_assert(offsetof(Damp, floor_object) == 452);
static_assert(offsetof(Damp, carried) == 460);
static_assert(offsetof(Damp, overlay_sounds) == 468);
static_assert(offsetof(Damp, invulnerable_time) == 532);
static_assert(offsetof(Damp, aim_point) == 540);
static_assert(offsetof(Damp, sliding) == 552);
static_assert(offsetof(Damp, knockback) == 584);
static_assert(offsetof(Damp, player_floor) == 592);
static_assert(offsetof(Damp, floor_node) == 596);
static_assert(offsetof(Damp, item_use_restricted) == 600);
static_assert(offsetof(Damp, bombs_updated) == 604);
static_assert(offsetof(Damp, decoy_item) == 608);
static_assert(offsetof(Damp, remote_bomb) == 612);
static_assert(offsetof(Damp, touched_alien) == 620);
static_assert(offsetof(Damp, held_alien) == 624);
static_assert(offsetof(Damp, ride_flags) == 628);
static_assert(offsetof(Damp, level_stats) == 636);
static_assert(offsetof(Damp, camera_character) == 672);
static_assert(offsetof(Damp, wreck_clones) == 684);
static_assert(offsetof(Damp, health_bar_alien) == 696);
static_assert(offsetof(Damp, dying_countdown) == 700);
static_assert(offsetof(Damp, teleport_request) == 704);
static_assert(offsetof(Damp, teleport_point) == 708);
static_assert(offsetof(Damp, teleport_heading) == 720);
static_assert(sizeof(AnimRequest) == 8);

// The two flash levels (the shake level and the damage flash) as the tint,
// the death's white-out and the skull take them: 0..255 whatever word a
// mid-level save brought back.
constexpr int32_t FLASH_LEVEL_MAX = 255;
inline int32_t flash_level(int32_t v) { return v < 0 ? 0 : v > FLASH_LEVEL_MAX ? FLASH_LEVEL_MAX : v; }

// The level statistics and the frame counter are 32-bit words that wrap: a
// mid-level save brings them back as it wrote them, at the top of the range
// too, and scripts add any amount.
inline void add_level_stat(Damp* hero, int i, int32_t n) {
    hero->level_stats[i] = int32_t(uint32_t(hero->level_stats[i]) + uint32_t(n));
}
inline void count_hero_frame(Damp* hero) { hero->frame_counter = int32_t(uint32_t(hero->frame_counter) + 1u); }
