// Level play. This form builds no level: the level ends on its first frame,
// so the road of a game goes on to the stream.
#include "main/level/traverse.h"

#include "main/app/winmain.h"

void enter_level(int) { game_state.game_mode = MODE_LEVEL; }
void run_level_frame() { game_state.level_finished = 1; }
void leave_level() {}
