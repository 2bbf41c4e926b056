// The program frame: the start-up, the main loop that dispatches to the open
// menu screen or the running game mode, the shut-down, the fatal stop, the
// game-wide state and the game's random numbers.
#pragma once
#include <cstdint>

struct WinInstance;

enum GameMode : uint8_t {
    MODE_FRONT_END = 0,
    MODE_TITLE_FIRE = 1,
    MODE_FALL = 2,
    MODE_LEVEL = 3,
    MODE_STREAM = 5,
    MODE_INTERMISSION = 6,
    MODE_LOAD_LEVEL = 7,
    MODE_FINALE = 8,
};

enum MenuScreen : uint8_t {
    MENU_NONE = 0,
    MENU_LOAD = 1,
    MENU_SOUND = 2,
    MENU_JOYSTICK = 3,
    MENU_MOUSE = 4,
    MENU_KEYS = 5,
    MENU_PERFORMANCE = 6,
    MENU_DISPLAY = 7,
    MENU_SAVE = 8,
    MENU_QUIT = 9,
    MENU_HELP = 10,
    MENU_OPTIONS = 11,
    MENU_SOUND3D = 13,   // game_d3d
    MENU_D3D = 14,       // game_d3d and game_d3d_basic
};
constexpr int MENU_SCREENS = 15;

// The menu screens a back-end adds to the core's (13 and 14): it registers
// their enter and per-frame functions at start-up, and what frees the
// screen's blocks when the window closes on it. The main loop dispatches a
// registered screen; one that none registered does nothing.
using MenuScreenFn = void (*)();
void register_menu_screen(int screen, MenuScreenFn enter, MenuScreenFn update, MenuScreenFn release = nullptr);
// The registered enter function of a screen, or null.
MenuScreenFn menu_screen_enter(int screen);

// Which program the core is linked into; defined in each program's own file.
enum ProgramKind { PROGRAM_SOFT, PROGRAM_D3D, PROGRAM_D3D_BASIC, PROGRAM_GLIDE };
extern const ProgramKind program_kind;

struct LevelTimerSet {
    float time_left;
    float time_budget;
    float last_drawn;
};

// One static block, cleared at start-up.
struct GameState {
    int32_t quit_requested;
    uint8_t game_mode;
    uint8_t menu_screen;
    int32_t level_index;
    LevelTimerSet LevelTimers;
    int frame_wait_enabled;
    int sound_enabled;
    int pause_enabled;
    int game_paused;
    int demo_advance;
    int32_t frame_count;
    int32_t game_clock;
    int no_die;
    int development_mode;
    int language_letter;
    const char* level_data_folder;
    int32_t cpu_id;
    int old_cpu_check;
    int skip_cpu_check;
    int options_lock;
    int debug_mode;
    int32_t debug_overlay_bits;
    int profile_display;
    int letter_flag_v, letter_flag_m, letter_flag_t, letter_flag_g, letter_flag_l;
    int content_switch;
    int render_switch_a, render_switch_b;
    int stereo_view;
    int startup_running;
    int level_finished;
};
extern GameState game_state;
// The game-wide effects switch (on after start-up): off, the effects and the
// intermission's effects row are cut down.
inline bool full_effects() { return game_state.content_switch != 0; }
// Zeroes the whole block (start-up sets the defaults afterwards).
void clear_game_state();

constexpr const char* LEVEL_DATA_FOLDER = "TRAVERSE";
constexpr const char* LEVEL_DATA_FOLDER_SMALL = "TRAVSMAL";

// Set by an option word of the Direct3D programs: the display uses its
// software emulation layer.
extern int force_hel_usage;

// The plain option word that toggles options_lock: a build setting, empty
// (the option off) unless the build sets one.
extern const char* option_access_word;

// Returns 1 when the window or the display could not be opened, else 0
// after the shut-down. The command line is changed while it is read and
// restored afterwards.
int WinMain(WinInstance* instance, WinInstance* previous, char* command_line, int show_command);
// The program's arguments joined with blanks, as the command line WinMain
// reads: argv[1] first. The result lives until the next call.
char* join_command_line(int argc, char** argv);

// Hands each blank-separated word of the text to parse_option.
void split_command_line(char* text);
// Acts on one word: words that begin with '-' are matched against the
// option words; every other word is ignored.
void parse_option(const char* word);
// True when word is at least as long as the stored option and its first
// characters, taken through scramble_word, equal it.
bool match_option(const char* word, const char* option);

// Runs passes until quit_requested is set, then deletes the continue-save.
void run_main_loop();
// One pass of the main loop (run_main_loop without its set-up and its end).
void run_main_pass();
// The pass counters of every loop that pumps messages: the timer's turns
// into game_clock, one into frame_count.
void count_pass();
// Tears down the running game mode by game_mode (the title fire, the fall,
// the level, the stream, the intermission, the finale); nothing for the
// front end. The quit dialog, the load screen, demos and the shut-down use it.
void tear_down_game_mode();
// Frees what the open menu screen holds, and what the options menu, the
// quit dialog and the sound screen keep while they or their screens are
// open (saved palettes, the sound set), with none
// of the screens' other leave effects (no configuration written, no front
// end entered, no sound resumed). The shut-down runs it.
void release_menu_screen();
// The shut-down after the main loop.
void shut_down();
// Null in the game. A test sets it to see the steps of the start-up and the
// shut-down in the order they run: each step's name is passed to it just
// before the step.
extern void (*winmain_step_hook)(const char* step);

// "SYS_PAL" of the text table, entry 0 forced to black, as entries 0..63 of
// the game palette, applied.
void load_system_palette();

// The orderly stop: tears down the view buffer, sound, input and the window,
// reports the debug log, empties the scratch folder and exits with the code.
// The running mode, the memory block and the input device are left alone.
[[noreturn]] void fatal_exit(int code);
// Null in the game. A fuzz target that must live through a fatal stop sets
// it: fatal_exit calls it with the code before anything is torn down, and it
// must not return.
extern void (*fatal_exit_hook)(int code);

// The game's own generator: the range 0..32767 and the sequence of the C
// library the game was built with (not glibc's rand).
void zef_srand(uint32_t seed);
int zef_rand();
// n * zef_rand() >> 15: an integer in [0, n) for n from 1 to 65536.
int random_below(int n);
