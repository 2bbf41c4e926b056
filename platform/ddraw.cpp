// DirectDraw stand-in: display objects, surfaces, palettes and clippers in
// fixed pools, pixels in plain memory, shown through the host.
#include "platform/ddraw.h"
#include <cstdlib>
#include <cstring>
#include "platform/ddraw_internal.h"
#include "platform/failure.h"
#include "platform/host.h"
#include "platform/test_script.h"
#include "platform/testing.h"
#include "platform/win32.h"

// Keeps display objects, surfaces, palettes and clippers as reference-counted slots in static
// arrays, with a pointer to the slot as the handle. An entry point typically checks its arguments,
// lets injected() report a failure a test has asked for, and only then changes state. Whatever
// alters the primary surface or its palette ends in show_screen, which hands pixels and colours to
// the host. The exclusive owner, the mode's depth and the video memory in use are shared by all
// objects, and a change of depth marks surfaces lost until they are restored. A program must set a
// cooperative level before it makes a primary surface, and hold exclusive mode before it changes
// the display mode or makes a flip chain.
struct DdObject {
    bool live;
    uint32_t refs;
    uint32_t coop;
    WinWindow* window;
    int driver;            // 0 the primary display driver, else 1 + its index
};

// Shares its owner's fate: each reference held here also holds one on the owner, so the owner
// can't reach zero through balanced releases while this is in use.
struct DdObject2 {
    bool live;
    uint32_t refs;
    DdObject* owner;
};

// The entries keep exactly what the program gave. Replacements such as the desktop's static
// colours are worked out in shown_palette and never written back here.
struct DdPalette {
    bool live;
    uint32_t refs;
    uint32_t caps;
    DdObject* owner;
    DdPaletteEntry entries[256];
};

// Holds the window for the program; nothing in the drawing code below reads it, so copies and
// fills are not clipped by it.
struct DdClipper {
    bool live;
    uint32_t refs;
    DdObject* owner;
    WinWindow* window;
};

// A flip chain is two slots pointing at each other: the front has `back` set, the back buffer has
// `front` set, and a plain surface has neither. Reference counting, loss and video memory are
// settled on the front, so code given either half goes through chain_front or tests `front` first.
struct DdSurface {
    bool live;
    uint32_t refs;
    DdObject* owner;
    uint32_t caps;
    int32_t width, height, bpp, pitch;
    DdPixelFormat format;
    // Between them the two surfaces of a chain always show the same two blocks, in one order or
    // the other. Memory is therefore freed through `home`, which a flip leaves alone.
    uint8_t* pixels;       // memory shown or drawn now (a flip swaps it)
    uint8_t* home;         // memory the surface was made with (the desktop's for the primary)
    uint32_t vm_bytes;     // video memory taken (the front of a chain holds the chain's)
    // For a chain only the front's `lost` is consulted, while `locked` is kept separately for each
    // half.
    bool lost, locked;
    DdSurface* back;       // front of a flip chain: its back buffer
    DdSurface* front;      // back buffer: the front of its chain
    DdPalette* palette;
    DdClipper* clipper;
    bool has_key;
    // Meaningful only while has_key is set; 0 is also a possible key, so it can't stand for
    // "none".
    uint32_t key;
};

constexpr int MAX_OBJECTS = 4;
constexpr int MAX_SURFACES = 1536;
constexpr int MAX_PALETTES = 640;
constexpr int MAX_CLIPPERS = 4;
constexpr int SCREEN_W = 640, SCREEN_H = 480;
constexpr uint32_t DEFAULT_VIDEO_MEMORY = 4u << 20;

// Static storage starts zeroed, so every slot begins with `live` false. Clearing a slot to its
// default value is also how it is given back.
static DdObject objects[MAX_OBJECTS];
// Parallel to `objects`: the second interface of objects[i] is seconds[i], so an object has at
// most one.
static DdObject2 seconds[MAX_OBJECTS];
static DdSurface surfaces[MAX_SURFACES];
static DdPalette palettes[MAX_PALETTES];
static DdClipper clippers[MAX_CLIPPERS];

// The screen: the display mode, who holds exclusive mode, the video memory.
static int32_t desktop_bpp = 8;
// Depth of the current mode, and the default depth of new surfaces. It differs from desktop_bpp
// only while an exclusive owner has changed it.
static int32_t mode_bpp = 8;
// Makes the default 16-bit layout 5-5-5 instead of 5-6-5. Surfaces copy their format when made, so
// a later change does not reach them.
static bool front_555;
// Makes dd2_get_available_vid_mem report the whole total as free, whatever surfaces have taken.
// The accounting itself goes on unchanged.
static bool fixed_free;
// Null means the desktop is showing, which also decides whether the static colours override the
// program's palette.
static DdObject* exclusive_owner;
static uint32_t video_memory_total = DEFAULT_VIDEO_MEMORY;
// Goes up in take_video_memory and down in destroy_surface by the front's vm_bytes; the two must
// match for the figure to return to 0.
static uint32_t video_memory_used;
// Extra bytes at the end of each row of new surfaces, so that code taking the pitch to be the
// width in bytes shows itself in tests.
static int32_t pitch_padding;

