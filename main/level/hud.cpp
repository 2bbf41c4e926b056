// The HUD: the time dial with the hero's health, and the scope's zoom
// figure, zoom bar, weapon panel, icons and labels.
#include "main/level/hud.h"

#include <cmath>
#include <cstring>
#include "main/app/bundle.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/pickups.h"
#include "main/render/stereo.h"

// Each drawn frame paints newly spent time into the dial's own pixels, draws the dial with the
// health figure on it, and adds the scope's parts while the scope runs. load_hud_images must fill
// the shared image table first; drawing steps over slots without pixels. Dial angles go from
// draw_time_dial to paint_dial_sector, which wraps them and splits at pi, then to
// paint_dial_piece, which fills rows. Because that paint stays in the loaded picture, last_drawn
// records how far it has got.
HudImage hud_images[HUD_IMAGE_SLOTS];
HudState hud_state;

// An entry's index must match the slot constants: labels fill 8..13 and icons 14..19.
const char* const HUD_LEVEL_IMAGES[HUD_IMAGE_SLOTS] = {
    nullptr,   nullptr,   "SC_STAT", "SC_BSTAT", nullptr,   "SNIP_RNG", "SNIP_WEP",
    "SNIP_TXT", "SNIP_L1", "SNIP_L2", "SNIP_L3",  "SNIP_L4", "SNIP_L5",  "SNIP_L6",
    "SNIP_W1", "SNIP_W2", "SNIP_W3", "SNIP_W4",  "SNIP_W5", "SNIP_W6",  nullptr,
};
const char* const HUD_SEQUENCE_IMAGES[HUD_IMAGE_SLOTS] = {
    nullptr, nullptr, "SC_STAT", "SC_BSTAT", nullptr, nullptr, nullptr, "SNIP_TXT", nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr,   nullptr,    nullptr, nullptr, nullptr, nullptr,    nullptr, nullptr,
};

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double PI = 3.141592653589793;

struct Place {
    int x, y;
};
constexpr Place ICON_PLACES[SNIPER_WEAPONS] = {{0, 256}, {0, 280}, {0, 300}, {4, 320}, {16, 336}, {32, 344}};
constexpr Place LABEL_PLACES[SNIPER_WEAPONS] = {{12, 268}, {12, 288}, {12, 308}, {20, 320}, {24, 328}, {36, 336}};

void draw_slot(int slot, int x, int y) {
    const HudImage& im = hud_images[slot];
    if (im.pixels) draw_hud_image(im.pixels, im.width, x, y, im.width, im.height, 0);
}

// The 16.16 step of a dial edge per row.
int64_t edge_step(double angle, int width) {
    // Close to pi / 2 the edge is vertical and does not move. Near 0 and pi the tangent nears
    // zero, so the step is held to one image width per row instead of a huge or infinite quotient.
    // At pi / 4 it is 65536, one pixel per row.
    if (angle >= 1.57048217 && angle <= 1.57111049) return 0;
    if (angle < 0.0000314) return int64_t(width) << 16;
    if (angle > PI - 0.0000314) return -(int64_t(width) << 16);
    return int64_t(65536.0 / std::tan(angle));
}

// One piece of a sector, both angles on one side of pi.
void paint_dial_piece(double b, double a) {
    const HudImage& face = hud_images[HUD_DIAL];
    const HudImage& spent = hud_images[HUD_DIAL_SPENT];
    const int w = face.width, h = face.height;
    int row_step = -1;  // upward from the centre row
    // The lower half is drawn as the upper one mirrored: pi..3 pi / 2 becomes pi / 2..pi, walked
    // downward. Mirroring reverses the order, so the ends swap and b stays the smaller angle, the
    // right-hand edge.
    if (a > PI) {
        double mirrored_a = TWO_PI - b, mirrored_b = TWO_PI - a;
        a = mirrored_a, b = mirrored_b;
        row_step = 1;
    }
    const int64_t left_step = edge_step(a, w), right_step = edge_step(b, w);
    int64_t left = int64_t(w / 2) << 16, right = left;
    const int64_t right_max = (int64_t(w) << 16) - 1;
    int row = h / 2;
    // r rises by two so that only half the height is walked. With h = 60 that is thirty rows, 30
    // back to 1 going up or 30 to 59 going down, all inside the image.
    for (int r = 1; r < h; r += 2, row += row_step) {
        left += left_step;
        if (left < 0) left = 0;
        if ((left >> 16) >= w) break;
        right += right_step;
        if (right < 0) break;
        if (right > right_max) right = right_max;
        // Both images are walked with the face's row length.
        uint8_t* to = face.pixels + size_t(row) * size_t(w);
        const uint8_t* from = spent.pixels + size_t(row) * size_t(w);
        for (int64_t x = left >> 16; x <= right >> 16; x++)
            if (from[x]) to[x] = from[x];
    }
}

