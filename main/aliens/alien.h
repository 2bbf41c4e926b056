// The alien record: every scripted object of a level (enemy, projectile,
// pick-up, door, thrown item, explosion sprite, trigger body) is one Alien.
// The save file stores the record whole, so every offset is binding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include "platform/ref32.h"
#include "main/render/maths.h"
#include "share/allocenm.h"

struct Alien;
struct Arena;
struct BspNode;
struct Chunk;
struct SoundVoice;
struct Trail;
struct Triangle;

constexpr int MAX_ALIENS = 400;         // AlienPool, in the space from start-up
constexpr int MAX_GOSUB_DEPTH = 4;
constexpr int ALIEN_EFFECT_SLOTS = 8;
constexpr uint16_t ALIEN_SPRITE_TYPE = 0xFFFF;   // type_index of a sprite alien
constexpr int32_t ALIEN_UNHURT_HP = 65000;       // hit points from here on take no damage

// Hit points less a hurt (a heal is a negative one). A record from a
// mid-level save holds any word and a script gives any amount: the sum is
// taken whole and kept inside the word at the nearer end, so that an alien
// at the bottom stays dead rather than coming back unhurt.
inline int32_t hit_points_less(int32_t hit_points, int64_t hurt) {
    return clamp_i32(int64_t(hit_points) - hurt);
}

// Bits of the flag word (flags[0] is the low byte). Other bits are set and
// tested by the commands and by level play where they are used.
constexpr uint32_t ALIEN_TILT = 0x00000001;          // spin grows while kind word 0 is positive
constexpr uint32_t ALIEN_FALLS = 0x00000002;         // gravity; friction on the horizontal only
constexpr uint32_t ALIEN_COLLIDES = 0x00000004;      // with the arena and its parts
constexpr uint32_t ALIEN_ANIM_LOOPS = 0x00000008;
constexpr uint32_t ALIEN_HIDDEN = 0x00000010;        // not put into the view object list
constexpr uint32_t ALIEN_NOT_TARGET = 0x00000020;    // dying or not a target
constexpr uint32_t ALIEN_ROLLS = 0x00000040;         // orientation kept in kind_data
constexpr uint32_t ALIEN_NO_SPIN = 0x00000080;
constexpr uint32_t ALIEN_STANDABLE = 0x00000100;     // the hero can stand on it
constexpr uint32_t ALIEN_PATH_PITCH = 0x00000200;    // pitch follows the path's slope
constexpr uint32_t ALIEN_PATH_ENDS = 0x00000400;     // the path ends instead of wrapping
constexpr uint32_t ALIEN_MINOR = 0x00000800;         // pick-ups, projectiles, teeth, parachutes
constexpr uint32_t ALIEN_THROWN = 0x00001000;        // thrown inventory item
constexpr uint32_t ALIEN_NAMED = 0x00002000;         // kind word 0 is a name (numbered parts)
constexpr uint32_t ALIEN_HOLDS_LAST = 0x00004000;    // sprite holds its last frame; thrown item landed
constexpr uint32_t ALIEN_PLAIN_PARTS = 0x00008000;   // drawn normally in the debug part view
constexpr uint32_t ALIEN_PATH_NO_HEADING = 0x00010000;
constexpr uint32_t ALIEN_FLIES_TO_PLAYER = 0x00040000;
constexpr uint32_t ALIEN_USES_CONNECTIONS = 0x00080000;  // follows arena connections when moving
constexpr uint32_t ALIEN_DOOR = 0x00100000;          // door between two arenas
constexpr uint32_t ALIEN_PICKUP = 0x00200000;
constexpr uint32_t ALIEN_SWINGS = 0x00400000;
constexpr uint32_t ALIEN_STANDABLE_2 = 0x00800000;   // standable set with operand 2
constexpr uint32_t ALIEN_PATH_PUSH = 0x08000000;     // path motion becomes a push, height kept
constexpr uint32_t ALIEN_PATH_EASED = 0x10000000;    // path speed eased by distance to the player
constexpr uint32_t ALIEN_BOUNCES = 0x20000000;
constexpr uint32_t ALIEN_FALLING_BOMB = 0x40000000;  // runs the ridden-bomb step
constexpr uint32_t ALIEN_REBUILDING = 0x80000000u;   // only while a reloaded model is rebuilt

