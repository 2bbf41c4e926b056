// What the other display stand-ins (the 3D device) see of a surface. Only
// platform/ includes this.
#pragma once
#include "platform/ddraw.h"

struct DdSurfaceMemory {
    uint8_t* pixels;            // memory drawn now (follows flips)
    int32_t pitch, width, height;
    DdPixelFormat format;
    uint32_t caps;
    bool has_key;
    uint32_t key;               // source colour key (low value)
    const DdPaletteEntry* palette;   // 256 entries, or null
};
bool dd_surface_memory(DdSurface* s, DdSurfaceMemory* out);
// One more holder of the surface (dd_surface_release lets it go).
void dd_surface_add_ref(DdSurface* s);
// The surface's pixels changed: shows the screen when it is visible.
void dd_surface_changed(DdSurface* s);

// Releases every 3D object and clears the 3D device's test settings (the
// display's reset calls it).
void testing_d3d_reset();
