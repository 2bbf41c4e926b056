// The performance screen and the diagnostics page.
#include "main/frontend/optperf.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "main/app/clock.h"
#include "main/app/cpu.h"
#include "main/app/ddisplay.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/memheap.h"
#include "main/app/perfchec.h"
#include "main/app/text.h"
#include "main/app/textfmt.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "main/frontend/options.h"
#include "platform/ddraw.h"

// Measures how long frames take while a test scene is drawn, and shows the running average as a
// bar beside three fixed ones. Each optperf_update handles the keys, then draws the test page,
// holds it, or draws a second page of processor and display facts. Frame lengths go from the game
// timer through optperf_add_frame, which keeps its sums in optperf, to optperf_draw_bar.
// optperf_enter must come first, since it clears the state and makes the texture that
// optperf_leave gives up.
OptPerfState optperf;
Material optperf_material;
float optperf_angle;

namespace {

constexpr int TEST_SIDE = 256;
constexpr int32_t AVERAGE_FRAMES = 3600;
// The floor keeps the divisions of 125 by the average away from zero and holds the score to 1250
// at most.
constexpr float AVERAGE_MIN = 0.1f;
constexpr int BAR_START = 140, BAR_END_MAX = 500, BAR_COLOUR = 2;
constexpr int DIGIT_ZERO = 9;  // the last of the ten number bindings

struct Reference {
    const char* key;
    float average;  // turns a frame
};
const Reference REFERENCES[3] = {{"PRF_P90", 2.83f}, {"PRF_P166", 1.93f}, {"PRF_P200", 1.25f}};

uint8_t* test_texture;  // "wibble"

char driver_description[128];

// The enumeration passes a null guid for the primary display. Returning 1 asks for the next
// driver, and 0 stops once the primary's description is copied; a null description becomes an
// empty text.
int enum_primary(const DdGuid* guid, const char* description, const char*, void*) {
    if (guid) return 1;
    snprintf(driver_description, sizeof driver_description, "%s", description ? description : "");
    return 0;
}

void draw_key(int x, int y, const char* key) { draw_small_text(0, x, y, find_fti_entry(key)); }

void draw_test_page() {
    clear_view();
    draw_big_text_centred(0, 31, find_fti_entry("PRF_TEST"));
    optperf_render_test();
    optperf.elapsed += game_timer.seconds;
    float average = optperf_add_frame(float(game_timer.factor));
    for (int row = 0; row < 3; row++) draw_key(10, 100 + 22 * row, REFERENCES[row].key);
    draw_key(10, 166, "PRF_THIS");
    for (int row = 0; row < 3; row++) optperf_draw_bar(row, REFERENCES[row].average);
    optperf_draw_bar(3, average);
    int minutes = int(optperf.elapsed / 60.0f);
    TextArg args[2] = {text_arg_d(minutes), text_arg_f(double(optperf.elapsed - 60.0f * float(minutes)))};
    char text[160];
    format_table_text(text, sizeof text, find_fti_entry("PRF_ELAP"), args, 2);
    draw_small_text(0, 2, 350, text);
    menu_draw_cursor(input.mouse.mouse_x, input.mouse.mouse_y);
    present_view();
}

// The wait flag is off for this one sync_frame and then gets its former value back.
void sync_without_hold() {
    int hold = game_state.frame_wait_enabled;
    game_state.frame_wait_enabled = 0;
    sync_frame();
    game_state.frame_wait_enabled = hold;
}

}  // namespace

// The frame is counted before the division, so the divisor is at least 1. At 2 turns a frame, call
// 3601 sets total to 2 and frames to 1; a next frame of 4 turns then gives 6 / 2 = 3, as the whole
// past weighs as one frame.
float optperf_add_frame(float turns) {
    optperf.frames += 1;
    optperf.total += turns;
    float average = optperf.total / float(optperf.frames);
    if (average < AVERAGE_MIN) average = AVERAGE_MIN;
    if (optperf.frames > AVERAGE_FRAMES) {
        optperf.total = average;
        optperf.frames = 1;
    }
    return average;
}

int optperf_score(float average) { return int(std::lround(125.0f / average)); }

int optperf_bar_end(float average) {
    float score = 125.0f / average;
    int end = int(score * 360.0f / 125.0f + float(BAR_START));
    return end > BAR_END_MAX ? BAR_END_MAX : end;
}

int optperf_draw_bar(int row, float average) {
    int end = optperf_bar_end(average);
    fill_rect(BAR_COLOUR, BAR_START, 22 * row + 88, end, 22 * row + 100);
    char text[16];
    snprintf(text, sizeof text, "%d", optperf_score(average));
    draw_small_text(0, end + 10, 22 * row + 100, text);
    return end;
}

const char* optperf_processor_key(int32_t cpu_id) {
    // By vendor: Intel, Cyrix, AMD, any other.
    static const char* const FAMILY5[4] = {"DG_PIP", "DG_PC5", "DG_PAMD5", "DG_P5"};
    static const char* const FAMILY6[4] = {"DG_PIPP", "DG_PC6", "DG_PAMD6", "DG_P6"};
    int32_t family = cpu_id & CPU_FAMILY_MASK;
    int32_t vendor = cpu_id & CPU_VENDOR_MASK;
    int v = vendor == CPU_VENDOR_INTEL ? 0 : vendor == CPU_VENDOR_CYRIX ? 1 : vendor == CPU_VENDOR_AMD ? 2 : 3;
    if (family <= 4) return "DG_P486";
    return family == 5 ? FAMILY5[v] : FAMILY6[v];
}

