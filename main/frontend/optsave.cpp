// The save screen: a name of up to eight characters and the save, from the
// F2 hot key during level play or as the offer between levels.
#include "main/frontend/optsave.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/sound.h"
#include "main/app/text.h"
#include "main/app/textfmt.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/frontend/menu.h"
#include "main/level/arena.h"
#include "main/level/arenastream.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"

// Lets the player type a save name and writes the save under it. optsave_enter picks the starting
// state: the hot key goes straight to the name, a finished level asks yes or no first.
// optsave_update then runs one pass of the question or the name field, and optsave_leave goes back
// to the screen that was open before. The thumbnail is taken on entry and waits in optsave until
// optsave_write hands it to savegame_write.
OptSaveState optsave;

namespace {

constexpr int NAME_X = 202, NAME_PITCH = 28, NAME_Y = 200, CURSOR_Y = 202;
constexpr int ASK_Y = 139, YES_Y = 175, NO_Y = 211, ANSWER_MOUSE_FIRST = 149;
constexpr int FADE_STEPS = 30;
constexpr int KEY_BACKSPACE = 14;
// The continue-save's name: a save of this name would be deleted at exit.
constexpr const char* CONTINUE_NAME = "LASTGAME";

bool in_game() { return game_state.game_mode != MODE_FRONT_END; }

// No arena or a negative type finds nothing, so the caller can pass on the type lookup's result
// unchecked. The step limit ends the walk even on a list that loops.
bool strike_in(const Arena* arena, int strike) {
    if (!arena || strike < 0) return false;
    int steps = 0;
    for (const Alien* a = arena->aliens; a && steps < MAX_ALIENS; a = a->next, steps++)
        if (a->in_use && a->type_index == strike) return true;
    return false;
}

// The hot key saves only plain level play: no scripted camera, no level end,
// no air strike on its way.
bool hot_key_allowed() {
    if (game_state.game_mode != MODE_LEVEL || game_state.menu_screen != MENU_NONE) return false;
    const Damp* hero = hero_record();
    if (hero->camera_character || hero->level_ending) return false;
    int strike = find_enemy_type("X_STRIKE");
    if (strike_in(hero->current_arena, strike)) return false;
    // The second arena's aliens are looked at only while overlay_streaming is 0.
    return !(hero->secondary_arena && hero->overlay_streaming == 0 && strike_in(hero->secondary_arena, strike));
}

void delete_at(int at) {
    int n = int(strlen(optsave.name));
    if (at < 0 || at >= n) return;
    // The n - at bytes take the terminator along: deleting index 1 of "ABCD" moves "CD" and its
    // zero, which leaves "ACD".
    memmove(optsave.name + at, optsave.name + at + 1, size_t(n - at));
}

void edit_name() {
    int n = int(strlen(optsave.name));
    if (input.fixed.new_left && optsave.cursor > 0) optsave.cursor--;
    if (input.fixed.new_right && optsave.cursor < n) optsave.cursor++;
    if (is_key_new(KEY_BACKSPACE) && optsave.cursor > 0) delete_at(--optsave.cursor);
    if (is_key_new(KEY_DELETE)) delete_at(optsave.cursor);
    if (is_key_new(KEY_HOME)) optsave.cursor = 0;
    // Measured again, as a deletion above may have shortened the name since n was taken.
    if (is_key_new(KEY_END)) optsave.cursor = int(strlen(optsave.name));
    int c = key_to_char(first_new_key_folded());
    if (c && optsave.cursor < OPTSAVE_NAME_MAX) {
        // Typing replaces the character under the cursor: C at index 1 of "AB" gives "AC". The
        // name grows only at its end, so the terminator is looked for before it is overwritten.
        // Index 7 is the last to take a character, which leaves index 8 for the zero.
        bool at_end = optsave.name[optsave.cursor] == 0;
        optsave.name[optsave.cursor++] = char(c);
        if (at_end) optsave.name[optsave.cursor] = 0;
    }
}

void draw_name() {
    draw_big_text_centred(0, 31, find_fti_entry("SV_TITLE"));
    for (int i = 0; optsave.name[i]; i++) {
        char one[2] = {optsave.name[i], 0};
        draw_big_text(0, NAME_X + NAME_PITCH * i - measure_big_text(one) / 2, NAME_Y, one);
    }
    // One bit of the clock blinks the underline: eight counts off, eight counts on.
    if (game_state.game_clock & 8)
        draw_big_text(0, NAME_X + NAME_PITCH * optsave.cursor - measure_big_text("_") / 2, CURSOR_Y, "_");
}

// true when the screen was left.
bool name_entry() {
    edit_name();
    // A cursor above 0 means the name is not empty. After a failed write the field is simply drawn
    // again.
    if (input.fixed.new_enter && optsave.cursor > 0 && optsave_write(optsave.name)) {
        optsave_leave();
        return true;
    }
    draw_name();
    return false;
}

bool question() {
    if (menu_key_up()) optsave.answer = menu_wrap(optsave.answer, -1, 2);
    if (menu_key_down()) optsave.answer = menu_wrap(optsave.answer, 1, 2);
    int row = menu_mouse_row(ANSWER_MOUSE_FIRST, MENU_ROW_HEIGHT);
    if (row >= 0 && row < 2) optsave.answer = row;
    if (menu_select_pressed()) {
        if (optsave.answer == 1) {
            optsave_leave();
            return true;
        }
        // Yes draws nothing more in this pass; the name field comes with the next.
        optsave.entering = 1;
        return false;
    }
    draw_big_text_centred(0, ASK_Y, find_fti_entry("SV_ASK"));
    menu_draw_row(optsave.answer == 0, YES_Y, find_fti_entry("ABORT2"));
    menu_draw_row(optsave.answer == 1, NO_Y, find_fti_entry("ABORT3"));
    return false;
}

}  // namespace

