// game_soft draws a level view straight into the view buffer: no scene to
// bracket.
#include "main/level/leveldraw.h"

void begin_level_scene() {}
void end_level_scene() {}
void draw_screen_flash() {}
