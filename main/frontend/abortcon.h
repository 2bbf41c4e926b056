// The quit dialog, menu screen 9.
#pragma once

void abortcon_enter();
void abortcon_update();
