// The front end: start-up sequence, main menu, backdrop and splash show.
#include "main/frontend/options.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "main/app/bundle.h"
#include "main/app/control.h"
#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/flic.h"
#include "main/app/input.h"
#include "main/app/memblock.h"
#include "main/app/memheap.h"
#include "main/app/perfchec.h"
#include "main/app/sound.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/frontend/intermission.h"
#include "main/frontend/introstill.h"
#include "main/frontend/demo.h"
#include "main/frontend/menu.h"
#include "main/frontend/optload.h"
#include "main/frontend/savegame.h"
#include "main/level/damp.h"
#include "main/level/fall_3d.h"
#include "main/level/newgame.h"
#include "main/level/pickups.h"
#include "main/level/stream.h"
#include "main/level/traverse.h"
#include "share/gifread.h"

// Runs the start-up sequence and the main menu. options_enter loads the pack, starts the music and
// either opens the backdrop or sets startup_step to 1; while that step is non-zero options_update
// plays the start-up, and afterwards it handles the menu, the splash pictures and the drawing.
// front_end is the state they share, much of it pointers into the loaded pack. options_leave drops
// those pointers, so a handler that has left the front end returns true and the pass ends without
// drawing.
FrontEndState front_end = {0, 0, 0.0f, 0, 0, 0, 0.0f, nullptr, 0, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, 0, {}};
int32_t continue_available;

