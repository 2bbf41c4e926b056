// The hero: the per-frame update, movement on foot (walking, sliding,
// jumping, falling, the parachute, the ledge grab), the animation state
// machine that draws him, and damage, knock-down and death with the
// continue-save. The record itself is Damp (damp.h).
//
// Time comes from game_timer three ways: whole turns (1..4), the smoothed
// turn factor f for rates per turn, and the frame's seconds dt for rates per
// second.
#pragma once
#include <cstdint>
#include "main/level/damp.h"

struct Alien;
struct BspNode;
struct RleSprite;
struct Triangle;
struct Vector;

// ---- animation states (stored in saves) ----
enum PlayerState : int32_t {
    ST_STAND = 100, ST_IDLE = 101, ST_LAND = 200, ST_SURF = 201, ST_SHOOT = 300, ST_TURN = 400, ST_SIDE = 500,
    ST_RUN = 600, ST_RUN_FIRE = 601, ST_FALL = 700, ST_CHUTE = 701, ST_JUMP = 702, ST_RUN_JUMP = 703,
    ST_HANG = 800, ST_SURF_JUMP = 801, ST_SNIPER_UP = 803, ST_LOOK = 804, ST_THROW = 805, ST_CRASH = 806,
    ST_SLIP = 807, ST_SLIDE = 808, ST_SLIDE_PUSH = 809, ST_SLIDE_BRAKE = 810, ST_SNIPER_DOWN = 900,
    ST_KNOCKED = 901, ST_TAKEOFF = 1000, ST_FLOAT = 1001, ST_DYING = 1002,
};

// The request of this frame; update_player settles it at its end.
extern AnimRequest anim_request;
// Writes (state, priority) into the request.
void request_anim(int32_t state, int32_t priority);
// A request of higher priority than the running state's takes over.
void apply_anim_request();
// A mover held the camera roll this frame (no decay).
extern int32_t camera_roll_held;
// Developer switch: aliens block the hero's moves.
extern int32_t player_alien_collision;
// Developer switch: the aliens' boxes are drawn (the alien drawing reads it).
extern int32_t alien_debug_boxes;

// ---- the per-frame update ----
// One frame of the hero, called by the level step. It may leave the level
// (the death sequence), after which game_mode is no longer the level.
void update_player();
// The hook of leave_level: nothing to do.
void exit_player();
void run_development_keys();

// ---- movement ----
constexpr float PLAYER_KILL_DEPTH = 50.0f;   // below the arena's floor level
constexpr float LEDGE_HEIGHT = 4.6041665f;

// move_player is declared with the record (damp.h).
void hit_player_model_part(BspNode* node, Triangle* triangle, const Vector* contact, int stopped);
void update_walk();
void update_look();
void start_slide();
void apply_slide_input(float x, float y);
void update_slide();
// movement: the frame's horizontal movement (x, y), or null.
void update_jump(const float* movement);
// The jump step's downhill stick: on a floor that falls away along the
// frame's horizontal movement, the vertical speed keeps the hero on it.
void stick_downhill(Damp* hero, const float* movement);
void update_vertical_motion();
void try_ledge_grab();

// Rate functions on a value: toward 0 without crossing it, or accelerated
// by a step up to a limit (the step times f, or as given).
void decay_toward_zero(float* value, float rate);
void decay_two_rates(float* value, float inner, float outer, float band);
void accelerate_to_limit(float* value, float step, float limit);
void accelerate_to_limit_unscaled(float* value, float step, float limit);
// The parameter along a0..a1 (x and y) of its crossing with the line b0..b1,
// or -1 when parallel or outside 0..1.
float segment_cross_param(const Vector* a0, const Vector* a1, const Vector* b0, const Vector* b1);

// ---- animation ----
// The 29 lists, in the order of the binding table.
enum PlayerAnim {
    Q_BANG, Q_BFLIP, Q_CHUTE, Q_CHUTEC, Q_CRASHL, Q_FALL, Q_FLOATC, Q_HANG, Q_IDLE, Q_JUMP, Q_LAND, Q_LOOKD,
    Q_LOOKU, Q_MUZZF, Q_RJMP, Q_RUN, Q_RUNFIR, Q_SHOT, Q_SIDE, Q_SPWEP, Q_STILL, Q_TAKEOF, Q_TRN45,
    Q_BSLIDE, Q_FSLIDE, Q_SLIDE, Q_SLIP, Q_SURF, Q_SURFJ, PLAYER_ANIM_COUNT
};
constexpr int PLAYER_BUNDLE_ANIMS = Q_BSLIDE;  // the first ones come from the bundle
extern const char* const PLAYER_ANIM_NAMES[PLAYER_ANIM_COUNT];

// A bound list: its frames checked against the bytes they live in.
struct PlayerAnimList {
    const uint8_t* list;    // i32 count, then count i32 offsets from the list
    int32_t count;
};
extern PlayerAnimList player_anims[PLAYER_ANIM_COUNT];
// Frame i of a list, i clamped into 0..count - 1.
const RleSprite* anim_frame(int anim, int i);
int anim_count(int anim);

// What the last animate_player chose to draw.
extern const RleSprite* player_frame;
extern const RleSprite* muzzle_frame;
extern int32_t footstep_toggle;
// The hero's camera depth, for the hardware forms that sort sprites.
extern float hero_sprite_depth;
// Cleared at level entry.
void reset_player_anim();

int step_anim_frame(int anim, int direction, int* old_position);
int step_anim_frame_by_speed(int anim, int* old_position);
// The state machine and the drawing of one frame.
void animate_hero();
// A frame position that came in whole (a save's DAMP) and lies beyond what
// its known state's rule ever reaches restarts that state, as a change of
// state would; with an unknown state the drawn state restarts too.
void bound_restored_anim(Damp* hero);

// ---- damage ----
// Returns the damage as scaled; the checks of damage_player are skipped.
int32_t damage_player_always(int32_t damage, const Vector* source);
void damage_player_at(int32_t damage, float angle);
// Turns from the death to the continue-save: 240 at the death, then down
// by the turns (30 more a frame from 210 on while not falling), never below 1.
void run_dying_countdown();
// The death flash and the knock-down of one frame; true when the death
// sequence ran (the level is left).
bool update_player_damage();
void run_death_sequence();
