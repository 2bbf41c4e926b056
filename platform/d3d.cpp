// Execute-buffer device stand-in: objects in fixed pools, batches decoded and
// drawn at Execute by raster16 into the device's surface.
#include "platform/d3d.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "platform/ddraw_internal.h"
#include "platform/failure.h"
#include "platform/raster16.h"
#include "platform/space.h"
#include "platform/testing.h"

// Turns Direct3D-style calls into software drawing. A device is queried from a surface, a viewport
// is added to it, and an execute buffer is filled through lock, unlock and set data, then run
// between begin and end scene. Calls that return a result check their arguments first and then
// consult `failures`, so an injected failure leaves the pools untouched. Render states live on the
// device and carry over from batch to batch, while the vertices a batch may index are counted
// afresh at each Execute.
const DdGuid D3D_HARDWARE_DEVICE_GUID = {0x7A3D0001, 0x5EF0, 0x4D31, {0x91, 0x1C, 0x00, 0x48, 0x57, 0x16, 0x00, 0x01}};
const DdGuid D3D_RGB_DEVICE_GUID = {0x7A3D0002, 0x5EF0, 0x4D31, {0x91, 0x1C, 0x00, 0x52, 0x47, 0x42, 0x00, 0x02}};

// `dd` is a plain pointer: neither creation nor release here touches that object's reference
// count.
struct D3dObject {
    bool live;
    uint32_t refs;
    DdObject* dd;
};

struct D3dViewport {
    bool live;
    uint32_t refs;
    // Null until `d3d_device_add_viewport`, and null again once that device's last reference goes;
    // `d3d_viewport_set` refuses while it is null.
    D3dDevice* device;     // the device it was added to
    bool set;
    D3dViewportData data;
};

struct D3dDevice {
    bool live;
    uint32_t refs;
    DdSurface* surface;    // the render target: its memory follows flips
    bool in_scene;
    // Indexed by state type. Instructions write here directly, so a state stays in force for later
    // batches on the same device.
    uint32_t states[D3D_STATE_TYPES];
};

struct D3dMaterial {
    bool live;
    uint32_t refs;
    uint32_t handle;
    D3dMaterialData data;
};

struct D3dTexture {
    bool live;
    uint32_t refs;
    // Holds a reference on the surface from the query until the texture's last release.
    DdSurface* surface;
    // 0 until `d3d_texture_get_handle` is first called; the remainder by MAX_TEXTURES is the slot
    // number.
    uint32_t handle;
    // Filled by `d3d_texture_load` and given back with `r16_texture_free` before the slot is
    // cleared.
    R16Texture texels;
};

struct D3dExecuteBuffer {
    bool live;
    uint32_t refs;
    D3dDevice* device;
    uint8_t* data;         // in the game space: the lock hands out a 32-bit reference
    uint32_t size;
    bool locked;
    // Execute fails until `d3d_execute_buffer_set_data` has said where the vertices and
    // instructions lie.
    bool data_set;
    D3dExecuteData exec;
    D3dTlVertex* vertices; // the processed vertices that instructions index
};

constexpr int MAX_D3D = 4, MAX_DEVICES = 4, MAX_VIEWPORTS = 8, MAX_MATERIALS = 16, MAX_BUFFERS = 4;
constexpr int MAX_TEXTURES = 1024;   // a power of two: the low bits of a handle
constexpr int MAX_LISTED = 8;
constexpr uint32_t MAX_BUFFER_BYTES = 1u << 20;

static D3dObject d3ds[MAX_D3D];
static D3dDevice devices[MAX_DEVICES];
static D3dViewport viewports[MAX_VIEWPORTS];
static D3dMaterial materials[MAX_MATERIALS];
static D3dTexture textures[MAX_TEXTURES];
static D3dExecuteBuffer buffers[MAX_BUFFERS];
// Handles count up for the run, so none is given twice.
static uint32_t handle_serial = 1;

static TestingFailure failures[TESTING_D3D_CALL_COUNT];
static DdResult injected(TestingD3dCall c) { return testing_failure_take(failures[c], DDERR_GENERIC); }

static TestingD3dDevice listed[MAX_LISTED];
static int listed_count = -1;   // < 0: the default list
static uint32_t dropped_formats;
static bool log_on;
static std::string batch_log;
static TestingTriangleHook triangle_hook;

// True for a live slot of this pool; null, a pointer outside the array and a free slot all give
// false. The entry points rely on it before they read an object.
template <class T, int N>
static bool valid(const T* p, T (&pool)[N]) {
    return p && p >= pool && p < pool + N && p->live;
}

// Hands out the first free slot with one reference, or null when the pool is full. Resetting to
// T{} keeps the previous holder's state from showing through.
template <class T, int N>
static T* take(T (&pool)[N]) {
    for (T& o : pool)
        if (!o.live) {
            o = T{};
            o.live = true;
            o.refs = 1;
            return &o;
        }
    return nullptr;
}

// Counts down but leaves the slot live, so the release functions can do their own cleanup. A bad
// pointer also gives 0, which is why callers ask `valid` again before they clear anything.
template <class T, int N>
static uint32_t drop(T* p, T (&pool)[N]) {
    if (!valid(p, pool)) return 0;
    return --p->refs;
}

// ---- the device list ----

