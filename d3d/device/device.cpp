// The Direct3D device: enumeration and choice, creation with its texture
// formats, viewport, execute buffer and material, release, and the scene
// bracket.
#include "d3d/device/device.h"

#include "d3d/device/optd3d.h"

#include <cstring>

#include "d3d/device/display.h"
#include "d3d/device/execbuf.h"
#include "d3d/device/texture.h"
#include "main/app/config.h"
#include "main/app/debuglog.h"
#include "main/app/window.h"
#include "main/app/winmain.h"
#include "platform/space.h"

// Chooses a Direct3D device, creates it with the objects drawing needs, and opens and closes
// scenes on it. Start-up runs in a fixed order: get the interface, enumerate and choose, create
// the device, then send the first frame states; shutdown releases in the opposite direction. The
// enumeration call-backs fill device records and texture formats, from which the capability and
// option words are derived for the rest of the renderer. The objects live in d3d_back_end, whose
// null pointers mark what does not exist, so release also works after a start that stopped
// halfway.
D3dBackEnd d3d_back_end;
uint32_t d3d_caps;
uint32_t blend_shade;
uint32_t texture_formats;
DdPixelFormat texture_pixel_formats[TEXTURE_FORMAT_KINDS];
uint32_t frame_stamp;

static constexpr uint32_t EXEC_BUFFER_BYTES = 65536;
static const char* const RULE = "=========================";

// ---- records ----

uint32_t d3d_desc_size() { return program_kind == PROGRAM_D3D_BASIC ? D3D_DESC_BYTES_DX3 : D3D_DESC_BYTES_DX5; }
uint32_t d3d_device_record_size() { return uint32_t(offsetof(D3DDeviceRecord, descriptions)) + 2 * d3d_desc_size(); }

// Steps by the run-time record size, not by the declared struct: in game_d3d_basic record 1 starts
// at byte 372, where ordinary array indexing would land at 436. The index is not checked.
D3DDeviceRecord* d3d_device_record(int i) {
    return reinterpret_cast<D3DDeviceRecord*>(d3d_back_end.device_records + size_t(i) * d3d_device_record_size());
}

static uint8_t* desc_bytes(D3DDeviceRecord* r, int which) { return r->descriptions + which * d3d_desc_size(); }

// Works on a copy because the short records cannot be read through the full type: in
// game_d3d_basic the second description starts at 200, and 204 bytes from there would run past the
// record's 372.
D3dDeviceDesc d3d_device_desc(const D3DDeviceRecord* r, int which) {
    D3dDeviceDesc d{};
    memcpy(&d, r->descriptions + which * d3d_desc_size(), d3d_desc_size());
    return d;
}

// A hardware description with zero flags means the device is emulated in software.
bool d3d_is_hardware_device(const D3DDeviceRecord* r) { return d3d_device_desc(r, 0).flags != 0; }

D3dDeviceDesc d3d_counting_desc(const D3DDeviceRecord* r) {
    return d3d_device_desc(r, d3d_is_hardware_device(r) ? 0 : 1);
}

void log_dx_error(const char* message, int32_t code) {
    log_debug_error(message);
    log_debug_error(get_dx_error_name(code));
}

// Gives a printable string for any code, never null, so the result can go straight to the log.
const char* get_dx_error_name(int32_t code) {
    for (const DxResultName& e : DX_RESULT_TABLE)
        if (e.code == code) return e.name;
    return "Error not in known error list";
}

// ---- enumeration and choice ----

static void keep_text(char* slot, const char* text) {
    // Null text becomes an empty string. strncpy leaves no terminator when the text fills the 127
    // bytes it may copy, which is why the last byte is set separately.
    strncpy(slot, text ? text : "", D3D_DEVICE_TEXT_BYTES - 1);
    slot[D3D_DEVICE_TEXT_BYTES - 1] = 0;
}

// Hardware is accepted only in full-screen mode, when emulation is not forced, and when it can
// render to 16 bits with perspective-correct textures. An emulated device needs just the RGB
// colour model. A hardware device that fails its test is refused outright, whatever its emulation
// description says.
static bool accept_device(const D3dDeviceDesc* hw, const D3dDeviceDesc* sw) {
    if (hw->flags)
        return !force_hel_usage && !windowed_mode && (hw->render_depths & D3D_DEPTH_16) &&
               (hw->triangles.texture & D3D_TEXCAPS_PERSPECTIVE);
    return (sw->colour_model & D3D_COLOUR_RGB) != 0;
}

