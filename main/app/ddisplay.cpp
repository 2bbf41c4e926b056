// The display release and the screen clear shared by the DirectDraw programs.
#include "main/app/ddisplay.h"

#include "main/app/debuglog.h"
#include "main/app/display.h"

// Opens, clears and releases the DirectDraw surfaces held in a DisplayObjects record.
// create_fullscreen_primary sets display_flipping when it gets a flip chain; the clear and the
// release read that flag to decide whether a flip is needed, and the release resets it.
// display_in_use points at the record last given to read_display_caps until that record is
// released.
int32_t display_flipping;
int32_t renderer_ready;
const DisplayObjects* display_in_use;

void read_display_caps(DisplayObjects* d, uint32_t caps_size) {
    DdCaps driver{}, emulation{};
    driver.size = emulation.size = caps_size;
    if (dd_get_caps(d->dd, &driver, &emulation) != DD_OK) log_debug_error("Could not get video device caps");
    d->video_memory = driver.video_memory_total;
    d->bank_switched = (driver.caps & DDCAPS_BANKSWITCHED) != 0;
    display_in_use = d;
}

DdResult create_primary_surface(DisplayObjects* d, uint32_t caps, int32_t back_buffers) {
    DdSurfaceDesc s{};
    s.flags = DDSD_CAPS | (back_buffers ? DDSD_BACKBUFFERCOUNT : 0);
    s.caps = DDSCAPS_PRIMARYSURFACE | caps;
    s.back_buffer_count = back_buffers;
    return dd_create_surface(d->dd, &s, &d->primary);
}

DdResult create_fullscreen_primary(DisplayObjects* d, uint32_t extra_caps) {
    DdResult r = create_primary_surface(d, extra_caps | DDSCAPS_VIDEOMEMORY | DDSCAPS_FLIP | DDSCAPS_COMPLEX, 1);
    if (r == DD_OK) {
        display_flipping = 1;
        return r;
    }
    // The fallbacks ask for no back buffer and leave display_flipping alone, so it must be 0 on
    // entry.
    r = create_primary_surface(d, extra_caps | DDSCAPS_VIDEOMEMORY, 0);
    if (r != DD_OK) r = create_primary_surface(d, extra_caps, 0);
    return r;
}

void release_display_objects(DisplayObjects* d) {
    // Needs the surfaces and the display object still alive, so it comes before the releases; the
    // display object itself goes last.
    if (d->dd && display_flipping && d->primary && d->back) dd_flip_to_gdi_surface(d->dd);
    if (d->clipper) dd_clipper_release(d->clipper);
    if (d->back) dd_surface_release(d->back);
    if (d->primary) dd_surface_release(d->primary);
    if (d->palette) dd_palette_release(d->palette);
    if (d->dd2) dd2_release(d->dd2);
    if (d->dd) dd_release(d->dd);
    *d = DisplayObjects{};
    display_flipping = 0;
    if (display_in_use == d) display_in_use = nullptr;
}

void restore_lost_primary(const DisplayObjects* d) {
    if (d->primary && dd_surface_is_lost(d->primary) == DDERR_SURFACELOST) dd_surface_restore(d->primary);
}

static bool fill_draw_surface(const DisplayObjects* d) {
    DdBltFx fx{};
    fx.fill_colour = 0;
    return d->draw_surface &&
           dd_surface_blt(d->draw_surface, nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx) == DD_OK;
}

void clear_display_buffers(const DisplayObjects* d) {
    restore_lost_primary(d);
    // Stops when the fill fails or there is no flip chain. After the flip the same draw surface
    // reaches the other buffer, so the second fill clears that one.
    if (!fill_draw_surface(d) || !display_flipping) return;
    dd_surface_flip(d->primary, nullptr, DDFLIP_WAIT);
    fill_draw_surface(d);
}
