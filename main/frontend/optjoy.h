// The joystick screen, menu screen 3.
#pragma once

void optjoy_update();