// Called once for each device found. A refused device, or one beyond the eighth accepted, is
// skipped with D3D_ENUM_OK so that the enumeration carries on.
static int enum_device(const DdGuid* guid, const char* description, const char* name, const D3dDeviceDesc* hw,
                       const D3dDeviceDesc* sw, void*) {
    D3dBackEnd& b = d3d_back_end;
    if (b.device_count >= D3D_DEVICES_MAX || !accept_device(hw, sw)) return D3D_ENUM_OK;
    D3DDeviceRecord* r = d3d_device_record(b.device_count);
    memset(r, 0, d3d_device_record_size());
    if (guid) {
        r->guid = *guid;
        // Points at the copy inside the record, because the caller's GUID need not outlive this
        // call.
        r->guid_ref = reinterpret_cast<DdGuid*>(reinterpret_cast<uint8_t*>(r) + offsetof(D3DDeviceRecord, guid));
    }
    // Each device has two 128-byte slots: for device 3 the description starts at byte 768 and the
    // name at 896.
    char* texts = b.device_texts + size_t(b.device_count) * 2 * D3D_DEVICE_TEXT_BYTES;
    keep_text(texts, description);
    keep_text(texts + D3D_DEVICE_TEXT_BYTES, name);
    r->description = texts;
    r->name = texts + D3D_DEVICE_TEXT_BYTES;
    memcpy(desc_bytes(r, 0), hw, d3d_desc_size());
    memcpy(desc_bytes(r, 1), sw, d3d_desc_size());
    b.device_count++;
    return D3D_ENUM_OK;
}

// Rebuilds d3d_caps from zero, so bits that come from elsewhere, such as D3DCAP_FADES and
// D3DCAP_ALPHA_MASKS, must be added after this has run.
static void derive_caps(const D3dDeviceDesc& d) {
    uint32_t shade = d.triangles.shade;
    d3d_caps = 0;
    if (d.triangles.texture_filter & D3D_FILTER_LINEAR) d3d_caps |= D3DCAP_BILINEAR;
    if (shade & D3D_SHADE_ALPHAGOURAUDBLEND) d3d_caps |= D3DCAP_GOURAUD_BLEND;
    if (shade & D3D_SHADE_ALPHAFLATSTIPPLED) d3d_caps |= D3DCAP_STIPPLE;
    if (shade & (D3D_SHADE_ALPHAFLATBLEND | D3D_SHADE_ALPHAGOURAUDBLEND)) d3d_caps |= D3DCAP_BLEND;
    if (d.triangles.raster & D3D_RASTER_SUBPIXEL) d3d_caps |= D3DCAP_SUBPIXEL;
    // D3DCAP_BLEND is set by either kind of alpha blending, so this case is kept apart: a device
    // that blends under Gouraud shading but not under flat shading gets blend_shade 8, and any
    // other gets 0.
    bool gouraud_only = (shade & D3D_SHADE_ALPHAGOURAUDBLEND) && !(shade & D3D_SHADE_ALPHAFLATBLEND);
    blend_shade = gouraud_only ? 8 : 0;
}

void fix_transparency_options() {
    // Both bits are cleared first so that an earlier choice cannot linger. Blending wins over
    // stippling when the device has both, and a device with neither leaves both bits off.
    D3DOptions &= ~(D3DOPT_STIPPLE | D3DOPT_BLEND);
    if (d3d_caps & D3DCAP_BLEND)
        D3DOptions |= D3DOPT_BLEND;
    else if (d3d_caps & D3DCAP_STIPPLE)
        D3DOptions |= D3DOPT_STIPPLE;
}

int choose_d3d_device() {
    D3dBackEnd& b = d3d_back_end;
    if (!b.device_records) {
        // Sized with the larger, 436-byte record, so eight records fit in either program. The two
        // blocks are allocated once and used again by later enumerations.
        b.device_records = static_cast<uint8_t*>(space_calloc(size_t(D3D_DEVICES_MAX) * sizeof(D3DDeviceRecord)));
        b.device_texts = static_cast<char*>(space_calloc(size_t(D3D_DEVICES_MAX) * 2 * D3D_DEVICE_TEXT_BYTES));
    }
    b.device_count = 0;
    b.chosen = nullptr;
    if (!b.device_records || !b.device_texts) return 0;
    DdResult r = d3d_enum_devices(b.d3d, d3d_desc_size(), enum_device, nullptr);
    if (r != DD_OK) {
        log_dx_error("Error enumerating devices", r);
        return 0;
    }
    if (b.device_count == 0) return 0;
    // The first accepted device is the fallback, and the last hardware one replaces it: for
    // software, hardware, hardware the choice is record 2.
    b.chosen = d3d_device_record(0);
    for (int i = 1; i < b.device_count; i++)
        if (d3d_is_hardware_device(d3d_device_record(i))) b.chosen = d3d_device_record(i);
    log_debug_error(b.chosen->description.get());
    derive_caps(d3d_counting_desc(b.chosen));
    fix_transparency_options();
    // Has to follow derive_caps, which would wipe the bit.
    d3d_caps |= D3DCAP_FADES;
    return 1;
}

