// Arena streaming and music: bringing an arena's resources into memory.
#pragma once

struct Arena;

// Starts bringing the arena's geometry, materials, sounds and music in.
void load_arena(Arena* arena);
// Runs the pending overlay, corridor and music steps until all are done.
void finish_arena_streaming();

// What this form records of its calls: the arenas load_arena was called
// with, in order, and the number of finish_arena_streaming calls.
extern Arena* arena_load_calls[32];
extern int arena_load_call_count;
extern int arena_finish_call_count;
void clear_arena_stream_calls();