// Onto [0, 2 pi], a whole turn staying a whole turn. The timers a save
// brings back may put the angle any distance off, where stepping a turn at
// a time would not end; one that is no number draws nothing.
double wrap_angle(double a) {
    if (!std::isfinite(a)) return 0;
    // A negative whole turn becomes 0 but a positive one stays 2 pi, so a sector from 0 to a full
    // turn is not mistaken for an empty one. -0.1 becomes about 6.18.
    if (a < 0) {
        a = std::fmod(a, TWO_PI);
        return a < 0 ? a + TWO_PI : 0;
    }
    if (a > TWO_PI) {
        a = std::fmod(a, TWO_PI);
        return a == 0 ? TWO_PI : a;
    }
    return a;
}

void draw_time_dial() {
    LevelTimerSet& t = game_state.LevelTimers;
    // A level without a budget has no time to show running out.
    if (!(t.time_budget > 0.0f)) return;
    double a = (1.0 - double(t.time_left) / double(t.time_budget)) * TWO_PI;
    double d = (1.0 - double(t.last_drawn) / double(t.time_budget)) * TWO_PI;
    // Repainting waits for more than one degree of progress: with a budget of 360, more than one
    // unit of time since last_drawn.
    if (a > d + 0.0174532925) {
        paint_dial_sector(d, a);
        t.last_drawn = t.time_left;
    }
}

bool scope_running() {
    const Damp* hero = hero_record();
    return game_state.game_mode == MODE_LEVEL && hero->sniper_mode &&
           (hero->scope_phase == 2 || hero->scope_phase == 3);
}

void draw_scope_hud() {
    float zoom = camera ? camera->zoom : 2.4f;
    // A zoom of 1.5 gives 0.25 x 1.0519 = 0.263, shown as 26; from about 1.975 upward the figure
    // stays at 100.
    float z = (zoom - 1.0f) * (zoom - 1.0f) * 1.05193951f;
    z = z < 0.0f ? 0.0f : z > 1.0f ? 1.0f : z;
    draw_hud_number(int(z * 100.0f), 564, 155);

    const HudImage& bar = hud_images[HUD_ZOOM_BAR];
    const int target = int(float(bar.height) * z);
    const int most = 3 * game_timer.turns;
    int& shown = hud_state.zoom_bar_shown;
    shown = shown < target ? (target - shown > most ? shown + most : target)
                           : (shown - target > most ? shown - most : target);
    if (shown > 0 && bar.pixels) {
        // The shown height outlives the loaded picture, so it is clamped before it becomes a row
        // offset. The bar fills from the bottom: with 100 rows and 30 shown, source rows 70..99
        // land at y = 246.
        int s = shown > bar.height ? bar.height : shown;
        int skip = bar.height - s;
        draw_hud_image(bar.pixels + size_t(skip) * size_t(bar.width), bar.width, 552, 176 + skip, bar.width, s, 0);
    }

    draw_slot(HUD_WEAPON_PANEL, 112, 304);
    const PlayerStats* stats = player_stats_record();
    const int requested = stats->requested_weapon;
    for (int i = 0; i < SNIPER_WEAPONS; i++) {
        if (i != 0 && stats->ammo[i] == 0) continue;
        draw_slot(HUD_ICONS + i, ICON_PLACES[i].x, ICON_PLACES[i].y);
    }
    // The requested weapon's rounds even when it has none left (and so no icon).
    if (requested > 0 && requested < SNIPER_WEAPONS) draw_hud_number(stats->ammo[requested], 64, 315);
    if (requested >= 0 && requested < SNIPER_WEAPONS)
        draw_slot(HUD_LABELS + requested, LABEL_PLACES[requested].x, LABEL_PLACES[requested].y);
}

}  // namespace

