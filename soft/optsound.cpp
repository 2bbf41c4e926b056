// game_soft's sound-screen row: the key's text, which its table always has.
#include "main/app/text.h"
#include "main/frontend/menu.h"
#include "main/frontend/optsound.h"

void optsound_draw_item(int row, const char* key, const char*) {
    menu_draw_row(optsound_selection == row, optsound_row_y(row), find_fti_entry(key));
}
