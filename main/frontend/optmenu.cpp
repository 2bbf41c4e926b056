// The options menu.
#include "main/frontend/optmenu.h"

#include <cstdint>

#include "main/app/config.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/memheap.h"
#include "main/app/clock.h"
#include "main/app/sound.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "main/frontend/optdispl.h"
#include "main/frontend/opthelp.h"
#include "main/frontend/optjoy.h"
#include "main/frontend/optkeys.h"
#include "main/frontend/optmouse.h"
#include "main/frontend/optperf.h"
#include "main/frontend/optsound.h"
#include "main/level/leveldraw.h"

// Runs the options menu: it steps through the rows, changes the skill in place and opens the other
// setting screens through a table of enter functions. The setting screens come back by setting
// menu_screen alone, so the selection, the paused sound and the saved palette last from
// optmenu_enter to optmenu_leave. Leaving writes the configuration if a setting changed, resumes
// the sound and restores the palette. Row count and positions depend on the kind of program, so
// they are read through layout.
int optmenu_selection;

namespace {

constexpr int SKILL_ROW = 6;
// Must match the rows marked lockable in ROWS: optmenu_step skips by this range, while row_hidden
// goes by the mark.
constexpr int LOCK_FIRST = 2, LOCK_LAST = 4;  // joystick, mouse, keys

using OpenScreen = void (*)();

struct OptMenuRow {
    const char* key;   // null: the skill row, whose key follows Skill, or a row of its own text
    OpenScreen open;   // null on the skill and quit rows
    bool lockable;     // hidden and inert while options_lock
    const char* text;  // drawn as it is, not looked up
};

void open_d3d_menu() {
    // The enter function is looked up when the row is used, and without one nothing opens.
    if (MenuScreenFn enter = menu_screen_enter(MENU_D3D)) enter();
}

// The Direct3D programs have a tenth row before the quit row, and the rows
// stand higher to make room for it.
const OptMenuRow ROWS[OPTMENU_ROWS_D3D] = {
    {"OM_HELP", opthelp_enter, false, nullptr},  {"OM_SOUND", optsound_enter, false, nullptr},
    {"OM_JOY", optjoy_enter, true, nullptr},     {"OM_MOUSE", optmouse_enter, true, nullptr},
    {"OM_KEY", optkeys_enter, true, nullptr},    {"OM_PERF", optperf_enter, false, nullptr},
    {nullptr, nullptr, false, nullptr},          {"OM_DISPL", optdispl_enter, false, nullptr},
    {nullptr, open_d3d_menu, false, "Direct3D"}, {"OM_QUIT", nullptr, false, nullptr},
};

struct OptMenuLayout {
    int rows;
    int first_y;      // row n at n x 36 + first_y
    int mouse_first;  // the mouse's row is (y - mouse_first) / 36
};

const OptMenuLayout& layout() {
    // Both offsets of the D3D layout are 18 less, so drawing and mouse stay in step. In the
    // shorter menu row 2 is drawn at 2 * 36 + 49 = 121 and takes mouse y 95..130.
    static const OptMenuLayout SOFT = {OPTMENU_ROWS, 49, 23}, D3D = {OPTMENU_ROWS_D3D, 31, 5};
    return program_kind == PROGRAM_D3D || program_kind == PROGRAM_D3D_BASIC ? D3D : SOFT;
}

// Row 8 or row 9 by layout. row_of maps it to the last table entry, so the shorter menu passes
// over the Direct3D row.
int quit_row() { return layout().rows - 1; }

// The table's row drawn at menu row n.
const OptMenuRow& row_of(int n) { return ROWS[n == quit_row() ? OPTMENU_ROWS_D3D - 1 : n]; }

uint8_t* saved_palette;  // "svlut"

bool row_hidden(int row) { return row_of(row).lockable && game_state.options_lock; }

int row_y(int row) { return row * MENU_ROW_HEIGHT + layout().first_y; }

const char* skill_key() {
    static const char* const KEYS[3] = {"OM_SK_0", "OM_SK_1", "OM_SK_2"};
    int32_t s = config.Skill;
    // A Skill outside 0..2 must not index past the keys: -1 shows the first and 7 the last.
    return KEYS[s < 0 ? 0 : s > 2 ? 2 : s];
}

void step_skill(int step) {
    config.Skill = menu_wrap(config.Skill, step, 3);
    config.settings_changed = 1;
}

// Left, right and select on the selected row; true when the menu was left or
// another screen opened.
bool act(int left, int right, int select) {
    int row = optmenu_selection;
    if (row == SKILL_ROW) {
        if (left) step_skill(-1);
        if (right || select) step_skill(1);
        return false;
    }
    if (row == quit_row()) {
        // Left and right do nothing here, unlike on the rows that open a screen.
        if (!select) return false;
        optmenu_leave();
        return true;
    }
    if (!(left || right || select) || row_hidden(row)) return false;
    // open is called unchecked; the two rows where it is null, skill and quit, were dealt with
    // above.
    row_of(row).open();
    return true;
}

void draw_menu() {
    clear_view();
    for (int row = 0; row < layout().rows; row++) {
        // A hidden row leaves a gap, since the others keep the position of their own number.
        if (row_hidden(row)) continue;
        const OptMenuRow& r = row_of(row);
        if (r.text)
            menu_draw_row(row == optmenu_selection, row_y(row), r.text);
        else
            optmenu_draw_item(row, r.key ? r.key : skill_key());
    }
    menu_draw_cursor(input.mouse.mouse_x, input.mouse.mouse_y);
    present_view();
    wait_one_frame();
}

}  // namespace

