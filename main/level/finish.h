// Game mode 8: the finale and the end movie.
#pragma once

// Enters game mode 8; flag 0 plays the end movie only.
void start_finish(int flag);
// One pass; the finale never reports done: it enters the front end itself.
void run_finish_frame();
// Tears the mode down when the game is quit from it.
void end_finish();
