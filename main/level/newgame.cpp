// Level staging. This form copies nothing: it only sets the level index.
#include "main/level/newgame.h"

#include "main/app/winmain.h"

void stage_level_files(int level_index) { game_state.level_index = level_index; }
