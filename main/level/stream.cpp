// The stream. This form is done at once and leaves the health as it was.
#include "main/level/stream.h"

#include "main/app/winmain.h"

void start_stream() { game_state.game_mode = MODE_STREAM; }
int run_stream_frame() { return 1; }
void end_stream() {}
