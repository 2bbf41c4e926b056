// The test commands of the scripts that read state: the alien's own
// bookkeeping (variables, flags, timers, chance, part slots), its hits, its
// motion and animation, where it and the hero are and which way they face,
// and the hero's, the world's and the sound manager's state. Each returns
// its condition; the interpreter's branch tail acts on it. The taken_*
// functions run after a branch the condition took.
#pragma once

struct ScriptCall;
struct ScriptCommand;

// state, time and chance
int op_if_timer(ScriptCall& call, ScriptCommand& c);
int op_if_chance(ScriptCall& call, ScriptCommand& c);
int op_if_chance_per_second(ScriptCall& call, ScriptCommand& c);
int op_if_flag_set(ScriptCall& call, ScriptCommand& c);
int op_if_flag_clear(ScriptCall& call, ScriptCommand& c);
int op_if_slot_damage(ScriptCall& call, ScriptCommand& c);
int op_if_debug_key(ScriptCall& call, ScriptCommand& c);
void taken_if_debug_key(ScriptCall& call, ScriptCommand& c);
int op_if_full_effects(ScriptCall& call, ScriptCommand& c);

// distance and position
int op_if_player_distance(ScriptCall& call, ScriptCommand& c);
int op_if_player_flat_distance(ScriptCall& call, ScriptCommand& c);
int op_if_target_distance(ScriptCall& call, ScriptCommand& c);
int op_if_parent_distance(ScriptCall& call, ScriptCommand& c);
int op_if_player_offset(ScriptCall& call, ScriptCommand& c);
int op_if_position(ScriptCall& call, ScriptCommand& c);
int op_if_in_box(ScriptCall& call, ScriptCommand& c);
int op_if_player_in_rect(ScriptCall& call, ScriptCommand& c);
int op_if_player_in_box(ScriptCall& call, ScriptCommand& c);
int op_if_object_in_box(ScriptCall& call, ScriptCommand& c);
int op_if_ground_below(ScriptCall& call, ScriptCommand& c);
int op_step_toward(ScriptCall& call, ScriptCommand& c);

// headings
int op_if_heading(ScriptCall& call, ScriptCommand& c);
int op_if_player_bearing(ScriptCall& call, ScriptCommand& c);
int op_if_player_bearing_signed(ScriptCall& call, ScriptCommand& c);
int op_if_parent_bearing(ScriptCall& call, ScriptCommand& c);
int op_turn_toward(ScriptCall& call, ScriptCommand& c);
// The heading brought into [0, 360] as the heading test measures it.
float heading_in_range(float h);

// hits
int op_if_hit(ScriptCall& call, ScriptCommand& c);
int op_if_blasted(ScriptCall& call, ScriptCommand& c);
int op_if_part_hit(ScriptCall& call, ScriptCommand& c);
void taken_if_part_hit(ScriptCall& call, ScriptCommand& c);
int op_if_hit_kind(ScriptCall& call, ScriptCommand& c);
int op_if_hit_points(ScriptCall& call, ScriptCommand& c);
int op_if_part_hidden(ScriptCall& call, ScriptCommand& c);
// hit_mark := 0
void taken_clear_mark(ScriptCall& call, ScriptCommand& c);

// motion and animation
int op_if_anim_done(ScriptCall& call, ScriptCommand& c);
int op_if_anim_frame(ScriptCall& call, ScriptCommand& c);
int op_if_path_at(ScriptCall& call, ScriptCommand& c);
int op_if_no_path(ScriptCall& call, ScriptCommand& c);
int op_if_idle(ScriptCall& call, ScriptCommand& c);
int op_if_stopped_stuck(ScriptCall& call, ScriptCommand& c);
int op_if_on_floor(ScriptCall& call, ScriptCommand& c);
int op_if_collected(ScriptCall& call, ScriptCommand& c);
int op_if_move_speed(ScriptCall& call, ScriptCommand& c);
int op_if_vertical_speed(ScriptCall& call, ScriptCommand& c);
int op_if_touches_player(ScriptCall& call, ScriptCommand& c);

// the hero, the world and sound
int op_if_alert(ScriptCall& call, ScriptCommand& c);
int op_if_player_stands_on(ScriptCall& call, ScriptCommand& c);
int op_if_player_fires_on(ScriptCall& call, ScriptCommand& c);
int op_if_player_on_floor(ScriptCall& call, ScriptCommand& c);
int op_if_held(ScriptCall& call, ScriptCommand& c);
int op_if_no_remote_bomb(ScriptCall& call, ScriptCommand& c);
int op_if_other_arena(ScriptCall& call, ScriptCommand& c);
int op_if_player_health(ScriptCall& call, ScriptCommand& c);
int op_if_ammo(ScriptCall& call, ScriptCommand& c);
int op_if_item_count(ScriptCall& call, ScriptCommand& c);
int op_if_sound_playing(ScriptCall& call, ScriptCommand& c);
int op_if_voice(ScriptCall& call, ScriptCommand& c);