// contact bits
constexpr uint8_t CONTACT_WALL = 0x01;
constexpr uint8_t CONTACT_FLOOR = 0x02;
constexpr uint8_t CONTACT_PLAYER_BOX = 0x04;
constexpr uint8_t CONTACT_REPLAN = 0x08;
constexpr uint8_t CONTACT_ALIEN = 0x10;            // a thrown item's sweep met another alien

// A door's link_flags: the low four bits are its state (exactly one set),
// the rest options the scripts set.
constexpr uint32_t DOOR_OPEN = 0x01;
constexpr uint32_t DOOR_OPENING = 0x02;
constexpr uint32_t DOOR_CLOSING = 0x04;
constexpr uint32_t DOOR_CLOSED = 0x08;
constexpr uint32_t DOOR_HIDDEN_OPEN = 0x10;      // the door is hidden while open
constexpr uint32_t DOOR_STAYS_OPEN = 0x20;       // does not start closing
constexpr uint32_t DOOR_LOCKED = 0x40;           // does not start opening
constexpr uint32_t DOOR_BLOWN_OPEN = 0x80;       // set by a nuke, cleared on opening
constexpr uint32_t DOOR_LOCK_HIDDEN = 0x100;     // with DOOR_LOCKED: the lock parts stay hidden

#pragma pack(push, 1)
// kind_data (bytes 770..813), by kind of alien. Offsets in the comments are
// those of the whole record.
struct AlienDoor {                      // flags byte 2 bit 0x10
    ref32<Arena> other_arena;           // 770
    ref32<uint8_t> open_anim;           // 774
    ref32<uint8_t> close_anim;          // 778
    float open_radius;                  // 782
    uint32_t link_flags;                // 786, low byte the door state
    ref32<char> sound_opened;           // 790
    ref32<char> sound_opening;          // 794
    ref32<char> sound_closed;           // 798
    ref32<char> sound_closing;          // 802
    uint32_t lock_parts;                // 806, parts named "LOCK"
    uint32_t frame_parts;               // 810, parts whose names begin with "HC"
};

struct AlienSwing {                     // flags byte 2 bit 0x40; start_position is the pivot
    float swing_speed;                  // 770
    float rope_length;                  // 774
    float swing_gain;                   // 778
    float heading_target;               // 782
};

struct AlienRoll {                      // flags byte 0 bit 0x40
    float orientation[9];               // 770, 3x3 rotation
    float roll_radius;                  // 806
};

struct AlienPickup {                    // flags byte 2 bit 0x20
    uint8_t unused[12];
    int32_t countdown;                  // 782, turns after collection
    ref32<Alien> parachute;             // 786
};

struct AlienThrown {                    // flags byte 1 bit 0x10
    int32_t item_counter;               // 770
    int32_t bombs_dropped;              // 774 (also the bomber's count)
    int32_t item_kind;                  // 778
    int32_t countdown;                  // 782, life in turns
};

struct AlienNamed {                     // flags byte 1 bit 0x20: numbered parts
    ref32<char> part_prefix;            // 770, a name in the blob
    uint32_t digit_pos;                 // 774
    uint32_t part_value;                // 778
    uint16_t part_hits[8];              // 782, hit points of the numbered parts
    uint16_t part_bars[8];              // 798, their health-bar sizes
};

struct AlienSprite {                    // type_index ALIEN_SPRITE_TYPE
    uint8_t unused[20];
    float width;                        // 790 (x)
    float depth;                        // 794 (y)
    float height;                       // 798 (z)
    char material[12];                  // 802
};

