// The hardware programs' sound-screen row: game_d3d's "3D Sound" row comes
// with a default, for text tables older than that row.
#include "main/app/text.h"
#include "main/frontend/menu.h"
#include "main/frontend/optsound.h"

void optsound_draw_item(int row, const char* key, const char* default_text) {
    const char* text = default_text ? get_text_or_default(key, default_text) : find_fti_entry(key);
    menu_draw_row(optsound_selection == row, optsound_row_y(row), text);
}
