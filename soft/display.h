// game_soft's display: the 8-bit 640x480 DirectDraw screen that the presents,
// the screen clear and the palette entry points write.
#pragma once
#include "platform/ddraw.h"

struct SoftDisplay {
    DdObject* dd;
    DdSurface* primary;
    DdSurface* back;          // the attached back buffer when flipping
    DdSurface* draw_surface;  // where presents and clears write
    DdClipper* clipper;       // windowed mode only
    DdPalette* palette;       // made by init_palette
    uint32_t video_memory;    // the driver's total video memory in bytes
    int bank_switched;        // its display memory is bank-switched
};
extern SoftDisplay soft_display;

// Where present_view puts the view's top-left corner.
constexpr int VIEW_SCREEN_X = 20;
constexpr int VIEW_SCREEN_Y = 60;
