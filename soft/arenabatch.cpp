// game_soft draws every triangle at once: no batch around an arena.
#include "main/render/arena.h"

void begin_arena_batch() {}
void end_arena_batch() {}
