// Scripted input and screenshots for whole-program runs.
#include "platform/test_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/testing.h"
#include "platform/win32.h"

namespace {

// Replays input and takes screenshots out of one shared state, which is filled from the
// environment by whichever of the three hooks at the end runs first. Text lines are parsed into a
// queue; a poll hands the due entries to the host in order, while pump passes and screen shows
// advance the counters that select shots. The pass counter also releases the '@' entries, so those
// wait until the host has counted enough passes.
enum ScriptAction { SCRIPT_KEY, SCRIPT_MOUSE, SCRIPT_BUTTON, SCRIPT_JOY };

struct ScriptLine {
    bool by_pass;     // when counts pump passes, else milliseconds
    uint32_t when;
    ScriptAction action;
    bool down;
    int code;         // key code or mouse button
    int dx, dy;
    uint32_t axes[6];
    uint32_t buttons;
};

struct TestScript {
    bool read;
    // Taken just before the files are read; millisecond times in the script count from here.
    uint32_t start_ms;
    uint32_t passes;
    std::vector<ScriptLine> lines;
    // Index of the first undelivered line; an entry that is not yet due holds back those behind
    // it, even if their own time has come.
    size_t next;
    std::vector<uint32_t> shots;       // pump passes
    std::vector<uint32_t> show_shots;  // shows of the screen
    uint32_t shows;
    bool joystick_plugged;
};

TestScript script;

// "@12" gives by_pass and 12, "250" gives 250 ms. The end pointer must reach the terminator and at
// least one character must follow the '@', so "12x" and a bare "@" are refused.
bool parse_when(const char* word, ScriptLine* l) {
    l->by_pass = word[0] == '@';
    const char* digits = l->by_pass ? word + 1 : word;
    char* end;
    unsigned long v = strtoul(digits, &end, 10);
    l->when = uint32_t(v);
    return *digits && *end == 0;
}

bool parse_line(const char* text, ScriptLine* l) {
    char when[32], what[16], arg[16];
    int n = 0;
    *l = ScriptLine{};
    // %n stores how many characters were consumed and is not counted in the result, hence 2 for
    // three arguments; the action's own fields are then scanned from that offset.
    if (sscanf(text, "%31s %15s%n", when, what, &n) != 2 || !parse_when(when, l)) return false;
    const char* rest = text + n;
    if (!strcmp(what, "down") || !strcmp(what, "up")) {
        l->action = SCRIPT_KEY;
        l->down = what[0] == 'd';
        return sscanf(rest, "%d", &l->code) == 1 && l->code > 0 && l->code < 256;
    }
    if (!strcmp(what, "mouse")) {
        l->action = SCRIPT_MOUSE;
        return sscanf(rest, "%d %d", &l->dx, &l->dy) == 2;
    }
    if (!strcmp(what, "button")) {
        l->action = SCRIPT_BUTTON;
        if (sscanf(rest, "%d %15s", &l->code, arg) != 2) return false;
        l->down = !strcmp(arg, "down");
        return (l->down || !strcmp(arg, "up")) && l->code >= 0 && l->code <= 3;
    }
    if (!strcmp(what, "joy")) {
        l->action = SCRIPT_JOY;
        uint32_t* a = l->axes;
        return sscanf(rest, "%u %u %u %u %u %u %u", &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &l->buttons) == 7;
    }
    return false;
}

void read_script(const char* path) {
    FILE* f = fopen(path, "r");
    if (!f) {
        fprintf(stderr, "zef: cannot read the test script %s\n", path);
        return;
    }
    char text[256];
    for (int number = 1; fgets(text, sizeof text, f); number++) {
        if (char* hash = strchr(text, '#')) *hash = 0;
        char first[2];
        // %1s skips white space, so this fails for a line with nothing left once the '#' part is
        // cut off.
        if (sscanf(text, "%1s", first) != 1) continue;  // blank or comment
        ScriptLine l;
        if (parse_line(text, &l))
            script.lines.push_back(l);
        else
            fprintf(stderr, "zef: test script line %d does not read: %s", number, text);
    }
    fclose(f);
}

// "40,s3,95" puts 40 and 95 in shots and 3 in show_shots. Reading stops at the first entry without
// a number and keeps those before it.
void read_shots(const char* list) {
    for (const char* p = list; *p;) {
        bool show = *p == 's';
        if (show) p++;
        char* end;
        unsigned long v = strtoul(p, &end, 10);
        if (end == p) break;
        (show ? script.show_shots : script.shots).push_back(uint32_t(v));
        p = *end == ',' ? end + 1 : end;
    }
}

void read_environment() {
    if (script.read) return;
    // Set before the reading, so a script that cannot be opened is reported once and not at every
    // poll.
    script.read = true;
    script.start_ms = timeGetTime();
    if (const char* path = getenv("ZEF_TEST_SCRIPT"); path && *path) read_script(path);
    if (const char* list = getenv("ZEF_TEST_SHOTS"); list && *list) read_shots(list);
}

bool is_due(const ScriptLine& l) {
    if (l.by_pass) return script.passes >= l.when;
    // The unsigned difference stays right when the millisecond clock wraps past zero.
    return timeGetTime() - script.start_ms >= l.when;
}

void deliver(const ScriptLine& l) {
    switch (l.action) {
    // The low seven bits are the scan code and the top one the extended flag: 200 becomes 72,
    // extended.
    case SCRIPT_KEY: host_post_key(l.down, l.code & 127, l.code >= 128); break;
    case SCRIPT_MOUSE: host_post_mouse_motion(l.dx, l.dy); break;
    case SCRIPT_BUTTON: host_post_mouse_button(l.code, l.down); break;
    case SCRIPT_JOY:
        // Attached at the first joystick line, so a script without one leaves the joystick setting
        // alone; the position is set after that.
        if (!script.joystick_plugged) {
            testing_joystick_attach(6, 32, 0, 65535);
            script.joystick_plugged = true;
        }
        testing_joystick_position(l.axes, l.buttons);
        break;
    }
}

void write_shot(const char* tag, uint32_t n) {
    TestingDdState state = testing_dd_state();
    // Sized for 16-bit pixels; an 8-bit screen fills just the first half.
    std::vector<uint8_t> screen(640 * 480 * 2);
    // An open accelerator window is what is shown, whatever DirectDraw holds.
    bool glide = testing_glide_open();
    if (glide) {
        testing_glide_read_shown(reinterpret_cast<uint16_t*>(screen.data()));
        // The accelerator's pixels are 5:6:5, so the display mode's depth must not choose the
        // palette branch below.
        state.mode_bpp = 16;
    } else if (!testing_read_screen(screen.data())) {
        return;
    }
    uint8_t palette[768];
    testing_read_shown_palette(palette);
    char name[32];
    snprintf(name, sizeof name, "zef_shot_%s%u.ppm", tag, n);
    FILE* f = fopen(name, "wb");
    if (!f) return;
    fprintf(f, "P6\n640 480\n255\n");
    for (int i = 0; i < 640 * 480; i++) {
        uint8_t rgb[3];
        if (state.mode_bpp == 16) {
            uint32_t p = uint32_t(screen[2 * i]) | uint32_t(screen[2 * i + 1]) << 8;
            uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            // Repeating the top bits at the bottom stretches the range fully: 31 gives 248 | 7 =
            // 255, where a plain shift would end at 248.
            rgb[0] = uint8_t(r << 3 | r >> 2);
            rgb[1] = uint8_t(g << 2 | g >> 4);
            rgb[2] = uint8_t(b << 3 | b >> 2);
        } else {
            memcpy(rgb, palette + 3 * screen[i], 3);
        }
        fwrite(rgb, 1, 3, f);
    }
    fclose(f);
    // What is heard then: the mix since the last shot and the sound buffers.
    snprintf(name, sizeof name, "zef_sound_%s%u.txt", tag, n);
    if (FILE* t = fopen(name, "wb")) {
        std::string census = testing_sound_census();
        fwrite(census.data(), 1, census.size(), t);
        fclose(t);
    }
}

}  // namespace

void test_script_poll() {
    read_environment();
    while (script.next < script.lines.size() && is_due(script.lines[script.next])) deliver(script.lines[script.next++]);
}

void test_script_pump_pass() {
    read_environment();
    // Counted before the comparison, so the first pass is number 1. The whole list is scanned, so
    // its entries may stand in any order.
    script.passes++;
    for (uint32_t pass : script.shots)
        if (pass == script.passes) write_shot("", pass);
}

void test_script_screen_shown() {
    read_environment();
    script.shows++;
    for (uint32_t n : script.show_shots)
        if (n == script.shows) write_shot("s", n);
}

// Also clears the joystick flag, so the next script's first joystick line attaches it afresh.
void test_script_reset() { script = TestScript{}; }
