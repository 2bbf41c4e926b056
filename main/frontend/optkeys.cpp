// The keys screen: each action's binding, captured from the next key.
#include "main/frontend/optkeys.h"

#include <cstring>

#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"

// Lets the player give an action a new key by selecting its row and pressing that key.
// optkeys_update runs one of two states, told apart by optkeys_capture: choose moves the selection
// and acts on it, capture_key waits for a key; a redraw follows unless the screen was left.
// Bindings go straight into config through member pointers, and settings_changed marks them for
// the options menu to write when it closes. Key codes turn into single font characters through
// tables built once at start-up.
int optkeys_selection;
int optkeys_capture;

namespace {

struct KeysRow {
    const char* key;
    int32_t ConfigRecord::*binding;
};

const KeysRow ACTIONS[OPTKEYS_ACTIONS] = {
    {"KM_LEFT", &ConfigRecord::KeyLeft},       {"KM_RIGHT", &ConfigRecord::KeyRight},
    {"KM_UP", &ConfigRecord::KeyUp},           {"KM_DOWN", &ConfigRecord::KeyDown},
    {"KM_JUMP", &ConfigRecord::KeyJump},       {"KM_SIDEL", &ConfigRecord::KeySideL},
    {"KM_SIDE", &ConfigRecord::KeySide},       {"KM_SIDER", &ConfigRecord::KeySideR},
    {"KM_SNIPE", &ConfigRecord::KeySniper},    {"KM_FIRE", &ConfigRecord::KeyFire},
    {"KM_TURBO", &ConfigRecord::KeyTurbo},     {"KM_STURB", &ConfigRecord::KeySturbo},
    {"KM_LKUP", &ConfigRecord::KeyLookUp},     {"KM_LKDWN", &ConfigRecord::KeyLookDown},
    {"KM_ZOOMI", &ConfigRecord::KeyZoomIn},    {"KM_ZOOMO", &ConfigRecord::KeyZoomOut},
    {"KM_INEXT", &ConfigRecord::KeyItemNext},  {"KM_IPREV", &ConfigRecord::KeyItemPrev},
    {"KM_IUSE", &ConfigRecord::KeyItemUse},
};

constexpr int COLUMN_ROWS = 10;
constexpr int NAME_OFFSET = 200;

// ---- the key names ----

void put_run(uint8_t* t, int from, const char* chars) {
    // The terminator is not stored: "QWERTYUIOP[]" from 16 fills 16..27 and leaves 28 alone.
    for (int i = 0; chars[i]; i++) t[from + i] = uint8_t(chars[i]);
}

void put_range(uint8_t* t, int from, int to, int first) {
    // Both ends are included: 81..83 from 0x80 gives 0x80, 0x81 and 0x82.
    for (int i = from; i <= to; i++) t[i] = uint8_t(first + i - from);
}

void put_lower_case(uint8_t* t) {
    t[54] = 'a', t[84] = 'b', t[85] = 'c', t[86] = '<';
    put_run(t, 89, "efghijk");
    t[97] = 'l', t[101] = 'm';
    put_run(t, 113, "nopqrstuvwxyz");
    t[126] = t[127] = '?';
}

KeyNameTables make_tables() {
    KeyNameTables n{};
    uint8_t* e = n.table[0];
    e[1] = 0x01;
    put_run(e, 2, "1234567890-=");
    e[14] = 0x02, e[15] = 0x03;
    put_run(e, 16, "QWERTYUIOP[]");
    e[28] = 0x04, e[29] = 0x05;
    put_run(e, 30, "ASDFGHJKL;'`");
    e[42] = 0x06;
    put_run(e, 44, "ZXCVBNM,./");
    e[55] = '*';
    put_range(e, 56, 80, 0x07);
    put_range(e, 81, 83, 0x80);
    e[87] = 0x83, e[88] = 0x84, e[96] = 0x85, e[98] = 0x86, e[99] = 0x87, e[100] = 0x86;
    put_range(e, 102, 112, 0x88);
    // The copies must come after the English table is complete and before the patches below, which
    // list just the entries that differ and would be overwritten by a later copy.
    memcpy(n.table[1], e, 128);
    memcpy(n.table[2], e, 128);
    uint8_t* f = n.table[1];
    f[12] = ')', f[16] = 'A', f[17] = 'Z', f[26] = '^', f[27] = '$', f[30] = 'Q', f[39] = 'M', f[40] = '%';
    f[41] = '2', f[43] = '*', f[44] = 'W', f[50] = ',', f[51] = ';', f[52] = ':', f[53] = '!';
    put_lower_case(f);
    uint8_t* g = n.table[2];
    g[12] = '\\', g[13] = '\'', g[21] = 'Z', g[26] = 0xDC, g[27] = '+', g[39] = 0xD6, g[40] = 0xC4;
    g[41] = '^', g[43] = '#', g[44] = 'Y', g[53] = '-';
    put_lower_case(g);
    return n;
}

}  // namespace

const KeyNameTables KeyNameTable = make_tables();