struct AlienEasing {                    // flags byte 3 bit 0x10
    float ease_distance;                // 770
    float speed_ahead;                  // 774
    float speed_band;                   // 778
    float speed_behind;                 // 782
};

struct AlienBomb {                      // flags byte 3 bit 0x40
    ref32<Vector> fall_target;          // 770, the point it falls toward
    float fuse;                         // 774, seconds
};

struct AlienFlight {                    // projectiles (move_mode 61) and jumps (229)
    float life;                         // 770: projectile life, or the jump's duration
    float elapsed;                      // 774: jump time elapsed
};

struct AlienFall {                      // free-fall objects, by their kind in type_index
    ref32<Trail> trail;                 // 770, a missile's ribbon
    int32_t flare;                      // 774, a missile's flare brightness 0..8
    int32_t explosion;                  // 778, 1: drawn as an animated sprite model
    int16_t timer;                      // 782, turns or state by kind
    Vector aim;                         // 784, missile: offset from the hero; beam: its end and length
    ref32<char> pickup_name;            // 796, an entry of the pick-up list
    ref32<EnemyType> parachute;         // 800, clone of the parachute once open
};

struct Alien {
    ref32<Alien> next;                  // arena list or free list
    // Index in EnemyTypeTable of the type it was cloned from; 0 the shared
    // record 0; ALIEN_SPRITE_TYPE a sprite alien with a box type of its own.
    // The fall and the stream keep their own object kinds here.
    uint16_t type_index;
    uint8_t in_use;
    uint8_t lure_mode;                  // 0 normal, 1 a lure, 2 ignores lures and decoys
    int32_t hit_points;
    ref32<EnemyType> type;              // null while the arena is not shown
    Vector position;
    Vector start_position;
    Vector velocity;                    // units per second
    float move_speed;
    float speed_a;                      // top speed of the movement modes
    float speed_b;                      // acceleration
    float speed_c;                      // deceleration
    float friction;
    float gravity;
    float heading;                      // degrees, [0, 360)
    float last_heading;
    float spin;                         // roll about the forward axis
    float scale;
    float hover_height;
    ref32<Arena> arena;
    int32_t screen_rect[4];             // min x, min y, max x, max y (view pixels)
    float depth_range[2];
    Matrix view_matrix;                 // first word holds the object number while saving
    Matrix world_matrix;
    float anim_time;                    // frames
    float anim_rate;                    // frames per second
    int16_t anim_frame;
    int16_t path_stop;                  // a ridden snowboard keeps its whole path time here
    float path_speed;
    ref32<uint8_t> path;
    float path_time;
    Vector path_offset;
    float path_heading_offset;          // also a ridden snowboard's lean
    float path_side_offset;
    ref32<uint8_t> script_pos;
    ref32<uint8_t> order_pos;
    ref32<uint8_t> death_script;
    ref32<uint8_t> anim;                // blob, overlay or sprite bundle; a sprite's picture
    int16_t anim_stop;
    uint8_t group_rank;
    uint8_t obey_limit;
    int16_t settle_turns;
    uint8_t move_mode;
    uint8_t move_arg;
    Vector move_target;
    Vector waypoint;
    ref32<Alien> leader;
    float pitch;                        // also a ridden snowboard's bank angle
    ref32<char> anim_sound;
    int16_t anim_sound_frame;
    int16_t instance_id;
    union {
        uint8_t flags[4];               // commands set and clear them as one word
        uint32_t flag_word;             // ALIEN_*
    };
    uint8_t contact;                    // CONTACT_*
    uint8_t unused0[3];
    ref32<char> hit_effect;             // also the sound name played where a shot hits
    ref32<char> death_sound;
    ref32<SoundVoice> voice;
    ref32<char> loop_sound;
    ref32<Chunk> effects[ALIEN_EFFECT_SLOTS];
    Vector last_position;
    Vector measured_velocity;
    float world_box[6];
    Vector ref_points[MAX_REF_POINTS];  // world space
    Vector hit_point;
    uint8_t hit_part;                   // part + 1, 0 none
    int8_t hit_kind;
    uint8_t hit_mark;                   // -2 (254) marks a direct shot
    uint8_t hit_flag;                   // also the impact effect style of shot hits
    int32_t hit_triangle;
    float hit_heading;
    float hit_pitch;
    float wait_time;
    ref32<uint8_t> wait_resume;
    int32_t script_vars[4];             // ScriptVars
    uint32_t script_flags;
    int32_t gosub_depth;                // 0..MAX_GOSUB_DEPTH
    ref32<uint8_t> gosub_return[MAX_GOSUB_DEPTH];
    ref32<uint8_t> gosub_restart[MAX_GOSUB_DEPTH];
    uint16_t gosub_ticks[MAX_GOSUB_DEPTH + 1];
    uint8_t target_a;
    uint8_t target_b;
    ref32<Alien> target;
    float limit_box[6];                 // used only while max x > min x
    Vector push;                        // this frame only
    uint8_t detour_state;
    uint8_t detour_count;
    uint16_t max_hit_points;            // health-bar size
    Vector detour_data;
    ref32<Triangle> floor;              // what the last vertical sweep landed on
    ref32<BspNode> floor_plane;         // its plane (a node begins with its plane)
    ref32<Alien> parent;
    ref32<Arena> pending_arena;
    float hit_box_scale;
    float blast_range;
    uint32_t hidden_parts;
    uint32_t kept_hidden_parts;
    uint8_t line_colour;
    uint8_t line_mask;                  // bits 0, 1 lines 0, 1; 0xFF a chain through ref_points
    float lines[2][6];
    union {
        AlienDoor door;
        AlienSwing swing;
        AlienRoll roll;
        AlienPickup pickup;
        AlienThrown thrown;
        AlienNamed named;
        AlienSprite sprite;
        AlienEasing easing;
        AlienBomb bomb;
        AlienFlight flight;
        AlienFall fall;
        uint8_t kind_data[44];
    };
};
#pragma pack(pop)

