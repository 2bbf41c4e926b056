// The HUD over the view: the time dial with the hero's health, and in the
// scope the zoom figure and bar, the weapon panel, icons and labels. Its
// pictures are named images of the current bundle.
#pragma once
#include <cstdint>

constexpr int HUD_IMAGE_SLOTS = 21;
// Slots of the table.
constexpr int HUD_DIAL = 2;          // SC_STAT
constexpr int HUD_DIAL_SPENT = 3;    // SC_BSTAT, painted into the dial as time runs out
constexpr int HUD_ZOOM_BAR = 5;      // SNIP_RNG
constexpr int HUD_WEAPON_PANEL = 6;  // SNIP_WEP
constexpr int HUD_DIGITS = 7;        // SNIP_TXT: digits 0..9 side by side
constexpr int HUD_LABELS = 8;        // SNIP_L1..6: labels of weapons 0..5
constexpr int HUD_ICONS = 14;        // SNIP_W1..6: icons of weapons 0..5
constexpr int HUD_DIGIT_WIDTH = 8;

struct HudImage {
    uint8_t* pixels;  // in the bundle, row by row; null for an unnamed slot
    int32_t width;
    int32_t height;
    int32_t count;
};
extern HudImage hud_images[HUD_IMAGE_SLOTS];

// Kept across frames and levels.
struct HudState {
    int32_t blink;           // 0..31, in turns
    int32_t zoom_bar_shown;  // rows of the zoom bar shown
};
extern HudState hud_state;

// The name lists (null: no image in that slot): level play's, and the one of
// the free fall and the stream.
extern const char* const HUD_LEVEL_IMAGES[HUD_IMAGE_SLOTS];
extern const char* const HUD_SEQUENCE_IMAGES[HUD_IMAGE_SLOTS];

// Fills the table from the current bundle; a missing name is fatal. SC_BSTAT
// smaller than SC_STAT, or SNIP_TXT narrower than ten digits, is
// "Error in data in %s" with the bundle's name.
void load_hud_images(const char* const* names);
// leave_level's hook; nothing to do.
void exit_hud();
// The HUD over the view, once a drawn frame.
void draw_hud();
// n (0..999, larger shows 999, negative nothing) in SNIP_TXT digits centred
// on x with its top at y.
void draw_hud_number(int n, int x, int y);
// Repaints the dial's face from SC_BSTAT between two angles in radians (0
// right, counter-clockwise, pi / 2 up).
void paint_dial_sector(double from, double to);

// Copies w x h pixels (rows row_length apart) to (x, y) of the view, leaving
// the view where the source is the transparent colour; clipped to the view.
// game_soft's form is in soft/; the hardware programs bring their own.
void draw_hud_image(const uint8_t* pixels, int row_length, int x, int y, int w, int h, int transparent);
