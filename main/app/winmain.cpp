// The program frame: the game-wide state block, the fatal stop and the
// game's random numbers.
#include "main/app/winmain.h"

#include <cstdlib>

#include "main/app/debuglog.h"
#include "main/app/input.h"
#include "main/app/sound.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "main/app/zeffopen.h"

GameState game_state;

namespace {

uint32_t rand_state = 1;  // the C library's state before any seed
bool fatal_running;

}  // namespace

void clear_game_state() { game_state = GameState{}; }

void fatal_exit(int code) {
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

int zef_rand() {
    rand_state = rand_state * 214013u + 2531011u;
    return int((rand_state >> 16) & 0x7fff);
}

int random_below(int n) {
    int r = zef_rand();
    // 64-bit product: the same results for n up to 65536, no overflow beyond.
    return int((int64_t(n) * r) >> 15);
}
