// The mouse screen, menu screen 4.
#pragma once

// Opens the screen from the options menu.
void optmouse_enter();
void optmouse_update();