// ---- creation ----

static bool masks_are(const DdPixelFormat& f, uint32_t r, uint32_t g) { return f.r_mask == r && f.g_mask == g; }

// The format's TEXFMT bit index and name, or -1 for one the textures never use.
static int texture_format_kind(const DdPixelFormat& f, const char** name) {
    if (f.bpp == 8 && f.palettised) return *name = "8bit", 0;
    if (f.bpp != 16 || f.palettised) return -1;
    if (masks_are(f, 0xF800, 0x07E0)) return *name = "565", 1;
    // 555 and 1555 share their red and green masks, so only the presence of an alpha mask tells
    // them apart.
    if (masks_are(f, 0x7C00, 0x03E0)) return f.a_mask ? (*name = "1555", 3) : (*name = "555", 2);
    if (f.a_mask && masks_are(f, 0x0F00, 0x00F0) && f.b_mask == 0x000F) return *name = "4444", 4;
    return -1;
}

static int enum_format(const DdSurfaceDesc* d, void*) {
    // Passes over entries that carry a height or the 0x400 flag, and those without a pixel format
    // to inspect.
    if ((d->flags & (DDSD_HEIGHT | 0x400)) || !(d->flags & DDSD_PIXELFORMAT)) return D3D_ENUM_OK;
    const char* name = nullptr;
    int kind = texture_format_kind(d->format, &name);
    if (kind < 0) return D3D_ENUM_OK;
    log_debug_error(name);
    // The bit index doubles as the array index: kind 3 sets 0x8, TEXFMT_1555, and fills slot 3.
    // When a kind is reported twice, the later format replaces the earlier.
    texture_formats |= 1u << kind;
    texture_pixel_formats[kind] = d->format;
    return D3D_ENUM_OK;
}

static void read_texture_caps(const D3dDeviceDesc& d) {
    uint32_t caps = d.triangles.texture;
    if (caps & D3D_TEXCAPS_SQUAREONLY) {
        texture_formats |= TEXFMT_SQUARE;
        log_debug_error("Texture must be square");
    }
    if (caps & D3D_TEXCAPS_POW2) {
        texture_formats |= TEXFMT_POW2;
        log_debug_error("Texture must be power of 2");
    }
    d3d_back_end.colour_key_transparency = (caps & D3D_TEXCAPS_TRANSPARENCY) != 0;
    // Reads the format bits, so the formats must have been enumerated already. Alpha masks need
    // both a format with alpha and the blend mode that modulates it. They are switched on here
    // only if the device cannot key by colour; otherwise the option word is left as it was.
    if ((texture_formats & (TEXFMT_1555 | TEXFMT_4444)) && (d.triangles.texture_blend & D3D_TEXBLEND_MODULATEALPHA)) {
        d3d_caps |= D3DCAP_ALPHA_MASKS;
        texture_formats |= TEXFMT_ALPHA_MASKS;
        if (!d3d_back_end.colour_key_transparency) D3DOptions |= D3DOPT_ALPHA_MASKS;
        log_debug_error("Can use alpha blended masked textures");
    }
    log_debug_error(RULE);
}

static int make_viewport() {
    D3dBackEnd& b = d3d_back_end;
    DdResult r = d3d_create_viewport(b.d3d, &b.viewport);
    if (r != DD_OK) return log_dx_error("Cannot create viewport", r), 0;
    r = d3d_device_add_viewport(b.device, b.viewport);
    if (r != DD_OK) return log_dx_error("Cannot associate viewport with device", r), 0;
    D3dViewportData v{};
    v.size = sizeof v;
    v.width = 640;
    v.height = 480;
    // Scales of half the width and height with limits of 1 map -1 to 1 onto the full 640 by 480
    // area.
    v.scale_x = 320.0f;
    v.scale_y = 240.0f;
    v.max_x = v.max_y = 1.0f;
    r = d3d_viewport_set(b.viewport, &v);
    if (r != DD_OK) return log_dx_error("Cannot initialise viewport parameters", r), 0;
    return 1;
}

