// The pause sign: shown for 30 of every 45 turns, its phase kept from one
// pause to the next.
#include "main/frontend/pause.h"

#include "main/app/clock.h"
#include "main/app/display.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/render/stereo.h"

// Blinks a boxed text while the game is paused, and redraws only when it turns on or off. Each
// pause_update compares the counter with the shown flag, draws on a change, and then advances the
// counter by the turns passed.
PauseSign pause_sign;

namespace {

constexpr int SIGN_Y = 150;

void draw_sign(bool with_text) {
    int eyes = game_state.stereo_view ? 2 : 1;
    for (int e = 0; e < eyes; e++) {
        // Each eye gets its own copy of the sign; the shift goes back to 0 afterwards.
        if (eyes == 2) set_eye_shift(e == 0 ? -1 : 1);
        pause_draw_box();
        if (with_text) draw_big_text_centred(0, SIGN_Y, pause_sign.text);
    }
    if (eyes == 2) set_eye_shift(0);
    present_view();
}

}  // namespace

void pause_draw_box() {
    int half = pause_sign.width / 2;
    // A width of 101 gives half 50 and a box from 246 to 354, centred on 300.
    fill_rect(0, 296 - half, 120, 304 + half, 157);
    draw_rect(1, 298 - half, 122, 302 + half, 155);
}

void pause_update() {
    PauseSign& p = pause_sign;
    if (!p.text) {
        p.text = find_fti_entry("PAUSED");
        p.width = measure_big_text(p.text);
    }
    if (p.counter < PAUSE_BLINK_SHOWN && !p.shown) {
        draw_sign(true);
        p.shown = 1;
    } else if (p.counter >= PAUSE_BLINK_SHOWN && p.shown) {
        draw_sign(false);
        p.shown = 0;
    }
    p.counter += game_timer.turns;
    // Subtracting keeps the remainder: 44 plus 3 turns goes on at 2.
    if (p.counter >= PAUSE_BLINK_PERIOD) p.counter -= PAUSE_BLINK_PERIOD;
    sync_frame();
}

void pause_remove() {
    // The width stays, since the box drawn next still needs it.
    pause_sign.text = nullptr;
    draw_sign(false);
    pause_sign.shown = 0;
}
