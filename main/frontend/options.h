// The front end, game mode 0: the title music, the start-up sequence, the
// main menu over its backdrop, and the start-up speed gate.
#pragma once

// Enters the front end (game mode 0, no menu screen). Flag 1 at start-up
// and after demos, a death or the finale; flag 0 otherwise.
void options_enter(int flag);
// One pass of the main menu (game mode 0 and every unlisted mode value).
void options_update();
// Loads the front-end pack "MISC\OPTIONS.BNI" once.
void options_load_pack();