// Windows' 20 static colours: entries 0..9 and 246..255 of the desktop palette.
static const uint8_t STATIC_COLOURS[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// ---- failures asked for by tests ----

static TestingFailure failures[TESTING_DD_CALL_COUNT];

// Callers treat a non-zero result as the error to return. The call sits after the argument checks
// and before any change of state, so an injected failure leaves things as they were.
static DdResult injected(TestingDdCall call) { return testing_failure_take(failures[call], DDERR_GENERIC); }

static TestingDdCounts counts;
static TestingPaletteHook palette_hook;

// Display drivers beside the primary one.
constexpr int MAX_DRIVERS = 8;
static TestingDdDriver drivers[MAX_DRIVERS];
static int driver_count;
// The primary driver has no entry in `drivers`, so its bank-switched flag is kept apart.
static bool primary_bank_switched;

static bool ops_on;
static int op_count;
static TestingDdOp ops[TESTING_DD_OPS_MAX];

// Counting goes on after the array is full, so op_count can exceed TESTING_DD_OPS_MAX and a reader
// must limit its loop to the array's size.
static void log_op(const TestingDdOp& op) {
    if (!ops_on) return;
    if (op_count < TESTING_DD_OPS_MAX) ops[op_count] = op;
    op_count++;
}

// Every surface but textures, which this display never loses.
static void lose_surfaces() {
    for (DdSurface& s : surfaces)
        if (s.live && !(s.caps & DDSCAPS_TEXTURE)) s.lost = true;
}

// The layout a surface gets when its description names none. For 16 bits the only difference
// between the two is the red and green masks.
static DdPixelFormat pixel_format(int32_t bpp) {
    if (bpp == 8) return DdPixelFormat{8, true, 0, 0, 0, 0};
    if (front_555) return DdPixelFormat{16, false, 0x7C00, 0x03E0, 0x001F, 0};
    return DdPixelFormat{16, false, 0xF800, 0x07E0, 0x001F, 0};
}

// The 16-bit layouts surfaces can have.
static bool known_rgb16(const DdPixelFormat& f) {
    static const uint32_t masks[][4] = {{0xF800, 0x07E0, 0x001F, 0},      {0x7C00, 0x03E0, 0x001F, 0},
                                        {0x7C00, 0x03E0, 0x001F, 0x8000}, {0x0F00, 0x00F0, 0x000F, 0xF000}};
    for (const auto& m : masks)
        if (f.r_mask == m[0] && f.g_mask == m[1] && f.b_mask == m[2] && f.a_mask == m[3]) return true;
    return false;
}

// ---- showing ----

static DdSurface* find_primary() {
    for (DdSurface& s : surfaces)
        if (s.live && (s.caps & DDSCAPS_PRIMARYSURFACE)) return &s;
    return nullptr;
}

// Valid only for an index is_static_index accepts. The upper ten follow the lower ten in the
// table: 246 gives 246 - 236 = 10, and 255 gives 19.
static void static_colour(int i, uint8_t* rgb) {
    const uint8_t* c = STATIC_COLOURS[i < 10 ? i : i - 236];
    memcpy(rgb, c, 3);
}

static bool is_static_index(int i) { return i < 10 || i > 245; }

// Works out the 768 bytes of colour in two passes: first a base table from the static colours and
// the palette, then the entries that refer to another entry. With no palette, the entries that are
// not static come out black.
static void shown_palette(uint8_t* rgb) {
    DdSurface* primary = find_primary();
    DdPalette* p = primary ? primary->palette : nullptr;
    // On the desktop the system's colours win at both ends; in exclusive mode the program's
    // palette is used there too, apart from the black and white case below.
    bool desktop = !exclusive_owner;
    uint8_t base[768];
    for (int i = 0; i < 256; i++) {
        uint8_t* c = base + 3 * i;
        if (desktop && is_static_index(i)) {
            static_colour(i, c);
        } else if (p) {
            c[0] = p->entries[i].red;
            c[1] = p->entries[i].green;
            c[2] = p->entries[i].blue;
        } else {
            c[0] = c[1] = c[2] = 0;
        }
    }
    // Without ALLOW256 an exclusive palette keeps black and white at the ends.
    if (p && !desktop && !(p->caps & DDPCAPS_ALLOW256)) {
        memset(base, 0, 3);
        // Byte 765 is 3 * 255, the red of the last entry.
        memset(base + 765, 255, 3);
    }
    // The second pass reads `base` and writes `rgb`, so a reference yields the first-pass colour
    // of its target, whatever the order of the entries.
    memcpy(rgb, base, 768);
    if (!p) return;
    // In an explicit entry `red` is an index, not a colour: one with red 20 shows what base entry
    // 20 holds. Entries taken over by static colours are passed over, so the desktop's ends stay
    // intact.
    for (int i = 0; i < 256; i++)
        if ((p->entries[i].flags & PC_EXPLICIT) && !(desktop && is_static_index(i)))
            memcpy(rgb + 3 * i, base + 3 * p->entries[i].red, 3);
}

// Does nothing without a primary. The test script is told of each showing even when headless, so
// scripts that wait for the screen run the same without a window; only the palette work and
// host_show are left out.
static void show_screen() {
    DdSurface* primary = find_primary();
    if (!primary) return;
    test_script_screen_shown();
    if (host_headless()) return;
    uint8_t rgb[768];
    shown_palette(rgb);
    // The host is told 15 for 5-5-5. The green mask tells the two apart: 0x03E0 has five bits,
    // while 5-6-5 has 0x07E0.
    int bpp = primary->bpp == 16 && primary->format.g_mask == 0x03E0 ? 15 : primary->bpp;
    host_show(primary->pixels, primary->width, primary->height, primary->pitch, bpp, rgb);
}

// True for the front of the shown chain only. Drawing into its back buffer shows nothing until a
// flip.
static bool is_visible(const DdSurface* s) { return s && (s->caps & DDSCAPS_PRIMARYSURFACE); }

// A palette not attached to the primary changes nothing on screen, so it is neither counted nor
// shown. The hook receives the colours after static, black-and-white and explicit entries are
// resolved, not the raw entries.
static void palette_changed(DdPalette* p) {
    DdSurface* primary = find_primary();
    if (!primary || primary->palette != p) return;
    counts.palette_changes++;
    if (palette_hook) {
        uint8_t rgb[768];
        shown_palette(rgb);
        palette_hook(rgb);
    }
    show_screen();
}

// ---- objects ----

static bool valid(const DdObject* dd) { return dd && dd >= objects && dd < objects + MAX_OBJECTS && dd->live; }
static bool valid(const DdSurface* s) { return s && s >= surfaces && s < surfaces + MAX_SURFACES && s->live; }
static bool valid(const DdPalette* p) { return p && p >= palettes && p < palettes + MAX_PALETTES && p->live; }
static bool valid(const DdClipper* c) { return c && c >= clippers && c < clippers + MAX_CLIPPERS && c->live; }

// The primary driver comes first and has a null GUID, the value dd_create_on takes for it. A zero
// return from the call-back ends the list early, which still counts as success.
DdResult dd_enumerate(DdEnumerateFn fn, void* context) {
    if (!fn) return DDERR_INVALIDPARAMS;
    if (!fn(nullptr, "Primary Display Driver", "display", context)) return DD_OK;
    for (int i = 0; i < driver_count; i++)
        if (!fn(&drivers[i].guid, drivers[i].description, drivers[i].name, context)) break;
    return DD_OK;
}

// The object remembers its driver as index plus one, keeping 0 for the primary: a GUID found at
// drivers[2] gives 3. A null GUID skips the search.
DdResult dd_create_on(const DdGuid* guid, DdObject** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    int driver = 0;
    if (guid) {
        while (driver < driver_count && !dd_guid_equal(drivers[driver].guid, *guid)) driver++;
        if (driver == driver_count) return DDERR_INVALIDDIRECTDRAWGUID;
        driver++;
    }
    if (DdResult r = injected(TESTING_DD_CREATE)) return r;
    for (DdObject& o : objects)
        if (!o.live) {
            o = DdObject{true, 1, 0, nullptr, driver};
            *out = &o;
            return DD_OK;
        }
    return DDERR_OUTOFMEMORY;
}

DdResult dd_create(DdObject** out) { return dd_create_on(nullptr, out); }

// Expects a front or a plain surface, never a back buffer, and ignores reference counts. The
// attached back buffer goes with it, whatever references are still held on it.
static void destroy_surface(DdSurface* s) {
    if (!s->live) return;
    if (DdSurface* b = s->back) {
        // `home` rather than `pixels`: after an odd number of flips the two surfaces' `pixels` are
        // exchanged, but each `home` still names its own block.
        free(b->home);
        if (b->palette) dd_palette_release(b->palette);
        if (b->clipper) dd_clipper_release(b->clipper);
        *b = DdSurface{};
    }
    free(s->home);
    // Covers both buffers of a chain, since the back buffer's own vm_bytes is 0.
    video_memory_used -= s->vm_bytes;
    if (s->palette) dd_palette_release(s->palette);
    if (s->clipper) dd_clipper_release(s->clipper);
    *s = DdSurface{};
}

// Harmless for an object that isn't the owner, so callers need not check. Surfaces are lost only
// when the depth really goes back to another value.
static void leave_exclusive(DdObject* dd) {
    if (exclusive_owner != dd) return;
    exclusive_owner = nullptr;
    if (mode_bpp != desktop_bpp) {
        mode_bpp = desktop_bpp;
        lose_surfaces();
    }
    host_set_fullscreen(false);
}

// At the last reference everything the object made goes too, whatever references remain on those
// things.
uint32_t dd_release(DdObject* dd) {
    if (!valid(dd)) return 0;
    if (--dd->refs) return dd->refs;
    // Surfaces go before palettes and clippers, because destroying one gives back its references
    // to them. Back buffers are skipped here; their front takes them along.
    for (DdSurface& s : surfaces)
        if (s.live && s.owner == dd && !s.front) destroy_surface(&s);
    for (DdPalette& p : palettes)
        if (p.live && p.owner == dd) p = DdPalette{};
    for (DdClipper& c : clippers)
        if (c.live && c.owner == dd) c = DdClipper{};
    for (DdObject2& d2 : seconds)
        if (d2.live && d2.owner == dd) d2 = DdObject2{};
    // Comes after the object's own surfaces are gone, so a depth change here marks only the
    // surfaces of other objects as lost.
    leave_exclusive(dd);
    *dd = DdObject{};
    return 0;
}

// The slot is made on first use with no references and then counted like any later query. Repeated
// queries give the same pointer.
DdResult dd_query_second(DdObject* dd, DdObject2** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!valid(dd)) return DDERR_INVALIDOBJECT;
    if (DdResult r = injected(TESTING_DD_QUERY_SECOND)) return r;
    DdObject2& d2 = seconds[dd - objects];
    if (!d2.live) d2 = DdObject2{true, 0, dd};
    d2.refs++;
    dd->refs++;
    *out = &d2;
    return DD_OK;
}

