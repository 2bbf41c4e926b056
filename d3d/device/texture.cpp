// The Direct3D texture manager: records, lists, sizes, conversions and the
// load with its evictions.
#include "d3d/device/texture.h"

#include <cstring>

#include "d3d/device/device.h"
#include "d3d/device/display.h"
#include "d3d/device/screen.h"
#include "d3d/hw/lists.h"
#include "main/app/config.h"
#include "main/app/debuglog.h"
#include "main/app/winmain.h"
#include "platform/space.h"
#include "share/loadmats.h"

// The manager moves each record between three lists: free, registered (known but not in video
// memory) and resident. A draw calls use_texture, which loads a record that has no stamp or moves
// a resident one to the recent end of the ring. A load converts the 8-bit texels into a
// system-memory surface, copies that into a video texture and, on failure, evicts from the old end
// and tries again. The stamp ties this together: 0 means not resident, and a value equal to
// frame_stamp protects a record from eviction. init_textures must run before any registration.
uint8_t texture_palette[768];

// TEXTURE_RECORDS records, then the heads of the free list, the
// non-resident list and the resident ring (least recently used next to it).
static TextureRecord* records;
static TextureRecord* free_list;
static TextureRecord* registered;
static TextureRecord* resident;


// A repeated call reuses the block but clears each record without releasing its surfaces, so
// release_all_textures has to come first if textures were loaded.
void init_textures() {
    if (!records) records = static_cast<TextureRecord*>(space_calloc(sizeof(TextureRecord) * (TEXTURE_RECORDS + 3)));
    if (!records) fatal_error("No memory for texture records");
    free_list = &records[TEXTURE_RECORDS];
    registered = &records[TEXTURE_RECORDS + 1];
    resident = &records[TEXTURE_RECORDS + 2];
    list_make_empty(free_list);
    list_make_empty(registered);
    list_make_empty(resident);
    for (int i = 0; i < TEXTURE_RECORDS; i++) {
        records[i] = TextureRecord{};
        // Linking behind the tail keeps the free list in index order, so the first registration
        // gets records[0].
        list_link_after(&records[i], free_list->prev);
    }
}

// Each release moves the record at the head of its list to the free list, so both loops end when a
// head points to itself again.
void release_all_textures() {
    if (!records) return;
    while (resident->next != resident) release_texture_record(resident->next);
    while (registered->next != registered) release_texture_record(registered->next);
}

// Records registered for materials point at this table and hold no copy of it. Textures not yet
// loaded therefore pick up the new colours by themselves, while resident ones keep the old until
// unload_textures forces a reload.
void set_texture_palette(const uint8_t* data, int step) {
    for (int i = 0; i < 256; i++) {
        const uint8_t* e = data + (step == 3 ? 3 : step) * i;
        uint8_t* c = texture_palette + 3 * i;
        if (step == 3) {
            c[0] = e[0], c[1] = e[1], c[2] = e[2];
        } else {
            c[0] = e[2], c[1] = e[1], c[2] = e[0];
        }
    }
}

// The material keeps an offset into the game space, with 0 for no record;
// register_material_texture makes that offset and this turns it back into a pointer.
TextureRecord* material_texture(const Material* m) {
    return m && m->texture ? ref32<TextureRecord>::raw(m->texture).get() : nullptr;
}

uint32_t register_material_texture(const Material* m, int32_t pitch) {
    TextureRecord* t = register_texture(m->texels.get(), texture_palette, m->width, m->height, uint32_t(m->flags), pitch);
    return t ? space_offset_of(t) : 0;
}

void release_material_texture(uint32_t texture) { release_texture_record(ref32<TextureRecord>::raw(texture).get()); }

// The records stay registered with their stamps cleared, so the next use_texture on each rebuilds
// it with the palette and options of that moment.
void unload_textures() {
    if (!records) return;
    while (resident->next != resident) unload_texture(resident->next);
}

// ---- sizes and the surface description ----

int int_log2(int32_t n) {
    for (int bit = 30; bit > 0; bit--)
        if (n & (int32_t(1) << bit)) return bit;
    return 0;
}

