// The load screen: the saves of the SAVES folder, the preview of the
// highlighted one, and its load.
#include "main/frontend/optload.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "main/app/clock.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/memheap.h"
#include "main/app/sound.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/frontend/menu.h"
#include "main/frontend/options.h"
#include "main/frontend/savegame.h"
#include "main/level/leveldraw.h"
#include "main/level/loadlevel.h"
#include "platform/win32.h"
#include "share/readbin.h"

// Lists the saved games, shows a preview of the highlighted one and loads it on select.
// optload_enter builds the sorted name list, keeps the current palette and reads the level
// pictures; each optload_update then moves the selection and either loads, leaves or redraws. A
// save is opened for its preview just when the selection differs from the one last previewed. Both
// ways out pass through optload_leave, which puts the entry palette back before optload_release
// frees the names, pictures and palettes.
OptLoadState optload;

namespace {

// Eight characters and the terminator. The list is one block of these slots, so name i starts at
// byte 9 * i.
constexpr int NAME_SLOT = 9;
constexpr int NAME_MAX = 8;
constexpr int LIST_X = 98, LIST_Y = 103, LIST_PITCH = 16;
// Thirteen rows of 16 pixels from 103 end at 103 + 208 - 1 = 310; a change to OPTLOAD_ROWS, LIST_Y
// or LIST_PITCH must be carried over here.
constexpr int LIST_BOTTOM = 310;  // the last pixel row of the list
constexpr int THUMB_X = 418, PICTURE_CENTRE_X = 450, PREVIEW_Y = 103;
constexpr int32_t PAGE_REPEAT = 7;
constexpr int32_t PAGE_DROP = 100;

struct Picture {
    int width, height;
    uint8_t* pixels;
};
// Indexed by level, not by picture number. The pixels are owned here until free_pictures, and null
// means there is nothing to draw.
Picture pictures[LEVEL_COUNT];

// A listed name is used in a path: one that could name another folder or
// drive is not listed.
bool name_is_safe(const char* name) { return !strpbrk(name, "\\/:"); }

// The base name up to its first blank or '.', at most 8 characters.
void cut_name(const char* file, char* out) {
    // The output needs nine bytes. "My game.SAV" gives "My", and a name starting with a blank or
    // '.' gives an empty string.
    int n = 0;
    while (file[n] && file[n] != ' ' && file[n] != '.' && n < NAME_MAX) n++;
    memcpy(out, file, size_t(n));
    out[n] = 0;
}

// Counts whatever matches, folders included, so the result is an upper limit for the slots
// list_saves needs.
int count_saves(const char* pattern) {
    WinFindData found;
    WinFind* h = win_find_first(pattern, &found);
    int count = 0;
    for (bool more = h != nullptr; more; more = win_find_next(h, &found)) count++;
    if (h) win_find_close(h);
    return count;
}

void list_saves() {
    char pattern[PATH_SIZE];
    optload.count = 0;
    if (!make_save_path("*.SAV", pattern)) return;
    int room = count_saves(pattern);
    if (room <= 0) return;
    optload.names = static_cast<char*>(MemAllocFatal(size_t(room) * NAME_SLOT, "fl", __FILE__, __LINE__));
    WinFindData found;
    WinFind* h = win_find_first(pattern, &found);
    // A file made between the two passes finds no slot.
    for (bool more = h != nullptr; more && optload.count < room; more = win_find_next(h, &found)) {
        // The slot is filled before the entry is accepted. A skipped entry does not raise the
        // count, so the next one overwrites its slot.
        char* slot = optload.names + optload.count * NAME_SLOT;
        cut_name(found.name, slot);
        if (!slot[0]) break;
        if (found.is_dir || !name_is_safe(found.name)) continue;
        optload.count++;
    }
    if (h) win_find_close(h);
}

int compare_slots(const void* a, const void* b) {
    return optload_compare_names(static_cast<const char*>(a), static_cast<const char*>(b));
}

void load_pictures() {
    for (int j = 0; j < LEVEL_COUNT; j++) {
        char name[32];
        snprintf(name, sizeof name, "MISC\\LOAD_%d.LBB", level_order_table[j].picture);
        Picture& p = pictures[j];
        // The first 768 bytes hold the entry palette, so level 0 has its palette at 768 and level
        // 5 at 3840.
        read_lbb(name, &p.width, &p.height, &p.pixels, optload.palettes + 768 * (j + 1));
    }
}

void free_pictures() {
    for (Picture& p : pictures) {
        if (p.pixels) MemFree(p.pixels, __FILE__, __LINE__);
        // Clearing the entry keeps a second release from freeing the pixels again.
        p = Picture{};
    }
}

const char* name_at(int i) { return optload.names + i * NAME_SLOT; }

bool save_path(int i, char* path) {
    // Eight characters, ".SAV" and the terminator make 13 bytes.
    char file[NAME_SLOT + 4];
    snprintf(file, sizeof file, "%s.SAV", name_at(i));
    return make_save_path(file, path);
}

int clamp_selection(int s) {
    // The upper limit is applied first, so an empty list turns -1 into 0 at the return.
    if (s > optload.count - 1) s = optload.count - 1;
    return s < 0 ? 0 : s;
}

// Letters, digits, '_' and '$' jump to the first name not below them.
void typed_jump() {
    int c = key_to_char(first_new_key_folded());
    if (!c || optload.count <= 0) return;
    // Relies on the sorted list and compares first letters: with ADAM, CARL and ZED, 'B' stops at
    // CARL. A letter beyond them all ends on the last name.
    int i = 0;
    while (i < optload.count - 1 && toupper(uint8_t(name_at(i)[0])) < c) i++;
    optload.selection = i;
}

void mouse_rows() {
    if (optload.count <= 0) return;
    bool moved = input.mouse.mouse_dx || input.mouse.mouse_dy || input.mouse.mouse_buttons;
    if (moved) {
        if (input.mouse.mouse_x > MENU_CURSOR_MAX_X) input.mouse.mouse_x = MENU_CURSOR_MAX_X;
        if (input.mouse.mouse_y > MENU_CURSOR_MAX_Y) input.mouse.mouse_y = MENU_CURSOR_MAX_Y;
        // From the first movement or click on, a pointer resting above or below the list scrolls
        // it one row per update. Until then an untouched mouse cannot disturb the keyboard's
        // selection.
        optload.mouse_scroll = 1;
        int y = input.mouse.mouse_y;
        // With top at 5, y 140 gives 5 + (140 - 103) / 16 = 7. The clamp covers the blank rows
        // under a short list.
        if (y >= LIST_Y && y <= LIST_BOTTOM) optload.selection = clamp_selection(optload.top + (y - LIST_Y) / LIST_PITCH);
    }
    if (!optload.mouse_scroll) return;
    if (input.mouse.mouse_y < LIST_Y && optload.selection > 0) optload.selection--;
    if (input.mouse.mouse_y > LIST_BOTTOM && optload.selection < optload.count - 1) optload.selection++;
}

void move_selection() {
    if (menu_key_up() && optload.selection > 0) optload.selection--;
    if (menu_key_down() && optload.selection < optload.count - 1) optload.selection++;
    if (input.fixed.held_home) optload.selection = 0;
    if (input.fixed.held_end) optload.selection = clamp_selection(optload.count - 1);
    if (optload_page_key(KEY_PAGE_UP, input.fixed.held_page_up))
        optload.selection = clamp_selection(optload.selection - OPTLOAD_ROWS);
    if (optload_page_key(KEY_PAGE_DOWN, input.fixed.held_page_down))
        optload.selection = clamp_selection(optload.selection + OPTLOAD_ROWS);
    typed_jump();
    mouse_rows();
}

// The mode the game runs in is torn down before the save is loaded.
void load_selected() {
    optload.mouse_scroll = 0;
    char path[PATH_SIZE];
    // The path is built first because optload_leave frees the names it comes from.
    bool named = save_path(optload.selection, path);
    tear_down_game_mode();
    clear_view();
    optload_leave(0);
    if (named && savegame_load(path)) {
        game_state.menu_screen = MENU_NONE;
    } else {
        // The running mode is already gone when a load fails, so there is no game to return to and
        // the options open instead.
        options_enter(0);
    }
}

// The preview hands out the stored level unchecked (the load refuses what
// lies outside the levels): only a level's own picture and palette are shown.
bool level_has_picture(int32_t level) { return level >= 0 && level < LEVEL_COUNT; }

void preview_selected() {
    char path[PATH_SIZE];
    OptLoadPreview& p = optload.preview;
    optload.preview_ok = save_path(optload.selection, path) &&
                         savegame_preview(path, &p.thumbnail, &p.level, &p.health, &p.deaths, &p.mode_code);
    optload.preview_bad = !optload.preview_ok;
    // Recorded for a failed preview as well, so a bad save is not read again on every frame.
    optload.previewed = optload.selection;
    if (!optload.preview_ok) return;
    // A mid-level save brings its own thumbnail and palette. Other saves show the stock picture of
    // their level, with the palette that load_pictures stored for it.
    if (p.mode_code >= SAVE_MID_LEVEL)
        set_picture_palette(p.thumbnail.palette);
    else if (level_has_picture(p.level))
        set_picture_palette(optload.palettes + 768 * (p.level + 1));
}

void draw_preview() {
    if (optload.preview_bad) {
        draw_small_text(0, 10, 354, find_fti_entry("SVBAD"));
        return;
    }
    if (!optload.preview_ok) return;
    const OptLoadPreview& p = optload.preview;
    if (p.mode_code >= SAVE_MID_LEVEL) {
        copy_bitmap(THUMB_X, PREVIEW_Y, THUMB_WIDTH, THUMB_HEIGHT, p.thumbnail.pixels);
        return;
    }
    if (!level_has_picture(p.level)) return;
    const Picture& pic = pictures[p.level];
    // Centred on x 450: a picture 64 pixels wide starts at 418.
    if (pic.pixels) copy_bitmap(PICTURE_CENTRE_X - pic.width / 2, PREVIEW_Y, pic.width, pic.height, pic.pixels);
}

void draw_title() {
    char title[256];
    snprintf(title, sizeof title, "%s", find_fti_entry(optload.count > 0 ? "SVOPT1" : "SVOPT3"));
    menu_print_lines(optload.count > 0 ? 31 : 100, title);
}

void draw_screen() {
    // Scrolls just far enough to keep the selection visible: selection 15 with top 0 gives top 15
    // - 12 = 3, which puts it on the last row.
    if (optload.selection >= optload.top + OPTLOAD_ROWS) optload.top = optload.selection - (OPTLOAD_ROWS - 1);
    if (optload.selection < optload.top) optload.top = optload.selection;
    if (optload.count > 0 && optload.selection != optload.previewed) preview_selected();
    clear_view();
    draw_preview();
    draw_title();
    for (int row = 0; row < OPTLOAD_ROWS && optload.top + row < optload.count; row++) {
        int i = optload.top + row;
        draw_small_text(i == optload.selection, LIST_X, row * LIST_PITCH + LIST_Y, name_at(i));
    }
    menu_draw_cursor(input.mouse.mouse_x, input.mouse.mouse_y);
    present_view();
    wait_one_frame();
}

}  // namespace