uint32_t dd2_release(DdObject2* d2) {
    if (!d2 || !d2->live) return 0;
    // Read before the slot is cleared. The owner is released last because its final release clears
    // the slot as well.
    DdObject* owner = d2->owner;
    uint32_t left = --d2->refs;
    if (!left) *d2 = DdObject2{};
    dd_release(owner);
    return left;
}

// Either output may be null. The surface caps are ignored, as there is a single pool of video
// memory.
DdResult dd2_get_available_vid_mem(DdObject2* d2, uint32_t, uint32_t* total, uint32_t* free_bytes) {
    if (!d2 || !d2->live) return DDERR_INVALIDOBJECT;
    if (DdResult r = injected(TESTING_DD_VIDEO_MEMORY)) return r;
    if (total) *total = video_memory_total;
    if (free_bytes) *free_bytes = fixed_free ? video_memory_total : video_memory_total - video_memory_used;
    return DD_OK;
}

static bool caps_size_ok(const DdCaps* c) { return !c || c->size == DDCAPS_SIZE_SHORT || c->size == sizeof(DdCaps); }

// Builds a full record and copies only out->size bytes, so callers with the short record aren't
// overrun. The size must have passed caps_size_ok first.
static void fill_caps(DdCaps* out, bool hardware, int driver) {
    DdCaps c{};
    bool no_hardware = driver ? drivers[driver - 1].no_hardware : false;
    bool bank = driver ? drivers[driver - 1].bank_switched : primary_bank_switched;
    // Emulation caps, and drivers marked as having no hardware, lose flipping, 3D and video memory
    // and report zero for both memory figures.
    hardware = hardware && !no_hardware;
    c.size = out->size;
    c.caps = DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_PALETTE | DDCAPS_COLORKEY |
             (hardware ? DDCAPS_PALETTEVSYNC | DDCAPS_3D : DDCAPS_NOHARDWARE) | (bank ? DDCAPS_BANKSWITCHED : 0);
    c.surface_caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY | DDSCAPS_BACKBUFFER |
                     DDSCAPS_COMPLEX | DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE |
                     (hardware ? DDSCAPS_FLIP | DDSCAPS_VIDEOMEMORY : 0);
    c.video_memory_total = hardware ? video_memory_total : 0;
    c.video_memory_free = hardware ? video_memory_total - video_memory_used : 0;
    memcpy(static_cast<void*>(out), &c, out->size);
}

// Either record may be null but not both. Both sizes are checked before either is filled, so a bad
// second one leaves the first untouched.
DdResult dd_get_caps(DdObject* dd, DdCaps* driver, DdCaps* emulation) {
    if (!valid(dd)) return DDERR_INVALIDOBJECT;
    if (!driver && !emulation) return DDERR_INVALIDPARAMS;
    if (!caps_size_ok(driver) || !caps_size_ok(emulation)) return DDERR_INVALIDPARAMS;
    if (DdResult r = injected(TESTING_DD_GET_CAPS)) return r;
    if (driver) fill_caps(driver, true, dd->driver);
    if (emulation) fill_caps(emulation, false, dd->driver);
    return DD_OK;
}