void fit_texture_size(int32_t w, int32_t h, int32_t* tw, int32_t* th) {
    w = w < max_texture_side ? w : max_texture_side;
    h = h < max_texture_side ? h : max_texture_side;
    // Rounds each side down to a power of two, after the device limit is applied: 600 becomes 512.
    if (texture_formats & (TEXFMT_SQUARE | TEXFMT_POW2)) {
        w = 1 << int_log2(w);
        h = 1 << int_log2(h);
    }
    // Doubles the short side and halves the long one until they meet, skipping the halving once
    // the doubling has made them equal. 256 x 64 becomes 128 x 128 in one pass; 128 x 64 also ends
    // as 128 x 128, with only the height changed.
    if (texture_formats & TEXFMT_SQUARE) {
        while (w != h) {
            if (w < h) {
                w *= 2;
                if (w != h) h /= 2;
            } else {
                h *= 2;
                if (w != h) w /= 2;
            }
        }
    }
    *tw = w;
    *th = h;
}

// The format index (TEXFMT bit) a picture is made in, -1 when none fits.
static int texture_kind(uint32_t flags) {
    // With alpha masks on, a masked picture needs a format with alpha bits, one bit being
    // preferred to four. Otherwise the lowest supported kind from 0 to 3 wins, so 4444 is chosen
    // only for masked pictures.
    if ((flags & TEXTURE_MASKED) && (D3DOptions & D3DOPT_ALPHA_MASKS)) {
        if (texture_formats & TEXFMT_1555) return 3;
        if (texture_formats & TEXFMT_4444) return 4;
    }
    for (int kind = 0; kind < 4; kind++)
        if (texture_formats & (1u << kind)) return kind;
    return -1;
}

// Runs at registration and again at each load, so that size and format follow the current device
// formats and options. False means no format fits, and the description is then left blank.
static bool describe_surface(TextureRecord* t) {
    t->surface = DdSurfaceDesc{};
    int kind = texture_kind(t->flags);
    if (kind < 0) return false;
    fit_texture_size(t->source_width, t->source_height, &t->surface.width, &t->surface.height);
    t->surface.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    t->surface.format = texture_pixel_formats[kind];
    t->surface.caps = DDSCAPS_TEXTURE;
    return true;
}

TextureRecord* register_texture(const uint8_t* texels, const uint8_t* palette, int32_t width, int32_t height,
                                uint32_t flags, int32_t pitch) {
    // A free list that points to itself is empty: all TEXTURE_RECORDS records are taken. Sizes
    // below 1 are refused before they reach the divisions further down.
    if (!records || free_list->next == free_list || width < 1 || height < 1) return nullptr;
    TextureRecord* t = free_list->next;
    list_unlink(t);
    *t = TextureRecord{};
    // The record is linked before describe_surface can fail, because release_texture_record
    // unlinks it from whichever list it is on. The reset above also wipes the links, so it has to
    // stand between the unlink and this line.
    list_link_after(t, registered);
    t->source_width = width;
    t->source_height = height;
    t->source_pitch = pitch;
    t->texels = texels;
    t->palette = palette;
    t->flags = flags;
    // The scales use the source size and not the fitted one, so texel coordinates of the original
    // picture still span 0 to 1 when the texture is shrunk or stretched.
    t->u_scale = 1.0f / float(width);
    t->v_scale = 1.0f / float(height);
    if (!describe_surface(t)) {
        release_texture_record(t);
        return nullptr;
    }
    return t;
}

// ---- conversion ----

static int texture_kind_of(const DdPixelFormat& f) {
    for (int kind = 0; kind < TEXTURE_FORMAT_KINDS; kind++) {
        const DdPixelFormat& k = texture_pixel_formats[kind];
        if (f.bpp == k.bpp && f.palettised == k.palettised && f.r_mask == k.r_mask && f.g_mask == k.g_mask &&
            f.a_mask == k.a_mask)
            return kind;
    }
    return -1;
}

// The 16-bit texel of each palette index for the record's format.
static void make_texel_table(const TextureRecord* t, int kind, uint16_t table[256]) {
    bool masked = t->flags & TEXTURE_MASKED;
    switch (kind) {
    case 4:
        palette_to_4444(table, 256, t->palette);
        // Makes all entries opaque by setting the four alpha bits, then clears them for index 0.
        // No test of the masked flag is needed, since texture_kind gives this format to masked
        // pictures only.
        for (int i = 0; i < 256; i++) table[i] |= 0xF000;
        table[0] &= 0x0FFF;
        return;
    case 3:
        palette_to_555(table, 256, t->palette);
        for (int i = 0; i < 256; i++) table[i] |= 0x8000;
        if (masked) table[0] &= 0x7FFF;
        return;
    default:
        if (kind == 1)
            palette_to_565(table, 256, t->palette);
        else
            palette_to_555(table, 256, t->palette);
        // Black may serve as the colour key, so another index that converts to 0 is moved to 1,
        // the faintest blue, and stays visible. Index 0 keeps its converted value.
        for (int i = 1; i < 256; i++)
            if (table[i] == 0) table[i] = 1;
        return;
    }
}

