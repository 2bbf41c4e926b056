// The shared widgets of the menu screens: the mouse cursor, the click, the
// select edge with its mouse latch, the four arrow edges with auto-repeat,
// the highlight pulse of the selected row and scaled text rows.
//
// Conventions of every screen's per-frame function, in this order: up and
// down move the selection with wrap-around, left and right change the
// selected value; the mouse (moved, or a button down) picks the row under
// it; Esc leaves, select acts on the selected row; then the drawing: clear,
// rows, cursor, present, one frame's wait.
#pragma once
#include <cstdint>

constexpr int MENU_ROW_HEIGHT = 36;
constexpr int32_t MENU_REPEAT_DELAY = 30;  // turns from the first press to the first repeat
constexpr int32_t MENU_REPEAT_RATE = 3;    // turns between repeats
constexpr int32_t MENU_REPEAT_DROP = 100;  // a deadline further ahead is dropped
constexpr float MENU_SCALE_LOW = 0.65f;
constexpr float MENU_PULSE_TURNS = 5.0f;
constexpr int MENU_CURSOR_MAX_X = 590;
constexpr int MENU_CURSOR_MAX_Y = 350;

enum MenuArrow { MENU_UP, MENU_DOWN, MENU_LEFT, MENU_RIGHT };

struct MenuWidgets {
    const uint8_t* cursor_sprite;  // an RleSprite inside the text table, or null
    int32_t cursor_looked_up;
    int32_t click_muted;
    int32_t select_latch;          // 1 once no mouse button is down
    uint32_t repeat_due[4];        // game_clock turn of the next repeat; 0 not held
};
extern MenuWidgets menu_widgets;

// Rows are keyed by where they are drawn: (x, y), or (-1, y) when centred.
struct MenuHighlight {
    int32_t current_x, current_y;
    int32_t previous_x, previous_y;
    float pulse;                   // turns since the highlight moved
};
extern MenuHighlight menu_highlight;

// Loads the text table's click "SND_PUSH" into the sound manager.
void menu_load_push_sound();
// Plays the click (restarting it) unless muted.
void menu_play_push_sound();
void menu_set_push_mute(int flag);

// 1 when Enter was newly pressed, or a mouse button is down while the latch
// is set; the latch then closes until no button is down, and the click plays.
int menu_select_pressed();
// An arrow fires when first pressed, after MENU_REPEAT_DELAY turns held and
// then every MENU_REPEAT_RATE turns; the click plays when it fires.
int menu_key_up();
int menu_key_down();
int menu_key_left();
int menu_key_right();

// The row under the mouse when it moved or a button is down: the cursor is
// held to x <= 590 and y <= 350 (in the input state) and the row is
// (y - first_row) / pitch, truncated toward zero; -1 when the mouse did
// nothing this pass.
int menu_mouse_row(int first_row, int pitch);
// The clamped cursor when the mouse moved or a button is down; false (and
// the outs untouched) when the mouse did nothing this pass.
bool menu_mouse_point(int* x, int* y);
// The selection moved by one with wrap-around over 0..count-1.
int menu_wrap(int selection, int step, int count);

// Draws the cursor sprite at the mouse position by its hot spot.
void menu_draw_cursor(int x, int y);
// Draws each line of the text (lines split at the two characters backslash
// and n) centred in the big font, the first at baseline y and each next one
// 36 px lower; the number of lines. The breaks are put back afterwards.
int menu_print_lines(int y, char* text);

// The scale of the row keyed (x, y): the selected row grows from 0.65 to 1.0
// and the one left behind shrinks back within MENU_PULSE_TURNS turns.
float menu_highlight_scale(int selected, int x, int y);
void menu_draw_text(int selected, int x, int y, const char* text);
// Centred on x at its scale.
void menu_draw_text_centred(int selected, int x, int y, const char* text);
// Centred on the view.
void menu_draw_row(int selected, int y, const char* text);
void menu_draw_row_scaled(int selected, int y, const char* text, float factor);
