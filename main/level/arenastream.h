// Arena streaming and music: an overlay arena's block streamed into the
// overlay buffer a piece per frame, corridor models read from the level
// sound archive, arena palettes and colour ramps installed, and the music
// pairs streamed and cross-faded.
#pragma once
#include <cstdint>

struct Arena;

// Starts whatever the arena needs; does not wait. Null does nothing.
void load_arena(Arena* arena);
// Loads an arena's resources completely without changing the current and
// secondary arena (the save loader). Null or the overlay owner does nothing.
void preload_arena(Arena* arena);
// Runs the overlay, then the corridor, then the music steps until done.
void finish_arena_streaming();

// Starts streaming the block of the arena to show, or binds the owner's.
void begin_overlay_switch();
// One step each; run_level_frame runs the first that applies.
void step_overlay_stream();
void step_corridor_loading();
void step_music_stream();
// The owner's block: mesh, palette, face materials, alien resources.
void bind_overlay_arena();
// The arena palette into the game palette from entry 64, the colour tree
// and the level ramps rebuilt (the scope tables too while the scope runs).
void install_arena_palette(Arena* arena);
// The arena's own colours fill the palette from entry 64 on: the level
// data's count (a save keeps it too) held to 0..192.
constexpr int ARENA_OWN_COLOURS = 192;
int arena_colour_count();

void request_arena_music(Arena* arena);
void start_arena_music(Arena* arena);
// Every level frame: the playing pair up, the fading pair down, the two
// countdowns.
void update_music_fades();

// The byte counts noted when the overlay and the music streams began.
extern uint32_t overlay_stream_total;
extern uint32_t music_stream_total;
