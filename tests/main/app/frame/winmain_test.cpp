// The main loop's passes against recording doubles of the front end, the
// menu screens and the game modes: this program links these in place of
// their modules, so every call the loop makes is seen in order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "main/app/screenshot.h"
#include "main/app/winmain.h"
#include "main/frontend/abortcon.h"
#include "main/frontend/demo.h"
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
#include "main/level/fall_3d.h"
#include "main/level/damp.h"
#include "main/level/finish.h"
#include "main/level/leveldraw.h"
#include "main/level/newgame.h"
#include "main/level/pickups.h"
#include "main/level/stream.h"
#include "main/level/traverse.h"
#include "platform/testing.h"
#include "tests/support/datadirs.h"
#include "tools/zefdata/fti.h"
#include "tools/zefdata/zefcfg.h"

// Runs the main loop one pass at a time and compares the ordered list of recorded calls, plus the
// state left in game_state, with what is expected. Each double appends its name to one shared
// list, and some also write the mode, menu screen or level index that the next step of the loop
// reads. The fixture resets that shared state, sends key events, runs a pass and lets the keys go
// again. Most tests walk a table of cases and reset by hand for each row; the last ones drive the
// whole loop, the shut-down and WinMain.
struct Alien;

namespace {

// Shared by all the doubles. SetUp empties it and pass() empties it again, so a test that calls
// run_main_loop, shut_down or WinMain directly sees everything recorded since SetUp.
std::vector<std::string> calls;
// Returned by run_fall_frame, run_stream_frame and intermission_update. The level mode does not
// use it: its end is signalled through game_state.level_finished.
int done_result;        // what the frame functions of the game modes report
int demos_queued;       // demo_play_next clears demo_advance after this many
int quit_after_updates;  // options_update sets quit_requested on this call
int mode_at_quit;        // and game_mode to this, to be torn down

void record(const std::string& s) { calls.push_back(s); }
void record(const char* name, int arg) { calls.push_back(std::string(name) + "(" + std::to_string(arg) + ")"); }
// Storing the screen number matters as much as the record: the loop looks at menu_screen after a
// hot key, so the screen's update follows in the same pass, as in "opthelp_enter",
// "opthelp_update".
void open_screen(const char* name, int screen) {
    record(name);
    game_state.menu_screen = uint8_t(screen);
}

}  // namespace

// ---- the doubles ----

void options_enter(int flag) {
    record("options_enter", flag);
    // The mode change is part of what the tests check: a fall or stream that ends with no health
    // left must leave the game in MODE_FRONT_END.
    game_state.game_mode = MODE_FRONT_END;
    game_state.menu_screen = MENU_NONE;
}
void options_update() {
    record("options_update");
    // The count drops before the comparison, so 3 goes 2, 1, 0 and the third call asks to quit.
    // SetUp leaves 0, which becomes -1 on the first call and keeps falling, so tests that run
    // single passes get no quit request.
    if (--quit_after_updates == 0) {
        game_state.quit_requested = 1;
        game_state.game_mode = uint8_t(mode_at_quit);
    }
}
void options_load_pack() { record("options_load_pack"); }
void options_free_splash() {}  // named by the shut-down's own step
void menu_load_push_sound() { record("menu_load_push_sound"); }
int menu_print_lines(int, char*) { return 0; }  // the text screen's, not recorded
void intro_update() { record("intro_update"); }
void intro_free() { record("intro_free"); }
void intermission_enter(int flag) {
    record("intermission_enter", flag);
    // The new mode takes effect on the next pass: the stream's last pass ends with
    // "intermission_enter(0)" and holds no "intermission_update".
    game_state.game_mode = MODE_INTERMISSION;
}
// A nonzero result makes the loop leave the intermission, stage the level's files and start either
// the fall or the level itself.
int intermission_update() {
    record("intermission_update");
    return done_result;
}
void intermission_leave() { record("intermission_leave"); }
// Alien is only declared in this program, which is enough for a pointer parameter that is not
// dereferenced.
void count_enemy_met(Alien*) {}
void count_enemy_killed(Alien*) {}
void pause_update() { record("pause_update"); }
void pause_remove() { record("pause_remove"); }
void abortcon_enter() { open_screen("abortcon_enter", MENU_QUIT); }
void abortcon_update() { record("abortcon_update"); }
void opthelp_enter() { open_screen("opthelp_enter", MENU_HELP); }
void opthelp_update() { record("opthelp_update"); }
// The flag goes into the recorded name because the two callers differ by it: F2 passes 0, the
// offer before the last level passes 1. The temporary string lives until the call returns, and
// record makes its own copy.
int optsave_enter(int flag) {
    open_screen(("optsave_enter(" + std::to_string(flag) + ")").c_str(), MENU_SAVE);
    return 1;
}
void optsave_update() { record("optsave_update"); }
void optload_enter() { open_screen("optload_enter", MENU_LOAD); }
void optload_update() { record("optload_update"); }
void optmenu_enter() { open_screen("optmenu_enter", MENU_OPTIONS); }
void optmenu_update() { record("optmenu_update"); }
void optdispl_update() { record("optdispl_update"); }
void optdispl_cycle_brightness() { record("optdispl_cycle_brightness"); }
void optsound_update() { record("optsound_update"); }
void optjoy_update() { record("optjoy_update"); }
void optmouse_update() { record("optmouse_update"); }
void optkeys_update() { record("optkeys_update"); }
void optperf_update() { record("optperf_update"); }
// The screens' blocks at the shut-down: the whole programs' tests see them.
void optload_release() {}
void optdispl_release() {}
void optperf_release() {}
void optmenu_release() {}
void abortcon_restore_palette(int) {}
void free_sound_set_buffer() {}
void demo_play_next() {
    record("demo_play_next");
    // With 2 queued, the first call leaves 1 and the flag stays set, and the second reaches 0 and
    // clears it. Testing for <= 0 makes an unset count of 0 end after one call, so a loop waiting
    // on demo_advance still stops.
    if (--demos_queued <= 0) game_state.demo_advance = 0;
}
void demo_stop() { record("demo_stop"); }
void save_screenshot() { record("save_screenshot"); }

