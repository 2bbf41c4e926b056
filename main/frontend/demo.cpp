// Demo playback. This form has no demo set: asking for the next demo only
// clears the request.
#include "main/frontend/demo.h"

#include "main/app/winmain.h"

void demo_play_next() { game_state.demo_advance = 0; }
