// Demo playback: the demo set list and its recordings.
#pragma once

// Plays the next demo of the set (clears demo_advance).
void demo_play_next();
// Ends the whole list and returns to the front end.
void demo_stop();
