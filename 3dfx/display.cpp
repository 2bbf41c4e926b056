// The Glide display entry points.
#include "3dfx/display.h"

#include <cstring>

#include "3dfx/polygon.h"
#include "3dfx/texture.h"
#include "d3d/hw/backend.h"
#include "d3d/hw/screen16.h"
#include "d3d/hw/sprite16.h"
#include "main/app/sprite.h"
#include "main/level/leveldraw.h"
#include "main/app/display.h"
#include "main/app/palette.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "main/frontend/savegame.h"
#include "platform/ddraw.h"
#include "platform/glide.h"

uint8_t glide_palette[256][4];
GlideTint glide_tint;
uint32_t translucent_base[TRANSLUCENT_BASE_COLOURS];
const float BRIGHTNESS_GAMMA[8] = {1.0f, 1.2f, 1.4f, 1.6f, 1.8f, 2.0f, 2.2f, 2.4f};

// The pending range of set_palette_range (count 0: none).
static int pending_first, pending_count;

void palette_to_565(uint16_t* dst, int count, const uint8_t* e) {
    for (int i = 0; i < count; i++, e += 4) dst[i] = pack_rgb565(e[2], e[1], e[0]);
}

uint32_t make_glide_colour(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

uint32_t glide_palette_colour(int index) {
    const uint8_t* e = glide_palette[index & 0xFF];
    return make_glide_colour(e[2], e[1], e[0]);
}

// ---- the clip window and clears ----

static void clip_to(int left, int top, int right, int bottom) {
    auto at_least_0 = [](int v) { return uint32_t(v < 0 ? 0 : v); };
    grClipWindow(at_least_0(left), at_least_0(top), at_least_0(right), at_least_0(bottom));
}

void glide_clip_view() {
    clip_to(view_origin.x, view_origin.y, view_origin.x + VIEW_WIDTH, view_origin.y + VIEW_HEIGHT);
}

static void clip_screen() { clip_to(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT); }

// The view at its starting place, and the clip window on it.
static void clip_start_view() {
    clip_to(VIEW_ORIGIN_X, VIEW_ORIGIN_Y, VIEW_ORIGIN_X + VIEW_WIDTH, VIEW_ORIGIN_Y + VIEW_HEIGHT);
}

void glide_clear_rect(int left, int top, int right, int bottom, uint32_t colour) {
    clip_to(left, top, right, bottom);
    grBufferClear(colour, 0, 0);
    glide_clip_view();
}

// ---- opening and closing ----

int init_dd() {
    grGlideInit();
    GrHwConfiguration hw;
    if (!grSstQueryHardware(&hw) || hw.num_sst < 1) return 0;
    if (hw.sst[0].type == GR_SSTTYPE_AT3D) return 0;
    grSstSelect(0);
    grSstWinOpen(main_window, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 0);
    grRenderBuffer(GR_BUFFER_BACKBUFFER);
    grColorMask(true, false);
    grDepthMask(false);
    // Two buffers swapped at each present: the one drawn next held the view
    // two presents ago, as in a flip chain.
    display_flipping = 1;
    init_textures();
    glide_state.frame_stamp++;
    glide_default_state();
    clear_screen();
    present_view();
    clear_screen();
    return 1;
}

void release_display_memory() { release_all_textures(); }

void exit_dd() {
    display_flipping = 0;
    release_all_textures();  // nothing left after release_display_memory
    grSstWinClose();
    grGlideShutdown();
}

int init_palette() { return 1; }

void init_renderer() { renderer_ready = 1; }
void exit_renderer() {}

// The board has no 3D device beside it and no device options.
int init_display_device() { return 1; }
void exit_display_device() {}
void check_display_options() {}

void begin_scene() { glide_state.frame_stamp++; }
void resume_scene() { glide_state.frame_stamp++; }
void suspend_scene() {}
void end_scene() {}
// Every primitive is drawn at once: a 3D frame is its scene alone.
void begin_3d_frame() { begin_scene(); }
void end_3d_frame() { end_scene(); }

// The level needs nothing loaded ahead of its textures here, and the hero's
// sprites are always blitted: no view texture.
void load_level_hook() {}
void make_view_texture() {}
void free_view_texture() {}
void draw_rle_sprite_pair(int x, int y, const RleSprite* sprite, const RleSprite* second, int dx, int dy) {
    if (sprite) blit_rle_sprite_pair(x, y, sprite, second, dx, dy);
}
// The flash is the palette's tint (and the backdrop's triangles): nothing
// is drawn over the level's scene.
void draw_screen_flash() {}

// The swap waits for nothing here.
void wait_vblank() {}

// ---- presents and clears ----

void present_view() {
    previous_view_origin = view_origin;
    view_origin = ScreenPoint{VIEW_ORIGIN_X, VIEW_ORIGIN_Y};
    grBufferSwap(0);
    glide_clip_view();
}

// What the view at the previous origin covered and the view at the current
// one does not: the columns beside it, then the rows above or below it over
// both views' columns.
void present_view_at(int x, int y, int px, int py) {
    ScreenPoint c = view_origin, q = previous_view_origin;
    int w = 0, l = c.x;
    if (c.x < q.x) {
        glide_clear_rect(c.x + VIEW_WIDTH, c.y, q.x + VIEW_WIDTH + 1, c.y + VIEW_HEIGHT, 0);
        w = q.x - c.x + 1;
    } else if (c.x > q.x) {
        glide_clear_rect(q.x - 1, c.y, c.x, c.y + VIEW_HEIGHT, 0);
        w = c.x - q.x + 1;
        l = q.x;
    }
    if (q.y > c.y) glide_clear_rect(l, c.y + VIEW_HEIGHT, l + VIEW_WIDTH + w, q.y + VIEW_HEIGHT + 1, 0);
    if (q.y < c.y) glide_clear_rect(l, q.y - 1, l + VIEW_WIDTH + w, c.y, 0);
    grBufferSwap(0);
    view_origin = ScreenPoint{x, y};
    previous_view_origin = ScreenPoint{px, py};
    glide_clip_view();
}

static void copy_picture(const uint8_t* picture) {
    uint16_t* dst;
    int32_t pitch;
    if (glide_lock_frame(&dst, &pitch) != 0) return;
    for (int y = 0; y < SCREEN_HEIGHT; y++, picture += SCREEN_WIDTH, dst += pitch / 2)
        convert_row_16(dst, picture, SCREEN_WIDTH);
    unlock_screen();
}

void present_picture(const uint8_t* picture) {
    previous_view_origin = view_origin;
    view_origin = ScreenPoint{VIEW_ORIGIN_X, VIEW_ORIGIN_Y};
    clip_screen();
    copy_picture(picture);
    grBufferSwap(0);
    copy_picture(picture);
    view_origin = previous_view_origin = ScreenPoint{VIEW_ORIGIN_X, VIEW_ORIGIN_Y};
    clip_start_view();
}

void clear_screen() {
    clip_screen();
    grBufferClear(0, 0, 0);
    grBufferSwap(0);
    grBufferClear(0, 0, 0);
    grBufferSwap(0);
    previous_view_origin = view_origin;
    view_origin = ScreenPoint{VIEW_ORIGIN_X, VIEW_ORIGIN_Y};
    clip_start_view();
}

void clear_view() {
    glide_clip_view();
    grBufferClear(0, 0, 0);
    glide_clip_view();
}

void clear_view_16() {
    glide_clip_view();
    grBufferClear(glide_palette_colour(16), 0, 0);
    glide_clip_view();
}

// ---- locked buffers ----

static int32_t lock_buffer(int32_t buffer, uint16_t** pixels, int32_t* pitch) {
    grChromakeyMode(GR_CHROMAKEY_DISABLE);
    GrLfbInfo info{};
    info.size = sizeof info;
    if (!grLfbLock(GR_LFB_WRITE_ONLY, buffer, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, true, &info)) return -1;
    *pixels = static_cast<uint16_t*>(info.lfb_ptr);
    *pitch = int32_t(info.stride_in_bytes);
    glide_state.lock_buffer = buffer;
    return 0;
}

int32_t glide_lock_frame(uint16_t** pixels, int32_t* pitch) {
    return lock_buffer(GR_BUFFER_BACKBUFFER, pixels, pitch);
}

int32_t glide_lock_front(uint16_t** pixels, int32_t* pitch) {
    return lock_buffer(GR_BUFFER_FRONTBUFFER, pixels, pitch);
}

int32_t lock_screen(uint16_t** pixels, int32_t* pitch) {
    uint16_t* p;
    int32_t stride;
    if (glide_lock_frame(&p, &stride) != 0) return -1;
    *pixels = p + view_origin.x + ptrdiff_t(view_origin.y) * (stride / 2);
    *pitch = stride;
    return 0;
}

void unlock_screen() {
    grLfbUnlock(GR_LFB_WRITE_ONLY, glide_state.lock_buffer);
    if (glide_state.mode & GLIDE_MODE_MASKED) grChromakeyMode(GR_CHROMAKEY_ENABLE);
}

void keep_translucent_colours(int first, int count) {
    for (int i = first < 0 ? 0 : first; i < first + count && i < TRANSLUCENT_BASE_COLOURS; i++)
        translucent_base[i] = translucent_colours[i];
}

// ---- the palette ----

// Entries first.. of the raw and current palettes and of the colour table.
static void store_entries(int first, int count, const uint8_t* rgb) {
    const uint8_t* from = rgb;
    int f = first;
    if (!store_palette_shadow(&first, &count, rgb)) return;
    from += 3 * (first - f);
    for (int i = 0; i < count; i++, from += 3) {
        screen_colours[first + i] = pack_rgb565(from[0], from[1], from[2]);
        memcpy(glide_palette[first + i], palette_shadow[first + i], 4);
    }
}

void set_palette_entries(int first, int count, const uint8_t* rgb) { store_entries(first, count, rgb); }

void set_palette(int first, int count, const uint8_t* rgb) {
    grGammaCorrectionValue(BRIGHTNESS_GAMMA[palette_brightness()]);
    store_entries(first, count, rgb);
}

void set_palette_range(int first, int count, const uint8_t* rgb) {
    store_entries(first, count, rgb);
    if (pending_count) {
        pending_first = 0;
        pending_count = 256;
    } else {
        pending_first = first;
        pending_count = count;
    }
}

void update_palette() { pending_first = pending_count = 0; }

// (raw x (256 - c) + tint x c) >> 8 of each of the three components.
static void blend_entry(uint8_t* out, const uint8_t* raw, const uint8_t* tint, int c) {
    for (int k = 0; k < 3; k++) out[k] = uint8_t((raw[k] * (256 - c) + tint[k] * c) >> 8);
}

void tint_palette(int a, int b) {
    GlideTint& t = glide_tint;
    int total = a;
    t.red = t.green = t.blue = 255;
    if (b != 0) {
        t.green = t.blue = uint8_t(a * 256 / (a + b));
        total = a + b;
    }
    int c = total < 256 ? total : 256;
    t.weight = uint8_t(total < 256 ? total : 255);
    const uint8_t tint[3] = {t.blue, t.green, t.red};
    memset(glide_palette[0], 0, 4);
    for (int i = 1; i < 256; i++) {
        uint8_t* e = glide_palette[i];
        blend_entry(e, palette_shadow[i], tint, c);
        screen_colours[i] = pack_rgb565(e[2], e[1], e[0]);
    }
    for (int i = 0; i < TRANSLUCENT_BASE_COLOURS; i++) {
        uint8_t base[4], out[4];
        memcpy(base, &translucent_base[i], 4);
        blend_entry(out, base, tint, c);
        out[3] = base[3];
        memcpy(&translucent_colours[i], out, 4);
    }
    set_texture_palette(glide_palette[0], 4);
}

// The white level is the tint towards white: never lowered, and over a
// coloured tint it starts from nothing.
void raise_white_level(int level) {
    const GlideTint& t = glide_tint;
    const int white = t.red == 255 && t.green == 255 && t.blue == 255 ? t.weight : 0;
    const int a = level < 0 ? 0 : level > 255 ? 255 : level;
    tint_palette(a > white ? a : white, 0);
}

// ---- the save thumbnail and rectangles ----

// The lowest palette index whose colour-table pixel is nearest to p by the
// difference of the two 16-bit numbers.
static uint8_t nearest_index(uint16_t p) {
    int best = 0, best_distance = 1 << 17;
    for (int i = 0; i < 256; i++) {
        int d = int(screen_colours[i]) - int(p);
        if (d < 0) d = -d;
        if (d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return uint8_t(best);
}

void glide_make_thumbnail(Thumbnail* t) {
    GrLfbInfo info{};
    info.size = sizeof info;
    bool locked = grLfbLock(GR_LFB_READ_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, true,
                            &info);
    get_palette(t->palette);
    const uint16_t* frame = static_cast<const uint16_t*>(info.lfb_ptr);
    int32_t rows = int32_t(info.stride_in_bytes / 2);
    for (int j = 0; j < THUMB_HEIGHT; j++)
        for (int i = 0; i < THUMB_WIDTH; i++) {
            uint8_t index = 0;
            if (locked) index = nearest_index(frame[(view_origin.y + 8 * j) * rows + view_origin.x + 44 + 8 * i]);
            t->pixels[j * THUMB_WIDTH + i] = index;
        }
    if (locked) grLfbUnlock(GR_LFB_READ_ONLY, GR_BUFFER_BACKBUFFER);
}

void glide_fill_rect(int index, int left, int top, int right, int bottom) {
    int x = view_origin.x, y = view_origin.y;
    glide_clear_rect(left + x, top + y, right + x + 1, bottom + y + 1, glide_palette_colour(index));
}

// ---- the closing movie ----

int blit_movie_frame(DdSurface* movie, uint32_t, uint32_t, int sx, int sy, int w, int h, int dx, int dy) {
    uint16_t* front;
    int32_t pitch;
    if (!movie || glide_lock_front(&front, &pitch) != 0) return DDERR_INVALIDOBJECT;
    // Only a rectangle within the screen is copied.
    DdResult r = DDERR_INVALIDRECT;
    DdRect src{sx, sy, sx + w, sy + h};
    DdSurfaceDesc md{};
    if (dx >= 0 && dy >= 0 && w >= 0 && h >= 0 && dx + w <= SCREEN_WIDTH && dy + h <= SCREEN_HEIGHT)
        r = dd_surface_lock_rect(movie, &src, &md, DDLOCK_WAIT);
    if (r != DD_OK) {
        unlock_screen();
        return r;
    }
    uint16_t* out = front + ptrdiff_t(dy) * (pitch / 2) + dx;
    const uint8_t* in = static_cast<const uint8_t*>(md.pixels);
    for (int y = 0; y < h; y++, out += pitch / 2, in += md.pitch) convert_row_16(out, in, w);
    dd_surface_unlock(movie, md.pixels);
    unlock_screen();
    present_view();
    return DD_OK;
}