void enter_level(int flags) {
    record("enter_level", flags);
    // Without the mode change the next pass would run the previous mode again. start_fall and
    // start_stream do the same for their modes.
    game_state.game_mode = MODE_LEVEL;
}
void run_level_frame() { record("run_level_frame"); }
void leave_level() { record("leave_level"); }
void start_fall() {
    record("start_fall");
    game_state.game_mode = MODE_FALL;
}
int run_fall_frame() {
    record("run_fall_frame");
    return done_result;
}
void end_fall() { record("end_fall"); }
void start_stream() {
    record("start_stream");
    game_state.game_mode = MODE_STREAM;
}
int run_stream_frame() {
    record("run_stream_frame");
    return done_result;
}
void end_stream() { record("end_stream"); }
void run_finish_frame() { record("run_finish_frame"); }
void end_finish() { record("end_finish"); }
void stage_level_files(int level_index) {
    record("stage_level_files", level_index);
    // Keeps the index the loop passed in, so the tests can check level_index after a load as well
    // as the recorded argument.
    game_state.level_index = level_index;
}

namespace {

using Calls = std::vector<std::string>;

constexpr int KEY_CODE_F8 = 66;
constexpr int KEY_CODE_F2 = 60;
constexpr int KEY_CODE_F3 = 61;

// Key state lives outside the fixture, so held lists the codes that still need a key-up event.
// TearDown sends those, which keeps a key pressed in one test from showing up in the next.
struct MainLoopTest : ::testing::Test {
    std::vector<int> held;
    // Also called by hand at the top of the table loops, so every value a row may change has to be
    // put back here and not in a constructor.
    void SetUp() override {
        clear_game_state();
        game_state.pause_enabled = 1;
        clear_input();
        input = InputState{};
        calls.clear();
        done_result = 0;
        demos_queued = 0;
        quit_after_updates = 0;
        mode_at_quit = MODE_FRONT_END;
        // A living player is the default, so a finished fall goes on to the level. Rows that want
        // the way back to the front end set 0 or less afterwards.
        player_stats_record()->health = 100;
    }
    void TearDown() override { release_keys(); }
    // Sends the key-down event without polling; the loop's own pass has to pick it up. Tests that
    // need a key held over several passes call this directly instead of pass().
    void press(int code) {
        key_event(1, code, 0);
        held.push_back(code);
    }
    void release_keys() {
        for (int code : held) key_event(0, code, 0);
        held.clear();
    }
    // One pass with the keys pressed just before it; they are let go after.
    Calls pass(std::initializer_list<int> keys = {}) {
        for (int k : keys) press(k);
        // Emptied right before the pass, so calls left from an earlier pass in the same test do
        // not end up in the result.
        calls.clear();
        run_main_pass();
        // Let go: a key held at the end of a poll still counts in the next
        // one, so two polls until the next pass can see it pressed again.
        release_keys();
        poll_input();
        poll_input();
        return calls;
    }
    // game_mode is a byte, so the cast holds for the table's values up to 255.
    void mode(int m) { game_state.game_mode = uint8_t(m); }
};

// One row: the state before a single pass, the exact calls expected, and the mode, level and
// timers afterwards.
struct ModeCase {
    int mode;
    int done;        // the frame function's result, or level_finished for mode 3
    int health;
    int level_index;
    Calls want;
    int mode_after;
    int level_after;
    // True where the pass must set all three level timers to 1000, false where they must keep the
    // 5, 6 and 7 given before it.
    bool timers_reset;
};

// Traces the way through the game. A finished fall enters the level with health 100 but returns to
// the front end with 0 or -5. A finished stream goes to the intermission at level 3; at level 4 it
// offers a save, moves the index to 5 and waits in MODE_LOAD_LEVEL. A finished intermission starts
// a fall for levels 2 and 4 but enters level 5 directly. Modes 4, 9 and 255 run the front end's
// update and stay as they are.
TEST_F(MainLoopTest, GameModesAndTheirDoneResults) {
    const ModeCase cases[] = {
        {MODE_FALL, 0, 100, 1, {"run_fall_frame"}, MODE_FALL, 1, false},
        {MODE_FALL, 1, 100, 1, {"run_fall_frame", "end_fall", "enter_level(0)"}, MODE_LEVEL, 1, true},
        {MODE_FALL, 1, 0, 1, {"run_fall_frame", "end_fall", "options_enter(1)"}, MODE_FRONT_END, 1, false},
        {MODE_FALL, 1, -5, 1, {"run_fall_frame", "end_fall", "options_enter(1)"}, MODE_FRONT_END, 1, false},
        {MODE_LEVEL, 0, 100, 2, {"run_level_frame"}, MODE_LEVEL, 2, false},
        {MODE_LEVEL, 1, 100, 2, {"leave_level", "start_stream"}, MODE_STREAM, 2, true},
        {MODE_STREAM, 0, 100, 3, {"run_stream_frame"}, MODE_STREAM, 3, false},
        {MODE_STREAM, 1, 0, 3, {"run_stream_frame", "end_stream", "options_enter(1)"}, MODE_FRONT_END, 3, false},
        {MODE_STREAM, 1, 40, 3, {"run_stream_frame", "end_stream", "intermission_enter(0)"}, MODE_INTERMISSION, 3,
         false},
        {MODE_STREAM, 1, 40, 4, {"run_stream_frame", "end_stream", "optsave_enter(1)"}, MODE_LOAD_LEVEL, 5, false},
        {MODE_INTERMISSION, 0, 100, 0, {"intermission_update"}, MODE_INTERMISSION, 0, false},
        {MODE_INTERMISSION, 1, 100, 2,
         {"intermission_update", "intermission_leave", "stage_level_files(2)", "start_fall"}, MODE_FALL, 2, true},
        {MODE_INTERMISSION, 1, 100, 4,
         {"intermission_update", "intermission_leave", "stage_level_files(4)", "start_fall"}, MODE_FALL, 4, true},
        {MODE_INTERMISSION, 1, 100, 5,
         {"intermission_update", "intermission_leave", "stage_level_files(5)", "enter_level(0)"}, MODE_LEVEL, 5,
         true},
        {MODE_LOAD_LEVEL, 0, 100, 5, {"stage_level_files(5)", "enter_level(0)"}, MODE_LEVEL, 5, false},
        {MODE_FINALE, 1, 100, 5, {"run_finish_frame"}, MODE_FINALE, 5, false},
        {MODE_TITLE_FIRE, 1, 100, 0, {"intro_update"}, MODE_TITLE_FIRE, 0, false},
        {MODE_FRONT_END, 1, 100, 0, {"options_update"}, MODE_FRONT_END, 0, false},
        {4, 1, 100, 0, {"options_update"}, 4, 0, false},
        {9, 1, 100, 0, {"options_update"}, 9, 0, false},
        {255, 1, 100, 0, {"options_update"}, 255, 0, false},
    };
    for (const ModeCase& c : cases) {
        // The previous row leaves its own mode, menu screen and timers behind; the save offer, for
        // one, leaves a screen open that would run in place of the next row's mode.
        SetUp();
        mode(c.mode);
        done_result = c.done;
        // The level reports its end by this flag instead of a return value. When it is already
        // set, the pass skips run_level_frame and goes straight to leave_level and start_stream.
        game_state.level_finished = c.mode == MODE_LEVEL ? c.done : 0;
        player_stats_record()->health = c.health;
        game_state.level_index = c.level_index;
        // Three different values, none of them 1000, so a timer that was reset, left alone or
        // mixed up with another can be told apart.
        game_state.LevelTimers = LevelTimerSet{5.0f, 6.0f, 7.0f};
        std::string what = "mode " + std::to_string(c.mode) + " done " + std::to_string(c.done) + " health " +
                           std::to_string(c.health) + " level " + std::to_string(c.level_index);
        EXPECT_EQ(pass(), c.want) << what;
        EXPECT_EQ(game_state.game_mode, c.mode_after) << what;
        EXPECT_EQ(game_state.level_index, c.level_after) << what;
        // Holds for the row that set the flag to 1 too: the pass that acts on the end of the level
        // must also clear it.
        EXPECT_EQ(game_state.level_finished, 0) << what;
        float t = c.timers_reset ? 1000.0f : 5.0f;
        EXPECT_EQ(game_state.LevelTimers.time_left, t) << what;
        EXPECT_EQ(game_state.LevelTimers.time_budget, c.timers_reset ? 1000.0f : 6.0f) << what;
        EXPECT_EQ(game_state.LevelTimers.last_drawn, c.timers_reset ? 1000.0f : 7.0f) << what;
    }
}

// After the stream of level 4 the mode is already MODE_LOAD_LEVEL while the save screen is open.
// An open screen runs in place of the mode, so the load waits until the screen closes and then
// stages level 5.
TEST_F(MainLoopTest, TheSaveOfferBeforeTheLastLevelRunsBeforeTheLoad) {
    mode(MODE_STREAM);
    done_result = 1;
    game_state.level_index = 4;
    pass();
    EXPECT_EQ(game_state.menu_screen, MENU_SAVE);
    EXPECT_EQ(pass(), (Calls{"optsave_update"}));
    // The recording optsave_update does not close its screen, so the test does it, as if the
    // player had finished with it.
    game_state.menu_screen = MENU_NONE;
    EXPECT_EQ(pass(), (Calls{"stage_level_files(5)", "enter_level(0)"}));
}

TEST_F(MainLoopTest, MenuScreensRunInsteadOfTheGameMode) {
    // Indexed by screen number. Entry 0 only fills the place of "no screen", and the loop below
    // starts at 1.
    const char* updates[] = {"",
                             "optload_update",
                             "optsound_update",
                             "optjoy_update",
                             "optmouse_update",
                             "optkeys_update",
                             "optperf_update",
                             "optdispl_update",
                             "optsave_update",
                             "abortcon_update",
                             "opthelp_update",
                             "optmenu_update"};
    for (int screen = 1; screen <= 11; screen++) {
        // A mode with a frame function of its own, so a "run_level_frame" in the list would show
        // that the screen did not take its place.
        mode(MODE_LEVEL);
        game_state.menu_screen = uint8_t(screen);
        EXPECT_EQ(pass(), (Calls{updates[screen]})) << screen;
    }
    for (int screen : {12, 13, 14, 200}) {
        mode(MODE_LEVEL);
        game_state.menu_screen = uint8_t(screen);
        // An unknown screen number still counts as an open screen: no update runs, and the level's
        // frame does not run either.
        EXPECT_EQ(pass(), Calls{}) << "game_soft has no screen " << screen;
    }
}

// The second pass is paused and under an unknown screen, yet it counts like the first: two frames,
// and a clock of 3 + 3 = 6 turns.
TEST_F(MainLoopTest, EveryPassCountsAFrameAndTheGameTurns) {
    mode(MODE_FRONT_END);
    game_timer.turns = 3;
    pass();
    game_state.menu_screen = 200;
    game_state.game_paused = 1;
    mode(MODE_LEVEL);
    pass();
    EXPECT_EQ(game_state.frame_count, 2);
    EXPECT_EQ(game_state.game_clock, 6);
}

// The request is served in a loop inside one pass: demo_play_next is called again while
// demo_advance stays set, here twice, and only then does the mode run.
TEST_F(MainLoopTest, DemoRequestsArePlayedBeforeTheClock) {
    mode(MODE_FRONT_END);
    game_state.demo_advance = 1;
    demos_queued = 2;
    EXPECT_EQ(pass(), (Calls{"demo_play_next", "demo_play_next", "options_update"}));
}

// A pause takes effect in the pass that sees the key, so pause_update appears where the mode's
// frame would have been. The last row shows that Ctrl alone is not the Pause key; it takes NumLock
// with it.
TEST_F(MainLoopTest, PauseKeysPauseOnlyInAGameWithoutAScreen) {
    struct Case {
        int mode, screen, pause_enabled;
        // Only refers to an array of codes. Filling the rows as aggregates keeps those arrays
        // alive as long as cases; a constructor taking the list would leave it dangling.
        std::initializer_list<int> keys;
        int paused_after;
        Calls want;
    } cases[] = {
        {MODE_LEVEL, 0, 1, {KEY_P}, 1, {"pause_update"}},
        {MODE_FALL, 0, 1, {KEY_CTRL, KEY_NUMLOCK}, 1, {"pause_update"}},  // the Pause key
        {MODE_STREAM, 0, 1, {KEY_P}, 1, {"pause_update"}},
        {MODE_FRONT_END, 0, 1, {KEY_P}, 0, {"options_update"}},
        {MODE_FINALE, 0, 1, {KEY_P}, 0, {"run_finish_frame"}},
        {MODE_LEVEL, MENU_HELP, 1, {KEY_P}, 0, {"opthelp_update"}},
        {MODE_LEVEL, 0, 0, {KEY_P}, 0, {"run_level_frame"}},
        {MODE_LEVEL, 0, 1, {KEY_CTRL}, 0, {"run_level_frame"}},
    };
    for (const Case& c : cases) {
        SetUp();
        mode(c.mode);
        game_state.menu_screen = uint8_t(c.screen);
        game_state.pause_enabled = c.pause_enabled;
        EXPECT_EQ(pass(c.keys), c.want) << "mode " << c.mode << " screen " << c.screen;
        EXPECT_EQ(game_state.game_paused, c.paused_after) << "mode " << c.mode << " screen " << c.screen;
    }
}

// The passes build on each other without SetUp in between, so game_paused is set again by hand
// after each key that ended the pause.
TEST_F(MainLoopTest, WhilePausedOnlyTheScreenshotKeyAndThePauseKeysAct) {
    mode(MODE_LEVEL);
    game_state.game_paused = 1;
    // The screenshot key F needs this flag; without it the third pass would record only
    // "pause_update".
    game_state.letter_flag_l = 1;
    EXPECT_EQ(pass({KEY_F1}), (Calls{"pause_update"}));
    EXPECT_EQ(pass({KEY_F12, KEY_F10}), (Calls{"pause_update"}));
    EXPECT_EQ(pass({KEY_F}), (Calls{"save_screenshot", "pause_update"}));
    EXPECT_EQ(game_state.game_paused, 1);
    // Esc ends the pause and is used up: no quit dialog.
    EXPECT_EQ(pass({KEY_ESC}), (Calls{"pause_remove", "run_level_frame"}));
    EXPECT_EQ(game_state.game_paused, 0);
    EXPECT_EQ(game_state.menu_screen, MENU_NONE);
    game_state.game_paused = 1;
    EXPECT_EQ(pass({KEY_P}), (Calls{"pause_remove", "run_level_frame"}));
    game_state.game_paused = 1;
    EXPECT_EQ(pass({KEY_CTRL, KEY_NUMLOCK}), (Calls{"pause_remove", "run_level_frame"}));
    // Without pause_enabled the pause check does not run at all.
    game_state.game_paused = 1;
    game_state.pause_enabled = 0;
    // The key is ignored and the game stays paused, so pause_update still runs: pause_enabled
    // governs the keys, not a pause already in force.
    EXPECT_EQ(pass({KEY_P}), (Calls{"pause_update"}));
    // The performance screen keeps its keys.
    game_state.pause_enabled = 1;
    game_state.menu_screen = MENU_PERFORMANCE;
    EXPECT_EQ(pass({KEY_P}), (Calls{"pause_update"}));
    EXPECT_EQ(game_state.game_paused, 1);
}

// Three conditions must hold together: a game mode, letter_flag_l and pause_enabled. The last row
// shows that the screenshot key goes when the pause check is switched off.
TEST_F(MainLoopTest, TheScreenshotKeyNeedsTheLetterAndAGameMode) {
    struct Case {
        int mode, letter_l, pause_enabled;
        bool shot;
    } cases[] = {
        {MODE_LEVEL, 1, 1, true},     {MODE_FALL, 1, 1, true},        {MODE_INTERMISSION, 1, 1, true},
        {MODE_FRONT_END, 1, 1, false}, {MODE_LEVEL, 0, 1, false},     {MODE_LEVEL, 1, 0, false},
    };
    for (const Case& c : cases) {
        SetUp();
        mode(c.mode);
        game_state.letter_flag_l = c.letter_l;
        game_state.pause_enabled = c.pause_enabled;
        Calls got = pass({KEY_F});
        // Looks only at the first call, since what follows depends on the mode. The test for empty
        // comes first because got[0] on an empty list is undefined.
        EXPECT_EQ(!got.empty() && got[0] == "save_screenshot", c.shot) << c.mode << " " << c.letter_l;
    }
}

// Where the dialog may open, its update runs in the same pass. In the intermission, during the
// start-up or under an open screen the key changes nothing and the usual update runs alone.
TEST_F(MainLoopTest, EscOpensTheQuitDialogOutsideTheIntermissionAndTheStartUp) {
    mode(MODE_LEVEL);
    EXPECT_EQ(pass({KEY_ESC}), (Calls{"abortcon_enter", "abortcon_update"}));
    SetUp();
    mode(MODE_FRONT_END);
    EXPECT_EQ(pass({KEY_ESC}), (Calls{"abortcon_enter", "abortcon_update"}));
    SetUp();
    mode(MODE_INTERMISSION);
    EXPECT_EQ(pass({KEY_ESC}), (Calls{"intermission_update"}));
    SetUp();
    mode(MODE_FRONT_END);
    game_state.startup_running = 1;
    EXPECT_EQ(pass({KEY_ESC}), (Calls{"options_update"}));
    SetUp();
    mode(MODE_LEVEL);
    game_state.menu_screen = MENU_OPTIONS;
    EXPECT_EQ(pass({KEY_ESC}), (Calls{"optmenu_update"}));
}

// F11 opens no screen, so the level's frame still follows it. In the rows with two keys F12 is
// pressed first and still loses, so the loop's own order of checks decides and not the order of
// the presses.
TEST_F(MainLoopTest, HotKeysOpenTheirScreenWhichRunsInTheSamePass) {
    struct Case {
        std::initializer_list<int> keys;
        Calls want;
    } cases[] = {
        {{KEY_F1}, {"opthelp_enter", "opthelp_update"}},
        {{KEY_CODE_F2}, {"optsave_enter(0)", "optsave_update"}},
        {{KEY_CODE_F3}, {"optload_enter", "optload_update"}},
        {{KEY_F10}, {"abortcon_enter", "abortcon_update"}},
        {{KEY_F11}, {"optdispl_cycle_brightness", "run_level_frame"}},
        {{KEY_F12}, {"optmenu_enter", "optmenu_update"}},
        {{KEY_F12, KEY_F1}, {"opthelp_enter", "opthelp_update"}},  // the first of the list acts
        {{KEY_F12, KEY_F11}, {"optdispl_cycle_brightness", "run_level_frame"}},
    };
    for (const Case& c : cases) {
        SetUp();
        mode(MODE_LEVEL);
        EXPECT_EQ(pass(c.keys), c.want) << c.want[0];
    }
}

// F11 is tried as well as F1 because it opens no screen: on the front end even the brightness must
// stay as it is.
TEST_F(MainLoopTest, NoHotKeysOnTheFrontEndOrUnderAScreen) {
    mode(MODE_FRONT_END);
    EXPECT_EQ(pass({KEY_F1}), (Calls{"options_update"}));
    EXPECT_EQ(pass({KEY_F11}), (Calls{"options_update"}));
    mode(MODE_LEVEL);
    game_state.menu_screen = MENU_LOAD;
    EXPECT_EQ(pass({KEY_F12}), (Calls{"optload_update"}));
}

// The picture is expected only in MODE_LEVEL with sniper_mode set and scope_phase at 2 or 3; phase
// 1, a cleared sniper_mode or the fall leaves the screen without it.
TEST_F(MainLoopTest, F11ShowsTheScopePictureAgainWhileTheScopeIsUp) {
    testing_dd_reset();
    testing_reset_windows();
    // clear_screen and testing_read_screen need an open display, and this test opens its own.
    // ASSERT stops here on failure because each row reads the screen.
    ASSERT_EQ(init_windows(win_module_instance(), nullptr, "", 1), 1);
    // Filled with 77 so that the picture differs from a cleared screen, and sized like the screen
    // so the two buffers compare byte for byte.
    std::vector<uint8_t> picture(SCREEN_WIDTH * SCREEN_HEIGHT, 77), screen(SCREEN_WIDTH * SCREEN_HEIGHT);
    scope_picture = picture.data();
    struct Case {
        int mode, sniper_mode, scope_phase;
        bool shown;
    } cases[] = {
        {MODE_LEVEL, 1, 2, true}, {MODE_LEVEL, 1, 3, true},  {MODE_LEVEL, 1, 1, false},
        {MODE_LEVEL, 0, 3, false}, {MODE_FALL, 1, 3, false},
    };
    for (const Case& c : cases) {
        SetUp();
        mode(c.mode);
        Damp* hero = hero_record();
        hero->sniper_mode = c.sniper_mode;
        hero->scope_phase = c.scope_phase;
        // Wipes the picture a previous row may have put up; otherwise a row that expects none
        // could read the old one.
        clear_screen();
        Calls got = pass({KEY_F11});
        // at(0) throws on an empty list, which the framework reports as a failure, where [0] would
        // be undefined.
        EXPECT_EQ(got.at(0), "optdispl_cycle_brightness");
        ASSERT_TRUE(testing_read_screen(screen.data()));
        EXPECT_EQ(screen == picture, c.shown) << c.mode << " " << c.sniper_mode << " " << c.scope_phase;
    }
    hero_record()->sniper_mode = 0;
    // The pointer refers to this test's local vector and must not outlive it.
    scope_picture = nullptr;
    close_windows();
}

// The first press comes with debug_mode still 0 and must change nothing. The second, with it on,
// takes profile_display from 0 to 1.
TEST_F(MainLoopTest, F8TogglesTheProfilerOnlyInDebugMode) {
    mode(MODE_LEVEL);
    pass({KEY_CODE_F8});
    EXPECT_EQ(game_state.profile_display, 0);
    game_state.debug_mode = 1;
    pass({KEY_CODE_F8});
    EXPECT_EQ(game_state.profile_display, 1);
    // Pressed without pass(), which would let the key go. The first pass switches 1 to 0; if the
    // second counted the held key again, the value would be back at 1.
    press(KEY_CODE_F8);
    run_main_pass();
    run_main_pass();
    EXPECT_EQ(game_state.profile_display, 0) << "a held key counts once";
    release_keys();
}

// The second save file shows that only LASTGAME.SAV is removed. Three updates before the loop ends
// prove both that the early quit request was dropped and that the later one was honoured.
TEST_F(MainLoopTest, TheLoopRunsUntilQuitThenDeletesTheContinueSave) {
    DataDirs dirs("mainloop");
    std::string save = dirs.hd + "/SAVES/LASTGAME.SAV";
    DataDirs::put(save, Bytes(16, 1));
    DataDirs::put(dirs.hd + "/SAVES/OTHER.SAV", Bytes(16, 1));
    mode(MODE_FRONT_END);
    game_state.quit_requested = 1;  // cleared before the first pass
    quit_after_updates = 3;
    run_main_loop();
    EXPECT_EQ(calls, (Calls{"options_update", "options_update", "options_update"}));
    EXPECT_EQ(game_state.render_switch_a, 1);
    EXPECT_EQ(game_state.render_switch_b, 1);
    EXPECT_FALSE(DataDirs::exists(save));
    EXPECT_TRUE(DataDirs::exists(dirs.hd + "/SAVES/OTHER.SAV"));
}

// Front end and MODE_LOAD_LEVEL expect an empty list, as neither has a teardown. The shut-down's
// step names do not appear here because record_step is hooked up only in the WinMain test.
TEST_F(MainLoopTest, TheShutDownTearsDownTheRunningModeOnly) {
    struct Case {
        int mode;
        Calls want;
    } cases[] = {
        {MODE_TITLE_FIRE, {"intro_free"}}, {MODE_FALL, {"end_fall"}},       {MODE_STREAM, {"end_stream"}},
        {MODE_INTERMISSION, {"intermission_leave"}}, {MODE_LEVEL, {"leave_level"}}, {MODE_FRONT_END, {}},
        {MODE_LOAD_LEVEL, {}},             {MODE_FINALE, {"end_finish"}},
    };
    for (const Case& c : cases) {
        SetUp();
        mode(c.mode);
        // The memory block and the view buffer are set up in the same order as at start-up, so
        // shut_down runs with both in place.
        memblock.units = 64;
        init_memblock();
        alloc_view_buffer();
        shut_down();  // every teardown is safe however little was started
        EXPECT_EQ(calls, c.want) << c.mode;
    }
}

// The hook needs a plain function taking one const char*. Neither overload of record has that
// signature, so this one passes the name on.
void record_step(const char* step) { record(step); }

// The whole program on the sample text table and configuration, quitting
// from the front end's first pass: the steps of WinMain and the calls of the
// doubles make one list.
TEST_F(MainLoopTest, WinMainStartsUpAndShutsDownInItsOrder) {
    // Step names from the hook and names from the doubles are mixed: "options_enter(1)" and the
    // closing "options_update" come from doubles, for example. The list ends there because the
    // first update already asks to quit.
    const Calls start_up = {
        "MemInit",        "clear_start_state",  "identify_cpu",     "select_span_set",
        "set_defaults",   "read_environment",   "split_command_line", "arm_speed_check",
        "init_windows",   "init_dinput",        "read_config",      "init_memblock",
        "load_font_table", "SOUND_Init",        "init_input",       "alloc_view_buffer",
        "alloc_colour_nodes", "load_system_palette", "srand",       "menu_load_push_sound",
        "options_load_pack", "profile_start",   "bind_fonts",       "options_enter(1)",
        "init_pickups",   "run_main_loop",      "options_update",
    };
    struct Case {
        bool development;
        int mode;
        Calls teardown;         // between tear_down_game_mode and free_memblock
        Calls after_memblock;  // before release_dinput
    } cases[] = {
        {false, MODE_FRONT_END, {}, {}},
        {true, MODE_FALL, {"end_fall"}, {"MemReportUnfreed"}},
        {false, MODE_STREAM, {"end_stream"}, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        DataDirs dirs("winmain");
        ASSERT_TRUE(write_sample_config(dirs.cwd));
        ASSERT_TRUE(write_sample_text_table(dirs.cwd));
        // Set before WinMain, whose start-up reads the environment, and removed after the call so
        // the next row runs without it. Only this row expects "MemReportUnfreed".
        if (c.development) setenv("zef_development", "1", 1);
        testing_dd_reset();
        testing_reset_windows();
        quit_after_updates = 1;
        // options_update puts this mode in place as it asks to quit, so the loop ends without
        // running the mode's frame and only its teardown is recorded.
        mode_at_quit = c.mode;
        winmain_step_hook = record_step;
        // WinMain takes a char* it may write to, and a string literal does not convert to one.
        char command_line[] = "";
        int code = WinMain(win_module_instance(), nullptr, command_line, 1);
        winmain_step_hook = nullptr;
        unsetenv("zef_development");

        Calls want = start_up;
        for (const char* s : {"blank_screen", "profile_stop", "forget_colour_nodes", "free_view_buffer",
                              "SOUND_Shutdown", "release_input", "release_menu_screen", "tear_down_game_mode"})
            want.push_back(s);
        // A step is recorded before its work, so the mode's own teardown call lands right after
        // "tear_down_game_mode".
        want.insert(want.end(), c.teardown.begin(), c.teardown.end());
        want.push_back("options_free_splash");
        want.push_back("release_display_memory");
        want.push_back("free_memblock");
        want.insert(want.end(), c.after_memblock.begin(), c.after_memblock.end());
        for (const char* s : {"release_dinput", "close_windows", "report_debug_log", "clear_scratch"})
            want.push_back(s);
        EXPECT_EQ(code, 0) << c.mode;
        EXPECT_EQ(calls, want) << c.mode;
    }
}

}  // namespace
