// Game mode 3, level play: entering a level, its per-frame step and leaving.
#pragma once

// flags bit 1 (2): a mid-level save is restored right after; bit 0 (1): fade
// to black before clearing the screen.
void enter_level(int flags);
// One frame; the level's end is reported through level_finished.
void run_level_frame();
// Safe from any state of the level.
void leave_level();

struct Arena;

// Removes every alien of every arena and frees their effect objects; the
// enemy types' part and material data are freed. reap 1 also returns the
// records to the pool.
void remove_all_aliens(int reap);
// Tables 0-3 of level_colour_tables: the four level ramps over the palette
// now shown (the colour tree is built from it first).
void build_level_colour_ramps();
// Tables 4-7: the sniper scope's blends toward red.
void build_scope_tables();
// The arena's face-material table, when it has one, freed.
void free_arena_face_materials(Arena* arena);