// 64 KiB, or what the device gives when it gives more: the batch always
// keeps room for 1024 vertices ahead of its instructions.
static uint32_t exec_buffer_bytes(const D3dDeviceDesc& d) {
    // The reported size counts only when its flag is set, and it can only raise the result: 32768
    // still gives 65536, while 131072 is used as it is.
    if ((d.flags & D3D_DESC_MAX_BUFFER_SIZE) && d.max_buffer_size > EXEC_BUFFER_BYTES) return d.max_buffer_size;
    return EXEC_BUFFER_BYTES;
}

static int make_exec_buffer(const D3dDeviceDesc& d) {
    D3dBackEnd& b = d3d_back_end;
    D3dExecuteBufferDesc e{};
    e.size = sizeof e;
    e.flags = D3D_BUFFER_SIZE;
    e.buffer_size = exec_buffer_bytes(d);
    DdResult r = d3d_device_create_execute_buffer(b.device, &e, &b.exec_buffer);
    if (r != DD_OK) return log_dx_error("Cannot create execute buffer", r), 0;
    b.exec_buffer_size = e.buffer_size;
    init_exec_buffer(&exec_buffer, b.exec_buffer, e.buffer_size);
    return 1;
}

// Failure here is logged but does not stop device creation: the caller gets no result, and
// material_handle stays 0 when the material itself cannot be made.
static void make_white_material() {
    D3dBackEnd& b = d3d_back_end;
    b.material_handle = 0;
    DdResult r = d3d_create_material(b.d3d, &b.material);
    if (r != DD_OK) return log_dx_error("Cannot create material", r);
    D3dMaterialData m{};
    m.size = sizeof m;
    m.diffuse = m.ambient = D3dColourValue{1.0f, 1.0f, 1.0f, 0.0f};
    m.ramp_size = 1;
    r = d3d_material_set(b.material, &m);
    if (r == DD_OK) r = d3d_material_get_handle(b.material, b.device, &b.material_handle);
    if (r != DD_OK) log_dx_error("Cannot set material", r);
}

// Releases whatever exists and nulls it, so it may be called twice or after a partial creation.
// The viewport, execute buffer and material go before the device they were used with.
static void release_device_objects() {
    D3dBackEnd& b = d3d_back_end;
    if (b.viewport) d3d_viewport_release(b.viewport);
    if (b.exec_buffer) d3d_execute_buffer_release(b.exec_buffer);
    if (b.material) d3d_material_release(b.material);
    if (b.device) d3d_device_release(b.device);
    b.viewport = nullptr;
    b.exec_buffer = nullptr;
    b.exec_buffer_size = 0;
    // Detaches the batch from the released buffer, which it would otherwise still point to.
    init_exec_buffer(&exec_buffer, nullptr, 0);
    b.material = nullptr;
    b.material_handle = 0;
    b.device = nullptr;
    b.in_scene = false;
}

// Needs a device chosen by choose_d3d_device, since b.chosen is read without a test. Earlier
// objects are released first, so it can be called again. When a step fails it returns 0 and leaves
// the objects made so far in d3d_back_end, for the next call or exit_d3d to release.
int create_d3d_device() {
    D3dBackEnd& b = d3d_back_end;
    release_device_objects();
    const DdGuid* guid = b.chosen->guid_ref.get();
    DdResult r = dd_surface_query_device(d3d_display.objects.draw_surface, guid, &b.device);
    if (r != DD_OK) {
        b.device = nullptr;
        return log_dx_error("Cannot create D3D device", r), 0;
    }
    log_debug_error(RULE);
    log_debug_error("Texture formats follows:-");
    // Must be cleared before the enumeration, because enum_format only adds bits.
    texture_formats = 0;
    for (DdPixelFormat& f : texture_pixel_formats) f = DdPixelFormat{};
    r = d3d_device_enum_texture_formats(b.device, enum_format, nullptr);
    if (r != DD_OK) return log_dx_error("Error enumerating texture formats", r), 0;
    D3dDeviceDesc d = d3d_counting_desc(b.chosen);
    b.software_device = d3d_is_hardware_device(b.chosen) ? 0 : 1;
    read_texture_caps(d);
    if (!make_viewport() || !make_exec_buffer(d)) return 0;
    make_white_material();
    bool pal8 = (texture_formats & TEXFMT_PAL8) != 0;
    // Palettised textures allow sides of 256, other formats 128. The same choice goes into the top
    // two bits of the option word as 2 or 1; the shift is done unsigned because 2 << 30 reaches
    // the sign bit.
    max_texture_side = pal8 ? 256 : 128;
    D3DOptions |= int32_t(uint32_t(pal8 ? 2 : 1) << D3DOPT_SIDE_SHIFT);
    return 1;
}

