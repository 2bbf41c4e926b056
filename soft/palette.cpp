// game_soft's palette entry points: a shadow copy of what was stored, shown
// through one 256-entry DirectDraw palette with the Brightness boost.
#include "soft/palette.h"

#include "main/app/display.h"
#include "main/app/palette.h"
#include "main/app/window.h"
#include "soft/display.h"

// Entries stored by set_palette_range and not yet shown.
static int pending_first, pending_count;

// Only the flags of the middle entries are set, so their colours must already be in place. An
// explicit entry's red byte is no colour but the index of the system entry it refers to.
void reserve_system_colours(DdPaletteEntry* entries, int first, int count) {
    for (int i = 0; i < count; i++) {
        int index = first + i;
        if (index < SYSTEM_COLOURS_LOW || index >= SYSTEM_COLOURS_HIGH)
            entries[i] = DdPaletteEntry{uint8_t(index), 0, 0, PC_EXPLICIT};
        else
            entries[i].flags = PC_NOCOLLAPSE;
    }
}

// Answers 1 on every path, palette or not; show_entries checks for the palette itself.
int init_palette() {
    SoftDisplay& s = soft_display;
    if (!s.dd || !s.primary || !dd_screen_is_palettised()) return 1;
    DdPaletteEntry entries[PALETTE_ENTRIES] = {};
    if (windowed_mode) reserve_system_colours(entries, 0, PALETTE_ENTRIES);
    if (dd_create_palette(s.dd, DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_INITIALIZE, entries, &s.palette) != DD_OK)
        return 1;
    dd_surface_set_palette(s.primary, s.palette);
    return 1;
}

// Sends count RGB triples as entries first.. with the brightness boost and an
// extra amount per component (red gets extra_red on top).
static void show_entries(int first, int count, const uint8_t* rgb, int amount, int extra_red) {
    // count may not exceed PALETTE_ENTRIES, the size of the local array. With a brightness of 2,
    // amount 10 and extra_red 5, green and blue are boosted by 42 and red by 47.
    if (!soft_display.palette || count <= 0) return;
    DdPaletteEntry entries[PALETTE_ENTRIES];
    int boost = palette_brightness() * 16 + amount;
    for (int i = 0; i < count; i++) {
        entries[i].red = boost_component(rgb[3 * i], boost + extra_red);
        entries[i].green = boost_component(rgb[3 * i + 1], boost);
        entries[i].blue = boost_component(rgb[3 * i + 2], boost);
        entries[i].flags = 0;
    }
    // Has to follow the colour loop, which would overwrite the indices and flags set here.
    if (windowed_mode) reserve_system_colours(entries, first, count);
    dd_palette_set_entries(soft_display.palette, 0, first, count, entries);
}

static void show_shadow(int first, int count, int amount, int extra_red) {
    uint8_t rgb[3 * PALETTE_ENTRIES];
    read_palette_shadow(first, count, rgb);
    show_entries(first, count, rgb, amount, extra_red);
}

// Changes the shadow only and marks nothing pending: the screen keeps its colours until a later
// call shows these entries.
void set_palette_entries(int first, int count, const uint8_t* rgb) { store_palette_shadow(&first, &count, rgb); }

void set_palette(int first, int count, const uint8_t* rgb) {
    if (store_palette_shadow(&first, &count, rgb)) show_shadow(first, count, 0, 0);
}

// A second range before update_palette widens the pending one to the whole palette instead of
// merging: 10..19 and then 200..209 gives 0..255. The shadow holds the other entries, so they are
// sent again as stored.
void set_palette_range(int first, int count, const uint8_t* rgb) {
    if (!store_palette_shadow(&first, &count, rgb)) return;
    if (pending_count) {
        pending_first = 0;
        pending_count = PALETTE_ENTRIES;
    } else {
        pending_first = first;
        pending_count = count;
    }
}

void update_palette() {
    if (pending_count) show_shadow(pending_first, pending_count, 0, 0);
    pending_count = 0;
}

// The tint goes to the display but not into the shadow, so the next plain show of these entries
// removes it. Entry 0 is left out.
void tint_palette(int amount, int extra_red) {
    wait_vblank();
    show_shadow(1, PALETTE_ENTRIES - 1, amount, extra_red);
    // Otherwise the next update_palette would send untinted colours over the tint.
    pending_count = 0;
}

void wait_vblank() {
    if (!soft_display.dd) return;
    int in_blank = 0;
    // Returns at once when already in the blank; a failed status call also ends the wait.
    while (dd_get_vertical_blank_status(soft_display.dd, &in_blank) == DD_OK && !in_blank) {
    }
}