void load_hud_images(const char* const* names) {
    for (int slot = 0; slot < HUD_IMAGE_SLOTS; slot++) {
        HudImage& im = hud_images[slot];
        im = HudImage{};
        if (names[slot]) get_bundle_image(names[slot], &im.width, &im.height, &im.count, &im.pixels);
    }
    // The dial painter walks both dial images with the face's rows, and a
    // number reads ten digit columns.
    const HudImage &face = hud_images[HUD_DIAL], &spent = hud_images[HUD_DIAL_SPENT];
    const HudImage& digits = hud_images[HUD_DIGITS];
    const uint8_t* any = face.pixels ? face.pixels : spent.pixels ? spent.pixels : digits.pixels;
    if (!any) return;
    bool bad = (face.pixels || spent.pixels) && (spent.width < face.width || spent.height < face.height);
    bad = bad || (digits.pixels && digits.width < 10 * HUD_DIGIT_WIDTH);
    if (bad) fatal_data_error(rle_limit(any).name);
}

void exit_hud() {}

void draw_hud_number(int n, int x, int y) {
    const HudImage& digits = hud_images[HUD_DIGITS];
    if (n < 0 || !digits.pixels) return;
    if (n > 999) n = 999;
    int places = n >= 100 ? 3 : n >= 10 ? 2 : 1;
    // Half the number's width is 4 per digit: 57 at x = 564 starts at 556, and the divisors 10 and
    // 1 pick out 5, then 7.
    int at = x - 4 * places;
    int divisor = places == 3 ? 100 : places == 2 ? 10 : 1;
    for (; divisor > 0; divisor /= 10, at += HUD_DIGIT_WIDTH) {
        int d = n / divisor % 10;
        draw_hud_image(digits.pixels + HUD_DIGIT_WIDTH * d, digits.width, at, y, HUD_DIGIT_WIDTH, digits.height, 0);
    }
}

void paint_dial_sector(double b, double a) {
    if (!hud_images[HUD_DIAL].pixels || !hud_images[HUD_DIAL_SPENT].pixels) return;
    a = wrap_angle(a);
    b = wrap_angle(b);
    if (a <= b) return;
    // A piece can cover only one half of the dial. The upper one ends just short of pi, where
    // edge_step gives a flat edge; the lower one starts at pi, which mirrors onto the same flat
    // edge.
    if (a > PI && PI > b) {
        paint_dial_piece(b, 3.1415827);
        paint_dial_piece(PI, a);
    } else {
        paint_dial_piece(b, a);
    }
}

void draw_hud() {
    draw_time_dial();
    const HudImage& face = hud_images[HUD_DIAL];
    const int w = face.width, h = face.height;
    draw_slot(HUD_DIAL, 584 - w, 350 - h);

    // In stereo the phase advances only on the pass with current_eye at or below 0, so drawing a
    // second eye does not speed up the blink.
    if (!game_state.stereo_view || current_eye <= 0) hud_state.blink = (hud_state.blink + game_timer.turns) % 32;

    const Damp* hero = hero_record();
    const PlayerStats* stats = player_stats_record();
    // While the hero is invulnerable the figure appears on odd frames only; at 20 health or less
    // it shows for 16 of every 32 turns.
    if ((hero->invulnerable_time <= 0.0f || (game_state.frame_count & 1)) &&
        (stats->health > 20 || hud_state.blink < 16))
        draw_hud_number(stats->health, 584 - w + w / 2, 350 - h + (h - hud_images[HUD_DIGITS].height) / 2);

    if (scope_running()) draw_scope_hud();
}
