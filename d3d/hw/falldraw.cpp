// The hardware programs' free fall: the opening's picture and the planet
// tunnel into the locked 16-bit screen, and the scene inside one 3D frame.
#include <cstring>

#include "d3d/hw/backend.h"
#include "d3d/hw/screen16.h"
#include "d3d/hw/sprite16.h"
#include "main/aliens/alien.h"
#include "main/app/display.h"
#include "main/app/spanlist.h"
#include "main/app/sprite.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/fall_3d.h"
#include "main/level/fallobj.h"
#include "main/render/stereo.h"
#include "share/loadmats.h"

namespace {

uint16_t* byte_step(uint16_t* p, int32_t bytes) {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(p) + bytes);
}

// Screen column c shows picture column (c - s) mod 600.
void show_rotated_picture(const uint8_t* picture, int shift) {
    int s = shift % VIEW_WIDTH;
    if (s < 0) s += VIEW_WIDTH;
    uint16_t* row;
    int32_t pitch;
    if (lock_screen(&row, &pitch) != 0) return;
    for (int y = 0; y < VIEW_HEIGHT; y++, picture += VIEW_WIDTH, row = byte_step(row, pitch)) {
        convert_row_16(row, picture + VIEW_WIDTH - s, s);
        convert_row_16(row + s, picture, VIEW_WIDTH - s);
    }
    unlock_screen();
}

SpanList16 tunnel_blit;

// A blit into the screen: the batch's farther items are drawn first.
void draw_flare(const Alien*, const ScreenVertex& at) {
    ScaledSprite s;
    if (!fall_flare_sprite(at, &s)) return;
    suspend_scene();
    draw_scaled_sprite(&s);
    resume_scene();
}

}  // namespace

void draw_fall_picture() {
    const uint8_t* picture = fall_state.space.pixels;
    if (!picture) return;
    if (!game_state.stereo_view) return show_view_picture(picture);
    show_rotated_picture(picture, eye_pixel_shift);
}

void draw_fall_tunnel() {
    FallTunnel t;
    prepare_fall_tunnel(&t);
    uint16_t* screen;
    int32_t pitch;
    if (lock_screen(&screen, &pitch) == 0) {
        SpanList16& b = tunnel_blit;
        set_fall_tunnel_walk(t, &b);
        b.span_lists = t.span_list;
        b.dest_skip = pitch - 2 * VIEW_WIDTH;
        b.dest = screen;
        b.middle = screen_colours;
        for (int i = 0; i < SPAN_BLEND_WEIGHTS * SCREEN_COLOURS; i++) b.blend[i] = screen_colours[t.table[i]];
        draw_span_list(&b);
        unlock_screen();
    }
    ScaledSprite s;
    fall_landing_sprite(t, &s);
    draw_scaled_sprite(&s);
}

void draw_fall_scene() {
    begin_3d_frame();
    draw_fall_items(draw_flare);
    end_3d_frame();
}

// The codes of the radar's beam and the missiles' trails select the first
// entries, which otherwise hold whatever the last level or a menu left.
// Glide's palette tint rebuilds only entries 0..7 from its base, so of the
// slots' colours only those eight are kept there; the fall never tints, and
// the others are drawn as written.
static void set_fall_colours() {
    for (int s = 0; s < FALL_SLOTS; s++) {
        const FallSlot f = fall_slot(s);
        translucent_colours[s] = uint32_t(f.weight) << 24 | uint32_t(f.red) << 16 | uint32_t(f.green) << 8 | f.blue;
    }
    keep_translucent_colours(0, FALL_SLOTS);
}

void enter_fall_display() {
    set_fall_colours();
    // As at level entry: the front end and the intermission leave textures
    // off, and while they are off the explosion's frames get none.
    if (fall_state.fall_palette) set_texture_palette(fall_state.fall_palette, 3);
    set_texture_mode(3);
    make_explosion_textures();
}

void leave_fall_display() { free_explosion_textures(); }
