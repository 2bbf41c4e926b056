// game_soft's display: the 8-bit 640x480 DirectDraw screen that the presents,
// the screen clear and the palette entry points write.
#pragma once
#include "main/app/ddisplay.h"

using SoftDisplay = DisplayObjects;
extern SoftDisplay soft_display;

// Where present_view puts the view's top-left corner.
constexpr int VIEW_SCREEN_X = 20;
constexpr int VIEW_SCREEN_Y = 60;