static D3dPrimitiveCaps default_caps() {
    D3dPrimitiveCaps c{};
    c.size = sizeof c;
    c.raster = D3D_RASTER_SUBPIXEL | D3D_RASTER_SUBPIXELX | D3D_RASTER_DITHER;
    c.source_blend = c.dest_blend = 0xFFFF;
    c.shade = D3D_SHADE_COLOURFLATRGB | D3D_SHADE_COLOURGOURAUDRGB | D3D_SHADE_ALPHAFLATBLEND |
              D3D_SHADE_ALPHAFLATSTIPPLED | D3D_SHADE_ALPHAGOURAUDBLEND | D3D_SHADE_ALPHAGOURAUDSTIPPLED;
    c.texture = D3D_TEXCAPS_PERSPECTIVE | D3D_TEXCAPS_POW2 | D3D_TEXCAPS_ALPHA | D3D_TEXCAPS_TRANSPARENCY;
    c.texture_filter = D3D_FILTER_NEAREST | D3D_FILTER_LINEAR;
    c.texture_blend = D3D_TEXBLEND_DECAL | D3D_TEXBLEND_MODULATE | D3D_TEXBLEND_MODULATEALPHA;
    return c;
}

// The 16-bit render depth matches what `dd_surface_query_device` accepts for a target. Lines and
// triangles share one set of capabilities.
static D3dDeviceDesc default_desc() {
    D3dDeviceDesc d{};
    d.size = sizeof d;
    d.flags = D3D_DESC_COLOUR_MODEL | D3D_DESC_DEVICE_CAPS | D3D_DESC_LINE_CAPS | D3D_DESC_TRIANGLE_CAPS |
              D3D_DESC_RENDER_DEPTHS | D3D_DESC_Z_DEPTHS;
    d.colour_model = D3D_COLOUR_RGB;
    d.render_depths = D3D_DEPTH_16;
    d.lines = d.triangles = default_caps();
    d.min_texture_width = d.min_texture_height = 1;
    d.max_texture_width = d.max_texture_height = 512;
    return d;
}

// Index 0 fills the hardware description and leaves the emulation one zero; other indexes do the
// reverse, so a caller can tell the two kinds apart by which description is filled.
TestingD3dDevice testing_d3d_default_device(int i) {
    TestingD3dDevice d{};
    if (i == 0) {
        d = TestingD3dDevice{D3D_HARDWARE_DEVICE_GUID, "Stand-in hardware rasterizer", "Hardware", default_desc(), {}};
    } else {
        d = TestingD3dDevice{D3D_RGB_DEVICE_GUID, "Stand-in RGB emulation", "RGB Emulation", {}, default_desc()};
        d.emulation.render_depths = D3D_DEPTH_8 | D3D_DEPTH_16 | D3D_DEPTH_24 | D3D_DEPTH_32;
    }
    return d;
}

// For whole programs, ZEF_D3D_DEVICES "none" empties the default list and
// "refuse" keeps it but makes no device from it.
static bool devices_setting_is(const char* word) {
    const char* v = getenv("ZEF_D3D_DEVICES");
    // The variable counts only while the default list is in use; a list set by a test overrides
    // it.
    return listed_count < 0 && v && strcmp(v, word) == 0;
}

static int device_count() {
    if (listed_count >= 0) return listed_count;
    return devices_setting_is("none") ? 0 : 2;
}

static TestingD3dDevice device_entry(int i) {
    return listed_count < 0 ? testing_d3d_default_device(i) : listed[i];
}

// Gives the list position, or -1 for null or an unlisted identifier. With an empty list nothing
// matches, so device creation answers E_NOINTERFACE.
static int device_by_guid(const DdGuid* guid) {
    if (!guid) return -1;
    for (int i = 0; i < device_count(); i++)
        if (dd_guid_equal(device_entry(i).guid, *guid)) return i;
    return -1;
}

// ---- the 3D interface ----

DdResult dd_query_d3d(DdObject* dd, D3dObject** out) {
    // `out` is checked first because it is cleared next; whatever fails after that, the caller
    // finds null there.
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!dd) return DDERR_INVALIDOBJECT;
    if (DdResult r = injected(TESTING_D3D_QUERY)) return r;
    D3dObject* d = take(d3ds);
    if (!d) return DDERR_OUTOFMEMORY;
    d->dd = dd;
    *out = d;
    return DD_OK;
}

uint32_t d3d_release(D3dObject* d) {
    uint32_t left = drop(d, d3ds);
    // The second `valid` check keeps a bad pointer, for which `left` is also 0, from being written
    // through.
    if (valid(d, d3ds) && !left) *d = D3dObject{};
    return left;
}

// Copies the first `size` bytes and leaves the rest zero, then states the requested size in the
// result. `size` must not exceed the full structure, which `d3d_enum_devices` checks beforehand.
static D3dDeviceDesc sized(const D3dDeviceDesc& d, uint32_t size) {
    D3dDeviceDesc out{};
    memcpy(static_cast<void*>(&out), &d, size);
    out.size = size;
    return out;
}

