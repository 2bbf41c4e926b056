// The sound screen, menu screen 2.
#pragma once

void optsound_update();
