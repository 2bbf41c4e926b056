// The Direct3D programs' display: the driver choice, the 16-bit screen with
// its flip chain and draw surface, the release, and the locked draw surface.
#include "d3d/device/display.h"

#include <cstring>

#include "d3d/device/device.h"
#include "d3d/hw/screen16.h"
#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/window.h"
#include "main/app/winmain.h"
#include "platform/space.h"

D3dDisplay d3d_display;

static DisplayFont comic_font = {"Comic Sans MS", 24, FONT_WEIGHT_NORMAL};

uint32_t display_caps_size() { return program_kind == PROGRAM_D3D_BASIC ? DDCAPS_SIZE_SHORT : sizeof(DdCaps); }

// ---- the display driver ----

static bool driver_has_hardware(const DdGuid* guid) {
    DdObject* dd = nullptr;
    if (dd_create_on(guid, &dd) != DD_OK) return false;
    DdCaps driver{}, emulation{};
    driver.size = emulation.size = display_caps_size();
    bool ok = dd_get_caps(dd, &driver, &emulation) == DD_OK && !(driver.caps & DDCAPS_NOHARDWARE);
    dd_release(dd);
    return ok;
}

static void keep_text(char* slot, const char* text) {
    strncpy(slot, text ? text : "", DRIVER_TEXT_BYTES - 1);
    slot[DRIVER_TEXT_BYTES - 1] = 0;
}

static int enum_driver(const DdGuid* guid, const char* description, const char* name, void*) {
    D3dDisplay& d = d3d_display;
    if (d.driver_count >= DISPLAY_DRIVERS_MAX) return 1;
    if (guid && !driver_has_hardware(guid)) return 1;
    DisplayDriverRecord* r = &d.drivers[d.driver_count++];
    *r = DisplayDriverRecord{};
    if (guid) {
        r->guid = *guid;
        r->guid_ref = reinterpret_cast<DdGuid*>(reinterpret_cast<uint8_t*>(r) + offsetof(DisplayDriverRecord, guid));
    }
    keep_text(r->description, description);
    keep_text(r->name, name);
    return 1;
}

// The primary display driver (null) when HEL is forced or none was found;
// else the last driver after the first that has a GUID (a second display
// adapter), else the first.
static const DdGuid* choose_driver() {
    D3dDisplay& d = d3d_display;
    d.chosen_driver = -1;
    if (!d.drivers)
        d.drivers = static_cast<DisplayDriverRecord*>(space_calloc(DISPLAY_DRIVERS_MAX * sizeof(DisplayDriverRecord)));
    d.driver_count = 0;
    if (!d.drivers || dd_enumerate(enum_driver, nullptr) != DD_OK) d.driver_count = 0;
    if (force_hel_usage || d.driver_count == 0) return nullptr;
    d.chosen_driver = 0;
    for (int i = 1; i < d.driver_count; i++)
        if (d.drivers[i].guid_ref) d.chosen_driver = i;
    return d.drivers[d.chosen_driver].guid_ref.get();
}

// ---- the screen ----

static uint32_t cooperative_flags(uint32_t fullscreen_extra) {
    return windowed_mode ? DDSCL_NORMAL : DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | fullscreen_extra;
}

// Windowed: the desktop's primary surface. Full screen: a flip chain in video
// memory, else a primary surface in video memory, else any primary surface.
static int create_front_surface() {
    DdResult r;
    DisplayObjects* o = &d3d_display.objects;
    if (windowed_mode)
        r = create_primary_surface(o, DDSCAPS_3DDEVICE, 0);
    else
        r = create_fullscreen_primary(o, DDSCAPS_3DDEVICE);
    if (r != DD_OK) {
        log_debug_errorf("CreateSurface failed: %X", uint32_t(r));
        log_debug_error(get_dx_error_name(r));
        return 0;
    }
    return 1;
}

