// Stand-in for the DirectDraw services the game uses: the display object and
// its second interface, cooperative levels and the 640x480 display modes
// (8-bit palettised, 16-bit 5:6:5), surfaces in memory (a primary surface with
// one back buffer whose flip swaps the two, off-screen surfaces), clippers,
// palettes, lost surfaces, locks, colour fills and copies, and the vertical
// blank on the platform clock.
//
// Outside exclusive mode the primary surface is the desktop: 640x480, 8 bits,
// palettised, with the 20 static system colours in entries 0..9 and 246..255.
// The host shows the primary surface after every change that is visible
// (unlock, flip, blit, palette entries); headless the surfaces stay in memory
// for platform/testing.h to read back.
#pragma once
#include <cstdint>

struct WinWindow;
struct DdObject;      // the display object
struct DdObject2;     // its second interface
struct DdSurface;
struct DdPalette;
struct DdClipper;

// Result codes. The game prints them with "%X" and by name.
using DdResult = int32_t;
constexpr DdResult dd_error(uint32_t n) { return DdResult(0x80DD0000u | n); }
constexpr DdResult DD_OK = 0;
constexpr DdResult DDERR_GENERIC = dd_error(1);
constexpr DdResult DDERR_UNSUPPORTED = dd_error(2);
constexpr DdResult DDERR_INVALIDPARAMS = dd_error(3);
constexpr DdResult DDERR_OUTOFMEMORY = dd_error(4);
constexpr DdResult DDERR_INVALIDOBJECT = dd_error(5);
constexpr DdResult DDERR_INVALIDMODE = dd_error(6);
constexpr DdResult DDERR_INVALIDCAPS = dd_error(7);
constexpr DdResult DDERR_INVALIDRECT = dd_error(8);
constexpr DdResult DDERR_INVALIDPIXELFORMAT = dd_error(9);
constexpr DdResult DDERR_NOEXCLUSIVEMODE = dd_error(10);
constexpr DdResult DDERR_NOCOOPERATIVELEVELSET = dd_error(11);
constexpr DdResult DDERR_EXCLUSIVEMODEALREADYSET = dd_error(12);
constexpr DdResult DDERR_NOHWND = dd_error(13);
constexpr DdResult DDERR_OUTOFVIDEOMEMORY = dd_error(14);
constexpr DdResult DDERR_PRIMARYSURFACEALREADYEXISTS = dd_error(15);
constexpr DdResult DDERR_NOFLIPHW = dd_error(16);
constexpr DdResult DDERR_NOTFLIPPABLE = dd_error(17);
constexpr DdResult DDERR_NOTFOUND = dd_error(18);
constexpr DdResult DDERR_SURFACELOST = dd_error(19);
constexpr DdResult DDERR_SURFACEBUSY = dd_error(20);
constexpr DdResult DDERR_NOTLOCKED = dd_error(21);
constexpr DdResult DDERR_CANTLOCKSURFACE = dd_error(22);
constexpr DdResult DDERR_WASSTILLDRAWING = dd_error(23);
constexpr DdResult DDERR_NOTPALETTIZED = dd_error(24);
constexpr DdResult DDERR_NOPALETTEATTACHED = dd_error(25);
constexpr DdResult DDERR_NOSTRETCHHW = dd_error(26);
constexpr DdResult DDERR_NODIRECTDRAWHW = dd_error(27);
constexpr DdResult DDERR_UNSUPPORTEDMODE = dd_error(28);
constexpr DdResult DDERR_WRONGMODE = dd_error(29);
constexpr DdResult DDERR_NOVSYNCHW = dd_error(30);
constexpr DdResult E_NOINTERFACE = dd_error(31);

// Capabilities.
constexpr uint32_t DDCAPS_BLT = 0x1, DDCAPS_BLTCOLORFILL = 0x2, DDCAPS_PALETTE = 0x4,
                   DDCAPS_PALETTEVSYNC = 0x8, DDCAPS_NOHARDWARE = 0x10;
struct DdCaps {
    uint32_t caps;
    uint32_t surface_caps;         // DDSCAPS_* the driver can make
    uint32_t video_memory_total;
    uint32_t video_memory_free;
};

// Cooperative levels.
constexpr uint32_t DDSCL_FULLSCREEN = 0x1, DDSCL_NOWINDOWCHANGES = 0x4, DDSCL_NORMAL = 0x8,
                   DDSCL_EXCLUSIVE = 0x10, DDSCL_ALLOWMODEX = 0x40;

// Surface capabilities and descriptions.
constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4, DDSCAPS_COMPLEX = 0x8, DDSCAPS_FLIP = 0x10,
                   DDSCAPS_FRONTBUFFER = 0x20, DDSCAPS_OFFSCREENPLAIN = 0x40, DDSCAPS_PRIMARYSURFACE = 0x200,
                   DDSCAPS_SYSTEMMEMORY = 0x800, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_3DDEVICE = 0x2000,
                   DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
                   DDSD_BACKBUFFERCOUNT = 0x20, DDSD_PIXELFORMAT = 0x1000;

