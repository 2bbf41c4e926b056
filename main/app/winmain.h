// The program frame: game-wide state, the fatal stop, random numbers.
// WinMain, the main loop and the shut-down live in winmain.cpp as well.
#pragma once
#include <cstdint>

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
};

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
// Zeroes the whole block (start-up sets the defaults afterwards).
void clear_game_state();

// The orderly stop: tears down the view buffer, sound, input and the window,
// reports the debug log, empties the scratch folder and exits with the code.
// The running mode, the memory block and the input device are left alone.
[[noreturn]] void fatal_exit(int code);

// The game's own generator: the range 0..32767 and the sequence of the C
// library the game was built with (not glibc's rand).
void zef_srand(uint32_t seed);
int zef_rand();
// n * zef_rand() >> 15: an integer in [0, n) for n from 1 to 65536.
int random_below(int n);
