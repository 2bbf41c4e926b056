// Script commands that act on the world around an alien: creating aliens,
// explosions, contact damage and blasts, effects, fans and conveyors, the
// player, camera and level, doors and swings, and the arena's parts.
#pragma once
#include <cstdint>

struct Alien;
struct Arena;
struct ScriptCall;
struct ScriptCommand;
struct Vector;

// The point at offset (a, b, c) in the alien's frame:
// (x - a cos h - b sin h, y - b cos h - a sin h, z + c).
Vector alien_frame_point(const Alien* alien, const Vector& offset);
// The alien's parent among the other aliens of its arena whose type name is
// t: k 0 one at random, 1 the nearest, 2 the nearest thrown item in sight;
// none for any other k or when nothing matches.
void choose_partner(Alien* alien, int k, const char* t);
// The alien's box against the player character's (targets 0x01, once per
// touching visible part) and the other aliens of its arena (0x02); option
// 0x01 kills the alien after a hit. 1 when something was hit.
int contact_damage(Alien* alien, int targets, int damage, uint32_t options);

// Creation.
int op_create(ScriptCall& call, ScriptCommand& c);               // 86
int op_create_local(ScriptCall& call, ScriptCommand& c);         // 113
int op_create_at_ref_point(ScriptCall& call, ScriptCommand& c);  // 156
int op_create_with_id(ScriptCall& call, ScriptCommand& c);       // 230
int op_create_partner(ScriptCall& call, ScriptCommand& c);       // 179
int op_create_row(ScriptCall& call, ScriptCommand& c);           // 206
int op_create_pickup(ScriptCall& call, ScriptCommand& c);        // 161
int op_create_sprite(ScriptCall& call, ScriptCommand& c);        // 159
int op_create_chain(ScriptCall& call, ScriptCommand& c);         // 29
int op_fire(ScriptCall& call, ScriptCommand& c);                 // 61
int op_pair_up(ScriptCall& call, ScriptCommand& c);              // 228
int op_choose_partner(ScriptCall& call, ScriptCommand& c);       // 245

// Explosions, contact damage and blasts.
int op_explosion(ScriptCall& call, ScriptCommand& c);            // 172
int op_explosion_blast(ScriptCall& call, ScriptCommand& c);      // 178
int op_contact_damage(ScriptCall& call, ScriptCommand& c);       // 158
int op_blow_up(ScriptCall& call, ScriptCommand& c);              // 184
int op_damage_player(ScriptCall& call, ScriptCommand& c);        // 109

// Effects, fans and conveyors.
int op_attach_sprite(ScriptCall& call, ScriptCommand& c);        // 128
int op_bubbles(ScriptCall& call, ScriptCommand& c);              // 132
int op_spray(ScriptCall& call, ScriptCommand& c);                // 136
int op_shake(ScriptCall& call, ScriptCommand& c);                // 135
int op_shake_level(ScriptCall& call, ScriptCommand& c);          // 215
int op_make_hotspot_fan(ScriptCall& call, ScriptCommand& c);     // 142
int op_make_box_fan(ScriptCall& call, ScriptCommand& c);         // 144
int op_set_fan_strength(ScriptCall& call, ScriptCommand& c);     // 145
int op_switch_fan(ScriptCall& call, ScriptCommand& c);           // 190
int op_remove_fan(ScriptCall& call, ScriptCommand& c);           // 143
int op_make_conveyor(ScriptCall& call, ScriptCommand& c);        // 146
int op_set_conveyor_speed(ScriptCall& call, ScriptCommand& c);   // 148
int op_remove_conveyor(ScriptCall& call, ScriptCommand& c);      // 147

// The player, the camera and the level.
int op_teleport_player(ScriptCall& call, ScriptCommand& c);      // 112
int op_teleport_player_by(ScriptCall& call, ScriptCommand& c);   // 173
int op_camera_or_end(ScriptCall& call, ScriptCommand& c);        // 131
int op_knock_player(ScriptCall& call, ScriptCommand& c);         // 248
int op_slide_zone(ScriptCall& call, ScriptCommand& c);           // 224
int op_hurt_flash(ScriptCall& call, ScriptCommand& c);           // 240
int op_shield(ScriptCall& call, ScriptCommand& c);               // 244
int op_target_bar(ScriptCall& call, ScriptCommand& c);           // 181
int op_sniper_zoom(ScriptCall& call, ScriptCommand& c);          // 5
int op_set_camera_pitch(ScriptCall& call, ScriptCommand& c);     // 196
int op_look_at_alien(ScriptCall& call, ScriptCommand& c);        // 203
int op_set_background(ScriptCall& call, ScriptCommand& c);       // 202
int op_add_stat(ScriptCall& call, ScriptCommand& c);             // 217
int op_message(ScriptCall& call, ScriptCommand& c);              // 247
int op_bsp_show(ScriptCall& call, ScriptCommand& c);             // 100
int op_prepare_arena(ScriptCall& call, ScriptCommand& c);        // 223
int op_guide_bullet(ScriptCall& call, ScriptCommand& c);         // 28

// Doors and swings.
int op_make_door(ScriptCall& call, ScriptCommand& c);            // 149
int op_set_door_anims(ScriptCall& call, ScriptCommand& c);       // 150
int op_set_door_sounds(ScriptCall& call, ScriptCommand& c);      // 151
int op_set_door_options(ScriptCall& call, ScriptCommand& c);     // 152
int op_set_door_radius(ScriptCall& call, ScriptCommand& c);      // 153
int op_swing(ScriptCall& call, ScriptCommand& c);                // 226

// The arena's parts and part slots.
int op_set_part_state(ScriptCall& call, ScriptCommand& c);       // 98
int op_part_wave(ScriptCall& call, ScriptCommand& c);            // 194
int op_set_slot_flags(ScriptCall& call, ScriptCommand& c);       // 168
int op_set_slot_script(ScriptCall& call, ScriptCommand& c);      // 99
int op_set_slot_damage(ScriptCall& call, ScriptCommand& c);      // 162
int op_set_part_colour(ScriptCall& call, ScriptCommand& c);      // 140
int op_shatter_part(ScriptCall& call, ScriptCommand& c);         // 137
int op_shatter_part_from(ScriptCall& call, ScriptCommand& c);    // 138
int op_shatter_part_at(ScriptCall& call, ScriptCommand& c);      // 139
int op_step_arena_material(ScriptCall& call, ScriptCommand& c);  // 133

// Reference point i of the running alien (one of its eight); false, logged,
// for a larger number. script_ref_index checks the number alone.
bool script_ref_index(const ScriptCall& call, uint32_t i);
bool script_ref_point(const ScriptCall& call, uint32_t i, Vector* out);

// The part slot of slot number i (1..16, 17 the same as 1); -1 for 0.
int part_slot_index(uint32_t i);
