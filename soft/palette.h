// game_soft's display palette on the 8-bit DirectDraw screen.
#pragma once
#include "platform/ddraw.h"

// Windowed mode: entries below 10 and above 245 become explicit references to
// the system's own entries; every other entry is marked not to be collapsed
// into the system's colours. entries[0] is palette entry first.
void reserve_system_colours(DdPaletteEntry* entries, int first, int count);
