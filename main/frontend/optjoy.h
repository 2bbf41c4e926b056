// The joystick screen, menu screen 3.
#pragma once

// Opens the screen from the options menu.
void optjoy_enter();
void optjoy_update();