namespace {

constexpr const char* BACKDROP_FLIC = "MISC\\FLIC\\ZEF12.FLC";
constexpr const char* LOGO_FLICS[2] = {"MISC\\FLIC\\VANTO.FLC", "MISC\\FLIC\\NOL.FLC"};
constexpr uint32_t STILL_PIXELS_AT = 772;  // after the palette, width and height
constexpr uint32_t LOGO_CHUNK = 0x40000;
constexpr int MENU_FIRST_Y = 31;
constexpr int MENU_MOUSE_FIRST = 5;
constexpr float SPLASH_DELAY_FIRST = 5.0f, SPLASH_DELAY_SECOND = 4.0f, SPLASH_DELAY_NEXT = 2.0f;
constexpr float IDLE_AT_ONCE = 999.0f;
constexpr int SPLASH_FADE_STEPS = 4;

// The one animation player: front_end.backdrop points at it while an animation is attached and is
// null otherwise.
FlicPlayer player;

// ---- the hardware programs' forms ----
// The hardware programs put the picture on screen themselves (through the
// display entry point), set the pending palette at once (their fades do
// nothing), and draw a still again after every step of its palette, since
// only pixels drawn after a palette change show it.

bool hardware_program() { return program_kind != PROGRAM_SOFT; }

void show_backdrop_picture(const uint8_t* pixels) { show_view_picture(pixels); }

void show_pending_palette(const uint8_t* rgb) {
    if (hardware_program())
        set_palette(0, 256, rgb);
    else
        fade_palette_in(SPLASH_FADE_STEPS, rgb);
}

// ---- pack items ----

uint32_t room_after(const uint8_t* item) { return uint32_t(current_bundle + current_bundle_size - item); }

// The "ZEFOPT" still, found once a pack load: palette, u16 width, u16
// height, then the 600 x 360 pixels.
void find_backdrop_still() {
    // Later calls return here until options_leave clears the pointer along with the pack.
    if (front_end.backdrop_still) return;
    const uint8_t* still = find_bundle_item("ZEFOPT");
    if (!still) return;
    // The whole picture must lie inside the pack: 772 + 216,000 bytes from the item's start.
    if (room_after(still) < STILL_PIXELS_AT + VIEW_BYTES) fatal_data_error(OPTIONS_PACK);
    front_end.still = still;
    front_end.backdrop_still = still + STILL_PIXELS_AT;
}

void attach_frame_buffer() {
    // An animation may be smaller than the view, so the frame starts out as colour 0 around it.
    // This runs after the file is opened, since both openers first reset the player.
    memset(front_end.frame_buffer, 0, VIEW_BYTES);
    player.pixels = front_end.frame_buffer;
    player.pitch = VIEW_PITCH;
    front_end.backdrop = &player;
}

void close_backdrop() {
    if (!front_end.backdrop) return;
    close_flic(front_end.backdrop);
    front_end.backdrop = nullptr;
}

// The frame buffer holds exactly one view, so a wider or taller animation is turned down.
bool fits_view(const FlicPlayer& p) { return p.width <= VIEW_WIDTH && p.height <= VIEW_HEIGHT; }

// The picture convention: entries 0-63 the game's, 64-255 the picture's.
void picture_palette(const uint8_t* source, uint8_t* out) {
    memcpy(out, game_palette, 64 * 3);
    memcpy(out + 64 * 3, source + 64 * 3, 192 * 3);
}

void show_full_palette(const uint8_t* rgb) { set_palette(0, 256, rgb); }

void black_palette() {
    static const uint8_t black[768] = {};
    show_full_palette(black);
}

bool key_held() { return input.fixed.any_held != 0; }

// ---- the stills forms ----

enum StillStepKind { STILL_SHOW, STILL_FADE_IN, STILL_HOLD, STILL_CROSS, STILL_FADE_OUT, STILL_END };

struct StillStep {
    StillStepKind kind;
    int still;       // 0 intro_a, 1 intro_b
    int from, to;    // palette 0 A, 1 B (STILL_SHOW: the palette shown, -1 black)
    // 0 for STILL_SHOW, which finishes in one pass and is kept away from the division by this
    // value.
    float seconds;
};

// One picture under its two palettes: in with A, across to B, out from B, 1 + 3 + 2 + 3 + 1 = 10
// seconds.
constexpr StillStep ONE_STILL[] = {
    {STILL_END, 0, 0, 0, 0.0f},  // steps count from 1
    {STILL_SHOW, 0, -1, 0, 0.0f},   {STILL_FADE_IN, 0, 0, 0, 1.0f}, {STILL_HOLD, 0, 0, 0, 3.0f},
    {STILL_CROSS, 0, 0, 1, 2.0f},   {STILL_HOLD, 0, 0, 0, 3.0f},    {STILL_FADE_OUT, 0, 1, 1, 1.0f},
    {STILL_END, 0, 0, 0, 0.0f},
};

// The picture changes at step 5: the first has crossed to its palette B by then, and the second
// appears under its own B and crosses back to its A. The timed steps add up to 15 seconds.
constexpr StillStep TWO_STILLS[] = {
    {STILL_END, 0, 0, 0, 0.0f},
    {STILL_SHOW, 0, -1, 0, 0.0f},   {STILL_FADE_IN, 0, 0, 0, 1.0f}, {STILL_HOLD, 0, 0, 0, 3.0f},
    {STILL_CROSS, 0, 0, 1, 2.0f},   {STILL_SHOW, 1, 1, 0, 0.0f},    {STILL_HOLD, 1, 0, 0, 3.0f},
    {STILL_CROSS, 1, 1, 0, 2.0f},   {STILL_HOLD, 1, 0, 0, 3.0f},    {STILL_FADE_OUT, 1, 0, 0, 1.0f},
    {STILL_END, 0, 0, 0, 0.0f},
};

const uint8_t* still_palette(int still, int which) {
    const uint8_t* item = still ? front_end.intro_b : front_end.intro_a;
    // An item starts with palette A at byte 0 and palette B at byte 768.
    return item + 768 * which;
}

void next_step() {
    front_end.startup_step++;
    // fade counts the seconds within one step, so each step has to start from zero.
    front_end.fade = 0.0f;
}

// One step of a stills form; true at its end.
bool run_still_step(const StillStep* steps) {
    const StillStep& s = steps[front_end.startup_step];
    // Without the first picture the sequence counts as finished at once.
    if (s.kind == STILL_END || !front_end.intro_a) return true;
    float f = 1.0f;
    if (s.kind != STILL_SHOW) {
        front_end.fade += game_timer.seconds;
        // The share of the step that has passed: 0.5 seconds into a 2 second cross gives 0.25. A
        // slow pass can overshoot the end, hence the limit of 1.
        f = front_end.fade / s.seconds;
        if (f > 1.0f) f = 1.0f;
    }
    uint8_t rgb[768];
    switch (s.kind) {
    case STILL_SHOW:
        clear_view();
        // The palette is set before the picture is drawn; black here keeps the picture dark until
        // the fade-in step.
        if (s.from < 0)
            black_palette();
        else
            show_full_palette(still_palette(s.still, s.from));
        options_unpack_rle(s.still ? front_end.intro_b : front_end.intro_a);
        present_view();
        break;
    case STILL_FADE_IN: blend_palette(f, still_palette(s.still, s.from), 0, 0, 0); break;
    // The same blend as the fade-in, run backwards: the share falls from 1 to 0.
    case STILL_FADE_OUT: blend_palette(1.0f - f, still_palette(s.still, s.from), 0, 0, 0); break;
    case STILL_CROSS:
        mix_palettes(f, still_palette(s.still, s.from), still_palette(s.still, s.to), rgb);
        show_full_palette(rgb);
        break;
    default: break;
    }
    if (s.kind != STILL_SHOW && hardware_program()) {
        options_unpack_rle(s.still ? front_end.intro_b : front_end.intro_a);
        present_view();
    }
    if (s.kind == STILL_SHOW || front_end.fade >= s.seconds) next_step();
    // next_step may have moved the index, so the table is read again here; s still names the step
    // just run.
    return steps[front_end.startup_step].kind == STILL_END;
}

enum StartupForm { FORM_ONE_STILL, FORM_TWO_STILLS, FORM_LOGOS };

StartupForm startup_form() {
    // This item in the pack selects the logos, whichever stills are there too.
    if (find_bundle_item("QUILLARD")) return FORM_LOGOS;
    return front_end.intro_b ? FORM_TWO_STILLS : FORM_ONE_STILL;
}

// ---- the logo form ----

void show_logo_frame() {
    // Closing the backdrop on a damaged frame makes run_logo_step treat the logo as finished.
    if (step_flic(front_end.backdrop) < 0) {
        close_backdrop();
        return;
    }
    show_backdrop_picture(front_end.frame_buffer);
    present_view();
}

// One step of the logos; true at the end.
bool run_logo_step() {
    // Step 1 loads the first logo and 2 plays it, 3 loads the second and 4 plays it. If the first
    // does not load, step 1 goes straight to 3; if the second does not, the sequence ends.
    switch (front_end.startup_step) {
    case 1:
        clear_screen();
        find_backdrop_still();
        if (front_end.backdrop_still) {
            // Drawn before the load, so the progress bar appears over this picture.
            show_backdrop_picture(front_end.backdrop_still);
            set_picture_palette(front_end.still);
        }
        present_view();
        front_end.startup_step = options_load_flic(LOGO_FLICS[0]) ? 2 : 3;
        return false;
    case 3:
        close_backdrop();
        if (!options_load_flic(LOGO_FLICS[1])) return true;
        front_end.startup_step = 4;
        return false;
    default:  // 2 and 4: a frame a pass
        if (front_end.backdrop) show_logo_frame();
        // The backdrop is tested again because show_logo_frame may just have closed it.
        if (front_end.backdrop && !is_flic_done(front_end.backdrop)) return false;
        if (front_end.startup_step == 2) {
            front_end.startup_step = 3;
            return false;
        }
        clear_screen();
        return true;
    }
}

void end_startup(StartupForm form) {
    // A number key that cuts the sequence short is kept in level_key, where the first menu pass
    // finds it and starts that level.
    if (game_state.letter_flag_t && key_held()) options_read_level_keys();
    if (form != FORM_LOGOS) black_palette();
    // Step 0 is what sends options_update to the menu from the next pass on.
    front_end.startup_step = 0;
    close_backdrop();
    clear_screen();
    if (form == FORM_TWO_STILLS) restore_game_palette();
    options_start_backdrop();
    game_state.startup_running = 0;
}

// ---- the main menu ----

void menu_input_seen() {
    // While splash 1 is up the entries are hidden, so input then pushes the idle time past every
    // delay and the show moves on. At other times input restarts the wait.
    front_end.idle_time = front_end.splash_counter == 1 ? IDLE_AT_ONCE : 0.0f;
}

// Entry 0 is offered only when there is a saved game to continue.
int first_entry() { return continue_available ? 0 : 1; }

void move_selection() {
    int first = first_entry();
    if (menu_key_up()) {
        front_end.selection--;
        // The lower end is first, not 0: without a saved game, up from entry 1 goes to the last
        // entry, and down from the last goes back to 1.
        if (front_end.selection < first) front_end.selection = OPTIONS_ENTRIES - 1;
        menu_input_seen();
    }
    if (menu_key_down()) {
        front_end.selection++;
        if (front_end.selection >= OPTIONS_ENTRIES) front_end.selection = first;
        menu_input_seen();
    }
    int row = menu_mouse_row(MENU_MOUSE_FIRST, MENU_ROW_HEIGHT);
    // Rows count from the top entry drawn, so without a saved game row 0 is entry 1.
    int entry = row + first;
    // Moving the mouse within the selected row is not taken as input and does not delay the splash
    // show.
    if (row >= 0 && entry < OPTIONS_ENTRIES && entry != front_end.selection) {
        front_end.selection = entry;
        menu_input_seen();
    }
}

void continue_save_path(char* path) {
    path[0] = 0;
    // Room is needed for the four characters and the closing zero. An empty path tells the callers
    // that there is no usable name.
    if (make_save_path("LASTGAME", path) && strlen(path) + 4 < PATH_SIZE) strcat(path, ".SAV");
    else path[0] = 0;
}

// true when the front end was left.
bool act_on_selection() {
    if (!menu_select_pressed()) return false;
    menu_input_seen();
    switch (front_end.selection) {
    case 0: {
        if (!continue_available) return false;
        char path[PATH_SIZE];
        continue_save_path(path);
        clear_view();
        options_leave();
        // The front end is already torn down here, so a failed load has to enter it again, with
        // flag 0 to skip the start-up sequence. The result is true either way, as nothing of this
        // pass may go on.
        if (!savegame_load(path)) options_enter(0);
        return true;
    }
    case 1:
        options_leave();
        start_new_game(0);
        return true;
    case 2:
    case 3:
        options_leave();
        optload_enter();
        return true;
    default:
        game_state.quit_requested = 1;
        options_leave();
        return true;
    }
}

void start_level_directly(int key) {
    reset_game_state();
    restore_game_palette();
    stage_level_files(key - 3);  // keys 3..8 are the level indexes 0..5
    options_leave();
    enter_level(0);
}

// The intermission's seven statistics, at random.
void random_statistics() {
    int32_t* s = hero_record()->level_stats;
    int32_t fired;
    // Values under 1000 are drawn again. Below, s[1], s[3] and s[6] take s[0], s[2] and s[5] as
    // their limits, so each stays a part of its total.
    do fired = zef_rand();
    while (fired < 1000);
    s[0] = fired;
    s[1] = random_below(fired);
    s[2] = random_below(128);
    s[3] = random_below(s[2]);
    s[4] = random_below(32);
    s[5] = random_below(256);
    s[6] = random_below(s[5]);
}

// true when the front end was left.
bool run_developer_keys() {
    if (!game_state.letter_flag_t) return false;
    // end_startup may have left a key here already, so new ones are read only when it is empty.
    if (front_end.level_key == 0) options_read_level_keys();
    if (front_end.level_key >= 3 && front_end.level_key <= 8) {
        int key = front_end.level_key;
        front_end.level_key = 0;
        start_level_directly(key);
        return true;
    }
    const FixedKeyFlags& k = input.fixed;
    // The keys form one chain: with several pressed in the same pass only the first one tested
    // acts.
    if (k.new_f) {
        reset_game_state();
        stage_level_files(4);
        player_stats_record()->health = 100;
        options_leave();
        start_fall();
    } else if (k.new_s) {
        reset_game_state();
        stage_level_files(0);
        options_leave();
        start_stream();
    } else if (k.new_d) {
        reset_game_state();
        stage_level_files(0);
        random_statistics();
        options_leave();
        intermission_enter(0);
    } else if (k.new_p) {
        demo_start_set();  // leaves the front end, or comes back to it
    } else {
        return false;
    }
    // True even when the demo start came back to the menu, so the pass ends here and the menu is
    // drawn on the next one.
    return true;
}

float splash_delay() {
    // The counter is the number of the picture on screen, 0 for none: 5 seconds before the first,
    // 4 with the first up and 2 for each later one.
    if (front_end.splash_counter == 0) return SPLASH_DELAY_FIRST;
    return front_end.splash_counter == 1 ? SPLASH_DELAY_SECOND : SPLASH_DELAY_NEXT;
}

void remember_fade_in() {
    uint8_t* out = front_end.fade_in_palette;
    // The choice follows the order of draw_backdrop, splash, animation, still, so the palette
    // belongs to the picture about to be drawn. It is only stored here; options_update shows it
    // once that picture has been presented.
    if (front_end.splash_palette)
        picture_palette(front_end.splash_palette, out);
    else if (front_end.backdrop)
        picture_palette(front_end.backdrop->palette, out);
    else if (front_end.still)
        picture_palette(front_end.still, out);
    else
        memcpy(out, game_palette, 768);
    front_end.fade_in_pending = 1;
}

void run_splash_show() {
    front_end.idle_time += game_timer.seconds;
    if (front_end.backdrop && !is_flic_done(front_end.backdrop)) {
        // The wait for the next splash starts only when the animation has ended.
        front_end.idle_time = 0.0f;
        return;
    }
    // -1 means that the first picture could not be loaded, which turns the show off; options_enter
    // leaves that value alone.
    if (front_end.splash_counter < 0) return;
    if (!input.fixed.new_right && front_end.idle_time < splash_delay()) return;
    front_end.idle_time = 0.0f;
    options_load_next_splash();
    // The load above may just have set -1; the screen then stays as it is, without a fade.
    if (front_end.splash_counter < 0) return;
    // The old picture is faded and wiped before the new palette is remembered, so neither picture
    // is seen under the other's colours.
    fade_to_black(SPLASH_FADE_STEPS);
    clear_view();
    present_view();
    remember_fade_in();
}

void draw_backdrop() {
    if (front_end.splash_pixels) {
        show_backdrop_picture(front_end.splash_pixels);
    } else if (front_end.backdrop) {
        if (step_flic(front_end.backdrop) < 0) {
            // A damaged frame ends the animation: the still stands in.
            close_backdrop();
            find_backdrop_still();
            if (front_end.still) set_picture_palette(front_end.still);
            // The backdrop is null by now, so this second call ends at the still or at a cleared
            // view and goes no deeper.
            draw_backdrop();
            return;
        }
        show_backdrop_picture(front_end.frame_buffer);
    } else if (front_end.backdrop_still) {
        show_backdrop_picture(front_end.backdrop_still);
    } else {
        clear_view();
    }
}

const char* entry_text(int entry) {
    char key[8];
    snprintf(key, sizeof key, "OPT%d", entry);
    return find_fti_entry(key);
}

void draw_entries() {
    // Splash 1 is shown on its own, without the menu over it.
    if (front_end.splash_counter == 1) return;
    // The entries are measured first because they share one centre, half the widest width. With a
    // widest of 200 the centre is x 100, and an entry 120 wide at full scale starts at x 40.
    int widest = 0;
    for (int e = first_entry(); e < OPTIONS_ENTRIES; e++) {
        int w = measure_big_text(entry_text(e));
        if (w > widest) widest = w;
    }
    int y = MENU_FIRST_Y;
    for (int e = first_entry(); e < OPTIONS_ENTRIES; e++, y += MENU_ROW_HEIGHT)
        menu_draw_text_centred(e == front_end.selection, widest / 2, y, entry_text(e));
}

void run_speed_gate() {
    // The song is silent during the measurement and starts again only if the machine passes.
    options_stop_music();
    if (!options_speed_passes(measure_speed())) {
        show_text_screen(find_fti_entry("FAIL486"));
        game_state.quit_requested = 1;
        return;
    }
    // Clearing the flag makes this a single check; options_update calls the gate as long as it is
    // set.
    game_state.old_cpu_check = 0;
    options_start_music();
}

}  // namespace