int init_d3d() {
    D3dBackEnd& b = d3d_back_end;
    DdResult r = dd_query_d3d(d3d_display.objects.dd, &b.d3d);
    if (r != DD_OK) {
        b.d3d = nullptr;
        log_debug_error(get_dx_error_name(r));
        return 0;
    }
    init_textures();
    // After a failure b.d3d stays set, which is what lets exit_d3d release the interface and any
    // objects already made.
    if (!choose_d3d_device() || !create_d3d_device()) return 0;
    // This scene draws nothing; it exists to send the starting render states to the new device.
    begin_scene();
    begin_frame_states(&exec_buffer);
    end_scene();
    return 1;
}

// Does nothing without an interface, so a second call is harmless. Textures and device objects are
// released before the interface they came from.
void exit_d3d() {
    D3dBackEnd& b = d3d_back_end;
    if (!b.d3d) return;
    release_all_textures();
    release_device_objects();
    d3d_release(b.d3d);
    b.d3d = nullptr;
    b.chosen = nullptr;
    b.device_count = 0;
}

// ---- scenes ----

void begin_scene() {
    D3dBackEnd& b = d3d_back_end;
    // Advances on every call, even when there is no device or the scene fails to open, so the
    // stamp counts attempts and not successful scenes.
    frame_stamp++;
    if (b.device && d3d_device_begin_scene(b.device) == DD_OK) b.in_scene = true;
}

void end_scene() {
    D3dBackEnd& b = d3d_back_end;
    // A failed end leaves in_scene set.
    if (b.device && d3d_device_end_scene(b.device) == DD_OK) b.in_scene = false;
}

// The batch open when 2D drawing interrupts the scene, opened again after it.
static ExecBuffer* suspended_batch;

void suspend_scene() {
    // Null when no batch was open, in which case resume_scene opens the scene alone.
    suspended_batch = current_exec_buffer;
    // The batch is flushed while the scene is still open; ending the scene first would leave its
    // work outside any scene.
    if (suspended_batch) flush_exec_buffer(suspended_batch);
    end_scene();
}

void resume_scene() {
    begin_scene();
    // The scene has to be open again before the batch is. Clearing the pointer afterwards keeps a
    // later resume from reopening the same batch.
    if (suspended_batch) open_exec_buffer(suspended_batch);
    suspended_batch = nullptr;
}

// Goes through begin_scene, so frame_stamp advances here too although nothing is drawn.
void resend_frame_states() {
    if (!d3d_back_end.device) return;
    begin_scene();
    begin_frame_states(&exec_buffer);
    end_scene();
}

void begin_3d_frame() {
    begin_scene();
    open_exec_buffer(&exec_buffer);
}

// Mirrors begin_3d_frame in reverse: the batch is flushed first, then the scene closes.
void end_3d_frame() {
    flush_exec_buffer(&exec_buffer);
    end_scene();
}

// ---- the display entry points of the device ----

int init_display_device() {
    // Registered before the device is started, so the menu screen is known even when init_d3d
    // returns 0.
    register_menu_screen(MENU_D3D, optd3d_enter, optd3d_menu, optd3d_release);
    return init_d3d();
}
void exit_display_device() { exit_d3d(); }

// A saved option word may ask for what the device cannot do: transparency
// by a means it lacks, or masks by texture alpha without the formats for
// them. Its maximum texture side holds.
void check_display_options() {
    // With no chosen device there are no capabilities to check against, so the option word is left
    // untouched.
    if (!d3d_back_end.chosen) return;
    fix_transparency_options();
    // Three cases: without alpha-mask support the bit is cleared; with it but no colour keying the
    // bit is forced on; with both, the saved setting stands.
    if (!(d3d_caps & D3DCAP_ALPHA_MASKS))
        D3DOptions &= ~D3DOPT_ALPHA_MASKS;
    else if (!d3d_back_end.colour_key_transparency)
        D3DOptions |= D3DOPT_ALPHA_MASKS;
    // The frame's states went to the device before the word was read.
    resend_frame_states();
}