static_assert(sizeof(AlienDoor) == 44 && sizeof(AlienNamed) == 44 && sizeof(AlienSprite) == 44);
static_assert(sizeof(AlienRoll) == 40 && sizeof(AlienPickup) == 20);

static_assert(sizeof(Alien) == 814);
static_assert(offsetof(Alien, type_index) == 4);
static_assert(offsetof(Alien, in_use) == 6);
static_assert(offsetof(Alien, hit_points) == 8);
static_assert(offsetof(Alien, type) == 12);
static_assert(offsetof(Alien, position) == 16);
static_assert(offsetof(Alien, start_position) == 28);
static_assert(offsetof(Alien, velocity) == 40);
static_assert(offsetof(Alien, friction) == 68);
static_assert(offsetof(Alien, gravity) == 72);
static_assert(offsetof(Alien, heading) == 76);
static_assert(offsetof(Alien, spin) == 84);
static_assert(offsetof(Alien, scale) == 88);
static_assert(offsetof(Alien, arena) == 96);
static_assert(offsetof(Alien, screen_rect) == 100);
static_assert(offsetof(Alien, depth_range) == 116);
static_assert(offsetof(Alien, view_matrix) == 124);
static_assert(offsetof(Alien, world_matrix) == 172);
static_assert(offsetof(Alien, anim_time) == 220);
static_assert(offsetof(Alien, anim_rate) == 224);
static_assert(offsetof(Alien, anim_frame) == 228);
static_assert(offsetof(Alien, path_stop) == 230);
static_assert(offsetof(Alien, path) == 236);
static_assert(offsetof(Alien, path_time) == 240);
static_assert(offsetof(Alien, path_heading_offset) == 256);
static_assert(offsetof(Alien, script_pos) == 264);
static_assert(offsetof(Alien, order_pos) == 268);
static_assert(offsetof(Alien, death_script) == 272);
static_assert(offsetof(Alien, anim) == 276);
static_assert(offsetof(Alien, anim_stop) == 280);
static_assert(offsetof(Alien, move_mode) == 286);
static_assert(offsetof(Alien, move_target) == 288);
static_assert(offsetof(Alien, leader) == 312);
static_assert(offsetof(Alien, pitch) == 316);
static_assert(offsetof(Alien, anim_sound) == 320);
static_assert(offsetof(Alien, instance_id) == 326);
static_assert(offsetof(Alien, flags) == 328);
static_assert(offsetof(Alien, contact) == 332);
static_assert(offsetof(Alien, hit_effect) == 336);
static_assert(offsetof(Alien, death_sound) == 340);
static_assert(offsetof(Alien, voice) == 344);
static_assert(offsetof(Alien, loop_sound) == 348);
static_assert(offsetof(Alien, effects) == 352);
static_assert(offsetof(Alien, last_position) == 384);
static_assert(offsetof(Alien, measured_velocity) == 396);
static_assert(offsetof(Alien, world_box) == 408);
static_assert(offsetof(Alien, ref_points) == 432);
static_assert(offsetof(Alien, hit_point) == 528);
static_assert(offsetof(Alien, hit_part) == 540);
static_assert(offsetof(Alien, hit_kind) == 541);
static_assert(offsetof(Alien, hit_mark) == 542);
static_assert(offsetof(Alien, hit_flag) == 543);
static_assert(offsetof(Alien, hit_triangle) == 544);
static_assert(offsetof(Alien, hit_heading) == 548);
static_assert(offsetof(Alien, hit_pitch) == 552);
static_assert(offsetof(Alien, wait_resume) == 560);
static_assert(offsetof(Alien, script_vars) == 564);
static_assert(offsetof(Alien, script_flags) == 580);
static_assert(offsetof(Alien, gosub_return) == 588);
static_assert(offsetof(Alien, gosub_restart) == 604);
static_assert(offsetof(Alien, gosub_ticks) == 620);
static_assert(offsetof(Alien, target) == 632);
static_assert(offsetof(Alien, limit_box) == 636);
static_assert(offsetof(Alien, push) == 660);
static_assert(offsetof(Alien, max_hit_points) == 674);
static_assert(offsetof(Alien, floor) == 688);
static_assert(offsetof(Alien, floor_plane) == 692);
static_assert(offsetof(Alien, parent) == 696);
static_assert(offsetof(Alien, pending_arena) == 700);
static_assert(offsetof(Alien, blast_range) == 708);
static_assert(offsetof(Alien, hidden_parts) == 712);
static_assert(offsetof(Alien, line_colour) == 720);
static_assert(offsetof(Alien, lines) == 722);
static_assert(offsetof(Alien, kind_data) == 770);
static_assert(offsetof(Alien, door.link_flags) == 786);
static_assert(offsetof(Alien, door.lock_parts) == 806);
static_assert(offsetof(Alien, roll.roll_radius) == 806);
static_assert(offsetof(Alien, pickup.countdown) == 782);
static_assert(offsetof(Alien, pickup.parachute) == 786);
static_assert(offsetof(Alien, thrown.item_kind) == 778);
static_assert(offsetof(Alien, named.part_bars) == 798);
static_assert(offsetof(Alien, sprite.width) == 790);
static_assert(offsetof(Alien, sprite.material) == 802);
static_assert(offsetof(Alien, fall.parachute) == 800);