// ---- the pack, music and backdrop ----

void options_load_pack() {
    if (front_end.pack_loaded) return;
    load_bundle(OPTIONS_PACK);
    front_end.pack_loaded = 1;
    front_end.intro_a = find_bundle_item("INTRO1A");
    // The animations' own frame, so that a logo's last frame never stands in
    // for the still.
    front_end.frame_buffer = static_cast<uint8_t*>(alloc_level_mem(VIEW_BYTES));
}

void options_start_music() {
    // A song that is already loaded plays on without a restart.
    if (front_end.title_song) return;
    const uint8_t* wav = find_bundle_item("MAINSONG");
    if (!wav) return;
    // The size passed is the room up to the pack's end, an upper limit and not the item's own
    // length.
    front_end.title_song = SOUND_Load("MAINSONG", wav, room_after(wav), 32767, SAMPLE_LOOPS | SAMPLE_MUSIC);
    SOUND_PlayOnce(front_end.title_song, 0);
}

void options_stop_music() {
    SOUND_StopSample(front_end.title_song);
    SOUND_Update(nullptr);
    SOUND_Free(front_end.title_song);
    // Null lets options_start_music load the song again.
    front_end.title_song = nullptr;
}

int options_open_flic(const char* path) {
    close_backdrop();
    player = FlicPlayer{};
    // Preloaded into the overlay area, which the front end leaves unused, so
    // that no frame is bound to the file mode's frame buffer.
    int r = open_flic(path, &player, 0, FLIC_PRELOAD);
    if (r == FLIC_OK && !fits_view(player)) {
        close_flic(&player);
        // An animation too large for the view is reported as a bad file, so callers need only
        // compare with FLIC_OK; the backdrop stays null.
        r = FLIC_BAD_MAGIC;
    }
    if (r != FLIC_OK) return r;
    attach_frame_buffer();
    return FLIC_OK;
}

