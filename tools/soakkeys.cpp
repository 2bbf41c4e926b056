// zef-soakkeys SEED PASSES [open]: a seeded random key script for a long
// whole-program run (ZEF_TEST_SCRIPT), written to standard output.
//
// A new game from the main menu (Enter at passes 10 and 20), then from pass
// 60 a random press or release every 1-25 passes: the arrows, the default
// bindings, the digits, the function keys that open no screen, and now and
// then a mouse motion. Esc is never one of them: in play it opens the quit
// dialog, whose default row quits on the next Enter, and in the front end
// the dialog ends the program. The screens the hot keys open come as visits
// the script closes itself: the key, 100-400 passes of random keys, then
// twice Esc and, 10 passes later, N for a quit dialog the Esc may have
// opened (an empty load screen is left only by Esc), so that a screen the
// random keys opened over the visited one is closed too; a visit to the quit
// dialog itself presses no Enter, which would take its default row, "quit".
// Keys stay held into a level entry and at the close, as a player holds
// them. With "open" the load screen is opened about 100 passes before the
// end and never left.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "tools/zefdata/keyscript.h"

namespace {

// Set-1 scan codes (128 + code for an extended key).
constexpr int CTRL = 29, ALT = 56, X = 45, SHIFT = 42, CAPS = 58, A = 30, Z = 44, ITEM_PREV = 26, ITEM_NEXT = 27,
              COMMA = 51, PERIOD = 52;
constexpr int F1 = SCRIPT_F1, F2 = 60, F3 = 61, F10 = SCRIPT_F10, F12 = SCRIPT_F12;
// The keys of the random presses: the arrows, the default bindings (fire,
// jump, scope, side, the two run keys, look, the items, use, the side
// steps), the digits, and F4-F9 and F11.
constexpr int RANDOM_KEYS[] = {
    SCRIPT_UP, SCRIPT_DOWN, SCRIPT_LEFT, SCRIPT_RIGHT, CTRL, ALT, SCRIPT_SPACE, X, SHIFT, CAPS, A, Z, ITEM_PREV,
    ITEM_NEXT, SCRIPT_ENTER, COMMA, PERIOD, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 62, 63, 64, 65, 66, 67, SCRIPT_F11};
// The hot keys whose screens the visits open: help, save, load, quit, options.
constexpr int VISIT_KEYS[] = {F1, F2, F3, F10, F12};
constexpr uint32_t FIRST_RANDOM_PASS = 60;
constexpr uint32_t OPEN_BEFORE_END = 100;

struct Soak {
    std::mt19937 random;
    KeyScript script;
    std::set<int> held;
    bool without_enter = false;  // while a visit has the quit dialog open

    int below(int n) { return int(random() % uint32_t(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }

    void random_event(uint32_t pass) {
        if (below(20) == 0) {
            script.mouse_at_pass(pass, between(-40, 40), between(-40, 40));
            return;
        }
        int key = RANDOM_KEYS[below(int(sizeof RANDOM_KEYS / sizeof RANDOM_KEYS[0]))];
        while (without_enter && key == SCRIPT_ENTER) key = RANDOM_KEYS[below(int(sizeof RANDOM_KEYS / sizeof RANDOM_KEYS[0]))];
        const bool down = !held.count(key);
        script.key_at_pass(pass, down, key);
        if (down)
            held.insert(key);
        else
            held.erase(key);
    }
    // Random events from pass to before end; the pass after the last one.
    uint32_t random_stretch(uint32_t pass, uint32_t end) {
        for (pass += uint32_t(between(1, 25)); pass < end; pass += uint32_t(between(1, 25))) random_event(pass);
        return end;
    }
    // Lets go of every held key, so a screen or the close finds none down.
    void release_all(uint32_t pass) {
        for (int key : held) script.key_at_pass(pass, false, key);
        held.clear();
    }
    uint32_t visit(uint32_t pass) {
        release_all(pass);
        const int key = VISIT_KEYS[below(int(sizeof VISIT_KEYS / sizeof VISIT_KEYS[0]))];
        script.tap(pass + 1, key);
        // Enter takes the quit dialog's default row, which ends the game.
        without_enter = key == F10;
        pass = random_stretch(pass + 2, pass + 2 + uint32_t(between(100, 400)));
        without_enter = false;
        release_all(pass);
        // Twice: an Esc closes a screen the random keys opened over the
        // visited one, the next the visited one; on a closed screen Esc
        // opens the quit dialog, which the N answers.
        for (uint32_t k = 0; k < 2; k++) {
            script.tap(pass + 1 + 20 * k, SCRIPT_ESC);
            script.tap(pass + 11 + 20 * k, SCRIPT_N);
        }
        return pass + 33;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool open = argc == 4 && strcmp(argv[3], "open") == 0;
    if ((argc != 3 && !open) || atoi(argv[2]) <= int(FIRST_RANDOM_PASS + OPEN_BEFORE_END)) {
        fprintf(stderr, "usage: zef-soakkeys SEED PASSES [open]  (PASSES above %u)\n",
                FIRST_RANDOM_PASS + OPEN_BEFORE_END);
        return 2;
    }
    Soak s;
    s.random.seed(uint32_t(strtoul(argv[1], nullptr, 10)));
    const uint32_t passes = uint32_t(atoi(argv[2]));
    // Visits end before the last stretch, so the open run's F3 finds no
    // screen of a visit still open.
    const uint32_t end = open ? passes - OPEN_BEFORE_END : passes;
    s.script.comment("zef-soakkeys " + std::string(argv[1]) + " " + argv[2] + (open ? " open" : ""));
    s.script.tap(10, SCRIPT_ENTER).tap(20, SCRIPT_ENTER);
    uint32_t pass = FIRST_RANDOM_PASS;
    while (pass < end) {
        const uint32_t next_visit = pass + uint32_t(s.between(1000, 3000));
        pass = s.random_stretch(pass, std::min(next_visit, end));
        if (pass + 450 < end) pass = s.visit(pass);
    }
    if (open) {
        s.release_all(end);
        s.script.tap(end + 1, F3);
    }
    fputs(s.script.text.c_str(), stdout);
    return 0;
}
