// Arena streaming and music. This form streams nothing: it records which
// arenas were to be loaded and when streaming was to be finished, so that
// the arena code above it can be tested.
#include "main/level/arenastream.h"

Arena* arena_load_calls[32];
int arena_load_call_count;
int arena_finish_call_count;

void load_arena(Arena* arena) {
    if (arena_load_call_count < 32) arena_load_calls[arena_load_call_count] = arena;
    arena_load_call_count++;
}

void finish_arena_streaming() { arena_finish_call_count++; }

void clear_arena_stream_calls() {
    arena_load_call_count = 0;
    arena_finish_call_count = 0;
}
