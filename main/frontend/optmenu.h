// The options menu, menu screen 11, from which the setting screens open.
#pragma once

void optmenu_enter();
void optmenu_update();