void options_start_backdrop() {
    if (options_open_flic(BACKDROP_FLIC) != FLIC_OK) find_backdrop_still();
    // The still's item begins with its palette, so the item pointer serves as the palette.
    if (!front_end.backdrop && front_end.still) set_picture_palette(front_end.still);
}

int options_load_flic(const char* path) {
    close_backdrop();
    player = FlicPlayer{};
    FILE* f = open_data_file(path, "rb");
    if (!f) return 0;
    long length = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    // Empty and unmeasurable files are refused, as is one that cannot be wound back to its start
    // for reading.
    if (length <= 0 || length > 0x7FFFFFFF || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return 0;
    }
    uint8_t* image = static_cast<uint8_t*>(reserve_mto_mem(uint32_t(length)));
    for (long done = 0; done < length;) {
        // Reading in pieces leaves time for the bar and the keys: a file of 600,000 bytes takes
        // two pieces of 262,144 and one of 75,712.
        long piece = length - done < long(LOGO_CHUNK) ? length - done : long(LOGO_CHUNK);
        if (fread(image + done, 1, size_t(piece), f) != size_t(piece)) {
            fclose(f);
            return 0;
        }
        done += piece;
        // The bar grows from x 100 to 500, so half the file reaches 300. The product is taken in
        // 64 bits, since done * 400 passes the 32-bit limit at a little over 5 MB.
        fill_rect(3, 100, 340, 100 + int(int64_t(done) * 400 / length), 350);
        draw_rect(4, 100, 340, 500, 350);
        present_view();
        // The loop holds up the main one, so it handles the window's messages and reads the input
        // itself; without that key_held below would not change.
        pump_messages();
        poll_input();
        count_pass();
        // The window's close ends the load as a skip does.
        if (game_state.quit_requested || (key_held() && front_end.armed)) {
            fclose(f);
            return 0;
        }
        if (!key_held()) front_end.armed = 1;
    }
    fclose(f);
    clear_screen();
    if (open_flic_image(image, uint32_t(length), &player, 0) != FLIC_OK) return 0;
    if (!fits_view(player)) {
        close_flic(&player);
        return 0;
    }
    attach_frame_buffer();
    return 1;
}