struct ModelPart;

// Services of the alien code that the effect objects and trails call.
// An alien of shared type record 0 in the arena at the position, aimed at
// the camera eye, with the value as its projectile kind value.
void fire_alien_projectile(Arena* arena, const Vector* position, float value);
// Adds one to the level statistics when the alien's type is counted.
void count_enemy_killed(Alien* alien);
// The air strike: the fly-by, then the bomber aimed at the hero's aim point;
// the bomber, or null when the level has no "X_STRIKE".
Alien* launch_air_strike();
// The point of a script path (an i32 count, then 40-byte timed points) at
// the time.
void eval_path_spline(const uint8_t* path, float time, Vector* out);
// The part's box under the matrix becomes its world_box, and the box (6
// floats) widens to hold it.
void grow_box_by_part(float* box, ModelPart* part, const Matrix* m);
// Death script or explosion at the point, flying apart along the heading.
void start_alien_death(Alien* alien, const Vector* point, float heading);
// The first part of the alien's type with exactly that name, or null.
ModelPart* find_model_part(Alien* alien, const char* name);

// Box tests (boxes are min x, y, z, max x, y, z). 1 when the box spanned by
// the segment overlaps the box grown by the margin on both sides.
int segment_box_overlap_margin(const Vector* from, const Vector* to, const float* box, const Vector* margin);
// The segment against the four vertical sides of the box: 0 no contact, 1
// it enters through a side (*point the contact, *slide the end moved onto
// that side), 2 it starts inside the box's x-y extent (*point = from).
int segment_hits_box_sides(const Vector* from, const Vector* to, const float* box, Vector* point, Vector* slide);