namespace {

// The mouse: the two rows at the top, then two columns of ten actions.
int row_under_mouse(int x, int y) {
    if (y >= 2 && y <= 17) return OPTKEYS_ROW_RESET;
    if (y >= 18 && y <= 33) return OPTKEYS_ROW_QUIT;
    if (y < 64) return -1;
    // Row 0 takes y 64..79, and the rows below take 30 pixels each: y 100 gives (100 - 50) / 30 =
    // 1, the row drawn at 94.
    int row = (y - 50) / 30;
    if (row > COLUMN_ROWS) row = COLUMN_ROWS;
    if (x >= 320) row += COLUMN_ROWS;
    // The right column has nine actions. Its tenth place would be number 19, the reset row, so it
    // counts as no row.
    return row < OPTKEYS_ACTIONS ? row : -1;
}

void capture_key() {
    if (input.fixed.new_esc) {
        // Escape is used up here: still set, it would make choose leave the whole screen once the
        // capture has ended. The old binding stays.
        input.fixed.new_esc = 0;
        optkeys_capture = 0;
        return;
    }
    int code = first_new_key_folded();
    if (!code) return;
    // A capture starts on an action row and choose does not run during it, so the selection is a
    // valid table index here.
    int32_t* binding = optkeys_binding(optkeys_selection);
    // Pressing the key already bound ends the capture without marking the settings as changed.
    if (*binding != code) {
        *binding = code;
        config.settings_changed = 1;
    }
    optkeys_capture = 0;
}

// true when the screen was left.
bool choose() {
    if (menu_key_up() | menu_key_left()) optkeys_selection = menu_wrap(optkeys_selection, -1, OPTKEYS_ROWS);
    if (menu_key_down() | menu_key_right()) optkeys_selection = menu_wrap(optkeys_selection, 1, OPTKEYS_ROWS);
    int x, y;
    if (menu_mouse_point(&x, &y)) {
        int row = row_under_mouse(x, y);
        if (row >= 0) optkeys_selection = row;
    }
    if (input.fixed.new_esc) {
        optkeys_leave();
        return true;
    }
    if (!menu_select_pressed()) return false;
    if (optkeys_selection == OPTKEYS_ROW_QUIT) {
        optkeys_leave();
        return true;
    }
    if (optkeys_selection == OPTKEYS_ROW_RESET) {
        reset_key_bindings();
        config.settings_changed = 1;
    } else {
        // The key is read from the next update on, so the press that selected the row is not
        // examined as the new binding in this one.
        optkeys_capture = 1;
    }
    return false;
}

void draw_screen() {
    clear_view();
    for (int row = 0; row < OPTKEYS_ACTIONS; row++)
        optkeys_draw_item(row, ACTIONS[row].key, *optkeys_binding(row));
    bool idle = !optkeys_capture;
    // Small font throughout: the big one's rows at 16 and 32 would overlap.
    draw_small_text_centred(idle && optkeys_selection == OPTKEYS_ROW_RESET, 16, find_fti_entry("KM_RESET"));
    draw_small_text_centred(idle && optkeys_selection == OPTKEYS_ROW_QUIT, 32, find_fti_entry("KM_QUIT"));
    if (optkeys_capture) draw_small_text_centred(0, 354, find_fti_entry("KM_DOIT"));
    menu_draw_cursor(input.mouse.mouse_x, input.mouse.mouse_y);
    present_view();
    wait_one_frame();
}

}  // namespace

const uint8_t* optkeys_name_table() {
    const char* lang = lookup_fti_entry("LANG");
    // A text table without a LANG entry gives null, which also falls to table 0.
    int which = lang && lang[0] == 'F' ? 1 : lang && lang[0] == 'G' ? 2 : 0;
    return KeyNameTable.table[which];
}

int optkeys_key_name(int32_t code) {
    if (code < 0 || code >= 128) return 0;
    return optkeys_name_table()[code];
}

int32_t* optkeys_binding(int row) { return &(config.*ACTIONS[row].binding); }

void optkeys_enter() {
    game_state.menu_screen = MENU_KEYS;
    optkeys_capture = 0;
    optkeys_selection = OPTKEYS_ROW_QUIT;
}

void optkeys_update() {
    if (optkeys_capture)
        capture_key();
    else if (choose())
        return;
    draw_screen();
}

void optkeys_leave() {
    game_state.menu_screen = MENU_OPTIONS;
    optkeys_capture = 0;
}

void optkeys_draw_item(int row, const char* key, int32_t code) {
    // Row 12 stands at x 10 + 310 = 320 and y 64 + 2 * 30 = 124.
    int x = 10 + 310 * (row / COLUMN_ROWS), y = 64 + 30 * (row % COLUMN_ROWS);
    bool selected = optkeys_selection == row;
    draw_small_text(selected && !optkeys_capture, x, y, find_fti_entry(key));
    char name[2] = {char(optkeys_key_name(code)), 0};
    // During a capture the highlight moves from the action's name to its key. A code without a
    // name gives an empty string, so nothing is printed for it.
    draw_small_text(selected && optkeys_capture, x + NAME_OFFSET, y, name);
}