int optsave_enter(int level_start) {
    if (!level_start) {
        if (!hot_key_allowed()) return 0;
        finish_arena_streaming();
    }
    clear_screen();
    optsave.level_start = optsave.fade_in_pending = level_start;
    optsave.faded_in = 0;
    // Must come before menu_screen changes, because the test reads it. optsave_leave puts the old
    // screen back first and then resumes on the same condition.
    if (in_game() && game_state.menu_screen == MENU_NONE) SOUND_PauseAll();
    optsave.previous_screen = game_state.menu_screen;
    game_state.menu_screen = MENU_SAVE;
    game_state.pause_enabled = 0;
    if (level_start) {
        // The offer replaces the kept name with the level's number, so index 2 proposes "3"; the
        // hot key keeps the last name.
        char number[16];
        snprintf(number, sizeof number, "%d", game_state.level_index + 1);
        snprintf(optsave.name, sizeof optsave.name, "%.8s", number);
    }
    optsave.cursor = int(strlen(optsave.name));
    poll_input();
    make_thumbnail(&optsave.thumbnail);
    optsave.entering = level_start ? 0 : 1;
    optsave.answer = 0;
    return 1;
}

void optsave_update() {
    if (input.fixed.new_esc) {
        optsave_leave();
        return;
    }
    clear_view();
    if (optsave.entering ? name_entry() : question()) return;
    menu_draw_cursor(input.mouse.mouse_x, input.mouse.mouse_y);
    present_view();
    // The palette comes in once an opening, after the first picture has been presented.
    if (optsave.fade_in_pending && !optsave.faded_in) {
        // The hardware programs' fades do nothing: their palette is set at once.
        if (program_kind == PROGRAM_SOFT)
            fade_palette_in(FADE_STEPS, game_palette);
        else
            set_palette(0, 256, game_palette);
        optsave.faded_in = 1;
    }
    wait_one_frame();
}

void optsave_leave() {
    if (optsave.level_start) fade_to_black(FADE_STEPS);
    clear_screen();
    game_state.menu_screen = uint8_t(optsave.previous_screen);
    game_state.pause_enabled = 1;
    reset_typed_text();
    if (!in_game() || game_state.menu_screen != MENU_NONE) return;
    SOUND_ResumeAll();
    if (game_state.game_mode == MODE_LEVEL) restore_sniper_screen();
}

bool optsave_write(const char* name) {
    char file[OPTSAVE_NAME_MAX + 8], path[PATH_SIZE];
    snprintf(file, sizeof file, "%s.SAV", name);
    bool named = make_save_path(file, path);
    // The continue-save is deleted at exit: a save of its name would go with it.
    if (!named || strcasecmp(name, CONTINUE_NAME) == 0) {
        char text[512];
        // The message names the path for the reserved name, but the bare file name when no path
        // could be made.
        TextArg arg = text_arg_s(named ? path : file);
        format_table_text(text, sizeof text, find_fti_entry("SV_FAIL"), &arg, 1);
        show_text_screen(text);
        return false;
    }
    // savegame_write shows its own failure message; a non-zero level_start makes it leave out the
    // level's records.
    return savegame_write(path, &optsave.thumbnail, optsave.level_start);
}
