// The program frame: the start-up in its fixed order, the command line, the
// main loop with its pause, hot keys and dispatch, the shut-down, the fatal
// stop, the system palette and the game's random numbers.
#include "main/app/winmain.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "main/app/clock.h"
#include "main/app/colour.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/cpu.h"
#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/forcefb.h"
#include "sound3d/optsound3d.h"
#include "main/app/input.h"
#include "main/app/memblock.h"
#include "main/app/memheap.h"
#include "main/app/profile.h"
#include "main/app/screenshot.h"
#include "main/app/sound.h"
#include "main/app/soundset.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "main/app/zeffopen.h"
#include "share/readbin.h"
#include "main/frontend/abortcon.h"
#include "main/frontend/demo.h"
#include "main/frontend/hidden.h"
#include "main/frontend/intermission.h"
#include "main/frontend/intro.h"
#include "main/frontend/menu.h"
#include "main/frontend/optdispl.h"
#include "main/frontend/opthelp.h"
#include "main/frontend/optjoy.h"
#include "main/frontend/optkeys.h"
#include "main/frontend/optload.h"
#include "main/frontend/optmenu.h"
#include "main/frontend/optmouse.h"
#include "main/frontend/options.h"
#include "main/frontend/optperf.h"
#include "main/frontend/optsave.h"
#include "main/frontend/optsound.h"
#include "main/frontend/pause.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/fall_3d.h"
#include "main/level/finish.h"
#include "main/level/leveldraw.h"
#include "main/level/newgame.h"
#include "main/level/pickups.h"
#include "main/level/stream.h"
#include "main/level/traverse.h"
#include "platform/win32.h"
#include "soft/raster.h"
#include "platform/win32_window.h"

// Starts the game, runs it pass by pass and shuts it down. WinMain fills game_state from defaults,
// then the environment, then the command line, so that the later source wins, and opens the window
// and the subsystems before run_main_loop. A pass pumps messages, polls input and then runs the
// pause, the open menu screen or the current game mode. When a mode's frame function reports its
// end, an after_ function moves on to the next mode. Setting quit_requested ends the loop;
// shut_down then frees in a fixed order, while fatal_exit takes a shorter way out.
GameState game_state;
int force_hel_usage;

#ifndef ZEF_ACCESS_WORD
#define ZEF_ACCESS_WORD ""
#endif
const char* option_access_word = ZEF_ACCESS_WORD;

