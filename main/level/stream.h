// Game mode 5: the stream ride between the levels.
#pragma once

void start_stream();
// 0 while the stream runs, 1 when its closing fade has ended.
int run_stream_frame();
void end_stream();
