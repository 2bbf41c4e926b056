// The mouse screen, menu screen 4.
#pragma once

void optmouse_update();