// The texels into the locked surface: one to one at the source size, else
// resampled in 16.16 steps.
static void fill_surface(const TextureRecord* t, uint8_t* dst, int32_t pitch) {
    int kind = texture_kind_of(t->surface.format);
    uint16_t table[256];
    if (kind != 0) make_texel_table(t, kind, table);
    int32_t sw = t->source_width, sh = t->source_height, tw = t->surface.width, th = t->surface.height;
    // Source texels per target texel with 16 fraction bits, rounded down so that the last sample
    // stays inside the source. From 100 to 64 texels the step is 102400 (1.5625), and column 63
    // reads source column 98.
    uint32_t s = uint32_t(65536.0 * sw / tw), step_t = uint32_t(65536.0 * sh / th);
    uint32_t v = 0;
    for (int32_t y = 0; y < th; y++, v += step_t, dst += pitch) {
        const uint8_t* row = t->texels + size_t(v >> 16) * size_t(t->source_pitch);
        uint32_t u = 0;
        if (kind == 0) {
            for (int32_t x = 0; x < tw; x++, u += s) dst[x] = row[u >> 16];
        } else {
            uint16_t* out = reinterpret_cast<uint16_t*>(dst);
            for (int32_t x = 0; x < tw; x++, u += s) out[x] = table[row[u >> 16]];
        }
    }
}

// ---- load and unload ----

int32_t get_free_texture_memory(uint32_t* total, uint32_t* free) {
    DdResult r = dd2_get_available_vid_mem(d3d_display.objects.dd2, DDSCAPS_TEXTURE, total, free);
    if (r != DD_OK) log_dx_error("Cannot get free texture memory", r);
    return r;
}

// Each pointer is tested and then cleared, so this works on a record left half built by a failed
// attempt and may be run on it again.
static void release_surfaces(TextureRecord* t) {
    if (t->texture) d3d_texture_release(t->texture);
    if (t->video_surface) dd_surface_release(t->video_surface);
    if (t->palette_object) dd_palette_release(t->palette_object);
    t->texture = nullptr;
    t->video_surface = nullptr;
    t->palette_object = nullptr;
    t->handle = 0;
}

static void make_most_recent(TextureRecord* t) {
    // The unlink has to come first: if t is already the tail, resident->prev would be t itself.
    // Joining at the tail leaves the least recently used record at resident->next, where
    // load_texture looks for one to evict.
    list_unlink(t);
    list_link_after(t, resident->prev);
    t->stamp = frame_stamp;
}

// The system-memory copy the video texture loads from.
static DdResult make_source(TextureRecord* t, DdSurface** sys, D3dTexture** src) {
    // Size and format are those of the video surface and only the caps differ. On failure a
    // surface already created stays in *sys for load_texture to release.
    DdSurfaceDesc d = t->surface;
    d.caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    DdResult r = dd_create_surface(d3d_display.objects.dd, &d, sys);
    if (r != DD_OK) return r;
    DdSurfaceDesc l{};
    r = dd_surface_lock(*sys, &l, DDLOCK_WAIT);
    if (r != DD_OK) return r;
    fill_surface(t, static_cast<uint8_t*>(l.pixels), l.pitch);
    dd_surface_unlock(*sys, l.pixels);
    return dd_surface_query_texture(*sys, src);
}

// Palette or colour key on the video surface. Failing to give a palettised
// texture its palette ends the load at once.
static DdResult dress_video_surface(TextureRecord* t, bool* fatal) {
    bool palettised = t->surface.format.palettised;
    if (palettised) {
        DdPaletteEntry entries[256] = {};
        make_texture_palette_32(reinterpret_cast<uint8_t*>(entries), 256, t->palette);
        DdResult r = dd_create_palette(d3d_display.objects.dd, DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &t->palette_object);
        if (r == DD_OK) r = dd_surface_set_palette(t->video_surface, t->palette_object);
        if (r != DD_OK) return *fatal = true, r;
    }
    if ((t->flags & TEXTURE_MASKED) && !(D3DOptions & D3DOPT_ALPHA_MASKS)) {
        // For a palettised texture the key is index 0 itself. For a 16-bit one it is black
        // converted to the surface's format, which relies on palette entry 0 converting to the
        // same value.
        DdColourKey key{0, 0};
        if (!palettised) {
            const uint8_t black[3] = {0, 0, 0};
            uint16_t k;
            if (texture_kind_of(t->surface.format) == 1)
                palette_to_565(&k, 1, black);
            else
                palette_to_555(&k, 1, black);
            key.low = key.high = k;
        }
        dd_surface_set_colour_key(t->video_surface, DDCKEY_SRCBLT, &key);
    }
    return DD_OK;
}