DdResult dd_set_cooperative_level(DdObject* dd, WinWindow* window, uint32_t flags) {
    if (!valid(dd)) return DDERR_INVALIDOBJECT;
    bool exclusive = flags & DDSCL_EXCLUSIVE;
    bool normal = flags & DDSCL_NORMAL;
    // Exactly one of exclusive and normal must be given: equal values mean both or neither.
    // Exclusive also needs the full-screen flag.
    if (exclusive == normal || (exclusive && !(flags & DDSCL_FULLSCREEN))) return DDERR_INVALIDPARAMS;
    if (exclusive && !window) return DDERR_NOHWND;
    if (DdResult r = injected(TESTING_DD_SET_COOPERATIVE)) return r;
    if (exclusive && exclusive_owner && exclusive_owner != dd) return DDERR_EXCLUSIVEMODEALREADYSET;
    dd->coop = flags;
    dd->window = window;
    if (exclusive) {
        // The host is switched only on gaining exclusive mode, so setting the level again while
        // owner does not repeat it.
        if (exclusive_owner != dd) host_set_fullscreen(true);
        exclusive_owner = dd;
    } else {
        leave_exclusive(dd);
    }
    // Ownership decides whether static colours cover the palette, so the picture can change
    // although no pixel has.
    show_screen();
    return DD_OK;
}

// Only 640 by 480 at 8 or 16 bits is accepted. Existing surfaces keep their own depth, so a
// primary made before a change of depth is lost and can't be restored in the new mode.
DdResult dd_set_display_mode(DdObject* dd, int32_t width, int32_t height, int32_t bpp) {
    if (!valid(dd)) return DDERR_INVALIDOBJECT;
    if (exclusive_owner != dd) return DDERR_NOEXCLUSIVEMODE;
    if (width != SCREEN_W || height != SCREEN_H || (bpp != 8 && bpp != 16)) return DDERR_INVALIDMODE;
    if (DdResult r = injected(TESTING_DD_SET_DISPLAY_MODE)) return r;
    if (bpp != mode_bpp) {
        mode_bpp = bpp;
        lose_surfaces();
    }
    return DD_OK;
}

// Exclusive mode is kept; only the depth returns. For an object that isn't the owner this succeeds
// and does nothing.
DdResult dd_restore_display_mode(DdObject* dd) {
    if (!valid(dd)) return DDERR_INVALIDOBJECT;
    if (exclusive_owner == dd && mode_bpp != desktop_bpp) {
        mode_bpp = desktop_bpp;
        lose_surfaces();
    }
    return DD_OK;
}

// Brings back the block the primary was made with. With two buffers, `pixels` differing from
// `home` means the back buffer holds that block, so exchanging the two is enough.
DdResult dd_flip_to_gdi_surface(DdObject* dd) {
    if (!valid(dd)) return DDERR_INVALIDOBJECT;
    if (DdResult r = injected(TESTING_DD_FLIP_TO_GDI)) return r;
    DdSurface* primary = find_primary();
    if (!primary) return DDERR_NOTFOUND;
    // Counts calls that find a primary, including those with nothing to exchange and those that
    // then report a lost surface.
    counts.gdi_flips++;
    if (primary->back && primary->pixels != primary->home) {
        if (primary->lost) return DDERR_SURFACELOST;
        primary->back->pixels = primary->pixels;
        primary->pixels = primary->home;
        show_screen();
    }
    return DD_OK;
}

// Waits for the next blank rather than sampling the present moment, so it reports being in the
// blank and a polling loop ends at its first call.
DdResult dd_get_vertical_blank_status(DdObject* dd, int* in_blank) {
    if (!valid(dd) || !in_blank) return DDERR_INVALIDPARAMS;
    if (DdResult r = injected(TESTING_DD_VERTICAL_BLANK)) return r;
    // The next blank of a 60 Hz display on the platform clock.
    uint32_t now = timeGetTime();
    // Time is measured in units where one frame is 1000 and a millisecond is 60. The product is
    // 64-bit because it passes 32 bits after about 20 hours of clock.
    uint32_t phase = uint32_t((uint64_t(now) * 60) % 1000);
    // Rounds up to whole milliseconds. From time 0 the waits are 17, 17 and 16: at 17 the phase is
    // 20 and (980 + 59) / 60 = 17, at 34 it is 40 and the result is 16, which makes three frames
    // in 50 ms.
    uint32_t wait = (1000 - phase + 59) / 60;
    platform_wait(wait ? wait : 1);
    counts.vertical_blanks++;
    *in_blank = 1;
    return DD_OK;
}

// ---- surfaces ----

static DdSurface* new_surface() {
    for (DdSurface& s : surfaces)
        if (!s.live) return &s;
    return nullptr;
}

// Zeroed, so a new surface starts as index 0 or black. Null when memory runs out.
static uint8_t* new_pixels(int32_t pitch, int32_t height) {
    return static_cast<uint8_t*>(calloc(size_t(pitch) * size_t(height), 1));
}

static DdResult take_video_memory(uint32_t bytes) {
    // Compares with what is left instead of adding to what is used, so a large request can't wrap
    // the sum.
    if (bytes > video_memory_total - video_memory_used) return DDERR_OUTOFVIDEOMEMORY;
    video_memory_used += bytes;
    return DD_OK;
}

