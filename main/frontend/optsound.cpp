// The sound screen: two volume sliders and a test song.
#include "main/frontend/optsound.h"

#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/sound.h"
#include "main/app/soundset.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "main/frontend/options.h"
#include "sound3d/optsound3d.h"

// Changes the two volumes in config and applies them at once, so the test song is heard at the new
// setting. Each optsound_update moves the selection by keys or mouse, passes left, right and
// select to act, and draws unless the screen was left. optsound_enter loads the sound set that the
// song and the button click come from, and optsound_leave must follow to stop the song and free
// that set.
int optsound_selection;

namespace {

// game_d3d has a row more: "3D Sound", before "Done".
constexpr int ROW_FX = 0, ROW_MUSIC = 1, ROW_3D = 2;
// "Done" is row 3 of four with PROGRAM_D3D and row 2 of three otherwise.
int row_done() { return program_kind == PROGRAM_D3D ? 3 : 2; }
int row_count() { return row_done() + 1; }
constexpr int ROW_PITCH = 46;
constexpr int ROW_FIRST_Y = 87;
constexpr int MOUSE_FIRST = 61;
constexpr int BAR_X = 210, BAR_LENGTH = 280;
constexpr int BAR_TOP = -12, BAR_BOTTOM = -1;  // from the row's baseline
constexpr int BAR_COLOUR = 4;
constexpr const char* SOUND_SET = "MISC\\ZEFSOUND.SNI";

SoundSample* test_song;
SoundSample* button;

// Any row but ROW_FX yields the music volume, so act has to deal with the other rows before it
// calls step_row.
int32_t* volume_of(int row) { return row == ROW_FX ? &config.SoundFX : &config.SoundMusic; }

void click() {
    if (button) SOUND_PlayOnce(button, 1);
}

void step_row(int row, int step) {
    int32_t* v = volume_of(row);
    *v = optsound_step_volume(*v, step);
    config.settings_changed = 1;
    SOUND_ApplyVolumes();
}

// true when the screen was left.
bool act(int left, int right, int select) {
    if (left || right || select) click();
    if (optsound_selection == row_done()) {
        if (!select) return false;
        optsound_leave();
        return true;
    }
    if (program_kind == PROGRAM_D3D && optsound_selection == ROW_3D) {
        if (!select) return false;
        // The other menu takes over here, so this pass draws nothing; optsound_leave is not called
        // on this way out.
        enter_sound3d_menu();
        return true;
    }
    if (left) step_row(optsound_selection, -OPTSOUND_STEP);
    if (right) step_row(optsound_selection, OPTSOUND_STEP);
    return false;
}

void draw_screen() {
    clear_view();
    draw_big_text_centred(0, 31, find_fti_entry("SND_TITL"));
    optsound_draw_slider(ROW_FX, "SND_FX", config.SoundFX);
    optsound_draw_slider(ROW_MUSIC, "SND_MUSI", config.SoundMusic);
    if (program_kind == PROGRAM_D3D) optsound_draw_item(ROW_3D, "SND_3D", "3D Sound");
    optsound_draw_item(row_done(), "SND_DONE");
    draw_small_text_centred(0, 350, find_fti_entry("SND_INFO"));
    menu_draw_cursor(input.mouse.mouse_x, input.mouse.mouse_y);
    present_view();
    wait_one_frame();
}

}  // namespace

int optsound_row_y(int row) { return row * ROW_PITCH + ROW_FIRST_Y; }

// ZEF.CFG may hold any int: the step is taken whole before the clamp.
int optsound_step_volume(int value, int step) {
    // 95 and a step of 10 give 105, held to 100; the 64-bit sum keeps a value near the int limit
    // from overflowing.
    const int64_t v = int64_t(value) + step;
    return v < 0 ? 0 : v > 100 ? 100 : int(v);
}

void optsound_play_test_song() {
    if (test_song) SOUND_PlayOnce(test_song, 0);
}

void optsound_stop_test_song() {
    SOUND_StopSample(test_song);
    SOUND_Update(nullptr);
}

void optsound_enter() {
    game_state.menu_screen = MENU_SOUND;
    optsound_selection = 0;
    options_stop_music();
    // The set has to be loaded before the two lookups; a null result is skipped wherever the
    // sample would be played.
    load_sound_set_file(SOUND_SET);
    test_song = SOUND_Find("OPTSONG");
    button = SOUND_Find("OPTBUTT");
    // The screen's own button sound stands for the menu click.
    menu_set_push_mute(1);
    optsound_play_test_song();
}

void optsound_update() {
    int up = menu_key_up(), down = menu_key_down();
    if (up || down) click();
    if (up) optsound_selection = menu_wrap(optsound_selection, -1, row_count());
    if (down) optsound_selection = menu_wrap(optsound_selection, 1, row_count());
    // The mouse row is read after the keys and wins over them; it moves the selection without a
    // click.
    int row = menu_mouse_row(MOUSE_FIRST, ROW_PITCH);
    if (row >= 0 && row < row_count()) optsound_selection = row;
    if (input.fixed.new_esc) {
        optsound_leave();
        return;
    }
    int left = menu_key_left(), right = menu_key_right(), select = menu_select_pressed();
    if (act(left, right, select)) return;
    draw_screen();
}

void optsound_leave() {
    game_state.menu_screen = MENU_OPTIONS;
    // The song stops before its set is freed, and both sample pointers are cleared because their
    // samples came from that set.
    optsound_stop_test_song();
    free_sound_set_file();
    test_song = nullptr;
    button = nullptr;
    menu_set_push_mute(0);
    if (game_state.game_mode == MODE_FRONT_END) options_start_music();
}

void optsound_draw_slider(int row, const char* key, int value) {
    int y = optsound_row_y(row);
    menu_draw_text(optsound_selection == row, 4, y, find_fti_entry(key));
    // The bar of a volume outside 0..100 (ZEF.CFG holds any int) is that of
    // the nearer end.
    const int shown = value < 0 ? 0 : value > 100 ? 100 : value;
    // A volume of 50 ends the bar at 210 + 140 = 350 and 100 ends it at 490.
    fill_rect(BAR_COLOUR, BAR_X, y + BAR_TOP, BAR_X + shown * BAR_LENGTH / 100, y + BAR_BOTTOM);
    draw_small_text(0, 175, y, find_fti_entry("SND_0"));
    draw_small_text(0, 498, y, find_fti_entry("SND_100"));
}