// One attempt at the video texture; DD_OK only when it is usable.
static DdResult try_video_texture(TextureRecord* t, D3dTexture* src, bool* fatal) {
    uint32_t total = 0, before = 0, after = 0;
    get_free_texture_memory(&total, &before);
    DdSurfaceDesc d = t->surface;
    // With ALLOCONLOAD the video memory is taken by the texture load and not by the creation,
    // which is why the free memory is compared only after the load.
    d.caps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD;
    DdResult r = dd_create_surface(d3d_display.objects.dd, &d, &t->video_surface);
    if (r != DD_OK) return t->video_surface = nullptr, r;
    if ((r = dress_video_surface(t, fatal)) != DD_OK) return r;
    if ((r = dd_surface_query_texture(t->video_surface, &t->texture)) != DD_OK) return t->texture = nullptr, r;
    if ((r = d3d_texture_load(t->texture, src)) != DD_OK) return r;
    if ((r = d3d_texture_get_handle(t->texture, d3d_back_end.device, &t->handle)) != DD_OK) return r;
    if (t->handle == 0) return D3DERR_TEXTURE_GETSURF_FAILED;
    get_free_texture_memory(&total, &after);
    // With error detection by free memory, a load that took none failed.
    if (after != 0 && !(D3DOptions & D3DOPT_D3D_ERRORS_ONLY) && after == before) return DDERR_OUTOFVIDEOMEMORY;
    return DD_OK;
}

int load_texture(TextureRecord* t) {
    if (!t || !records) return 0;
    // A stamp other than 0 marks a resident record. The code therefore relies on frame_stamp never
    // being 0 when make_most_recent copies it.
    if (t->stamp) return 1;
    DdSurface* sys = nullptr;
    D3dTexture* src = nullptr;
    DdResult r = describe_surface(t) ? make_source(t, &sys, &src) : DDERR_INVALIDPIXELFORMAT;
    if (r != DD_OK) {
        log_dx_error("Error creating directdraw surface for texture", r);
    } else {
        for (int retries = 0;; retries++) {
            bool fatal = false;
            r = try_video_texture(t, src, &fatal);
            if (r == DD_OK) {
                d3d_texture_release(src);
                dd_surface_release(sys);
                make_most_recent(t);
                return 1;
            }
            release_surfaces(t);
            TextureRecord* oldest = resident->next;
            // Gives up after the ninth attempt, that is after eight evictions, or when the ring is
            // empty. As the ring is ordered by use, an oldest record stamped with this frame means
            // that all the others were used in it too.
            if (fatal || retries == TEXTURE_LOAD_RETRIES || oldest == resident || oldest->stamp == frame_stamp) break;
            unload_texture(oldest);
        }
        log_debug_error(get_dx_error_name(r));
    }
    if (src) d3d_texture_release(src);
    if (sys) dd_surface_release(sys);
    release_surfaces(t);
    t->stamp = 0;
    return 0;
}

// Drops the device objects but keeps the picture's description, so a later use can load it again.
void unload_texture(TextureRecord* t) {
    if (!t) return;
    release_surfaces(t);
    list_unlink(t);
    list_link_after(t, registered);
    t->stamp = 0;
}

// Accepts a record from either the registered or the resident list. It goes to the front of the
// free list and is the next one register_texture hands out.
void release_texture_record(TextureRecord* t) {
    if (!t) return;
    release_surfaces(t);
    t->stamp = 0;
    list_unlink(t);
    list_link_after(t, free_list);
}

int use_texture(TextureRecord* t) {
    if (!t) return 0;
    if (!t->stamp) return load_texture(t);
    // Renewing the stamp is what keeps a texture already drawn in this frame from being evicted by
    // a later load in the same frame.
    if (t->stamp != frame_stamp) make_most_recent(t);
    return 1;
}

// ---- for tests ----

int texture_free_count() { return list_count(free_list); }
int texture_registered_count() { return list_count(registered); }
int texture_resident_count() { return list_count(resident); }

// Returns the full count even when it exceeds max; only the first max records are written.
int texture_resident(TextureRecord** out, int max) {
    int n = 0;
    if (!records) return 0;
    for (TextureRecord* t = resident->next; t != resident; t = t->next, n++)
        if (n < max) out[n] = t;
    return n;
}