// Does all the checks before anything is allocated. A primary returns early because its size and
// depth come from the mode, and those fields of the description are ignored.
static DdResult check_surface_desc(DdObject* dd, const DdSurfaceDesc* d) {
    if (!valid(dd)) return DDERR_INVALIDOBJECT;
    if (!d || !(d->flags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
    if (d->caps & DDSCAPS_PRIMARYSURFACE) {
        if (!dd->coop) return DDERR_NOCOOPERATIVELEVELSET;
        if (find_primary()) return DDERR_PRIMARYSURFACEALREADYEXISTS;
        if (d->caps & DDSCAPS_FLIP) {
            if (!(d->caps & DDSCAPS_COMPLEX) || !(d->flags & DDSD_BACKBUFFERCOUNT)) return DDERR_INVALIDCAPS;
            if (exclusive_owner != dd) return DDERR_NOEXCLUSIVEMODE;
            // Exactly one back buffer: the structures and dd_surface_flip handle a pair, not a
            // longer chain.
            if (d->back_buffer_count != 1) return DDERR_UNSUPPORTED;
        }
        return DD_OK;
    }
    if (d->caps & DDSCAPS_FLIP) return DDERR_INVALIDCAPS;
    if (!(d->flags & DDSD_WIDTH) || !(d->flags & DDSD_HEIGHT) || d->width <= 0 || d->height <= 0 ||
        d->width > 4096 || d->height > 4096)
        return DDERR_INVALIDPARAMS;
    // Textures have a tighter limit than other surfaces: 512 by 512 passes, 513 by 512 does not.
    if ((d->caps & DDSCAPS_TEXTURE) && (d->width > 512 || d->height > 512)) return DDERR_TOOBIGSIZE;
    if (d->flags & DDSD_PIXELFORMAT) {
        const DdPixelFormat& f = d->format;
        bool zero_masks = !f.r_mask && !f.g_mask && !f.b_mask && !f.a_mask;
        // Eight bits must be palettised unless the surface is plain off-screen. Sixteen bits must
        // not be palettised, and need either a known layout or all-zero masks, which ask for the
        // default one.
        if (f.bpp == 8 ? !f.palettised && !(d->caps & DDSCAPS_OFFSCREENPLAIN)
                       : f.bpp != 16 || f.palettised || (!zero_masks && !known_rgb16(f)))
            return DDERR_INVALIDPIXELFORMAT;
    }
    return DD_OK;
}

// A single creation can match several failure points: a chain asked for in video memory passes all
// three, the general one first.
static DdResult injected_create(const DdSurfaceDesc* d) {
    if (DdResult r = injected(TESTING_DD_CREATE_SURFACE)) return r;
    if ((d->caps & DDSCAPS_FLIP))
        if (DdResult r = injected(TESTING_DD_CREATE_FLIP_CHAIN)) return r;
    if ((d->caps & DDSCAPS_VIDEOMEMORY))
        if (DdResult r = injected(TESTING_DD_CREATE_VIDEO_SURFACE)) return r;
    return DD_OK;
}

// Memory is charged first, then slots and pixels are found, and a failure there undoes the charge.
// Slots are filled only when everything is in hand, so no half-made surface is left.
DdResult dd_create_surface(DdObject* dd, const DdSurfaceDesc* d, DdSurface** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (DdResult r = check_surface_desc(dd, d)) return r;
    if (DdResult r = injected_create(d)) return r;
    bool primary = d->caps & DDSCAPS_PRIMARYSURFACE;
    bool chain = d->caps & DDSCAPS_FLIP;
    int32_t w = primary ? SCREEN_W : d->width, h = primary ? SCREEN_H : d->height;
    int32_t bpp = primary || !(d->flags & DDSD_PIXELFORMAT) ? mode_bpp : d->format.bpp;
    DdPixelFormat format = pixel_format(bpp);
    // Without this the surface would keep the mode's default layout. Zero masks fail the test and
    // so do keep it.
    if (!primary && (d->flags & DDSD_PIXELFORMAT) && bpp == 16 && known_rgb16(d->format)) format = d->format;
    // Without padding a 640-wide row is 640 bytes at 8 bits and 1280 at 16.
    int32_t pitch = w * (bpp / 8) + pitch_padding;
    // A chain pays for both buffers at once: at 640 by 480 and 8 bits that is 640 * 480 * 2 =
    // 614400 bytes.
    uint32_t bytes = uint32_t(pitch) * uint32_t(h) * (chain ? 2 : 1);
    // Flip chains live in video memory; so does what asks for it, and an
    // off-screen surface goes there while it fits.
    bool in_video = chain || (d->caps & DDSCAPS_VIDEOMEMORY) ||
                    (!primary && !(d->caps & DDSCAPS_SYSTEMMEMORY) && bytes <= video_memory_total - video_memory_used);
    if (in_video)
        if (DdResult r = take_video_memory(bytes)) return r;
    DdSurface* s = new_surface();
    // Outside a chain `b` is just `s`, so the single test of `s && b` below covers both cases.
    DdSurface* b = chain ? nullptr : s;
    // Neither slot is marked live yet, so the search has to step over `s` itself.
    if (chain)
        for (DdSurface& t : surfaces)
            if (!t.live && &t != s) { b = &t; break; }
    uint8_t* mem = s && b ? new_pixels(pitch, h) : nullptr;
    uint8_t* back_mem = chain && mem ? new_pixels(pitch, h) : nullptr;
    // Also reached when the pool has no free slot, since `mem` then stays null; freeing null is
    // harmless.
    if (!mem || (chain && !back_mem)) {
        free(mem);
        if (in_video) video_memory_used -= bytes;
        return DDERR_OUTOFMEMORY;
    }
    uint32_t caps = d->caps | (in_video ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    *s = DdSurface{true, 1, dd, caps | (chain ? DDSCAPS_FRONTBUFFER : 0), w, h, bpp, pitch, format, mem, mem,
                   in_video ? bytes : 0, false, false, nullptr, nullptr, nullptr, nullptr, false, 0};
    if (chain) {
        // Dropping the primary flag keeps find_primary and is_visible from taking the back buffer
        // for the screen.
        uint32_t back_caps = (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER;
        *b = DdSurface{true, 0, dd, back_caps, w, h, bpp, pitch, format, back_mem, back_mem,
                       0, false, false, nullptr, s, nullptr, nullptr, false, 0};
        // The back buffer starts with no references of its own; dd_surface_get_attached adds them.
        s->back = b;
    }
    *out = s;
    if (primary) show_screen();
    return DD_OK;
}

// Releasing a back buffer never frees it, even at zero, and further releases stay at zero. Only
// the front's last reference destroys the chain.
uint32_t dd_surface_release(DdSurface* s) {
    if (!valid(s)) return 0;
    if (s->front) {
        // An attached back buffer lives as long as its chain.
        if (s->refs) s->refs--;
        return s->refs;
    }
    if (--s->refs) return s->refs;
    destroy_surface(s);
    return 0;
}

DdResult dd_surface_get_attached(DdSurface* s, uint32_t caps, DdSurface** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!valid(s)) return DDERR_INVALIDOBJECT;
    if (DdResult r = injected(TESTING_DD_GET_ATTACHED)) return r;
    if (!s->back || !(caps & DDSCAPS_BACKBUFFER)) return DDERR_NOTFOUND;
    // The reference is the caller's to release, though the pointer is good only while the front
    // lives.
    s->back->refs++;
    *out = s->back;
    return DD_OK;
}

// Gives the surface whose `lost` flag counts: the front for a back buffer, otherwise the surface
// itself.
static DdSurface* chain_front(DdSurface* s) { return s->front ? s->front : s; }

DdResult dd_surface_is_lost(DdSurface* s) {
    if (!valid(s)) return DDERR_INVALIDOBJECT;
    return chain_front(s)->lost ? DDERR_SURFACELOST : DD_OK;
}

// Either half restores the whole chain. The pixels were never freed, so they keep their contents
// here.
DdResult dd_surface_restore(DdSurface* s) {
    if (!valid(s)) return DDERR_INVALIDOBJECT;
    if (DdResult r = injected(TESTING_DD_RESTORE)) return r;
    DdSurface* f = chain_front(s);
    // A primary's depth is fixed when it is made, so it can't come back under another mode: the
    // program must return to the old depth or make a new surface.
    if ((f->caps & DDSCAPS_PRIMARYSURFACE) && f->bpp != mode_bpp) return DDERR_WRONGMODE;
    f->lost = false;
    return DD_OK;
}

// Leaves the pixel pointer at its default; only a lock fills it in.
static void describe(const DdSurface* s, DdSurfaceDesc* out) {
    *out = DdSurfaceDesc{};
    out->flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    out->caps = s->caps;
    out->width = s->width;
    out->height = s->height;
    out->pitch = s->pitch;
    out->format = s->format;
}

DdResult dd_surface_get_desc(DdSurface* s, DdSurfaceDesc* out) {
    if (!valid(s) || !out) return DDERR_INVALIDPARAMS;
    describe(s, out);
    return DD_OK;
}

static bool rect_inside(const DdRect& r, const DdSurface* s);

// One lock at a time for each surface, whatever rectangle was asked for. The description gives the
// whole surface's size and pitch even for a part.
DdResult dd_surface_lock_rect(DdSurface* s, const DdRect* rect, DdSurfaceDesc* out, uint32_t) {
    if (!valid(s) || !out) return DDERR_INVALIDPARAMS;
    if (rect && !rect_inside(*rect, s)) return DDERR_INVALIDRECT;
    if (chain_front(s)->lost) return DDERR_SURFACELOST;
    if (s->locked) return DDERR_SURFACEBUSY;
    if (DdResult r = injected(TESTING_DD_LOCK)) return r;
    s->locked = true;
    counts.locks++;
    describe(s, out);
    out->pixels = s->pixels;
    // The pointer is to the rectangle's top left pixel. At 16 bits with pitch 1280, left 10 and
    // top 2 give 2 * 1280 + 10 * 2 = 2580 bytes in.
    if (rect) out->pixels = s->pixels + size_t(rect->top) * s->pitch + size_t(rect->left) * (s->bpp / 8);
    return DD_OK;
}

DdResult dd_surface_lock(DdSurface* s, DdSurfaceDesc* out, uint32_t flags) {
    return dd_surface_lock_rect(s, nullptr, out, flags);
}

DdResult dd_surface_unlock(DdSurface* s, void*) {
    if (!valid(s)) return DDERR_INVALIDOBJECT;
    if (!s->locked) return DDERR_NOTLOCKED;
    s->locked = false;
    // Pixels written under a lock reach the screen only here.
    if (is_visible(s)) show_screen();
    return DD_OK;
}

// Exchanges the memory of the two surfaces and copies nothing, so after a flip the back buffer
// holds the picture shown before. Pointers from an earlier lock then belong to the other surface.
DdResult dd_surface_flip(DdSurface* front, DdSurface* target, uint32_t) {
    if (!valid(front)) return DDERR_INVALIDOBJECT;
    if (!front->back || (target && target != front->back)) return DDERR_NOTFLIPPABLE;
    if (exclusive_owner != front->owner) return DDERR_NOEXCLUSIVEMODE;
    if (front->lost) return DDERR_SURFACELOST;
    // A flip under a lock would move the locked memory to the other surface while the program is
    // still writing to it.
    if (front->locked || front->back->locked) return DDERR_SURFACEBUSY;
    if (DdResult r = injected(TESTING_DD_FLIP)) return r;
    uint8_t* t = front->pixels;
    front->pixels = front->back->pixels;
    front->back->pixels = t;
    counts.flips++;
    log_op(TestingDdOp{TESTING_DD_OP_FLIP, front, nullptr, {}, {}, 0});
    show_screen();
    return DD_OK;
}

// Edges are half-open: {0, 0, 640, 480} covers a full screen, and right 641 is outside. Empty and
// reversed rectangles are refused, so the loops using them have at least one pixel.
static bool rect_inside(const DdRect& r, const DdSurface* s) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= s->width &&
           r.bottom <= s->height;
}

static void fill_rect(DdSurface* s, const DdRect& r, uint32_t colour) {
    int bytes = s->bpp / 8;
    for (int32_t y = r.top; y < r.bottom; y++) {
        uint8_t* row = s->pixels + size_t(y) * s->pitch + size_t(r.left) * bytes;
        int32_t n = r.right - r.left;
        if (bytes == 1) {
            memset(row, int(colour & 0xFF), size_t(n));
        } else {
            uint16_t v = uint16_t(colour);
            // Copied byte-wise because pitch padding may be odd, which puts some rows at odd
            // addresses.
            for (int32_t x = 0; x < n; x++) memcpy(row + 2 * x, &v, 2);
        }
    }
}

// Relies on the caller having checked that both rectangles have the same size and lie inside their
// surfaces, and that the depths agree; the byte counts come from the destination alone.
static void copy_rect(DdSurface* dst, const DdRect& d, const DdSurface* src, const DdRect& s) {
    int bytes = dst->bpp / 8;
    size_t n = size_t(d.right - d.left) * bytes;
    for (int32_t y = 0; y < d.bottom - d.top; y++)
        memmove(dst->pixels + size_t(d.top + y) * dst->pitch + size_t(d.left) * bytes,
                src->pixels + size_t(s.top + y) * src->pitch + size_t(s.left) * bytes, n);
}

// A missing rectangle means the whole surface. For a fill the source is never looked at and may be
// null, but `fx` is needed for the colour.
DdResult dd_surface_blt(DdSurface* dst, const DdRect* dst_rect, DdSurface* src, const DdRect* src_rect,
                        uint32_t flags, const DdBltFx* fx) {
    if (!valid(dst)) return DDERR_INVALIDOBJECT;
    DdRect d = dst_rect ? *dst_rect : DdRect{0, 0, dst->width, dst->height};
    if (!rect_inside(d, dst)) return DDERR_INVALIDRECT;
    bool fill = flags & DDBLT_COLORFILL;
    if (fill ? !fx : !valid(src)) return DDERR_INVALIDPARAMS;
    if (chain_front(dst)->lost || (!fill && chain_front(src)->lost)) return DDERR_SURFACELOST;
    if (dst->locked || (!fill && src->locked)) return DDERR_SURFACEBUSY;
    if (DdResult r = injected(TESTING_DD_BLT)) return r;
    if (fill) {
        fill_rect(dst, d, fx->fill_colour);
        log_op(TestingDdOp{TESTING_DD_OP_FILL, dst, nullptr, d, {}, fx->fill_colour});
    } else {
        DdRect s = src_rect ? *src_rect : DdRect{0, 0, src->width, src->height};
        if (!rect_inside(s, src)) return DDERR_INVALIDRECT;
        // There is no scaling, so a copy between different sizes is an error rather than a
        // stretch.
        if (s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top) return DDERR_NOSTRETCHHW;
        // Only the depth is compared. Between 16-bit surfaces the raw values are copied without
        // conversion, even when their masks differ.
        if (src->bpp != dst->bpp) return DDERR_INVALIDPIXELFORMAT;
        copy_rect(dst, d, src, s);
        log_op(TestingDdOp{TESTING_DD_OP_COPY, dst, src, d, s, 0});
    }
    counts.blts++;
    if (is_visible(dst)) show_screen();
    return DD_OK;
}

DdResult dd_surface_set_palette(DdSurface* s, DdPalette* p) {
    if (!valid(s) || (p && !valid(p))) return DDERR_INVALIDOBJECT;
    if (s->bpp != 8) return DDERR_NOTPALETTIZED;
    if (DdResult r = injected(TESTING_DD_SET_PALETTE)) return r;
    // The new reference is taken before the old one is given back. Setting the palette already
    // attached would otherwise drop its last reference and clear it when the surface is its only
    // holder.
    if (p) p->refs++;
    if (s->palette) dd_palette_release(s->palette);
    s->palette = p;
    if (is_visible(s)) {
        // Taking a palette away has no new palette to report, so it skips the count and the hook
        // and only shows the screen again.
        if (p) palette_changed(p);
        else show_screen();
    }
    return DD_OK;
}

DdResult dd_surface_set_clipper(DdSurface* s, DdClipper* c) {
    if (!valid(s) || (c && !valid(c))) return DDERR_INVALIDOBJECT;
    if (DdResult r = injected(TESTING_DD_SET_CLIPPER)) return r;
    // Taken before the old one is released, for the same reason as with palettes.
    if (c) c->refs++;
    if (s->clipper) dd_clipper_release(s->clipper);
    s->clipper = c;
    return DD_OK;
}

// A null key turns keying off. Only the low end of the range is kept, so a key is a single pixel
// value.
DdResult dd_surface_set_colour_key(DdSurface* s, uint32_t flags, const DdColourKey* key) {
    if (!valid(s)) return DDERR_INVALIDOBJECT;
    if (!(flags & DDCKEY_SRCBLT)) return DDERR_INVALIDPARAMS;
    s->has_key = key != nullptr;
    s->key = key ? key->low : 0;
    return DD_OK;
}

// Direct access to the memory without a lock or a check for loss. The pointers are borrowed:
// `pixels` changes with a flip, and the palette pointer is null when none is attached.
bool dd_surface_memory(DdSurface* s, DdSurfaceMemory* out) {
    if (!valid(s) || !out) return false;
    *out = DdSurfaceMemory{s->pixels, s->pitch, s->width, s->height, s->format, s->caps, s->has_key, s->key,
                           s->palette ? s->palette->entries : nullptr};
    return true;
}

// Lets a borrower keep the surface alive; dd_surface_release is its counterpart. On a back buffer
// it counts but does not extend the chain's life.
void dd_surface_add_ref(DdSurface* s) {
    if (valid(s)) s->refs++;
}

// For code that draws through dd_surface_memory and so has no unlock to show the result.
void dd_surface_changed(DdSurface* s) {
    if (valid(s) && is_visible(s)) show_screen();
}

// ---- palettes and clippers ----

DdResult dd_create_palette(DdObject* dd, uint32_t caps, const DdPaletteEntry* entries, DdPalette** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!valid(dd)) return DDERR_INVALIDOBJECT;
    if (!(caps & DDPCAPS_8BIT) || !entries) return DDERR_INVALIDPARAMS;
    if (DdResult r = injected(TESTING_DD_CREATE_PALETTE)) return r;
    for (DdPalette& p : palettes)
        if (!p.live) {
            p.live = true;
            p.refs = 1;
            p.caps = caps;
            p.owner = dd;
            // Copies the full 256 entries, so the caller's array must hold that many.
            memcpy(p.entries, entries, sizeof p.entries);
            *out = &p;
            return DD_OK;
        }
    return DDERR_OUTOFMEMORY;
}

// A surface using the palette holds its own reference, so a program may release its own right
// after attaching it.
uint32_t dd_palette_release(DdPalette* p) {
    if (!valid(p)) return 0;
    if (--p->refs) return p->refs;
    *p = DdPalette{};
    return 0;
}

DdResult dd_palette_set_entries(DdPalette* p, uint32_t, int first, int count, const DdPaletteEntry* entries) {
    if (!valid(p)) return DDERR_INVALIDOBJECT;
    if (!entries || first < 0 || count < 0 || first + count > 256) return DDERR_INVALIDPARAMS;
    if (DdResult r = injected(TESTING_DD_SET_ENTRIES)) return r;
    memcpy(p->entries + first, entries, sizeof(DdPaletteEntry) * size_t(count));
    // Takes effect on screen at once when the primary uses this palette, which is how a fade
    // becomes visible without any drawing.
    palette_changed(p);
    return DD_OK;
}

// Gives the entries as stored, not as shown: on the desktop the ends may look different on screen.
DdResult dd_palette_get_entries(DdPalette* p, uint32_t, int first, int count, DdPaletteEntry* out) {
    if (!valid(p)) return DDERR_INVALIDOBJECT;
    if (!out || first < 0 || count < 0 || first + count > 256) return DDERR_INVALIDPARAMS;
    memcpy(out, p->entries + first, sizeof(DdPaletteEntry) * size_t(count));
    return DD_OK;
}

DdResult dd_create_clipper(DdObject* dd, uint32_t, DdClipper** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!valid(dd)) return DDERR_INVALIDOBJECT;
    if (DdResult r = injected(TESTING_DD_CREATE_CLIPPER)) return r;
    for (DdClipper& c : clippers)
        if (!c.live) {
            c = DdClipper{true, 1, dd, nullptr};
            *out = &c;
            return DD_OK;
        }
    return DDERR_OUTOFMEMORY;
}