namespace {

uint32_t rand_state = 1;  // the C library's state before any seed
bool fatal_running;
char text_table_name[32];

bool is_letter_or_digit(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// The letter names a file ("MISC\FONT%c.FTI"), so nothing but a letter or a
// digit is taken.
void set_language_letter(int c) {
    // A rejected character leaves the earlier letter in place, so a bad option does not undo the
    // one from the environment.
    if (is_letter_or_digit(c)) game_state.language_letter = c;
}

// ---- the option words ----

void opt_skip_cpu_check(const char*) { game_state.skip_cpu_check = 1; }
void opt_span_set_1(const char*) { select_span_set(1); }
void opt_span_set_0(const char*) { select_span_set(0); }
void opt_no_sound(const char*) { game_state.sound_enabled = 0; }
void opt_no_frame_wait(const char*) { game_state.frame_wait_enabled = 0; }
void opt_content_off(const char*) { game_state.content_switch = 0; }
void opt_content_on(const char*) { game_state.content_switch = 1; }
// With nothing after the word, rest[0] is the terminating zero, which set_language_letter rejects.
// The cast keeps characters above 127 from turning negative.
void opt_language(const char* rest) { set_language_letter(upper(uint8_t(rest[0]))); }
void opt_small_levels(const char*) { game_state.level_data_folder = LEVEL_DATA_FOLDER_SMALL; }
void opt_development(const char*) { game_state.development_mode = 1; }
void opt_as_486(const char*) { game_state.cpu_id = 4; }

// Takes a run of letters in either case and any order, so "vd" sets two flags; unknown letters are
// skipped.
void opt_letters(const char* rest) {
    for (; *rest; rest++) {
        switch (upper(uint8_t(*rest))) {
        case 'V': game_state.letter_flag_v = 1; break;
        case 'M': game_state.letter_flag_m = 1; break;
        case 'D':
            game_state.debug_mode = 1;
            // -1 has every bit set, so all overlays are on at once.
            game_state.debug_overlay_bits = -1;
            break;
        case 'T': game_state.letter_flag_t = 1; break;
        case 'G': game_state.letter_flag_g = 1; break;
        case 'L': game_state.letter_flag_l = 1; break;
        default: break;
        }
    }
}

void opt_memory_units(const char* rest) {
    long v = strtol(rest, nullptr, 10);
    // Text without digits gives 0. The clamp matters where long is 64 bits wide: 9999999999
    // becomes INT_MAX instead of being cut to its low 32 bits.
    memblock.units = int32_t(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}

void opt_force_hel(const char*) {
    force_hel_usage = 1;
    log_debug_error("Forcing HEL usage");
}

enum OptionPrograms : uint8_t { ALL_PROGRAMS, NOT_GLIDE, DIRECT3D_ONLY };

struct OptionWord {
    const char* stored;  // scramble_word of the word; null: the plain access word
    // Gets the text that follows the matched word, which is empty when the option has no argument.
    void (*act)(const char* rest);
    OptionPrograms programs;
};

// In the order they are tested; the first that matches acts. The words are
// kept only in their transformed form.
const OptionWord OPTION_WORDS[] = {
    {"oipnduv", opt_skip_cpu_check, ALL_PROGRAMS},
    {nullptr, nullptr, ALL_PROGRAMS},
    {"fvzf2", opt_span_set_1, NOT_GLIDE},
    {"fvzf1", opt_span_set_0, NOT_GLIDE},
    {"oifutfo", opt_no_sound, ALL_PROGRAMS},
    {"hbczae", opt_no_frame_wait, ALL_PROGRAMS},
    {"srzyd", opt_letters, ALL_PROGRAMS},
    {"yuvxi", opt_content_off, ALL_PROGRAMS},
    {"zhrkxi", opt_content_on, ALL_PROGRAMS},
    {"rzfr", opt_language, ALL_PROGRAMS},
    {"fszdw", opt_small_levels, ALL_PROGRAMS},
    {"eyikkga", opt_development, ALL_PROGRAMS},
    {"lwx", opt_memory_units, ALL_PROGRAMS},
    {"ny967", opt_as_486, ALL_PROGRAMS},
    {"gww", opt_force_hel, DIRECT3D_ONLY},
};

bool option_in_program(OptionPrograms p) {
    if (p == NOT_GLIDE) return program_kind != PROGRAM_GLIDE;
    if (p == DIRECT3D_ONLY) return program_kind == PROGRAM_D3D || program_kind == PROGRAM_D3D_BASIC;
    return true;
}

// ---- start-up ----

void clear_start_state() {
    clear_game_state();
    input = InputState{};
    debug_key_latch = 0;
    memblock = MemBlockPools{};
    loading_screen = LoadingScreen{};
    game_state.frame_wait_enabled = 1;
    game_state.sound_enabled = 1;
}

// Runs before read_environment and split_command_line, whose settings replace these; called later
// it would undo them.
void set_defaults() {
    game_state.content_switch = 1;
    game_state.no_die = 0;
    game_state.pause_enabled = 1;
    game_state.menu_screen = MENU_NONE;
    game_state.level_data_folder = LEVEL_DATA_FOLDER;
    memblock.units = MEMBLOCK_DEFAULT_UNITS;
    game_state.language_letter = 0;
}

void read_environment() {
    if (win_getenv("zef_nodie")) game_state.no_die = 1;
    if (win_getenv("zef_development")) game_state.development_mode = 1;
    if (const char* lang = win_getenv("zef_language")) set_language_letter(uint8_t(lang[0]));
}

// Runs after the command line, because the options can set skip_cpu_check or replace cpu_id.
// Families 1 to 4 arm the check; 0 does not.
void arm_speed_check() {
    int32_t family = game_state.cpu_id & CPU_FAMILY_MASK;
    if (family >= 1 && family <= 4 && !game_state.skip_cpu_check) game_state.old_cpu_check = 1;
}

// Letter 'D' loads MISC\FONTD.FTI; with no letter the name is MISC\ZEFFONT.FTI. It has to come
// before load_system_palette, which takes its colours from the loaded table.
void load_font_table() {
    if (game_state.language_letter)
        snprintf(text_table_name, sizeof text_table_name, "MISC\\FONT%c.FTI", char(game_state.language_letter));
    else
        snprintf(text_table_name, sizeof text_table_name, "MISC\\ZEFFONT.FTI");
    load_text_table(text_table_name);
    text_table_loaded = 1;
}

// ---- the main loop ----

void set_level_timers() {
    game_state.LevelTimers = LevelTimerSet{LEVEL_TIMER_RESET, LEVEL_TIMER_RESET, LEVEL_TIMER_RESET};
}

int32_t player_health() { return player_stats_record()->health; }

// Handles both directions of the pause. While paused, Esc also resumes, but none of the keys do so
// while the performance screen is open.
void check_pause() {
    FixedKeyFlags& k = input.fixed;
    if (game_state.game_paused) {
        if ((k.pause || k.new_p || k.new_esc) && game_state.menu_screen != MENU_PERFORMANCE) {
            // The key is used up here; otherwise run_pass, no longer paused, would open the abort
            // screen in this same pass.
            k.new_esc = 0;
            game_state.game_paused = 0;
            pause_remove();
            SOUND_ResumeAll();
            if (program_kind == PROGRAM_D3D) ff_pause(0);
        }
        // Leaving here keeps the key press that just resumed the game from pausing it again below.
        return;
    }
    bool pausable = game_state.game_mode != MODE_FRONT_END && game_state.game_mode != MODE_FINALE &&
                    game_state.menu_screen == MENU_NONE;
    if ((k.pause || k.new_p) && pausable) {
        game_state.game_paused = 1;
        SOUND_PauseAll();
        if (program_kind == PROGRAM_D3D) ff_pause(1);
    }
}

// After F11 the scope's full-screen picture is shown again at once, so that
// the new brightness shows on it.
void show_scope_picture_again() {
    if (game_state.game_mode != MODE_LEVEL || !scope_picture) return;
    const Damp* hero = hero_record();
    if (hero->sniper_mode && hero->scope_phase > 1) present_picture(scope_picture);
}

// The flags count from zero, so f[0] is F1 and f[10] is F11. The chain acts on one key a pass, the
// lowest number first. F11 only changes the brightness and opens no screen, so it is absent from
// the force-feedback test.
void run_hot_keys() {
    const int32_t* f = input.fixed.new_fkey;
    // A hot-key screen suspends play.
    if (program_kind == PROGRAM_D3D && (f[0] || f[1] || f[2] || f[9] || f[11])) ff_pause(1);
    if (f[0])
        opthelp_enter();
    else if (f[1])
        optsave_enter(0);
    else if (f[2])
        optload_enter();
    else if (f[9])
        abortcon_enter();
    else if (f[10]) {
        optdispl_cycle_brightness();
        show_scope_picture_again();
    } else if (f[11])
        optmenu_enter();
}

// Indexed by the screen number, so the order must follow the MENU_ constants. The slots after the
// listed ones start null and are filled by register_menu_screen.
MenuScreenFn menu_updates[MENU_SCREENS] = {
    nullptr,        optload_update,  optsound_update, optjoy_update,   optmouse_update, optkeys_update,
    optperf_update, optdispl_update, optsave_update,  abortcon_update, opthelp_update,  optmenu_update,
};
// These two start empty; the built-in screens are not listed here, and release_menu_screen handles
// three of them by name.
MenuScreenFn menu_enters[MENU_SCREENS];
MenuScreenFn menu_releases[MENU_SCREENS];

// A screen number without an update function does nothing. The sound update is made here because
// the game mode under the screen does not run in this pass.
void run_menu_screen() {
    int screen = game_state.menu_screen;
    if (screen == MENU_SOUND3D)
        run_sound3d_menu();
    else if (screen < MENU_SCREENS && menu_updates[screen])
        menu_updates[screen]();
    else
        return;
    SOUND_Update(nullptr);
}

// The fall is closed in either case; a living player goes on into the level, a dead one back to
// the front end.
void after_fall() {
    end_fall();
    if (player_health() > 0) {
        set_level_timers();
        enter_level(0);
    } else {
        options_enter(1);
    }
}

void after_level() {
    // Left set, the flag would make run_game_mode end the next level on its first pass.
    game_state.level_finished = 0;
    leave_level();
    set_level_timers();
    start_stream();
}

// Three ways on: a dead player returns to the front end, an index below 4 leads to the
// intermission, and 4 or more becomes 5 with the save screen first.
void after_stream() {
    clear_screen();
    end_stream();
    if (player_health() <= 0) {
        options_enter(1);
    } else if (game_state.level_index >= 4) {
        game_state.level_index = 5;
        optsave_enter(1);
        // The save screen lies over this mode: run_pass runs the open screen instead of the mode,
        // so the level loads only once the screen is closed.
        game_state.game_mode = MODE_LOAD_LEVEL;
    } else {
        intermission_enter(0);
    }
}

// Levels with an index below 5 begin with a fall, level 5 directly. The level's files are staged
// before either starts.
void after_intermission() {
    clear_screen();
    intermission_leave();
    restore_game_palette();
    set_level_timers();
    stage_level_files(game_state.level_index);
    if (game_state.level_index < 5)
        start_fall();
    else
        enter_level(0);
}

// Unlike after_intermission, this leaves LevelTimers alone and skips the fall whatever the index.
void load_level_pass() {
    clear_screen();
    restore_game_palette();
    stage_level_files(game_state.level_index);
    enter_level(0);
    clear_screen();
}

void run_game_mode() {
    switch (game_state.game_mode) {
    case MODE_TITLE_FIRE: intro_update(); break;
    case MODE_FALL:
        if (run_fall_frame()) after_fall();
        break;
    case MODE_LEVEL:
        // The flag is tested before the frame, so a level that finishes during one frame is left
        // on the following pass.
        if (game_state.level_finished)
            after_level();
        else
            run_level_frame();
        break;
    case MODE_STREAM:
        if (run_stream_frame()) after_stream();
        break;
    case MODE_INTERMISSION:
        if (intermission_update()) after_intermission();
        break;
    case MODE_LOAD_LEVEL: load_level_pass(); break;
    case MODE_FINALE: run_finish_frame(); break;
    default: options_update(); break;
    }
}

// Called after the main loop has ended normally. fatal_exit does not call it, so the file is kept
// after a fatal stop.
void delete_continue_save() {
    char path[PATH_SIZE];
    // Keeps room for the four characters of the suffix and the terminating zero: the longest path
    // accepted has PATH_SIZE - 5 characters.
    if (!make_save_path("LASTGAME", path) || strlen(path) + 4 >= sizeof path) return;
    strcat(path, ".SAV");
    win_remove(path);
}

}  // namespace

// Adds a screen beyond the built-in ones. Numbers up to MENU_OPTIONS or from MENU_SCREENS on are
// ignored without a report, so built-in entries cannot be replaced. A null update or release is
// allowed, as both callers test for it.
void register_menu_screen(int screen, MenuScreenFn enter, MenuScreenFn update, MenuScreenFn release) {
    if (screen <= MENU_OPTIONS || screen >= MENU_SCREENS) return;
    menu_enters[screen] = enter;
    menu_updates[screen] = update;
    menu_releases[screen] = release;
}

// Gives null for an unregistered screen as well as for a number out of range, so the caller has to
// test the result.
MenuScreenFn menu_screen_enter(int screen) { return screen >= 0 && screen < MENU_SCREENS ? menu_enters[screen] : nullptr; }

void clear_game_state() { game_state = GameState{}; }

// Frees what the open screen holds. The calls after the switch run whatever the screen is, even
// when none is open.
void release_menu_screen() {
    const int screen = game_state.menu_screen;
    switch (screen) {
    case MENU_LOAD: optload_release(); break;
    case MENU_PERFORMANCE: optperf_release(); break;
    case MENU_DISPLAY: optdispl_release(); break;
    default:
        if (screen > MENU_OPTIONS && screen < MENU_SCREENS && menu_releases[screen]) menu_releases[screen]();
        break;
    }
    abortcon_restore_palette(0);
    optmenu_release();
    // The sound screen's sound set, kept while the 3D sound screen it opens
    // is open too; its samples went with SOUND_Shutdown.
    free_sound_set_buffer();
}

// Mirrors the ends of the modes in the main loop, for a quit in the middle of one. The front end
// has no case; shut_down frees its splash picture separately.
void tear_down_game_mode() {
    switch (game_state.game_mode) {
    case MODE_TITLE_FIRE: intro_free(); break;
    case MODE_FALL: end_fall(); break;
    case MODE_LEVEL: leave_level(); break;
    case MODE_STREAM: end_stream(); break;
    case MODE_INTERMISSION: intermission_leave(); break;
    case MODE_FINALE: end_finish(); break;
    default: break;
    }
}

// ---- command line ----

bool match_option(const char* word, const char* option) {
    char scrambled[32];
    int n = int(strlen(option));
    if (n >= int(sizeof scrambled) || int(strlen(word)) < n) return false;
    scramble_word(n, word, scrambled);
    return match_name_n(scrambled, option, n);
}

// Words without a dash are skipped, among them the "debug" that init_windows reads for itself.
// Because options match as prefixes, the order of the table decides between two that fit.
void parse_option(const char* word) {
    if (word[0] != '-') return;
    const char* text = word + 1;
    for (const OptionWord& o : OPTION_WORDS) {
        if (!option_in_program(o.programs)) continue;
        if (!o.stored) {
            // Compared plainly and never logged.
            if (option_access_word[0] && strcasecmp(text, option_access_word) == 0) {
                // A toggle: giving the word twice restores the first setting.
                game_state.options_lock = !game_state.options_lock;
                return;
            }
            continue;
        }
        if (match_option(text, o.stored)) {
            o.act(text + strlen(o.stored));
            return;
        }
    }
}

// Cuts words at spaces and at the characters from tab to carriage return; quotes have no special
// meaning. The text must be writable, since each word is ended in place for parse_option.
void split_command_line(char* text) {
    if (!text) return;
    char* p = text;
    for (;;) {
        while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
        if (!*p) return;
        char* end = p;
        while (*end && *end != ' ' && !(*end >= '\t' && *end <= '\r')) end++;
        // The character under the temporary zero is put back afterwards, so the scan can go on and
        // init_windows later gets the whole line.
        char kept = *end;
        *end = 0;
        parse_option(p);
        *end = kept;
        p = end;
    }
}

// Leaves out argv[0], so a first argument "debug" stands at the start of the line, where
// init_windows looks for it. The static string owns the text: the pointer holds until the next
// call, and the text may be written to.
char* join_command_line(int argc, char** argv) {
    static std::string line;
    line.clear();
    for (int i = 1; i < argc; i++) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line.data();
}

// ---- start-up ----

void load_system_palette() {
    uint8_t* pal = reinterpret_cast<uint8_t*>(find_fti_entry("SYS_PAL"));
    if (!pal) return;  // no table loaded: nothing to take
    // Forces the first colour to black in the loaded table itself, before the copy is taken.
    pal[0] = pal[1] = pal[2] = 0;
    memcpy(game_palette, pal, SYS_PAL_BYTES);
    restore_game_palette();
}

// Optional observer told the name of each start-up and shut-down step just before it runs; null
// means no calls.
void (*winmain_step_hook)(const char* step);

namespace {

void step(const char* name) {
    if (winmain_step_hook) winmain_step_hook(name);
}

}  // namespace

// The front end's own start-up calls are named by the functions themselves.
int WinMain(WinInstance* instance, WinInstance* previous, char* command_line, int show_command) {
    step("MemInit");
    MemInit(0xFFFFFFFFu);
    step("clear_start_state");
    clear_start_state();
    step("identify_cpu");
    game_state.cpu_id = identify_cpu();
    // Set before the options are read, because the letter D sets these bits.
    game_state.debug_overlay_bits = 0;
    // Comes before the command line, since opt_force_hel writes to the log and that line would be
    // lost.
    delete_debug_log();
    // The hardware programs draw through their devices and have no span sets.
    if (program_kind == PROGRAM_SOFT) {
        step("select_span_set");
        select_span_path(span_path_of_processor());
        // A first choice by processor; the span options on the command line are read later and can
        // replace it.
        select_span_set((game_state.cpu_id & ~CPU_FEATURE_MASK) == 6 ? 1 : 0);
    }
    step("set_defaults");
    set_defaults();
    step("read_environment");
    read_environment();
    step("split_command_line");
    split_command_line(command_line);
    step("arm_speed_check");
    arm_speed_check();
    step("init_windows");
    if (!init_windows(instance, previous, command_line, show_command)) return 1;
    step("init_dinput");
    // Needs main_window, which init_windows has just set.
    init_dinput(instance, main_window);
    step("read_config");
    read_config();
    check_display_options();
    step("init_memblock");
    init_memblock();
    step("load_font_table");
    load_font_table();
    step("SOUND_Init");
    SOUND_Init(game_state.sound_enabled);
    step("init_input");
    init_input();
    step("alloc_view_buffer");
    alloc_view_buffer();
    step("alloc_colour_nodes");
    alloc_colour_nodes();
    step("load_system_palette");
    load_system_palette();
    step("srand");
    zef_srand(uint32_t(win_time()));
    menu_load_push_sound();
    options_load_pack();
    step("profile_start");
    profile_start();
    step("bind_fonts");
    bind_fonts();
    if (program_kind == PROGRAM_D3D) ff_init();
    options_enter(1);
    step("init_pickups");
    init_pickups();
    alloc_camera();
    step("run_main_loop");
    run_main_loop();
    shut_down();
    return 0;
}

// ---- the main loop ----

namespace {

// ZEF_TEST_TRACE names a host file that gets a line a pass for whole-program
// tests: game_mode, menu_screen, level_index, quit_requested.
void trace_pass() {
    static FILE* trace;
    static bool opened;
    // The environment is looked at once; if the file cannot be opened, later passes do not try
    // again.
    if (!opened) {
        opened = true;
        const char* path = getenv("ZEF_TEST_TRACE");
        if (path && *path) trace = fopen(path, "w");
    }
    if (!trace) return;
    fprintf(trace, "%d %d %d %d\n", game_state.game_mode, game_state.menu_screen, int(game_state.level_index),
            int(game_state.quit_requested));
    fflush(trace);
}

// The order decides which input wins: pause first, then Esc, then the hot keys, then the open
// screen or the mode.
void run_pass() {
    pump_messages();
    poll_input();
    // Each step of a demo is followed by a fresh poll, so the rest of the pass sees current input;
    // the loop runs until demo_advance is clear.
    while (game_state.demo_advance) {
        demo_play_next();
        poll_input();
    }
    // Counted before the pause test, so the clock and the frame count go on while the game is
    // paused.
    count_pass();
    if (game_state.pause_enabled) check_pause();
    // Stands before the paused return, so a screenshot can be taken during a pause too.
    if (game_state.game_mode != MODE_FRONT_END && game_state.pause_enabled && game_state.letter_flag_l &&
        input.fixed.new_f)
        save_screenshot();
    if (game_state.game_paused) {
        pause_update();
        return;
    }
    if (input.fixed.new_esc && game_state.menu_screen == MENU_NONE &&
        game_state.game_mode != MODE_INTERMISSION && !game_state.startup_running) {
        if (program_kind == PROGRAM_D3D) ff_pause(1);
        abortcon_enter();
    }
    if (game_state.debug_mode && input.fixed.new_fkey[7]) game_state.profile_display = !game_state.profile_display;
    // menu_screen is read afresh here and below, so a screen opened by Esc shuts out the hot keys
    // and gets its first update in this same pass.
    if (game_state.menu_screen == MENU_NONE && game_state.game_mode != MODE_FRONT_END) run_hot_keys();
    if (game_state.menu_screen != MENU_NONE)
        run_menu_screen();
    else
        run_game_mode();
}

}  // namespace

// 32-bit words that wrap: a mid-level save brings them back as it wrote
// them, at the top of the range too.
void count_pass() {
    // The sum is made unsigned because signed overflow is undefined in C++: 2147483647 plus 1
    // becomes -2147483648.
    game_state.game_clock = int32_t(uint32_t(game_state.game_clock) + uint32_t(game_timer.turns));
    game_state.frame_count = int32_t(uint32_t(game_state.frame_count) + 1u);
}

void run_main_pass() {
    run_pass();
    trace_pass();
}

void run_main_loop() {
    // Every float-to-integer conversion of the game truncates, which C++
    // conversions do on their own: the floating-point unit needs no set-up.
    game_state.render_switch_a = 1;
    game_state.render_switch_b = 1;
    game_state.quit_requested = 0;
    while (!game_state.quit_requested) run_main_pass();
    delete_continue_save();
}

void shut_down() {
    // The hardware programs leave the screen as it is.
    if (program_kind == PROGRAM_SOFT) {
        step("blank_screen");
        clear_view();
        clear_screen();
        present_view();
        clear_screen();
    }
    step("profile_stop");
    profile_stop();
    step("forget_colour_nodes");
    forget_colour_nodes();
    step("free_view_buffer");
    free_view_buffer();
    step("SOUND_Shutdown");
    // Sound stops before the screens and modes are released, since free_sound_set_buffer counts on
    // the samples being gone.
    SOUND_Shutdown();
    step("release_input");
    release_input();
    // The report lists the blocks still live, so everything that is only
    // freed when a screen is left or the display closed (both after it) is
    // freed first: the open screen's blocks, then, after the mode under it
    // and the front end's splash picture (freed only by the next one or by
    // leaving the front end), what the back-end holds in the heap for the
    // display.
    step("release_menu_screen");
    release_menu_screen();
    step("tear_down_game_mode");
    tear_down_game_mode();
    step("options_free_splash");
    options_free_splash();
    step("release_display_memory");
    release_display_memory();
    step("free_memblock");
    free_memblock();
    // In development mode the report must follow all the releases above, or blocks about to be
    // freed would be listed as leaks.
    if (game_state.development_mode) {
        step("MemReportUnfreed");
        MemReportUnfreed();
    }
    step("release_dinput");
    release_dinput();
    step("close_windows");
    close_windows();
    step("report_debug_log");
    report_debug_log();
    step("clear_scratch");
    clear_scratch();
}

void (*fatal_exit_hook)(int code);

// Does not return: it runs a short teardown and ends the process with the code. Screens, game mode
// and memory pools are left to the system. The hook is called first, on a nested call too.
void fatal_exit(int code) {
    if (fatal_exit_hook) fatal_exit_hook(code);
    // A teardown that fails on its own way down must not start the list again.
    if (fatal_running) exit(code);
    fatal_running = true;
    free_view_buffer();
    SOUND_Shutdown();
    release_input();
    close_windows();
    report_debug_log();
    clear_scratch();
    exit(code);
}

void zef_srand(uint32_t seed) { rand_state = seed; }

// A linear congruential step on 32 bits that wraps, giving bits 16 to 30 as 0..32767. From state 1
// the new state is 2745024, and the result is 41.
int zef_rand() {
    rand_state = rand_state * 214013u + 2531011u;
    return int((rand_state >> 16) & 0x7fff);
}

// Scales the random number instead of taking a remainder, giving 0..n-1 for positive n: with n =
// 6, r = 32767 gives 196602 >> 15 = 5. For n = 0 the result is 0, and one random number is used up
// all the same.
int random_below(int n) {
    int r = zef_rand();
    // 64-bit product: the same results for n up to 65536, no overflow beyond.
    return int((int64_t(n) * r) >> 15);
}
