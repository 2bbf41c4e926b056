// game_soft's drawing of the free fall: the opening's picture, the planet
// tunnel through the span list and the scene's items far to near.
#include <cstring>

#include "main/aliens/alien.h"
#include "main/app/spanlist.h"
#include "main/app/sprite.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/fall_3d.h"
#include "main/level/fallobj.h"
#include "main/render/clip.h"
#include "main/render/stereo.h"
#include "share/loadmats.h"

void draw_fall_picture() {
    const FallImage& s = fall_state.space;
    if (!s.pixels) return;
    int shift = game_state.stereo_view ? eye_pixel_shift % VIEW_WIDTH : 0;
    if (shift < 0) shift += VIEW_WIDTH;
    for (int y = 0; y < VIEW_HEIGHT; y++) {
        const uint8_t* from = s.pixels + y * VIEW_WIDTH;
        uint8_t* to = ViewBuffer + y * VIEW_PITCH;
        memcpy(to + shift, from, size_t(VIEW_WIDTH - shift));
        memcpy(to, from + VIEW_WIDTH - shift, size_t(shift));
    }
}

void draw_fall_tunnel() {
    FallTunnel t;
    prepare_fall_tunnel(&t);
    SpanListBlit b;
    set_fall_tunnel_walk(t, &b);
    b.dest = ViewBuffer;
    b.span_list = t.span_list;
    b.table = t.table;
    draw_span_list(&b);
    ScaledSprite s;
    fall_landing_sprite(t, &s);
    s.span = span_copy_transparent;
    draw_scaled_sprite(&s);
}

namespace {

// FLARE4 blended into the view: a picture pixel p takes the view's colour
// through table 10 + brightness + p of the block.
void draw_flare(const Alien* a, const ScreenVertex& at) {
    ScaledSprite s;
    if (!level_colour_tables || !fall_flare_sprite(at, &s)) return;
    s.span = span_copy_blended;
    s.extra = level_colour_tables + 256 * (FALL_FLARE_SLOT + a->fall.flare);
    draw_scaled_sprite(&s);
}

}  // namespace

void draw_fall_scene() { draw_fall_items(draw_flare); }

// game_soft draws the fall through its palette: nothing to make or free.
void enter_fall_display() {}
void leave_fall_display() {}