// ---- the start-up sequence ----

namespace {

// The sink that writes a still into plain memory. The walk has already cut each run to the view,
// so out must hold VIEW_BYTES and no more is written.
struct IntroStillBuffer {
    uint8_t* out;
    void copy(int at, const uint8_t* bytes, int n) { memcpy(out + at, bytes, size_t(n)); }
    void fill(int at, int n, uint8_t index) { memset(out + at, index, size_t(n)); }
};

}  // namespace

int decode_intro_still(const uint8_t* stream, uint32_t size, uint8_t* out) {
    // The bytes 3, 7, -2, 1, 2, 0 give the pixels 7 7 7 1 2 and the result 5.
    IntroStillBuffer sink{out};
    return walk_intro_still(stream, size, sink);
}

const uint8_t* intro_still_image(const uint8_t* item, uint32_t* size) {
    uint32_t room = bundle_item_room(item);
    // Without this test the unsigned subtraction below would wrap to a huge size.
    if (room < uint32_t(INTRO_STILL_PALETTES)) fatal_data_error(OPTIONS_PACK);
    *size = room - INTRO_STILL_PALETTES;
    return item + INTRO_STILL_PALETTES;
}

void options_show_intro_still() {
    if (run_still_step(ONE_STILL)) end_startup(FORM_ONE_STILL);
}

