// Script commands that act on the running alien itself: its settings, flags
// and variables, movement modes, turning and aiming, velocity, position and
// path, animation and model parts, and sound. Each reads the operands the
// opcode table decoded and lets the call go on unless it says STEP_END.
#pragma once
#include <cstdint>
#include "platform/ref32.h"

struct Alien;
struct ScriptCall;
struct ScriptCommand;
struct Vector;

#define ZEF_ACTION(name) int name(ScriptCall& call, ScriptCommand& c)

// ---- settings, flags and variables ----
ZEF_ACTION(op_set_group_rank);
ZEF_ACTION(op_set_obey_limit);
ZEF_ACTION(op_add_hit_points);
ZEF_ACTION(op_set_hit_flag);
ZEF_ACTION(op_set_id);
ZEF_ACTION(op_set_anim_sound);
ZEF_ACTION(op_set_death_sound);
ZEF_ACTION(op_set_hit_effect);
ZEF_ACTION(op_set_death_script);
ZEF_ACTION(op_set_speed_a);
ZEF_ACTION(op_set_speed_b);
ZEF_ACTION(op_set_speed_c);
ZEF_ACTION(op_set_move_speed);
ZEF_ACTION(op_set_gravity);
ZEF_ACTION(op_set_friction);
ZEF_ACTION(op_set_anim_rate);
ZEF_ACTION(op_set_anim_rate_by_speed);
ZEF_ACTION(op_set_hover_height);
ZEF_ACTION(op_set_path_speed);
ZEF_ACTION(op_set_path_heading_offset);
ZEF_ACTION(op_set_path_side_offset);
ZEF_ACTION(op_set_roll_radius);
ZEF_ACTION(op_set_kind_word);
ZEF_ACTION(op_set_blast_range);
ZEF_ACTION(op_set_hit_box_scale);
ZEF_ACTION(op_set_pitch);
ZEF_ACTION(op_scale);
ZEF_ACTION(op_set_collides);
ZEF_ACTION(op_set_falls);
ZEF_ACTION(op_set_visible);
ZEF_ACTION(op_set_spin_allowed);
ZEF_ACTION(op_set_tilt);
ZEF_ACTION(op_set_standable);
ZEF_ACTION(op_freeze_orientation);
ZEF_ACTION(op_set_lure_mode);
ZEF_ACTION(op_add_var);
ZEF_ACTION(op_add_var_per_second);
ZEF_ACTION(op_set_flag);
ZEF_ACTION(op_clear_flag);
ZEF_ACTION(op_toggle_flag);
ZEF_ACTION(op_set_limit_box);
ZEF_ACTION(op_set_lines);
ZEF_ACTION(op_make_name_holder);
ZEF_ACTION(op_remove);

// ---- movement modes ----
ZEF_ACTION(op_stop_moving);
ZEF_ACTION(op_approach_player);
ZEF_ACTION(op_alert);
ZEF_ACTION(op_cruise);
ZEF_ACTION(op_go_to_point);
ZEF_ACTION(op_go_near_player);
ZEF_ACTION(op_go_near_remote_bomb);
ZEF_ACTION(op_flank);
ZEF_ACTION(op_ride);
ZEF_ACTION(op_order);

// ---- turning and aiming ----
ZEF_ACTION(op_set_heading);
ZEF_ACTION(op_turn);
ZEF_ACTION(op_turn_spin);
ZEF_ACTION(op_face_player);
ZEF_ACTION(op_face_player_3d);
ZEF_ACTION(op_pitch_to_player);
ZEF_ACTION(op_aim_at_player);
ZEF_ACTION(op_turn_to_player_point);
ZEF_ACTION(op_turn_to_player_point_flat);
ZEF_ACTION(op_turn_pitch);
ZEF_ACTION(op_face_velocity);
ZEF_ACTION(op_turn_to_parent);
ZEF_ACTION(op_keep_apart);

// ---- velocity, position and path ----
ZEF_ACTION(op_set_position);
ZEF_ACTION(op_clear_velocity);
ZEF_ACTION(op_push);
ZEF_ACTION(op_push_angle);
ZEF_ACTION(op_add_velocity);
ZEF_ACTION(op_add_hit_velocity);
ZEF_ACTION(op_velocity_toward);
ZEF_ACTION(op_move_away_from);
ZEF_ACTION(op_add_player_motion);
ZEF_ACTION(op_random_kick);
ZEF_ACTION(op_jump_at_player);
ZEF_ACTION(op_move_to_parent);
ZEF_ACTION(op_pick_lane_position);
ZEF_ACTION(op_leave_path);
ZEF_ACTION(op_set_path_stop);
ZEF_ACTION(op_set_path_easing);

// ---- animation and model parts ----
ZEF_ACTION(op_end_anim);
ZEF_ACTION(op_set_anim_stop);
ZEF_ACTION(op_hide_parts);
ZEF_ACTION(op_show_parts);
ZEF_ACTION(op_set_material_frame);
ZEF_ACTION(op_blow_off_parts);
ZEF_ACTION(op_bullet_hole);

// ---- sound ----
ZEF_ACTION(op_play_sound);
ZEF_ACTION(op_set_loop_sound);

#undef ZEF_ACTION

// A name operand as a record keeps it: its text in the blob, or none for
// the empty name (which has no text there).
ref32<char> blob_name(const char* name);
// To start going in a go-to mode: the mode, no path, a planned detour and a
// fresh stuck count.
void start_going(Alien* alien, int mode);
// The roots of a t^2 + b t + c = 0 (t1 = (r - b) / 2a, t2 = (-b - r) / 2a);
// false when the discriminant is negative.
bool solve_quadratic(float a, float b, float c, float* t1, float* t2);
// A new x for the alien in the lane low..high, spaced from the aliens of the
// same y; near the hero when he stands in the lane below the limit.
void place_in_lane(Alien* alien, float low, float high, float limit);
// Turns away from the first live target alien whose scaled box overlaps.
void turn_from_touching_alien(Alien* alien);
// Where the line from A through P crosses the line B-C, as a fraction from
// B toward C on the axes i and j; -1.0 when they are parallel.
float edge_parameter(const Vector* a, const Vector* b, const Vector* c, const Vector* p, int i, int j);
// Stamps the level's bullet-hole image into the texture where the alien
// was last hit.
void stamp_bullet_hole(Alien* alien);
// Read their u8 count and names from the stream at p and return the
// position after them.
uint8_t* blow_off_parts(Alien* alien, uint8_t* p, int launch);
uint8_t* blow_off_parts_if_effects(Alien* alien, uint8_t* p, int launch);