struct DdPixelFormat {
    int32_t bpp;              // 8 or 16
    bool palettised;          // 8-bit indices into a palette
    uint32_t r_mask, g_mask, b_mask;
};

struct DdSurfaceDesc {
    uint32_t flags;           // DDSD_*: which fields are given
    uint32_t caps;
    int32_t width, height;
    int32_t back_buffer_count;
    int32_t pitch;            // bytes from one row to the next (Lock fills it)
    DdPixelFormat format;
    void* pixels;             // Lock fills it
};

struct DdRect {
    int32_t left, top, right, bottom;   // right and bottom exclusive
};

constexpr uint32_t DDLOCK_WAIT = 0x1, DDLOCK_READONLY = 0x10, DDLOCK_WRITEONLY = 0x20;
constexpr uint32_t DDFLIP_WAIT = 0x1;
constexpr uint32_t DDBLT_COLORFILL = 0x400, DDBLT_WAIT = 0x1000000;
struct DdBltFx {
    uint32_t fill_colour;     // palette index or 16-bit pixel
};

// Palettes.
constexpr uint32_t DDPCAPS_8BIT = 0x4, DDPCAPS_INITIALIZE = 0x8, DDPCAPS_ALLOW256 = 0x400;
constexpr uint8_t PC_RESERVED = 0x1, PC_EXPLICIT = 0x2, PC_NOCOLLAPSE = 0x4;
struct DdPaletteEntry {
    uint8_t red, green, blue;
    uint8_t flags;            // PC_*; with PC_EXPLICIT, red is a system palette index
};

// ---- the display object ----
DdResult dd_create(DdObject** out);
uint32_t dd_release(DdObject* dd);     // releases what the object still owns at 0
DdResult dd_query_second(DdObject* dd, DdObject2** out);
uint32_t dd2_release(DdObject2* dd2);
DdResult dd2_get_available_vid_mem(DdObject2* dd2, uint32_t caps, uint32_t* total, uint32_t* free);
DdResult dd_get_caps(DdObject* dd, DdCaps* driver, DdCaps* emulation);
DdResult dd_set_cooperative_level(DdObject* dd, WinWindow* window, uint32_t flags);
DdResult dd_set_display_mode(DdObject* dd, int32_t width, int32_t height, int32_t bpp);
DdResult dd_restore_display_mode(DdObject* dd);
// Makes the surface the desktop drew on visible again (flips back if needed).
DdResult dd_flip_to_gdi_surface(DdObject* dd);
// Waits for the next vertical blank (60 a second) on the platform clock.
DdResult dd_get_vertical_blank_status(DdObject* dd, int* in_blank);
DdResult dd_create_surface(DdObject* dd, const DdSurfaceDesc* desc, DdSurface** out);
DdResult dd_create_palette(DdObject* dd, uint32_t caps, const DdPaletteEntry* entries256, DdPalette** out);
DdResult dd_create_clipper(DdObject* dd, uint32_t flags, DdClipper** out);

// ---- surfaces ----
uint32_t dd_surface_release(DdSurface* s);
DdResult dd_surface_get_attached(DdSurface* s, uint32_t caps, DdSurface** out);
DdResult dd_surface_is_lost(DdSurface* s);   // DD_OK or DDERR_SURFACELOST
DdResult dd_surface_restore(DdSurface* s);
DdResult dd_surface_get_desc(DdSurface* s, DdSurfaceDesc* out);
DdResult dd_surface_lock(DdSurface* s, DdSurfaceDesc* out, uint32_t flags);
DdResult dd_surface_unlock(DdSurface* s, void* pixels);
// Swaps the memory of the front surface and its back buffer (target null).
DdResult dd_surface_flip(DdSurface* front, DdSurface* target, uint32_t flags);
// A colour fill (DDBLT_COLORFILL with fx) or a copy of an equal-sized
// rectangle from src. Null rectangles mean the whole surface.
DdResult dd_surface_blt(DdSurface* dst, const DdRect* dst_rect, DdSurface* src, const DdRect* src_rect,
                        uint32_t flags, const DdBltFx* fx);
DdResult dd_surface_set_palette(DdSurface* s, DdPalette* p);
DdResult dd_surface_set_clipper(DdSurface* s, DdClipper* c);

// ---- palettes and clippers ----
uint32_t dd_palette_release(DdPalette* p);
DdResult dd_palette_set_entries(DdPalette* p, uint32_t flags, int first, int count, const DdPaletteEntry* entries);
DdResult dd_palette_get_entries(DdPalette* p, uint32_t flags, int first, int count, DdPaletteEntry* out);
uint32_t dd_clipper_release(DdClipper* c);
DdResult dd_clipper_set_window(DdClipper* c, uint32_t flags, WinWindow* window);

// The screen's device capabilities as the window system reports them: true
// when the screen shows palette indices (the 8-bit modes and the desktop).
bool dd_screen_is_palettised();
