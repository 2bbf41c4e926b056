// Drawing an arena: its mesh through the vertex pool and the BSP renderer,
// with everything that moves in it (the hero, its aliens and their lines,
// the sniper projectiles flying in it, its effect objects) collected into a
// view object list of at most MaxObjects entries.
#pragma once
#include <cstdint>

struct Alien;
struct Arena;

// The arena being drawn (set just before its tree is walked).
extern Arena* current_draw_arena;
// Developer switch: wire boxes of the arena's hotspots and fans.
extern int32_t show_hotspot_boxes;

// Draws the arena through the camera; also refreshes the hero's screen
// position fields. Not drawn at all when the vertex pool is exhausted.
void draw_arena(Arena* arena);

// What a scene of the scripted camera draws of an arena: the hero only when
// hero is set (his box never raised, his screen position always stored),
// the aliens that alien() takes, without their lines, no sniper projectiles
// and no development boxes.
struct SceneFilter {
    int hero;
    bool (*alien)(const Alien* a);
};
// draw_arena's one path; a null scene draws the arena as level play does.
void draw_arena_scene(Arena* arena, const SceneFilter* scene);

// Display entry points around one arena's drawing: the Direct3D programs
// open their execute buffer once the arena's vertices are taken and flush it
// at the end; the programs that draw each primitive at once have empty forms.
void begin_arena_batch();
void end_arena_batch();