void options_show_intro_stills() {
    if (run_still_step(TWO_STILLS)) end_startup(FORM_TWO_STILLS);
}

void options_play_logos() {
    if (run_logo_step()) end_startup(FORM_LOGOS);
}

void options_run_startup() {
    StartupForm form = startup_form();
    bool held = key_held();
    // A key ends the start-up only once a pass has seen no key down, so a key still held from
    // before does not skip it.
    if (held && front_end.armed) {
        end_startup(form);
    } else {
        if (!held) front_end.armed = 1;
        switch (form) {
        case FORM_LOGOS: options_play_logos(); break;
        case FORM_TWO_STILLS: options_show_intro_stills(); break;
        case FORM_ONE_STILL: options_show_intro_still(); break;
        }
    }
    sync_frame();
}

void options_read_level_keys() {
    // Counting down makes the highest number win when several are pressed. With none pressed
    // level_key keeps its value.
    for (int n = 8; n >= 3; n--) {
        if (input.bindings.new_number[n - 1]) {
            front_end.level_key = n;
            return;
        }
    }
}

// ---- splash pictures ----

void options_free_splash() {
    if (front_end.splash_palette) MemFree(front_end.splash_palette, __FILE__, __LINE__);
    if (front_end.splash_pixels) MemFree(front_end.splash_pixels, __FILE__, __LINE__);
    // Cleared pointers allow repeated calls and make draw_backdrop fall back to the animation or
    // the still.
    front_end.splash_palette = nullptr;
    front_end.splash_pixels = nullptr;
}