uint32_t dd_clipper_release(DdClipper* c) {
    if (!valid(c)) return 0;
    if (--c->refs) return c->refs;
    *c = DdClipper{};
    return 0;
}

DdResult dd_clipper_set_window(DdClipper* c, uint32_t, WinWindow* window) {
    if (!valid(c)) return DDERR_INVALIDOBJECT;
    if (DdResult r = injected(TESTING_DD_CLIPPER_WINDOW)) return r;
    c->window = window;
    return DD_OK;
}

// An injected failure reads as "not palettised", since the function has no error to return.
bool dd_screen_is_palettised() {
    if (injected(TESTING_DD_SCREEN_CAPS)) return false;
    return mode_bpp == 8;
}

// Anything but 16 counts as 8. While an object holds exclusive mode only the desktop's value
// changes, and the mode follows when that object leaves.
void dd_set_desktop_depth(int bpp) {
    desktop_bpp = bpp == 16 ? 16 : 8;
    if (!exclusive_owner) mode_bpp = desktop_bpp;
}

// ---- test interface ----

void testing_dd_fail(TestingDdCall call, DdResult result, int times, int after) {
    if (call < 0 || call >= TESTING_DD_CALL_COUNT) return;
    failures[call] = TestingFailure{result, times, after};
}

// The 3D side is reset first, while the surfaces still exist. Forcing each object's count to 1
// makes a single release destroy it with all it made, its second interface included, and leave
// full-screen mode.
void testing_dd_reset() {
    testing_d3d_reset();
    for (DdObject& o : objects)
        if (o.live) {
            o.refs = 1;
            dd_release(&o);
        }
    for (DdSurface& s : surfaces)
        if (s.live && !s.front) destroy_surface(&s);
    for (DdPalette& p : palettes) p = DdPalette{};
    for (DdClipper& c : clippers) c = DdClipper{};
    for (TestingFailure& f : failures) f = TestingFailure{};
    desktop_bpp = mode_bpp = 8;
    exclusive_owner = nullptr;
    video_memory_total = DEFAULT_VIDEO_MEMORY;
    video_memory_used = 0;
    pitch_padding = 0;
    counts = TestingDdCounts{};
    palette_hook = nullptr;
    driver_count = 0;
    primary_bank_switched = false;
    front_555 = false;
    fixed_free = false;
    ops_on = false;
    op_count = 0;
}

