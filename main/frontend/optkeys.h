// The keys screen, menu screen 5.
#pragma once

void optkeys_update();