// The steps of an alien's frame; the alien may stop being in use in each:
// its path, its heading and speed by its movement mode, gravity, motion with
// wall and floor collision, and its animation.
void follow_alien_path(Alien* alien);
void steer_alien(Alien* alien);
void apply_alien_gravity(Alien* alien);
void apply_alien_motion(Alien* alien);
void step_alien_anim(Alien* alien);

struct ViewObject;

// Runs a script once on a scratch alien in the arena, with a byte argument.
void run_oneshot_script(uint8_t* script, Arena* arena, int arg);
// World and view matrices, world box, screen rectangle and depth range of
// the alien; 0 when it lies wholly outside the view.
int transform_alien(Alien* alien);
// Draw call-backs of a mesh alien (its visible parts, or those of the entry's
// part mask) and of a sprite alien; the entry's object is the alien.
void draw_alien(ViewObject* o);
// Record 0's parts (the shared explosion) unsorted with its face materials,
// the first of which shows frame (0 or more) of its strip; frames past the
// strip show its last. One form per program: game_soft points the material
// at the frame's texels, the hardware programs at the frame's texture.
void draw_explosion_frame(const EnemyType* type, const Matrix* view, uint32_t mask, int32_t frame);
void draw_sprite_alien(ViewObject* o);

// ---- the pool and the enemy-type table ----
// AlienPool (MAX_ALIENS records) and EnemyTypeTable (MAX_ENEMY_TYPES), in the
// game space from the first call of reset_alien_pool on.
extern Alien* AlienPool;
extern EnemyType* EnemyTypeTable;
extern Alien* alien_free_list;  // head of the free list, linked through next
// The alien whose lure_mode is 1, recorded by the per-arena update; null none.
extern Alien* lure_alien;

// Zeroes every record of both tables and chains the pool into the free
// list in order, and zeroes the scripts' scratch words (level start, the
// fall and the stream).
void reset_alien_pool();
// A cleared record linked at the head of the arena's list, in use; when the
// free list is empty one recyclable alien of a hidden arena is taken; null
// and "No Aliens available!" when there is none.
Alien* alloc_alien(Arena* arena);
// Out of its arena's list, cleared, onto the free list. A record missing
// from its list logs and sets the quit flag.
void unlink_alien(Alien* alien);
// Ends an alien at once (effects, voice, type clone, references); the
// record stays in its list, not in use, until reap_dead_aliens.
void remove_alien(Alien* alien);
// Clears every leader, target and parent reference to the alien and the
// hero's references (the ridden alien costs the hero 50).
void forget_alien(Alien* alien);
// The arena's unused records back to the free list; for the current arena
// the wreck clones age first.
void reap_dead_aliens(Arena* arena);
// Frees every clone on the hero record's wreck list.
void free_wreck_clones();