// The tenth is cut, not rounded: 4718592 bytes are 4 whole units with 512 of 1024 left, and 5120
// >> 10 gives 5, so "4.5Mb".
void optperf_format_memory(uint32_t bytes, char* out, int size) {
    snprintf(out, size_t(size), "%d.%dMb", int(bytes >> 20), int((((bytes >> 10) & 0x3FF) * 10) >> 10));
}

void optperf_print_text(const char* key, int* blocks, int* lines) {
    char text[512];
    // The split writes zeros into the text, so it works on a copy; anything beyond 511 characters
    // is cut.
    snprintf(text, sizeof text, "%s", find_fti_entry(key));
    char* line = text;
    for (char* p = text;;) {
        if (*p != '\\' && *p != 0) {
            p++;
            continue;
        }
        // The end test and the next start are taken before the zero is written, or every line
        // would look like the last. A backslash as the final character steps by one, onto the
        // terminator, and adds an empty line.
        bool end = *p == 0;
        char* next = end ? p : p[1] ? p + 2 : p + 1;
        *p = 0;
        draw_small_text_centred(0, *lines * 18 + *blocks * 5 + 270, line);
        *lines += 1;
        if (end) break;
        line = p = next;
    }
    *blocks += 1;
}

void optperf_draw_diagnostics() {
    clear_view();
    draw_small_text_centred(0, 16, find_fti_entry("DIAG95A"));
    draw_small_text_centred(0, 32, find_fti_entry("DIAG95B"));
    char text[160];
    draw_key(80, 64, "DG_VERS");
    snprintf(text, sizeof text, "%s v%s", find_fti_entry("DG_VW95"), PROGRAM_VERSION);
    draw_small_text(0, 256, 64, text);
    draw_key(80, 87, "DG_PROC");
    draw_key(256, 87, optperf_processor_key(game_state.cpu_id));
    draw_key(100, 105, "DG_MMX");
    draw_key(256, 105, game_state.cpu_id & CPU_FEATURE_MMX ? "DG_MMXY" : "DG_MMXN");
    draw_key(80, 128, "DG_VID");
    // Emptied first, so an enumeration that reports no primary display prints nothing rather than
    // an earlier description.
    driver_description[0] = 0;
    dd_enumerate(enum_primary, nullptr);
    draw_small_text(0, 256, 128, driver_description);
    draw_key(100, 146, "DG_VMEM");
    optperf_format_memory(display_in_use ? display_in_use->video_memory : 0, text, sizeof text);
    draw_small_text(0, 256, 146, text);
    draw_key(100, 164, "DG_VDRIV");
    draw_key(256, 164, "DG_VDX");
    draw_key(100, 182, "DG_VTYPE");
    int blocks = 0, lines = 0;
    bool warned = false;
    if (display_in_use && display_in_use->bank_switched) {
        draw_key(256, 182, "DG_BANK");
        optperf_print_text("DGW_BANK", &blocks, &lines);
        warned = true;
    } else {
        draw_key(256, 182, "DG_LFB");
    }
    draw_big_text_centred(0, 240, find_fti_entry(warned ? "DG_WARN" : "DG_OPT"));
    menu_draw_cursor(input.mouse.mouse_x, input.mouse.mouse_y);
    present_view();
    sync_frame();
}

void optperf_enter() {
    game_state.menu_screen = MENU_PERFORMANCE;
    options_stop_music();
    optperf = OptPerfState{};
    test_texture = static_cast<uint8_t*>(MemAllocFatal(TEST_SIDE * TEST_SIDE, "wibble", __FILE__, __LINE__));
    for (int i = 0; i < TEST_SIDE; i++)
        for (int j = 0; j < TEST_SIDE; j++) test_texture[i * TEST_SIDE + j] = uint8_t((3 * i + 7 * j) % 256);
    set_test_material(&optperf_material, test_texture);
    // The hardware programs draw it as a texture of their own, made whatever
    // the texture mode was (the front end's is off).
    set_texture_palette(game_palette, 3);
    set_texture_mode(1);
    make_texture(&optperf_material);
}

void optperf_update() {
    if (input.fixed.new_esc) {
        optperf_leave();
        return;
    }
    if (input.fixed.new_p) optperf.hold = !optperf.hold;
    // Zero restarts the clock and ends a hold; the frame average goes on.
    if (input.bindings.new_number[DIGIT_ZERO]) {
        optperf.elapsed = 0.0f;
        optperf.hold = 0;
    }
    if (menu_select_pressed()) {
        if (optperf.page == 1) {
            optperf_leave();
            return;
        }
        // The first select falls through and shows the page in this same pass; the next one
        // leaves.
        optperf.page = 1;
    }
    if (optperf.page == 1) {
        optperf_draw_diagnostics();
        return;
    }
    // draw_test_page adds the time itself, so either branch adds it once. A held pass adds no
    // frame to the average.
    if (optperf.hold)
        optperf.elapsed += game_timer.seconds;
    else
        draw_test_page();
    sync_without_hold();
}

void optperf_leave() {
    game_state.menu_screen = MENU_OPTIONS;
    if (game_state.game_mode == MODE_FRONT_END) options_start_music();
    optperf_release();
}

// Without a texture this does nothing, so it may be called again. The material's texture goes
// before the memory under it, and both pointers are cleared so that neither keeps the freed
// address.
void optperf_release() {
    if (!test_texture) return;
    free_texture(&optperf_material);
    MemFree(test_texture, __FILE__, __LINE__);
    test_texture = nullptr;
    optperf_material.texels = nullptr;
}
