// The sound screen, menu screen 2.
#pragma once

// Opens the screen from the options menu.
void optsound_enter();
void optsound_update();