DdResult d3d_enum_devices(D3dObject* d, uint32_t desc_size, D3dEnumDevicesFn fn, void* context) {
    if (!valid(d, d3ds)) return DDERR_INVALIDOBJECT;
    if (!fn || (desc_size != D3D_DEVICE_DESC_SHORT && desc_size != sizeof(D3dDeviceDesc))) return DDERR_INVALIDPARAMS;
    if (DdResult r = injected(TESTING_D3D_ENUM_DEVICES)) return r;
    for (int i = 0; i < device_count(); i++) {
        // The entry and both descriptions are locals, so the pointers given to the callback hold
        // only until it returns.
        TestingD3dDevice e = device_entry(i);
        D3dDeviceDesc hw = sized(e.hardware, desc_size), sw = sized(e.emulation, desc_size);
        // A callback that stops the listing is no error: the call still returns DD_OK.
        if (fn(&e.guid, e.description, e.name, &hw, &sw, context) != D3D_ENUM_OK) break;
    }
    return DD_OK;
}

DdResult d3d_create_viewport(D3dObject* d, D3dViewport** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!valid(d, d3ds)) return DDERR_INVALIDOBJECT;
    if (DdResult r = injected(TESTING_D3D_CREATE_VIEWPORT)) return r;
    *out = take(viewports);
    return *out ? DD_OK : DDERR_OUTOFMEMORY;
}

DdResult d3d_create_material(D3dObject* d, D3dMaterial** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!valid(d, d3ds)) return DDERR_INVALIDOBJECT;
    if (DdResult r = injected(TESTING_D3D_CREATE_MATERIAL)) return r;
    *out = take(materials);
    // A full material pool has its own error code, unlike the viewport pool, which reports
    // DDERR_OUTOFMEMORY.
    return *out ? DD_OK : D3DERR_MATERIAL_CREATE_FAILED;
}

// ---- the device ----

// A new device starts in the states the game's frame block writes, with
// nearest filtering and sub-pixel accuracy.
static void default_states(D3dDevice* dev) {
    // States not listed stay 0 from `take`: no texture handle, and blending and stippled alpha
    // off.
    static const D3dState DEFAULTS[] = {
        {D3D_STATE_LINE_PATTERN, 0x0010FFFF},
        {D3D_STATE_TEXTURE_MAP_BLEND, D3D_MAP_MODULATE},
        {D3D_STATE_FILL_MODE, D3D_FILL_SOLID},
        {D3D_STATE_SHADE_MODE, D3D_SHADE_FLAT},
        {D3D_STATE_CULL_MODE, D3D_CULL_NONE},
        {D3D_STATE_TEXTURE_PERSPECTIVE, 1},
        {D3D_STATE_TEXTURE_MAG, D3D_FILTER_MODE_NEAREST},
        {D3D_STATE_TEXTURE_MIN, D3D_FILTER_MODE_NEAREST},
        {D3D_STATE_SUBPIXEL, 1},
        {D3D_STATE_SUBPIXEL_X, 1},
        {D3D_STATE_SOURCE_BLEND, D3D_BLEND_SOURCE_ALPHA},
        {D3D_STATE_DEST_BLEND, D3D_BLEND_INVERSE_SOURCE_ALPHA},
    };
    for (const D3dState& s : DEFAULTS) dev->states[s.type] = s.value;
}

