// Demo playback.
#include "main/frontend/demo.h"

#include <cstring>

#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/memheap.h"
#include "main/app/sound.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/frontend/intermission.h"
#include "main/frontend/options.h"
#include "main/frontend/savegame.h"
#include "main/level/newgame.h"
#include "main/level/damp.h"
#include "main/level/traverse.h"
#include "platform/win32.h"
#include "share/readbin.h"

DemoState demo_state;

namespace {

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One line of at most DEMO_LINE_MAX characters; false at the end of the file.
bool read_line(FILE* f, char* line) {
    int n = 0, c;
    bool any = false;
    while ((c = fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (n < DEMO_LINE_MAX) line[n++] = char(c);
    }
    line[n] = 0;
    return any;
}

const char* copy_word(const char* p, char* out) {
    while (*p && is_blank(*p)) p++;
    int n = 0;
    while (*p && !is_blank(*p)) out[n++] = *p++;  // at most the line's 80 characters
    out[n] = 0;
    return p;
}

void close_list() {
    if (demo_state.set_file) fclose(demo_state.set_file);
    demo_state.set_file = nullptr;
    demo_state.set_active = 0;
}

// The window was closed during the hold: the list ends without the front end.
void end_for_quit() {
    savegame_end_demo();
    close_list();
    game_state.demo_advance = 0;
}

// The picture in the view with its palette; a picture of another size is
// clipped to the view.
void show_picture(const char* name) {
    char path[DEMO_NAME_MAX + 8];
    snprintf(path, sizeof path, "demo\\%s", name);
    int w, h;
    uint8_t* pixels;
    uint8_t palette[768];
    read_lbb(path, &w, &h, &pixels, palette);
    clear_view();
    clear_screen();
    set_picture_palette(palette);
    // The hardware programs put a whole view's picture on the screen at once.
    if (w == VIEW_WIDTH && h == VIEW_HEIGHT)
        show_view_picture(pixels);
    else
        copy_bitmap(0, 0, w, h, pixels);
    MemFree(pixels, __FILE__, __LINE__);
    present_view();
}

bool open_recording(const DemoEntry& e) {
    if (!demo_plain_name(e.recording) || !demo_plain_name(e.picture)) {
        char text[DEMO_NAME_MAX + 64];
        snprintf(text, sizeof text, "Cannot open demo file demo/%s", e.recording);
        report_error(text);
        return false;
    }
    return savegame_start_demo(e.recording) && savegame_read_game();
}

void enter_recorded_mode(bool level_entered) {
    if (game_state.game_mode == MODE_LEVEL && !level_entered) {
        stage_level_files(game_state.level_index);
        enter_level(0);
    } else if (game_state.game_mode == MODE_INTERMISSION) {
        intermission_enter(1);
    }
    clear_screen();
    restore_game_palette();
}

}  // namespace

bool demo_plain_name(const char* name) {
    return name[0] && !strpbrk(name, "/\\:") && !strstr(name, "..");
}

bool demo_read_entry(FILE* f, DemoEntry* entry) {
    char line[DEMO_LINE_MAX + 1];
    while (read_line(f, line)) {
        const char* p = copy_word(line, entry->recording);
        copy_word(p, entry->picture);
        if (entry->recording[0]) return true;
    }
    return false;
}

void demo_start_set() {
    game_state.demo_advance = 0;
    close_list();
    demo_state.set_file = open_data_file("DEMO\\DEMO_SET.TXT", "rt");
    if (!demo_state.set_file) {
        report_error("Open failure on demo_set.txt");
        demo_stop();
        return;
    }
    demo_state.set_active = 1;
    demo_play_next();
}

void demo_play_next() {
    game_state.demo_advance = 0;
    if (!demo_state.set_active) return;
    DemoEntry entry;
    if (!demo_read_entry(demo_state.set_file, &entry)) {
        demo_stop();
        return;
    }
    // A fresh game: the recorded mode is then entered over nothing.
    demo_end_mode();
    start_new_game(0);
    demo_end_mode();
    if (!open_recording(entry)) {
        log_debug_error("Open failure on demo file");
        demo_stop();
        return;
    }
    // A mid-level recording has its level entered by the reader already.
    bool level_entered = hero_record()->current_arena.get() != nullptr;
    SOUND_StopAll();
    show_picture(entry.picture);
    if (!demo_hold()) {
        if (game_state.quit_requested) end_for_quit();
        return;
    }
    enter_recorded_mode(level_entered);
}

int demo_hold() {
    int32_t playing = demo_playing;
    demo_playing = 0;
    uint32_t start = timeGetTime();
    while (timeGetTime() - start < DEMO_HOLD_MS) {
        pump_messages();
        poll_input();
        if (!demo_state.set_active || game_state.demo_advance || game_state.quit_requested) return 0;
        platform_wait(10);
    }
    demo_playing = playing;
    return 1;
}

void demo_end_mode() {
    if (game_state.game_mode == MODE_FRONT_END)
        options_leave();
    else
        tear_down_game_mode();
    game_state.game_mode = MODE_FRONT_END;
    SOUND_StopAll();
}

void demo_stop() {
    // The recording first: an open one would refuse every later save and load.
    savegame_end_demo();
    close_list();
    demo_end_mode();
    game_state.demo_advance = 0;
    clear_screen();
    restore_game_palette();
    options_enter(1);
}
