// The free fall. This form is done at once and leaves the health as it was.
#include "main/level/fall_3d.h"

#include "main/app/winmain.h"

void start_fall() { game_state.game_mode = MODE_FALL; }
int run_fall_frame() { return 1; }
void end_fall() {}