void testing_dd_lose_surfaces() { lose_surfaces(); }

// Replaces the list. A null list empties it, and entries past MAX_DRIVERS are dropped.
void testing_dd_set_drivers(const TestingDdDriver* list, int count) {
    driver_count = 0;
    for (int i = 0; list && i < count && i < MAX_DRIVERS; i++) drivers[driver_count++] = list[i];
}

void testing_dd_set_bank_switched(bool on) { primary_bank_switched = on; }
void testing_dd_set_front_555(bool on) { front_555 = on; }
void testing_dd_fixed_free_memory(bool on) { fixed_free = on; }

// Both turning the log on and turning it off start the count again, so read the result before
// switching it off.
void testing_dd_log_ops(bool on) {
    ops_on = on;
    op_count = 0;
}

int testing_dd_op_count() { return op_count; }
const TestingDdOp* testing_dd_ops() { return ops; }

void testing_dd_set_video_memory(uint32_t bytes) { video_memory_total = bytes; }
void testing_dd_set_pitch_padding(int32_t bytes) { pitch_padding = bytes < 0 ? 0 : bytes; }

TestingDdCounts testing_dd_counts() { return counts; }
void testing_on_palette_shown(TestingPaletteHook hook) { palette_hook = hook; }

// Live slots are counted afresh each time, so a test can spot objects left unreleased. Both
// buffers of a chain count as surfaces.
TestingDdState testing_dd_state() {
    TestingDdState st{};
    for (const DdObject& o : objects) st.objects += o.live;
    for (const DdSurface& s : surfaces) st.surfaces += s.live;
    for (const DdPalette& p : palettes) st.palettes += p.live;
    for (const DdClipper& c : clippers) st.clippers += c.live;
    st.exclusive = exclusive_owner != nullptr;
    st.mode_bpp = mode_bpp;
    DdSurface* primary = find_primary();
    st.flipping = primary && primary->back;
    // With no primary there is nothing to have flipped away from, so this reads as true.
    st.showing_gdi_surface = !primary || primary->pixels == primary->home;
    st.video_memory_used = video_memory_used;
    return st;
}

// Writes the rows without the pitch's padding, so `out` needs width * height * bytes per pixel:
// 307200 for the screen at 8 bits, 614400 at 16.
static bool read_pixels(const DdSurface* s, uint8_t* out) {
    if (!s || !out) return false;
    size_t row = size_t(s->width) * size_t(s->bpp / 8);
    for (int32_t y = 0; y < s->height; y++) memcpy(out + y * row, s->pixels + size_t(y) * s->pitch, row);
    return true;
}

bool testing_read_screen(uint8_t* out) { return read_pixels(find_primary(), out); }

bool testing_read_surface(const DdSurface* s, uint8_t* out) { return valid(s) && read_pixels(s, out); }

bool testing_read_back_buffer(uint8_t* out) {
    DdSurface* primary = find_primary();
    // A null surface, from a missing primary or one without a back buffer, makes read_pixels
    // return false.
    return read_pixels(primary ? primary->back : nullptr, out);
}

void testing_read_shown_palette(uint8_t* rgb768) { shown_palette(rgb768); }