int optload_compare_names(const char* a, const char* b) { return strcasecmp(a, b); }

int optload_page_key(int key, int held) {
    if (!held) {
        // Page up and page down share one timer, so a key that is not held may clear it only if it
        // owns it.
        if (optload.page_key == key) optload.page_key = 0;
        return 0;
    }
    // The clock wraps as a 32-bit word: deadlines are compared by difference.
    const uint32_t now = uint32_t(game_state.game_clock);
    // A new key fires at once. So does a held one whose deadline lies more than 100 ahead, which
    // happens when the clock was set back: due 1007 at clock 0 would otherwise block it for 1007
    // turns.
    if (optload.page_key != key || int32_t(uint32_t(optload.page_due) - now) > PAGE_DROP) {
        optload.page_key = key;
        optload.page_due = int32_t(now);
    }
    if (int32_t(uint32_t(optload.page_due) - now) > 0) return 0;
    // A key that fires at 1000 is due again at 1007 and gives 0 in between.
    optload.page_due = int32_t(now + uint32_t(PAGE_REPEAT));
    return 1;
}

void optload_enter() {
    if (game_state.game_mode != MODE_FRONT_END) SOUND_PauseAll();
    game_state.menu_screen = MENU_LOAD;
    list_saves();
    // One palette for the entry and six for the levels; load_pictures writes up to 768 *
    // (LEVEL_COUNT + 1), so more levels need a larger block.
    optload.palettes = static_cast<uint8_t*>(MemAllocFatal(7 * 768, "lut", __FILE__, __LINE__));
    get_palette(optload.palettes);
    if (optload.count > 0) {
        qsort(optload.names, size_t(optload.count), NAME_SLOT, compare_slots);
        load_pictures();
    }
    optload.preview_ok = optload.preview_bad = optload.mouse_scroll = 0;
    // No row has this number, so the first draw with a filled list reads a preview.
    optload.previewed = -1;
    // The selection is kept from the last opening, and the list may be shorter now.
    if (optload.selection < 0 || optload.selection >= optload.count) optload.selection = 0;
    clear_screen();
}

void optload_update() {
    move_selection();
    if (menu_select_pressed() && optload.count > 0 && !optload.preview_bad) {
        load_selected();
        return;
    }
    if (input.fixed.new_esc) {
        optload_leave(1);
        return;
    }
    draw_screen();
}

void optload_release() {
    if (optload.names) MemFree(optload.names, __FILE__, __LINE__);
    optload.names = nullptr;
    optload.count = 0;
    free_pictures();
    if (optload.palettes) MemFree(optload.palettes, __FILE__, __LINE__);
    optload.palettes = nullptr;
    optload.preview_ok = 0;
}

void optload_leave(int back) {
    // Must come before the release, which frees this palette.
    if (optload.palettes) set_palette(0, 256, optload.palettes);
    optload_release();
    game_state.menu_screen = MENU_NONE;
    // With back 0 the caller picks the next screen, and sounds paused on entry are not resumed
    // here.
    if (!back) return;
    if (game_state.game_mode == MODE_FRONT_END) {
        options_enter(0);
        return;
    }
    SOUND_ResumeAll();
    if (game_state.game_mode == MODE_LEVEL) restore_sniper_screen();
}