// The heading and position a pool alien had before its update's last step
// made them its last ones: the placement banks and pitches by the turn and
// climb since then. Kept by pool index outside the record, whose bytes a save
// writes whole; a record taken from the pool starts with none kept.
// Before the copy into last_heading and last_position (in an alien's first
// update the current values, so nothing banks on its first frame).
void keep_previous_motion(const Alien* alien);
// The kept values; a record outside the pool (an arena's script alien) has
// its last ones, a pool record with none kept its current ones (kept from
// then on).
void previous_motion(const Alien* alien, float* heading, Vector* position);
// The kept heading (and last_heading) set to the heading, so that a second
// placement in the same frame sees no turn.
void placed_heading(Alien* alien);

// ---- creation ----
// Hit points, speeds, animation rate, friction, gravity, scale, path speed
// and the world matrix's rotation diagonal as every script's alien starts;
// the one-shot scratch record takes only these.
void set_alien_motion_defaults(Alien* alien);
// Defaults, the entry script "arena$type" (one call), placement and the
// statistics; stops early when the entry script removed the alien.
void init_alien(Alien* alien);
// A new alien of a table type; null when the pool is exhausted or its
// entry script removed it. A failed clone gives the bare record on record 0.
// A point that is no number (a script's operand) makes nothing, logged.
Alien* create_enemy(Arena* arena, float x, float y, float z, int id, int type_index, uint8_t* script, int door);
// The values a new alien is made of are numbers; false, logged, when not.
bool creatable(const char* what, std::initializer_list<float> values);
// A sprite alien with a box type of its own; as create_enemy for a point or
// size that is no number.
Alien* create_sprite_enemy(Arena* arena, float x, float y, float z, float width, float depth, float height,
                           const char* material, uint8_t* script);
// The aliens of an arena's hotspots that are not there yet.
void spawn_arena_aliens(Arena* arena);
// The largest instance_id of the arena's live aliens of that type name, -1 none.
int highest_enemy_id(const char* name, const Arena* arena);
// The live door alien of that type index and number linking the two arenas
// (either way); a's list is searched first.
Alien* find_arena_link(Arena* a, Arena* b, int type_index, int id);
// Drops what an alien holds while its arena is shown (voice, type clone);
// decoys and thrown bombs are removed instead.
void release_alien_resources(Alien* alien);
// Moves the alien into the list of its target arena (pending_arena): 1
// when moved, 0 (logged, pending_arena cleared) when not.
int change_alien_arena(Alien* alien);
// One step of every live alien of the arena, then the sniper projectiles.
void update_arena_aliens(Arena* arena);
// Binds the type clone and the looping sound of an alien entering a shown arena.
void load_alien_resources(Alien* alien);

// The live pool record that a reference kept in kind data names, or null:
// the scripts may overwrite kind data with anything.
Alien* pool_record(ref32<Alien> ref);

// Sets or clears bits of the flag word.
inline void set_alien_flag(Alien* a, uint32_t bits, bool on) {
    if (on)
        a->flag_word |= bits;
    else
        a->flag_word &= ~bits;
}

// Bit i of a part mask (masks are 32 bits wide; part 32 shares bit 0).
inline uint32_t part_bit(int i) { return 1u << (i & 31); }

// What the hero calls: an alien whose hit points ran out through the hero's
// ride is killed; the use key sets off the remote bomb (its held animation
// is released, and it blows up when the animation ends).
void kill_alien(Alien* alien);
void detonate_thrown_bomb(Alien* bomb);
// Every live alien of the arena for one frame (movement, scripts,
// animation, arena changes), then the sniper projectiles.
void update_arena_aliens(Arena* arena);
