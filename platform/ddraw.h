// Stand-in for the DirectDraw services the game uses: the display drivers
// and their enumeration, the display object and its second interface,
// cooperative levels and the 640x480 display modes (8-bit palettised, 16-bit
// 5:6:5 or 5:5:5), surfaces in memory (a primary surface with one back buffer
// whose flip swaps the two, off-screen surfaces, textures in system or video
// memory within a video-memory budget), clippers, palettes, colour keys, lost
// surfaces, locks, colour fills and copies, and the vertical blank on the
// platform clock.
//
// Outside exclusive mode the primary surface is the desktop: 640x480, 8 bits
// (or the depth dd_set_desktop_depth gives it), palettised at 8 bits, with
// the 20 static system colours in entries 0..9 and 246..255.
// The host shows the primary surface after every change that is visible
// (unlock, flip, blit, palette entries); headless the surfaces stay in memory
// for platform/testing.h to read back.
#pragma once
#include <cstdint>
#include "platform/dxresult.h"

struct WinWindow;
struct DdObject;      // the display object
struct DdObject2;     // its second interface
struct DdSurface;
struct DdPalette;
struct DdClipper;

// Result codes (platform/dxresult.h). The game prints them with "%X" and by name.

// A driver's identity.
struct DdGuid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
};
static_assert(sizeof(DdGuid) == 16);
inline bool dd_guid_equal(const DdGuid& a, const DdGuid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           __builtin_memcmp(a.data4, b.data4, 8) == 0;
}

// Capabilities. The record is filled to the size its first field gives:
// DDCAPS_SIZE_SHORT (the older interface) or sizeof(DdCaps); every field
// lies in the first DDCAPS_SIZE_SHORT bytes.
constexpr uint32_t DDCAPS_BLT = 0x1, DDCAPS_BLTCOLORFILL = 0x2, DDCAPS_PALETTE = 0x4,
                   DDCAPS_PALETTEVSYNC = 0x8, DDCAPS_NOHARDWARE = 0x10, DDCAPS_BANKSWITCHED = 0x20,
                   DDCAPS_COLORKEY = 0x40, DDCAPS_3D = 0x80;
#pragma pack(push, 1)
struct DdCaps {
    uint32_t size;
    uint32_t caps;
    uint32_t surface_caps;         // DDSCAPS_* the driver can make
    uint32_t video_memory_total;
    uint32_t video_memory_free;
    uint8_t reserved[360];
};
#pragma pack(pop)
constexpr uint32_t DDCAPS_SIZE_SHORT = 316;
static_assert(sizeof(DdCaps) == 380);

// Display drivers: the primary display driver (no GUID) first, then the
// others, with their description and name. The call-back returns 1 to go on.
using DdEnumerateFn = int (*)(const DdGuid* guid, const char* description, const char* name, void* context);
DdResult dd_enumerate(DdEnumerateFn fn, void* context);

// Cooperative levels.
constexpr uint32_t DDSCL_FULLSCREEN = 0x1, DDSCL_NOWINDOWCHANGES = 0x4, DDSCL_NORMAL = 0x8,
                   DDSCL_EXCLUSIVE = 0x10, DDSCL_ALLOWMODEX = 0x40;

// Surface capabilities and descriptions.
constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4, DDSCAPS_COMPLEX = 0x8, DDSCAPS_FLIP = 0x10,
                   DDSCAPS_FRONTBUFFER = 0x20, DDSCAPS_OFFSCREENPLAIN = 0x40, DDSCAPS_PRIMARYSURFACE = 0x200,
                   DDSCAPS_SYSTEMMEMORY = 0x800, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_3DDEVICE = 0x2000,
                   DDSCAPS_VIDEOMEMORY = 0x4000, DDSCAPS_ALLOCONLOAD = 0x4000000;
constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
                   DDSD_BACKBUFFERCOUNT = 0x20, DDSD_PIXELFORMAT = 0x1000;

// 8 bits palettised, or 16 bits of RGB by their masks: 5:6:5, 5:5:5,
// 1:5:5:5 and 4:4:4:4 (the alpha mask set: alpha pixels).
struct DdPixelFormat {
    int32_t bpp;              // 8 or 16
    bool palettised;          // 8-bit indices into a palette
    uint32_t r_mask, g_mask, b_mask;
    uint32_t a_mask = 0;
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

// Source colour keys (texels of that value are not drawn).
constexpr uint32_t DDCKEY_SRCBLT = 0x8;
struct DdColourKey {
    uint32_t low, high;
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
// On the primary display driver.
DdResult dd_create(DdObject** out);
// On the driver of that GUID (null: the primary); DDERR_INVALIDDIRECTDRAWGUID
// for a GUID no driver has.
DdResult dd_create_on(const DdGuid* guid, DdObject** out);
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
// The pixel pointer of the lock is at the rectangle's top left (null: the
// whole surface); a rectangle outside the surface is DDERR_INVALIDRECT.
DdResult dd_surface_lock_rect(DdSurface* s, const DdRect* rect, DdSurfaceDesc* out, uint32_t flags);
DdResult dd_surface_unlock(DdSurface* s, void* pixels);
// Swaps the memory of the front surface and its back buffer (target null).
DdResult dd_surface_flip(DdSurface* front, DdSurface* target, uint32_t flags);
// A colour fill (DDBLT_COLORFILL with fx) or a copy of an equal-sized
// rectangle from src. Null rectangles mean the whole surface.
DdResult dd_surface_blt(DdSurface* dst, const DdRect* dst_rect, DdSurface* src, const DdRect* src_rect,
                        uint32_t flags, const DdBltFx* fx);
DdResult dd_surface_set_palette(DdSurface* s, DdPalette* p);
DdResult dd_surface_set_clipper(DdSurface* s, DdClipper* c);
// DDCKEY_SRCBLT with a key, or with null to clear it.
DdResult dd_surface_set_colour_key(DdSurface* s, uint32_t flags, const DdColourKey* key);

// ---- palettes and clippers ----
uint32_t dd_palette_release(DdPalette* p);
DdResult dd_palette_set_entries(DdPalette* p, uint32_t flags, int first, int count, const DdPaletteEntry* entries);
DdResult dd_palette_get_entries(DdPalette* p, uint32_t flags, int first, int count, DdPaletteEntry* out);
uint32_t dd_clipper_release(DdClipper* c);
DdResult dd_clipper_set_window(DdClipper* c, uint32_t flags, WinWindow* window);

// The screen's device capabilities as the window system reports them: true
// when the screen shows palette indices (the 8-bit modes and the desktop).
bool dd_screen_is_palettised();
// The desktop's depth (8 or 16 bits): what a windowed program draws on. The
// programs that draw 16-bit frames set 16 before they open the display.
void dd_set_desktop_depth(int bpp);