// The packer by the front surface's green mask. A desktop of another depth
// (a window on an 8-bit desktop) cannot take the 16-bit frames.
static int choose_packer() {
    DdSurfaceDesc s{};
    if (dd_surface_get_desc(d3d_display.objects.primary, &s) != DD_OK || s.format.bpp != 16) return 0;
    choose_pixel_packer(s.format.g_mask);
    return 1;
}

static int open_display() {
    DisplayObjects& o = d3d_display.objects;
    DdResult r = dd_create_on(choose_driver(), &o.dd);
    if (r != DD_OK) return log_dx_error("DirectDrawCreate failed", r), 0;
    r = dd_query_second(o.dd, &o.dd2);
    if (r != DD_OK) return log_dx_error("Cannot find DirectDraw2 Interface", r), 0;
    read_display_caps(&o, display_caps_size());
    r = dd_set_cooperative_level(o.dd, main_window, cooperative_flags(DDSCL_NOWINDOWCHANGES));
    if (r != DD_OK) return log_dx_error("SetCoop1 failed", r), 0;
    if (!windowed_mode && (r = dd_set_display_mode(o.dd, SCREEN_WIDTH, SCREEN_HEIGHT, 16)) != DD_OK)
        return log_dx_error("SetDisplayMode failed", r), 0;
    if (!create_front_surface() || !choose_packer()) return 0;
    o.draw_surface = o.primary;
    if (display_flipping) {
        r = dd_surface_get_attached(o.primary, DDSCAPS_BACKBUFFER | DDSCAPS_3DDEVICE, &o.back);
        if (r != DD_OK) return log_dx_error("GetAttached failed", r), 0;
        o.draw_surface = o.back;
    }
    d3d_display.font = &comic_font;
    r = dd_set_cooperative_level(o.dd, main_window, cooperative_flags(DDSCL_ALLOWMODEX));
    if (r != DD_OK) return log_dx_error("SetCoop1 failed", r), 0;
    return 1;
}

int init_dd() {
    display_flipping = 0;
    d3d_display.locked = false;
    return open_display();
}

void exit_dd() {
    if (d3d_display.locked) unlock_screen();
    release_display_objects(&d3d_display.objects);
    d3d_display.font = nullptr;
}

// The Direct3D programs keep no heap block for the display.
void release_display_memory() {}

int init_palette() {
    DisplayObjects& o = d3d_display.objects;
    if (!o.dd || !o.primary || !dd_screen_is_palettised()) return 1;
    DdPaletteEntry entries[256] = {};
    if (dd_create_palette(o.dd, DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_INITIALIZE, entries, &o.palette) == DD_OK)
        dd_surface_set_palette(o.primary, o.palette);
    return 1;
}

// The view buffer belongs to the frame; the devices draw no 8-bit view.
void init_renderer() { renderer_ready = 1; }
void exit_renderer() {}
void load_level_hook() {}

// ---- the locked draw surface ----

int32_t lock_screen(uint16_t** pixels, int32_t* pitch) {
    D3dDisplay& d = d3d_display;
    if (!d.locked) {
        DisplayObjects& o = d.objects;
        if (!o.draw_surface) return DDERR_NOTINITIALIZED;
        restore_lost_primary(&o);
        DdSurfaceDesc s{};
        DdResult r = dd_surface_lock(o.draw_surface, &s, DDLOCK_WAIT);
        if (r != DD_OK) return r;
        d.lock_pixels = static_cast<uint8_t*>(s.pixels);
        d.lock_pitch = s.pitch;
        d.locked = true;
    }
    *pitch = d.lock_pitch;
    *pixels = reinterpret_cast<uint16_t*>(d.lock_pixels + 2 * view_origin.x + size_t(d.lock_pitch) * view_origin.y);
    return DD_OK;
}

void unlock_screen() {
    D3dDisplay& d = d3d_display;
    if (!d.locked) return;
    dd_surface_unlock(d.objects.draw_surface, d.lock_pixels);
    d.locked = false;
}
