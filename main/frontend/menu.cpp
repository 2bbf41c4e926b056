// The shared widgets of the menu screens.
#include "main/frontend/menu.h"

#include <cstdint>
#include <cstring>

#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/input.h"
#include "main/app/sound.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "share/bytes.h"

MenuWidgets menu_widgets;
MenuHighlight menu_highlight;

namespace {

constexpr float PULSE_GROWTH = (1.0f - MENU_SCALE_LOW) * 0.2f;  // a turn's share of the change

// "ARROW": a header word, then a sprite list whose first word is its count
// and whose second the first sprite's offset from the list. The sprite's
// header must lie inside the table.
const uint8_t* find_cursor_sprite() {
    const uint8_t* item = reinterpret_cast<const uint8_t*>(lookup_fti_entry("ARROW"));
    if (!item) return nullptr;
    const uint8_t* end = fti_table + fti_table_size;
    if (end - item < 12) fatal_data_error(fti_table_name);
    uint64_t at = uint64_t(item + 4 - fti_table) + blob_u32(item + 8);
    if (at + sizeof(RleSprite) > fti_table_size) fatal_data_error(fti_table_name);
    return fti_table + at;
}

// fire when held and the deadline has come; then the next deadline.
int arrow_edge(MenuArrow arrow, int32_t held) {
    uint32_t clock = uint32_t(game_state.game_clock);
    uint32_t& due = menu_widgets.repeat_due[arrow];
    bool fire = held && clock >= due;
    if (!held)
        due = 0;
    else if (due == 0)
        due = clock + MENU_REPEAT_DELAY;
    else if (clock >= due)
        due = clock + MENU_REPEAT_RATE;
    else if (int32_t(due - clock) > MENU_REPEAT_DROP)
        due = 0;
    if (fire) menu_play_push_sound();
    return fire;
}

}  // namespace

void menu_load_push_sound() {
    const uint8_t* wav = reinterpret_cast<const uint8_t*>(find_fti_entry("SND_PUSH"));
    if (!wav) return;
    // The table keeps no item sizes: the WAV reader checks its chunks against
    // the bytes to the table's end.
    uint32_t room = uint32_t(fti_table + fti_table_size - wav);
    SOUND_Load("SND_PUSH", wav, room, 32767, 0);
}

void menu_play_push_sound() {
    if (menu_widgets.click_muted) return;
    // The sample goes with every teardown that frees all samples and is
    // loaded again afterwards: find it by name each time.
    if (SoundSample* s = SOUND_Find("SND_PUSH")) SOUND_PlayOnce(s, 1);
}

void menu_set_push_mute(int flag) { menu_widgets.click_muted = flag; }

int menu_select_pressed() {
    if (!input.mouse.mouse_buttons) menu_widgets.select_latch = 1;
    bool mouse = input.mouse.mouse_buttons && menu_widgets.select_latch;
    if (!input.fixed.new_enter && !mouse) return 0;
    menu_widgets.select_latch = 0;
    menu_play_push_sound();
    return 1;
}

int menu_key_up() { return arrow_edge(MENU_UP, input.fixed.held_up); }
int menu_key_down() { return arrow_edge(MENU_DOWN, input.fixed.held_down); }
int menu_key_left() { return arrow_edge(MENU_LEFT, input.fixed.held_left); }
int menu_key_right() { return arrow_edge(MENU_RIGHT, input.fixed.held_right); }

bool menu_mouse_point(int* x, int* y) {
    MouseInput& m = input.mouse;
    if (!m.mouse_dx && !m.mouse_dy && !m.mouse_buttons) return false;
    if (m.mouse_x > MENU_CURSOR_MAX_X) m.mouse_x = MENU_CURSOR_MAX_X;
    if (m.mouse_y > MENU_CURSOR_MAX_Y) m.mouse_y = MENU_CURSOR_MAX_Y;
    *x = m.mouse_x;
    *y = m.mouse_y;
    return true;
}

int menu_mouse_row(int first_row, int pitch) {
    int x, y;
    if (!menu_mouse_point(&x, &y)) return -1;
    return (y - first_row) / pitch;
}

int menu_wrap(int selection, int step, int count) {
    // Wide enough for a selection the configuration file set at the int's
    // limit.
    const int64_t next = int64_t(selection) + step;
    if (next < 0) return count - 1;
    if (next >= count) return 0;
    return int(next);
}

void menu_draw_cursor(int x, int y) {
    if (!menu_widgets.cursor_looked_up) {
        menu_widgets.cursor_sprite = find_cursor_sprite();
        menu_widgets.cursor_looked_up = 1;
    }
    const uint8_t* p = menu_widgets.cursor_sprite;
    if (!p) return;
    RleSprite s;
    memcpy(&s, p, sizeof s);
    draw_rle_sprite_view(x - s.hot_x, y - s.hot_y, RleSize{s.width, s.height}, p + sizeof s);
}

int menu_print_lines(int y, char* text) {
    int lines = 0;
    for (char* line = text; line; y += MENU_ROW_HEIGHT, lines++) {
        char* brk = line;
        while (*brk && !(brk[0] == '\\' && brk[1] == 'n')) brk++;
        char kept = *brk;
        *brk = 0;  // the line ends at its break while it is drawn
        draw_big_text_centred(0, y, line);
        *brk = kept;
        line = kept ? brk + 2 : nullptr;
    }
    return lines;
}

float menu_highlight_scale(int selected, int x, int y) {
    MenuHighlight& h = menu_highlight;
    if (selected) {
        if (x == h.current_x && y == h.current_y) {
            h.pulse += game_timer.smoothed_factor;
        } else {
            h.previous_x = h.current_x;
            h.previous_y = h.current_y;
            h.current_x = x;
            h.current_y = y;
            h.pulse = 0.0f;
        }
    }
    bool settled = h.pulse >= MENU_PULSE_TURNS;
    if (x == h.current_x && y == h.current_y) return settled ? 1.0f : MENU_SCALE_LOW + h.pulse * PULSE_GROWTH;
    if (x == h.previous_x && y == h.previous_y) return settled ? MENU_SCALE_LOW : 1.0f - h.pulse * PULSE_GROWTH;
    return MENU_SCALE_LOW;
}

void menu_draw_text(int selected, int x, int y, const char* text) {
    draw_big_text_scaled(0, x, y, text, menu_highlight_scale(selected, x, y));
}

void menu_draw_text_centred(int selected, int x, int y, const char* text) {
    float scale = menu_highlight_scale(selected, x, y);
    draw_big_text_scaled(0, x - int(float(measure_big_text(text)) * scale * 0.5f), y, text, scale);
}

void menu_draw_row(int selected, int y, const char* text) { menu_draw_row_scaled(selected, y, text, 1.0f); }

void menu_draw_row_scaled(int selected, int y, const char* text, float factor) {
    draw_big_text_scaled_centred(0, y, text, menu_highlight_scale(selected, -1, y) * factor);
}
