// Demo playback: the demo set list and its recordings.
#pragma once

// Ends the whole list and returns to the front end.
void demo_stop();