int optmenu_step(int selection, int step) {
    selection = menu_wrap(selection, step, layout().rows);
    if (game_state.options_lock && selection >= LOCK_FIRST && selection <= LOCK_LAST)
        selection = step < 0 ? LOCK_FIRST - 1 : LOCK_LAST + 1;
    return selection;
}

void optmenu_draw_item(int row, const char* key) {
    menu_draw_row(row == optmenu_selection, row_y(row), find_fti_entry(key));
}

void optmenu_enter() {
    if (game_state.game_mode != MODE_FRONT_END) SOUND_PauseAll();
    game_state.menu_screen = MENU_OPTIONS;
    optmenu_selection = quit_row();
    clear_screen();
    // A block still held is used again rather than allocated twice.
    if (!saved_palette) saved_palette = static_cast<uint8_t*>(MemAllocFatal(768, "svlut", __FILE__, __LINE__));
    // The palette must be read before restore_game_palette replaces it.
    get_palette(saved_palette);
    restore_game_palette();
}

void optmenu_update() {
    if (menu_key_up()) optmenu_selection = optmenu_step(optmenu_selection, -1);
    if (menu_key_down()) optmenu_selection = optmenu_step(optmenu_selection, 1);
    int row = menu_mouse_row(layout().mouse_first, MENU_ROW_HEIGHT);
    // The mouse can select neither a hidden row nor a place outside the menu.
    if (row >= 0 && row < layout().rows && !row_hidden(row)) optmenu_selection = row;
    if (input.fixed.new_esc) {
        optmenu_leave();
        return;
    }
    int left = menu_key_left(), right = menu_key_right(), select = menu_select_pressed();
    // After a screen was opened or the menu left, drawing would put this menu over what comes
    // next.
    if (act(left, right, select)) return;
    draw_menu();
}

void optmenu_leave() {
    game_state.menu_screen = MENU_NONE;
    if (config.settings_changed) {
        write_config();
        // Cleared so that the next visit writes the file only after a new change.
        config.settings_changed = 0;
    }
    if (game_state.game_mode != MODE_FRONT_END) {
        SOUND_ResumeAll();
        if (game_state.game_mode == MODE_LEVEL) restore_sniper_screen();
    }
    clear_screen();
    if (saved_palette) set_palette(0, 256, saved_palette);
    optmenu_release();
}

void optmenu_release() {
    if (saved_palette) MemFree(saved_palette, __FILE__, __LINE__);
    // Null lets a second release pass and makes the next optmenu_enter allocate again.
    saved_palette = nullptr;
}
