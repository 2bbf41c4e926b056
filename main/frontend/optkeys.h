// The keys screen, menu screen 5.
#pragma once

// Opens the screen from the options menu.
void optkeys_enter();
void optkeys_update();