DdResult dd_surface_query_device(DdSurface* s, const DdGuid* guid, D3dDevice** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    DdSurfaceMemory m;
    if (!dd_surface_memory(s, &m)) return DDERR_INVALIDOBJECT;
    if (device_by_guid(guid) < 0) return E_NOINTERFACE;
    // The rasterizer target is set up as 555 or 565, so a surface of another depth cannot be drawn
    // to.
    if (m.format.bpp != 16 || !(m.caps & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
    if (DdResult r = injected(TESTING_D3D_CREATE_DEVICE)) return r;
    // Comes after the checks, so with "refuse" the devices are still enumerated and only their
    // creation fails.
    if (devices_setting_is("refuse")) return DDERR_GENERIC;
    D3dDevice* dev = take(devices);
    if (!dev) return DDERR_OUTOFMEMORY;
    dev->surface = s;
    // Keeps the surface alive as long as the device; `d3d_device_release` gives the reference
    // back.
    dd_surface_add_ref(s);
    default_states(dev);
    *out = dev;
    return DD_OK;
}

uint32_t d3d_device_release(D3dDevice* dev) {
    uint32_t left = drop(dev, devices);
    // Goes on only for the last reference to a real device; a bad pointer returns 0 here.
    if (!valid(dev, devices) || left) return left;
    // Detaches the viewports, so none keeps pointing at a slot that a later device may occupy.
    for (D3dViewport& v : viewports)
        if (v.live && v.device == dev) v.device = nullptr;
    dd_surface_release(dev->surface);
    *dev = D3dDevice{};
    return 0;
}

// `bit` is the format's place in the mask given to `testing_d3d_drop_texture_formats`. A mask of
// 0x18 hides the two formats with an alpha mask and leaves the palettised one, 565 and 555.
struct FormatEntry {
    uint32_t bit;
    DdPixelFormat format;
};
static const FormatEntry TEXTURE_FORMATS[] = {
    {0x01, {8, true, 0, 0, 0, 0}},
    {0x02, {16, false, 0xF800, 0x07E0, 0x001F, 0}},
    {0x04, {16, false, 0x7C00, 0x03E0, 0x001F, 0}},
    {0x08, {16, false, 0x7C00, 0x03E0, 0x001F, 0x8000}},
    {0x10, {16, false, 0x0F00, 0x00F0, 0x000F, 0xF000}},
};

DdResult d3d_device_enum_texture_formats(D3dDevice* dev, D3dEnumFormatsFn fn, void* context) {
    if (!valid(dev, devices)) return DDERR_INVALIDOBJECT;
    if (!fn) return DDERR_INVALIDPARAMS;
    if (DdResult r = injected(TESTING_D3D_ENUM_TEXTURE_FORMATS)) return r;
    for (const FormatEntry& f : TEXTURE_FORMATS) {
        if (dropped_formats & f.bit) continue;
        DdSurfaceDesc d{};
        d.flags = DDSD_CAPS | DDSD_PIXELFORMAT;
        d.caps = DDSCAPS_TEXTURE;
        d.format = f.format;
        if (fn(&d, context) != D3D_ENUM_OK) break;
    }
    return DD_OK;
}

DdResult d3d_device_add_viewport(D3dDevice* dev, D3dViewport* vp) {
    if (!valid(dev, devices) || !valid(vp, viewports)) return DDERR_INVALIDOBJECT;
    if (DdResult r = injected(TESTING_D3D_ADD_VIEWPORT)) return r;
    // A viewport has one device at a time, so adding it to another moves it. No reference is taken
    // on either side.
    vp->device = dev;
    return DD_OK;
}

DdResult d3d_device_begin_scene(D3dDevice* dev) {
    if (!valid(dev, devices)) return DDERR_INVALIDOBJECT;
    // Scenes do not nest: a second begin fails and the open scene goes on.
    if (dev->in_scene) return D3DERR_SCENE_IN_SCENE;
    if (DdResult r = injected(TESTING_D3D_BEGIN_SCENE)) return r;
    dev->in_scene = true;
    return DD_OK;
}

DdResult d3d_device_end_scene(D3dDevice* dev) {
    if (!valid(dev, devices)) return DDERR_INVALIDOBJECT;
    if (!dev->in_scene) return D3DERR_SCENE_NOT_IN_SCENE;
    if (DdResult r = injected(TESTING_D3D_END_SCENE)) return r;
    dev->in_scene = false;
    return DD_OK;
}

// ---- viewports and materials ----

DdResult d3d_viewport_set(D3dViewport* vp, const D3dViewportData* data) {
    if (!valid(vp, viewports)) return DDERR_INVALIDOBJECT;
    if (!data || data->size != sizeof *data || !data->width || !data->height) return DDERR_INVALIDPARAMS;
    // The viewport must have been added to a device before its data can be set.
    if (!vp->device) return D3DERR_SETVIEWPORTDATA_FAILED;
    if (DdResult r = injected(TESTING_D3D_SET_VIEWPORT)) return r;
    // Stored by value, and `set` then lets `raster_state` use the rectangle for clipping.
    vp->data = *data;
    vp->set = true;
    return DD_OK;
}

uint32_t d3d_viewport_release(D3dViewport* vp) {
    uint32_t left = drop(vp, viewports);
    if (valid(vp, viewports) && !left) *vp = D3dViewport{};
    return left;
}

DdResult d3d_material_set(D3dMaterial* m, const D3dMaterialData* data) {
    if (!valid(m, materials)) return DDERR_INVALIDOBJECT;
    if (!data || data->size != sizeof *data) return DDERR_INVALIDPARAMS;
    if (DdResult r = injected(TESTING_D3D_SET_MATERIAL)) return r;
    m->data = *data;
    return DD_OK;
}

DdResult d3d_material_get_handle(D3dMaterial* m, D3dDevice* dev, uint32_t* handle) {
    if (!handle) return DDERR_INVALIDPARAMS;
    *handle = 0;
    if (!valid(m, materials) || !valid(dev, devices)) return DDERR_INVALIDOBJECT;
    if (DdResult r = injected(TESTING_D3D_MATERIAL_HANDLE)) return r;
    // Assigned on first request and repeated afterwards. The device is checked but not recorded,
    // so the handle is the same whichever device asks.
    if (!m->handle) m->handle = handle_serial++;
    *handle = m->handle;
    return DD_OK;
}

uint32_t d3d_material_release(D3dMaterial* m) {
    uint32_t left = drop(m, materials);
    if (valid(m, materials) && !left) *m = D3dMaterial{};
    return left;
}

// ---- textures ----

DdResult dd_surface_query_texture(DdSurface* s, D3dTexture** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    DdSurfaceMemory m;
    if (!dd_surface_memory(s, &m)) return DDERR_INVALIDOBJECT;
    if (!(m.caps & DDSCAPS_TEXTURE)) return E_NOINTERFACE;
    if (DdResult r = injected(TESTING_D3D_QUERY_TEXTURE)) return r;
    // A surface has at most one live texture: a repeated query adds a reference and returns the
    // same object, so its handle and loaded texels are shared.
    for (D3dTexture& t : textures)
        if (t.live && t.surface == s) {
            t.refs++;
            *out = &t;
            return DD_OK;
        }
    D3dTexture* t = take(textures);
    if (!t) return DDERR_OUTOFMEMORY;
    t->surface = s;
    dd_surface_add_ref(s);
    *out = t;
    return DD_OK;
}

// All four masks count: 555 and 1555 differ in the alpha mask alone.
static bool same_format(const DdPixelFormat& a, const DdPixelFormat& b) {
    return a.bpp == b.bpp && a.palettised == b.palettised && a.r_mask == b.r_mask && a.g_mask == b.g_mask &&
           a.b_mask == b.b_mask && a.a_mask == b.a_mask;
}

static R16TexFormat texture_format(const DdPixelFormat& f) {
    if (f.palettised) return R16_TEX_PAL8;
    // Alpha is tested before green because 1555 and 555 share the green mask 0x03E0.
    if (f.a_mask == 0xF000) return R16_TEX_4444;
    if (f.a_mask == 0x8000) return R16_TEX_1555;
    return f.g_mask == 0x03E0 ? R16_TEX_555 : R16_TEX_565;
}

DdResult d3d_texture_load(D3dTexture* dst, D3dTexture* src) {
    if (!valid(dst, textures) || !valid(src, textures)) return DDERR_INVALIDOBJECT;
    DdSurfaceMemory d, s;
    if (!dd_surface_memory(dst->surface, &d) || !dd_surface_memory(src->surface, &s)) return DDERR_SURFACELOST;
    // Loading neither scales nor converts; size and format must match exactly.
    if (d.width != s.width || d.height != s.height || !same_format(d.format, s.format))
        return D3DERR_TEXTURE_LOAD_FAILED;
    if (DdResult r = injected(TESTING_D3D_TEXTURE_LOAD)) return r;
    // Bytes of pixels without the padding: 64 pixels of 16 bits make 128, whatever the pitch.
    size_t row = size_t(d.width) * size_t(d.format.bpp / 8);
    // Loading a texture from itself skips the copy, since memcpy must not overlap, but still
    // rebuilds the texels below. Rows go one by one because the two pitches may differ.
    if (dst != src)
        for (int32_t y = 0; y < d.height; y++)
            memcpy(d.pixels + size_t(y) * d.pitch, s.pixels + size_t(y) * s.pitch, row);
    uint8_t rgb[768] = {};
    // The palette, like the colour key below, comes from the destination surface, not from the
    // source.
    if (d.palette)
        for (int i = 0; i < 256; i++) {
            rgb[3 * i] = d.palette[i].red;
            rgb[3 * i + 1] = d.palette[i].green;
            rgb[3 * i + 2] = d.palette[i].blue;
        }
    if (!r16_texture_load(&dst->texels, texture_format(d.format), d.pixels, d.pitch, d.width, d.height,
                          d.palette ? rgb : nullptr, d.has_key, d.key))
        return D3DERR_TEXTURE_LOAD_FAILED;
    return DD_OK;
}

DdResult d3d_texture_get_handle(D3dTexture* t, D3dDevice* dev, uint32_t* handle) {
    if (!handle) return DDERR_INVALIDPARAMS;
    *handle = 0;
    if (!valid(t, textures) || !valid(dev, devices)) return DDERR_INVALIDOBJECT;
    if (DdResult r = injected(TESTING_D3D_TEXTURE_HANDLE)) return r;
    // Serial 3 and slot 5 give 3 * 1024 + 5 = 3077. The serial starts at 1, so slot 0 does not get
    // the handle 0, which means no texture.
    if (!t->handle) t->handle = handle_serial++ * MAX_TEXTURES + uint32_t(t - textures);
    *handle = t->handle;
    return DD_OK;
}

static const R16Texture* texture_of_handle(uint32_t h) {
    if (!h) return nullptr;
    const D3dTexture& t = textures[h % MAX_TEXTURES];
    // The remainder finds the slot (3077 % 1024 = 5), and comparing the whole handle rejects one
    // left over from a texture that used the slot before.
    return t.live && t.handle == h ? &t.texels : nullptr;
}

uint32_t d3d_texture_release(D3dTexture* t) {
    uint32_t left = drop(t, textures);
    if (!valid(t, textures) || left) return left;
    // The texels and the surface reference must go before the slot is cleared, which would lose
    // both pointers.
    r16_texture_free(&t->texels);
    dd_surface_release(t->surface);
    *t = D3dTexture{};
    return 0;
}

// ---- execute buffers ----

DdResult d3d_device_create_execute_buffer(D3dDevice* dev, const D3dExecuteBufferDesc* desc, D3dExecuteBuffer** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!valid(dev, devices)) return DDERR_INVALIDOBJECT;
    if (!desc || desc->size != sizeof *desc || !(desc->flags & D3D_BUFFER_SIZE) || desc->buffer_size == 0 ||
        desc->buffer_size > MAX_BUFFER_BYTES)
        return DDERR_INVALIDPARAMS;
    if (DdResult r = injected(TESTING_D3D_CREATE_EXECUTE_BUFFER)) return r;
    D3dExecuteBuffer* eb = take(buffers);
    if (!eb) return D3DERR_EXECUTE_CREATE_FAILED;
    eb->data = static_cast<uint8_t*>(space_calloc(desc->buffer_size));
    // Room for the whole vertices the buffer can hold, plus one so the count is not zero for a
    // tiny buffer. `run_instructions` requires `vertex_count` vertices to fit in the buffer and
    // PROCESSVERTICES stays below that count, so copies stay inside this array.
    eb->vertices = static_cast<D3dTlVertex*>(calloc(desc->buffer_size / sizeof(D3dTlVertex) + 1, sizeof(D3dTlVertex)));
    // Either allocation may have failed; whichever succeeded is undone and the slot goes back to
    // the pool.
    if (!eb->data || !eb->vertices) {
        if (eb->data) space_free(eb->data);
        free(eb->vertices);
        *eb = D3dExecuteBuffer{};
        return D3DERR_EXECUTE_CREATE_FAILED;
    }
    eb->device = dev;
    eb->size = desc->buffer_size;
    *out = eb;
    return DD_OK;
}

DdResult d3d_execute_buffer_lock(D3dExecuteBuffer* eb, D3dExecuteBufferDesc* desc) {
    if (!valid(eb, buffers)) return DDERR_INVALIDOBJECT;
    if (!desc || desc->size != sizeof *desc) return DDERR_INVALIDPARAMS;
    if (eb->locked) return D3DERR_EXECUTE_LOCKED;
    if (DdResult r = injected(TESTING_D3D_LOCK_EXECUTE_BUFFER)) return r;
    // Blocks a second lock and Execute until the unlock.
    eb->locked = true;
    desc->flags = D3D_BUFFER_CAPS | D3D_BUFFER_SIZE | D3D_BUFFER_DATA;
    desc->caps = D3D_BUFFER_SYSTEM_MEMORY;
    desc->buffer_size = eb->size;
    // The buffer's own memory, not a copy: what the caller writes here is what Execute decodes,
    // and earlier contents are still there at the next lock.
    desc->data = eb->data;
    return DD_OK;
}

DdResult d3d_execute_buffer_unlock(D3dExecuteBuffer* eb) {
    if (!valid(eb, buffers)) return DDERR_INVALIDOBJECT;
    if (!eb->locked) return D3DERR_EXECUTE_NOT_LOCKED;
    if (DdResult r = injected(TESTING_D3D_UNLOCK_EXECUTE_BUFFER)) return r;
    eb->locked = false;
    return DD_OK;
}

DdResult d3d_execute_buffer_set_data(D3dExecuteBuffer* eb, const D3dExecuteData* data) {
    if (!valid(eb, buffers)) return DDERR_INVALIDOBJECT;
    if (!data || data->size != sizeof *data) return DDERR_INVALIDPARAMS;
    if (DdResult r = injected(TESTING_D3D_SET_EXECUTE_DATA)) return r;
    // The offsets and lengths are stored unchecked; `run_instructions` compares them with the
    // buffer size at Execute.
    eb->exec = *data;
    eb->data_set = true;
    return DD_OK;
}

uint32_t d3d_execute_buffer_release(D3dExecuteBuffer* eb) {
    uint32_t left = drop(eb, buffers);
    if (!valid(eb, buffers) || left) return left;
    // The two blocks come from different allocators, so each goes back to its own.
    space_free(eb->data);
    free(eb->vertices);
    *eb = D3dExecuteBuffer{};
    return 0;
}

// ---- executing a batch ----

static void log_line(const char* fmt, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    if (!log_on) return;
    char line[96];
    // Cuts a long line at 95 characters. Arguments the format does not use are ignored, which lets
    // one signature serve all records.
    snprintf(line, sizeof line, fmt, a, b, c, d);
    batch_log += line;
    batch_log += '\n';
}

// The raster16 state that the device's render states and the viewport give.
static R16State raster_state(const D3dDevice* dev, const D3dViewport* vp) {
    const uint32_t* s = dev->states;
    R16State st = r16_default_state();
    // Handle 0, or one whose texture is gone, gives null here, not an error.
    st.texture = texture_of_handle(s[D3D_STATE_TEXTURE_HANDLE]);
    switch (s[D3D_STATE_TEXTURE_MAP_BLEND]) {
    case D3D_MAP_DECAL:
        st.colour = R16_COLOUR_TEXTURE;
        st.alpha = R16_ALPHA_TEXTURE;
        break;
    case D3D_MAP_MODULATE_ALPHA:
        st.colour = R16_COLOUR_MODULATE;
        st.alpha = R16_ALPHA_MODULATE;
        break;
    // Covers D3D_MAP_MODULATE and any value without a case: the colour is modulated, but alpha
    // comes from the texture alone.
    default:
        st.colour = R16_COLOUR_MODULATE;
        st.alpha = R16_ALPHA_TEXTURE;
        break;
    }
    st.gouraud = s[D3D_STATE_SHADE_MODE] != D3D_SHADE_FLAT;
    st.perspective = s[D3D_STATE_TEXTURE_PERSPECTIVE] != 0;
    // The magnification filter alone decides; the minification state is not consulted.
    st.bilinear = s[D3D_STATE_TEXTURE_MAG] == D3D_FILTER_MODE_LINEAR;
    st.blend = s[D3D_STATE_BLEND_ENABLE] != 0;
    // Blending wins when both are enabled.
    st.stipple = !st.blend && s[D3D_STATE_STIPPLED_ALPHA] != 0;
    st.key = true;
    // With x 10 and width 640 the clip runs from 10 to 650. Without a viewport that has been set,
    // the clip of `r16_default_state` stays.
    if (vp && vp->set) {
        st.clip_x0 = int32_t(vp->data.x);
        st.clip_y0 = int32_t(vp->data.y);
        st.clip_x1 = int32_t(vp->data.x + vp->data.width);
        st.clip_y1 = int32_t(vp->data.y + vp->data.height);
    }
    return st;
}

static R16Vertex raster_vertex(const D3dTlVertex& v) { return R16Vertex{v.sx, v.sy, v.rhw, v.colour, v.tu, v.tv}; }

// Working state of one Execute call, passed through the decoder and gone when the call returns.
struct Batch {
    D3dDevice* dev;
    D3dExecuteBuffer* eb;
    const D3dViewport* vp;
    R16Target target;
    R16State state;
    // Starts true, so the first primitive builds `state` from the device.
    bool state_dirty;
    // A high-water mark starting at 0 for each batch: copying 5 vertices to 10 makes it 15, and a
    // later copy of 4 to 0 leaves it at 15.
    uint32_t processed;      // vertices that instructions may index
};

// The size an instruction must declare for its records; 0 marks an opcode that `run_instructions`
// refuses.
static uint32_t record_size(uint8_t op) {
    switch (op) {
    case D3D_OP_LINE: return sizeof(D3dLine);
    case D3D_OP_TRIANGLE: return sizeof(D3dTriangle);
    case D3D_OP_STATE_LIGHT:
    case D3D_OP_STATE_RENDER: return sizeof(D3dState);
    case D3D_OP_PROCESS_VERTICES: return sizeof(D3dProcessVertices);
    default: return 0;
    }
}

// Rebuilds the raster state on demand, so a run of state records costs one rebuild at the next
// primitive.
static const R16State& current_state(Batch& b) {
    if (b.state_dirty) {
        b.state = raster_state(b.dev, b.vp);
        b.state_dirty = false;
    }
    return b.state;
}

// One record; false when it is bad.
static bool run_record(Batch& b, uint8_t op, const uint8_t* rec) {
    const D3dTlVertex* v = b.eb->vertices;
    switch (op) {
    case D3D_OP_PROCESS_VERTICES: {
        D3dProcessVertices p;
        // Records are copied out because their place in the byte stream need not be aligned for
        // the structure.
        memcpy(&p, rec, sizeof p);
        log_line("PROCESSVERTICES %u %u %u %u", p.flags, p.start, p.dest, p.count);
        uint32_t n = b.eb->exec.vertex_count;
        // `count` is compared first so that `n - p.count` cannot wrap. With 8 vertices and a count
        // of 3, start and dest may each be at most 5.
        if ((p.flags & 7) != D3D_PROCESS_COPY || p.count > n || p.start > n - p.count || p.dest > n - p.count)
            return false;
        memcpy(static_cast<void*>(b.eb->vertices + p.dest),
               b.eb->data + b.eb->exec.vertex_offset + size_t(p.start) * sizeof(D3dTlVertex),
               size_t(p.count) * sizeof(D3dTlVertex));
        if (p.dest + p.count > b.processed) b.processed = p.dest + p.count;
        return true;
    }
    case D3D_OP_STATE_RENDER: {
        D3dState s;
        memcpy(&s, rec, sizeof s);
        log_line("STATERENDER %u %u", s.type, s.value);
        // An unknown state type is skipped and does not fail the batch.
        if (s.type < D3D_STATE_TYPES) b.dev->states[s.type] = s.value;
        b.state_dirty = true;
        return true;
    }
    // Light states are logged and otherwise have no effect.
    case D3D_OP_STATE_LIGHT: {
        D3dState s;
        memcpy(&s, rec, sizeof s);
        log_line("STATELIGHT %u %u", s.type, s.value);
        return true;
    }
    case D3D_OP_TRIANGLE: {
        D3dTriangle t;
        memcpy(&t, rec, sizeof t);
        log_line("TRIANGLE %u %u %u %u", t.v1, t.v2, t.v3, t.flags);
        // Indexes must lie below the high-water mark, so a triangle placed before the first
        // PROCESSVERTICES fails the batch.
        if (t.v1 >= b.processed || t.v2 >= b.processed || t.v3 >= b.processed) return false;
        // The hook sees the vertices as processed, before they are converted for the rasterizer,
        // and even if clipping leaves nothing to draw.
        if (triangle_hook) triangle_hook(v[t.v1], v[t.v2], v[t.v3]);
        r16_triangle(b.target, current_state(b), raster_vertex(v[t.v1]), raster_vertex(v[t.v2]),
                     raster_vertex(v[t.v3]));
        return true;
    }
    case D3D_OP_LINE: {
        D3dLine l;
        memcpy(&l, rec, sizeof l);
        log_line("LINE %u %u", l.v1, l.v2);
        if (l.v1 >= b.processed || l.v2 >= b.processed) return false;
        r16_line(b.target, current_state(b), raster_vertex(v[l.v1]), raster_vertex(v[l.v2]));
        return true;
    }
    default: return false;
    }
}

// Decodes and draws the instruction stream up to its exit.
static bool run_instructions(Batch& b) {
    const D3dExecuteData& ed = b.eb->exec;
    // Sums are taken in 64 bits so they cannot wrap past the check: 0xFFFFFFF0 + 0x20 stays
    // 0x100000010 instead of becoming 0x10.
    uint64_t vertex_end = uint64_t(ed.vertex_offset) + uint64_t(ed.vertex_count) * sizeof(D3dTlVertex);
    uint64_t end = uint64_t(ed.instruction_offset) + ed.instruction_length;
    if (vertex_end > b.eb->size || end > b.eb->size) return false;
    const uint8_t* at = b.eb->data + ed.instruction_offset;
    const uint8_t* stop = b.eb->data + end;
    while (stop - at >= ptrdiff_t(sizeof(D3dInstruction))) {
        D3dInstruction ins;
        memcpy(&ins, at, sizeof ins);
        at += sizeof ins;
        if (ins.opcode == D3D_OP_EXIT) {
            log_line("EXIT");
            return true;
        }
        uint32_t size = record_size(ins.opcode);
        // The declared size must match exactly, and all of the instruction's records must fit in
        // what remains, before the first one runs.
        if (!size || ins.size != size || uint64_t(size) * ins.count > uint64_t(stop - at)) return false;
        // An empty triangle instruction runs no record, so it is logged here or it would leave no
        // trace.
        if (ins.opcode == D3D_OP_TRIANGLE && ins.count == 0) log_line("TRIANGLE -");
        for (uint32_t i = 0; i < ins.count; i++, at += size)
            if (!run_record(b, ins.opcode, at)) return false;
    }
    // Running out of stream without an EXIT counts as failure, even though the records before it
    // have taken effect.
    return false;
}

DdResult d3d_device_execute(D3dDevice* dev, D3dExecuteBuffer* eb, D3dViewport* vp, uint32_t) {
    if (!valid(dev, devices) || !valid(eb, buffers) || (vp && !valid(vp, viewports))) return DDERR_INVALIDOBJECT;
    // A buffer runs only on the device that created it.
    if (eb->device != dev) return DDERR_INVALIDPARAMS;
    if (eb->locked) return D3DERR_EXECUTE_LOCKED;
    if (!dev->in_scene) return D3DERR_SCENE_NOT_IN_SCENE;
    if (!eb->data_set) return D3DERR_EXECUTE_FAILED;
    if (DdResult r = injected(TESTING_D3D_EXECUTE)) return r;
    DdSurfaceMemory m;
    // Fetched at each Execute because the surface's memory may have changed since the last one.
    if (!dd_surface_memory(dev->surface, &m)) return DDERR_SURFACELOST;
    Batch b{dev, eb, vp, {}, {}, true, 0};
    b.target = R16Target{m.pixels, m.pitch, m.width, m.height, m.format.g_mask == 0x03E0 ? R16_PIXEL_555 : R16_PIXEL_565};
    bool ok = run_instructions(b);
    if (!ok) log_line("FAILED");
    // Called after a failed batch too, since records before the bad one may already have drawn.
    dd_surface_changed(dev->surface);
    return ok ? DD_OK : D3DERR_EXECUTE_FAILED;
}

// ---- test interface ----

void testing_d3d_fail(TestingD3dCall call, DdResult result, int times, int after) {
    if (call < 0 || call >= TESTING_D3D_CALL_COUNT) return;
    // Replaces whatever failure was planned for this call before.
    failures[call] = TestingFailure{result, times, after};
}

void testing_d3d_set_devices(const TestingD3dDevice* list, int count) {
    // A null list or a count of zero or less brings back the default devices; otherwise at most
    // MAX_LISTED entries are copied.
    listed_count = list && count > 0 ? 0 : -1;
    for (int i = 0; list && i < count && i < MAX_LISTED; i++) listed[listed_count++] = list[i];
}

void testing_d3d_drop_texture_formats(uint32_t bits) { dropped_formats = bits; }

void testing_d3d_log_batches(bool on) {
    log_on = on;
    // Switching in either direction empties the log, so a test that wants the text must read it
    // before turning logging off.
    batch_log.clear();
}

// Refers to the live log, so its contents change with later batches.
const std::string& testing_d3d_batch_log() { return batch_log; }

void testing_d3d_on_triangle(TestingTriangleHook hook) { triangle_hook = hook; }

void testing_d3d_reset() {
    // Memory owned by live slots is freed first, because the loops below overwrite the pointers to
    // it. `handle_serial` is left alone, so texture handles from before the reset do not match new
    // textures.
    for (D3dTexture& t : textures)
        if (t.live) r16_texture_free(&t.texels);
    for (D3dExecuteBuffer& eb : buffers)
        if (eb.live) {
            space_free(eb.data);
            free(eb.vertices);
        }
    for (D3dObject& o : d3ds) o = D3dObject{};
    for (D3dDevice& d : devices) d = D3dDevice{};
    for (D3dViewport& v : viewports) v = D3dViewport{};
    for (D3dMaterial& m : materials) m = D3dMaterial{};
    for (D3dTexture& t : textures) t = D3dTexture{};
    for (D3dExecuteBuffer& eb : buffers) eb = D3dExecuteBuffer{};
    for (TestingFailure& f : failures) f = TestingFailure{};
    // Back to the default list, which also lets ZEF_D3D_DEVICES apply again.
    listed_count = -1;
    dropped_formats = 0;
    log_on = false;
    batch_log.clear();
    triangle_hook = nullptr;
}
