// The sniper projectiles: three Bullet slots, each with its inset view.
// The save file stores each slot whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/ref32.h"
#include "main/render/maths.h"

struct Alien;
struct Arena;
struct Bullet;
struct EnemyType;
struct ModelPart;

constexpr int MAX_BULLETS = 3;

// state
constexpr int32_t BULLET_FREE = 0;
constexpr int32_t BULLET_FLYING = 1;
constexpr int32_t BULLET_KILLED = 2;
constexpr int32_t BULLET_HIT = 3;
constexpr int32_t BULLET_ENDED = 4;
constexpr int32_t BULLET_EXPLODED = 5;

// flags
constexpr uint8_t BULLET_ON_PATH = 0x01;  // follows a script path, no alien hits

using BulletFlightFn = void (*)(Bullet*);

#pragma pack(push, 1)
struct Bullet {
    int32_t state;              // BULLET_*
    float heading;              // degrees
    float pitch;                // degrees, positive downward
    float roll;                 // of the plain shot's model
    int32_t life;               // turns while flying; then turns of live inset view
    int32_t linger;             // turns the inset window stays after the end
    ref32<Arena> arena;
    ref32<EnemyType> type;      // drawn as the projectile
    Vector position;
    int32_t screen_rect[4];     // min x, min y, max x, max y
    float depth_range[2];
    Matrix view_matrix;
    Matrix world_matrix;
    float world_box[6];
    float inset_distance;       // behind the bullet
    Vector inset_eye;
    float inset_zoom;
    int32_t flight_kind;        // 0 plain shot, 1 SW_HOME, 2 SW_SGREN, 3 SW_HGREN, 4 SW_LGREN
    cb32<BulletFlightFn> flight;
    ref32<Alien> target;
    ref32<ModelPart> target_part;
    union {
        int32_t target_part_index;
        ref32<uint8_t> path;    // the path flight's script path
    };
    float speed;                // units per second; grenade horizontal; path flight: path time
    float turn_rate;            // degrees per second (homing)
    uint8_t reserved0[4];
    float vertical_speed;       // grenade
    int32_t anim_counter;       // SNIPERGA frame counter
    uint8_t flags;              // BULLET_ON_PATH
    uint8_t reserved1[3];
};
#pragma pack(pop)

static_assert(sizeof(Bullet) == 252);
static_assert(offsetof(Bullet, life) == 16);
static_assert(offsetof(Bullet, linger) == 20);
static_assert(offsetof(Bullet, arena) == 24);
static_assert(offsetof(Bullet, type) == 28);
static_assert(offsetof(Bullet, position) == 32);
static_assert(offsetof(Bullet, screen_rect) == 44);
static_assert(offsetof(Bullet, view_matrix) == 68);
static_assert(offsetof(Bullet, world_matrix) == 116);
static_assert(offsetof(Bullet, world_box) == 164);
static_assert(offsetof(Bullet, inset_distance) == 188);
static_assert(offsetof(Bullet, inset_eye) == 192);
static_assert(offsetof(Bullet, inset_zoom) == 204);
static_assert(offsetof(Bullet, flight_kind) == 208);
static_assert(offsetof(Bullet, flight) == 212);
static_assert(offsetof(Bullet, target) == 216);
static_assert(offsetof(Bullet, target_part) == 220);
static_assert(offsetof(Bullet, target_part_index) == 224);
static_assert(offsetof(Bullet, speed) == 228);
static_assert(offsetof(Bullet, vertical_speed) == 240);
static_assert(offsetof(Bullet, anim_counter) == 244);
static_assert(offsetof(Bullet, flags) == 248);

// ---- what the rest of the game calls ----
struct ViewObject;

// The three slots (in the game space from start-up).
extern Bullet* bullets;
// One frame of the bullet's flight and hits.
void update_bullet(Bullet* b);
// The arena drawer's hooks for a flying bullet: its world and view matrices,
// world box, screen bounds and depths; and its draw call-back (the entry's
// object is the slot number).
void prepare_bullet_draw(Bullet* b);
// The save file's form of a bullet's flight call-back: a code 0..3, and back;
// and the type record of a reloaded bullet bound again.
int32_t get_bullet_callback_code(cb32<BulletFlightFn> flight);
cb32<BulletFlightFn> get_bullet_callback(int32_t code);
void rebind_bullet_type(Bullet* b);
void draw_bullet(ViewObject* o);

// ---- firing, flights and hits ----
struct Triangle;

// apply_blast_damage targets
constexpr int BLAST_HERO = 1;
constexpr int BLAST_ALIENS = 2;
constexpr int BLAST_ARENA_PARTS = 4;
// trace_ray flags
constexpr uint32_t TRACE_RAY_ALIENS = 0x1;
constexpr uint32_t TRACE_RAY_WORLD = 0x2;
constexpr uint32_t TRACE_RAY_UNIT_LENGTH = 0x10000;  // the length counts in direction lengths

// Fires the selected sniper weapon (sniper mode's fire key).
void fire_bullet();
// One frame of one slot: its flight, hits, explosion or aftermath.
void update_bullet(Bullet* b);
// Turns a homing projectile toward the point; gives |heading error| +
// |pitch error| in degrees.
float steer_bullet(Bullet* b, const Vector* point);
// A script's path for the grenade whose world hit is being registered; other
// bullets and grenades already on a path are left alone.
void set_bullet_path(uint8_t* path);
// The damage a blast at point does to the box (6 floats); *centre the box
// centre, *reach2 the squared reach past half the box's diagonal.
int compute_blast_damage(const float* box, Vector* centre, const Vector* point, int damage, float radius,
                         float* reach2);
// Area damage with line of sight to the targets (BLAST_*); the source alien
// takes the whole damage.
void apply_blast_damage(const Vector* point, int damage, float radius, int count_kills, Alien* source, int targets,
                        int hit_kind);
// 1 when the segment origin + length x dir meets something (TRACE_RAY_*
// flags): *out the world hit, or the end with *out_alien the last alien hit.
int trace_ray(const Vector* origin, const Vector* dir, float length, Vector* out, Alien** out_alien,
              const Triangle** out_polygon, uint32_t flags, uint32_t exclude, uint32_t include);
// 1 with *out where the view ray meets something under open sky.
int trace_aim_point(Vector* out);
// 1 when the name has a decimal digit at the digit position and begins with
// the prefix (the numbered parts of an alien).
int match_numbered_name(const char* name, const char* prefix, int digit_pos);
// The three inset windows: pass 0 the live views, pass 1 the fills.
void draw_inset_views(int pass);
// What a blast does to the hero (at most 15), or -1 when it does not reach
// him or a wall lies between.
int blast_hero_damage(const Vector* point, int damage, float radius);
// The time of a script path's last point; 0 for a path outside the script
// file.
float script_path_last_time(const uint8_t* path);
