// The display objects of the programs that open a DirectDraw display
// (game_soft, game_d3d, game_d3d_basic) and the two sequences they share:
// the release of the display at shut-down and the screen clear.
#pragma once
#include <cstdint>
#include "platform/ddraw.h"

struct DisplayObjects {
    DdObject* dd;
    DdObject2* dd2;           // the second interface (Direct3D programs)
    DdSurface* primary;
    DdSurface* back;          // the attached back buffer when flipping
    DdSurface* draw_surface;  // where presents and clears write
    DdClipper* clipper;       // windowed game_soft only
    DdPalette* palette;       // made by init_palette on a palettised display
    uint32_t video_memory;    // the driver's total video memory in bytes
    int bank_switched;        // its display memory is bank-switched
};

// The record of the display init_dd opened, whichever program runs (the
// diagnostics page reads its video memory and bank-switched flag); null
// while none is open.
extern const DisplayObjects* display_in_use;

// Reads the driver's capabilities (records of caps_size bytes) for the
// diagnostics page: total video memory and the bank-switched flag. Logs
// "Could not get video device caps" when that fails (not fatal).
void read_display_caps(DisplayObjects* d, uint32_t caps_size);
// The primary surface with the capabilities beside DDSCAPS_PRIMARYSURFACE
// (and one back buffer when back_buffers is 1).
DdResult create_primary_surface(DisplayObjects* d, uint32_t caps, int32_t back_buffers);
// Full screen: a flip chain in video memory (display_flipping becomes 1),
// else a primary surface in video memory, else any primary surface; each
// with extra_caps.
DdResult create_fullscreen_primary(DisplayObjects* d, uint32_t extra_caps);
// FlipToGDISurface when a flip chain exists, then the clipper, back buffer,
// primary surface, palette, second interface and display object, each when
// present; the record and display_flipping are cleared.
void release_display_objects(DisplayObjects* d);
// Restores the primary surface when it reports itself lost.
void restore_lost_primary(const DisplayObjects* d);
// Both buffers filled with colour 0 (a flip between the two fills).
void clear_display_buffers(const DisplayObjects* d);
