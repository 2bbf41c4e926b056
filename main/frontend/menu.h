// The shared widgets of the menu screens.
#pragma once

// Loads the text table's click "SND_PUSH" into the sound manager.
void menu_load_push_sound();
// Draws each line of the text (lines split at the two characters backslash
// and n) centred in the big font, the first at baseline y and each next one
// 36 px lower; the number of lines. The breaks are put back afterwards.
int menu_print_lines(int y, char* text);