void options_load_next_splash() {
    options_free_splash();
    front_end.splash_counter++;
    char name[32];
    // The remainder keeps the number to three digits: counter 1 reads ZEFS_001.GIF.
    snprintf(name, sizeof name, "MISC\\ZEFS_%3.3d.GIF", int(front_end.splash_counter % 1000));
    int left, top, width = 0, height = 0;
    uint8_t *palette = nullptr, *pixels = nullptr;
    int r = read_gif_file(name, &left, &top, &width, &height, &palette, &pixels);
    // Only a picture of exactly the view's size is taken, as it is shown without scaling or a
    // pitch of its own; front_end then owns both buffers until options_free_splash.
    if (r == GIF_OK && width == VIEW_WIDTH && height == VIEW_HEIGHT) {
        front_end.splash_palette = palette;
        front_end.splash_pixels = pixels;
        return;
    }
    // A picture that was read but has the wrong size still brought its buffers, which are freed
    // here.
    if (palette) MemFree(palette, __FILE__, __LINE__);
    if (pixels) MemFree(pixels, __FILE__, __LINE__);
    // Failing at picture 1 means there is none to show, so -1 ends the show. Failing at a later
    // one, say 4, means the set is through, and 0 brings the backdrop back before it starts over.
    front_end.splash_counter = front_end.splash_counter > 1 ? 0 : -1;
}

