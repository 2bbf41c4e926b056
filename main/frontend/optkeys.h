// The keys screen, menu screen 5: the nineteen key bindings.
#pragma once
#include <cstdint>

constexpr int OPTKEYS_ACTIONS = 19;
constexpr int OPTKEYS_ROW_RESET = 19;
constexpr int OPTKEYS_ROW_QUIT = 20;
constexpr int OPTKEYS_ROWS = 21;

extern int optkeys_selection;
extern int optkeys_capture;  // 1 while the selected action waits for its new key

// Key code -> the one font character that names it, for the English, French
// and German keyboards (in that order); 0 is no name.
struct KeyNameTables {
    uint8_t table[3][128];
};
extern const KeyNameTables KeyNameTable;
// The table by the text table's "LANG": 'F' French, 'G' German, else English.
const uint8_t* optkeys_name_table();
// The name of a binding's code; 0 for a code outside 0..127.
int optkeys_key_name(int32_t code);
// The configuration word that action row n (0..18) writes.
int32_t* optkeys_binding(int row);

// Opens the screen from the options menu.
void optkeys_enter();
void optkeys_update();
// Back to the options menu.
void optkeys_leave();
void optkeys_draw_item(int row, const char* key, int32_t code);
