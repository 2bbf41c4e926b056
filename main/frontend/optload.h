// The load screen, menu screen 1: the saves of the SAVES folder with a
// preview of the highlighted one.
#pragma once
#include <cstdint>
#include "main/frontend/savegame.h"

constexpr int OPTLOAD_ROWS = 13;

struct OptLoadPreview {
    int32_t level, health, deaths, mode_code;
    Thumbnail thumbnail;
};

// Selection and top row persist between openings.
struct OptLoadState {
    char* names;            // 9-byte slots, "fl"
    int count;
    int selection;
    int top;
    uint8_t* palettes;      // "lut": the entry palette, then the six pictures'
    int preview_ok, preview_bad;
    int previewed;          // -1 none
    OptLoadPreview preview;
    int mouse_scroll;
    int page_key;
    int32_t page_due;
};
extern OptLoadState optload;

void optload_enter();
void optload_update();
// back 1: to where the screen opened from (the front end is entered again).
void optload_leave(int back);
// Frees what the screen holds (names, pictures, palettes) and nothing else:
// the shut-down's, for a window closed on the screen.
void optload_release();
// Case-insensitive order of the list.
int optload_compare_names(const char* a, const char* b);
// Page up and down: fires when first held, then every 7 turns.
int optload_page_key(int key, int held);
