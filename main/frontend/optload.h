// The load screen, menu screen 1.
#pragma once

void optload_enter();
void optload_update();