// ---- enter, update, leave ----

bool options_speed_passes(float speed) { return speed >= OPTIONS_SPEED_NEEDED; }

void options_enter(int flag) {
    game_state.game_mode = MODE_FRONT_END;
    game_state.menu_screen = MENU_NONE;
    front_end.level_key = 0;
    front_end.armed = 0;
    continue_available = 0;
    char path[PATH_SIZE];
    continue_save_path(path);
    if (path[0] && savegame_exists(path)) {
        front_end.selection = 0;
        continue_available = 1;
    } else {
        front_end.selection = 1;
    }
    // A show that was under way starts again from the backdrop; -1 stays, so missing pictures are
    // not looked for again.
    if (front_end.splash_counter > 0) front_end.splash_counter = 0;
    // The pack comes before the music and the backdrop, since both look for items in it.
    options_load_pack();
    options_start_music();
    if (flag == 0) {
        options_start_backdrop();
        return;
    }
    // Steps count from 1 because 0 stands for no start-up running.
    front_end.startup_step = 1;
    front_end.fade = 0.0f;
    front_end.intro_a = find_bundle_item("INTRO1A");
    front_end.intro_b = find_bundle_item("INTRO2");
    game_state.startup_running = 1;
}

void options_update() {
    if (game_state.old_cpu_check) {
        run_speed_gate();
        if (game_state.quit_requested) return;
    }
    SOUND_Update(nullptr);
    if (front_end.startup_step) {
        options_run_startup();
        return;
    }
    move_selection();
    // The front end may be gone after this call or the next, and its pack and frame buffer with
    // it, so nothing below may run.
    if (act_on_selection()) return;
    if (run_developer_keys()) return;
    run_splash_show();
    draw_backdrop();
    draw_entries();
    menu_draw_cursor(input.mouse.mouse_x, input.mouse.mouse_y);
    present_view();
    // The palette waits until the new picture has been presented, which then comes up out of the
    // black left by run_splash_show.
    if (front_end.fade_in_pending) {
        front_end.fade_in_pending = 0;
        show_pending_palette(front_end.fade_in_palette);
    }
    sync_frame();
}

void options_leave() {
    options_stop_music();
    if (front_end.pack_loaded) {
        forget_bundle();
        front_end.pack_loaded = 0;
        // These four point into the pack just forgotten; null makes the next entry look them up
        // again.
        front_end.still = nullptr;
        front_end.backdrop_still = nullptr;
        front_end.intro_a = nullptr;
        front_end.intro_b = nullptr;
    }
    options_free_splash();
    // The animation is closed while its frame buffer still exists; the level memory that holds the
    // buffer is cleared last.
    close_backdrop();
    forget_flic_preload();
    front_end.frame_buffer = nullptr;
    front_end.startup_step = 0;
    game_state.startup_running = 0;
    clear_level_mem();
}
