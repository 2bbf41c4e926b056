// The help screen, menu screen 10.
#pragma once

void opthelp_enter();
void opthelp_update();
