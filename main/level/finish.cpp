// The finale. The ending animation is read whole into level memory (with a
// progress bar) and stepped one frame a main-loop pass; the closing movie
// then runs through the movie player in its own message loop.
#include "main/level/finish.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "main/app/bundle.h"
#include "main/app/clock.h"
#include "main/app/ddisplay.h"
#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/memblock.h"
#include "main/app/memheap.h"
#include "main/app/sound.h"
#include "main/app/viewbuf.h"
#include "main/app/w95sound.h"
#include "main/app/window.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/frontend/options.h"
#include "main/level/traverse.h"
#include "movie/movie.h"
#include "platform/win32_window.h"

FinishState finish;
int32_t finish_movie_only;

namespace {

constexpr const char* ENDING_FILE = "MISC\\FLIC\\ZEFEND.FLC";
constexpr const char* ENDING_BUNDLE = "MISC\\FINISH.BNI";
constexpr const char* MOVIE_FILE = "MISC\\FLIC\\ZEFBZK.MVE";
constexpr uint32_t READ_PIECE = 262144;
constexpr int ENDING_W = 600, ENDING_H = 360;
constexpr uint32_t FRAME_BYTES = ENDING_W * ENDING_H;

struct SampleItem {
    const char* name;
    uint32_t flags;
};
const SampleItem SAMPLE_ITEMS[FINISH_SAMPLES] = {
    {"EXPLODE1", 0}, {"DROP", 0}, {"FLYBY", 0}, {"ENDEXP", 0}, {"DOGSHIP", SAMPLE_LOOPS},
};

// The sounds due at a frame (the frame number before its step).
struct Cue {
    int32_t frame;
    FinishSample sample;
    bool stop;
};
const Cue CUES[] = {
    {1, FINISH_DOGSHIP, false},  {186, FINISH_EXPLODE1, false}, {196, FINISH_EXPLODE1, false},
    {129, FINISH_DROP, false},   {133, FINISH_FLYBY, false},    {194, FINISH_ENDEXP, false},
    {188, FINISH_DOGSHIP, true},
};

// The white flash: rising over 210..232, a hold of 30 turns at 233, falling
// over 233..260.
constexpr int32_t WHITE_FROM = 210, WHITE_PEAK = 233, WHITE_TO = 260, WHITE_HOLD = 30;
constexpr float WHITE_RISE = 0.043478261f, WHITE_FALL = 0.035714287f;

void draw_progress(uint32_t done, uint32_t size) {
    fill_rect(3, 100, 340, int(100.0 + 400.0 * double(done) / double(size)), 350);
    draw_rect(4, 100, 340, 500, 350);
    present_view();
}

// The whole file into level memory; false on a short read.
bool read_ending(FILE* f, uint32_t* size_out) {
    if (fseek(f, 0, SEEK_END) != 0) return false;
    const long size = ftell(f);
    if (size <= 0 || size > long(UINT32_MAX) || fseek(f, 0, SEEK_SET) != 0) return false;
    const uint32_t n = uint32_t(size);
    finish.image = static_cast<uint8_t*>(alloc_level_mem(n));
    if (!finish.image) return false;
    for (uint32_t done = 0; done < n;) {
        const uint32_t piece = n - done < READ_PIECE ? n - done : READ_PIECE;
        if (fread(finish.image + done, 1, piece, f) != piece) return false;
        done += piece;
        draw_progress(done, n);
    }
    *size_out = n;
    return true;
}

void free_samples() {
    for (SoundSample*& s : finish.samples) {
        SOUND_Free(s);
        s = nullptr;
    }
}

void play_cues(int32_t f) {
    for (const Cue& c : CUES) {
        if (c.frame != f) continue;
        SoundSample* s = finish.samples[c.sample];
        if (!s) continue;
        if (c.stop)
            SOUND_StopSample(s);
        else
            SOUND_PlayFlat(s);
    }
}

// Whitening by the frame about to be stepped; false while the hold at the
// peak keeps the animation where it is.
bool whiten_for_frame(int32_t f) {
    if (f == WHITE_FROM) {
        get_palette(finish.saved_palette);
        finish.hold = 0;
    }
    if (f >= WHITE_FROM && f < WHITE_PEAK) whiten_palette(finish.saved_palette, float(f - WHITE_FROM) * WHITE_RISE);
    if (f == WHITE_PEAK) {
        if (finish.hold == 0) {
            finish.hold = WHITE_HOLD;
            whiten_palette(finish.saved_palette, 1.0f);
        }
        finish.hold -= game_timer.turns;
        if (finish.hold > 0) {
            sync_frame();
            return false;
        }
        finish.hold = 0;
    }
    if (f >= WHITE_PEAK && f <= WHITE_TO) whiten_palette(finish.saved_palette, float(WHITE_TO - f) * WHITE_FALL);
    return true;
}

void run_movie_loop() {
    WinMsg msg;
    for (;;) {
        if (win_peek_message(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!win_get_message(&msg, nullptr, 0, 0)) return;
            win_translate_message(&msg);
            win_dispatch_message(&msg);
        } else if (game_state.quit_requested) {
            // The pass's own pump took the close and its quit message: the
            // window is gone and nothing would end the movie but its length.
            return;
        } else if (StepMovie() != 0) {
            win_post_quit_message(0);
        }
    }
}

}  // namespace

int start_finish(int full) {
    game_state.game_mode = MODE_FINALE;
    finish.first_pass = 1;
    finish_movie_only = full == 0 ? 1 : 0;
    return finish_movie_only;
}

void run_finish_frame() {
    if (finish.first_pass) {
        finish.first_pass = 0;
        leave_level();
        if (!finish_movie_only) load_finish_animation();
    }
    if (!finish_movie_only) {
        if (step_finish_animation() == 0) return;
        free_finish_animation();
    }
    play_finish_movie();
    finish_movie_only = 1;
    options_enter(1);
}

void end_finish() {
    // Quit before the first pass: the level is still up.
    if (finish.first_pass) {
        finish.first_pass = 0;
        leave_level();
    }
    if (!finish_movie_only) free_finish_animation();
    clear_level_mem();
}

void load_finish_animation() {
    FILE* f = open_data_file(ENDING_FILE, "rb");
    if (!f) return;
    finish.image = nullptr;
    uint32_t size = 0;
    const bool read = read_ending(f, &size);
    fclose(f);
    load_bundle_scratch(ENDING_BUNDLE);
    load_finish_samples();
    // A short read counts as an ending that cannot be opened.
    if (!read || !open_finish_image(finish.image, size)) return;
    fade_to_black(4);
    clear_view();
    present_view();
}

void load_finish_samples() {
    for (int i = 0; i < FINISH_SAMPLES; i++) {
        const uint8_t* item = get_bundle_item(SAMPLE_ITEMS[i].name);
        finish.samples[i] = SOUND_Load(SAMPLE_ITEMS[i].name, item, bundle_item_room(item), 32767, SAMPLE_ITEMS[i].flags);
    }
}

bool open_finish_image(uint8_t* image, uint32_t size) {
    finish.flic = FlicPlayer{};
    finish.frame_number = 0;
    if (!image || size == 0 || open_flic_image(image, size, &finish.flic, 0) < 0) return false;
    // Only a picture of the view's size can be decoded into the frame buffer.
    if (finish.flic.width != ENDING_W || finish.flic.height != ENDING_H) {
        close_flic(&finish.flic);
        return false;
    }
    finish.frame = static_cast<uint8_t*>(alloc_level_mem(FRAME_BYTES));
    memset(finish.frame, 0, FRAME_BYTES);
    finish.flic.pixels = finish.frame;
    finish.flic.pitch = ENDING_W;
    finish.saved_palette = static_cast<uint8_t*>(MemAllocFatal(768, "fliclut", "finish", __LINE__));
    return true;
}

int step_finish_animation() {
    if (!finish.frame || is_flic_done(&finish.flic)) return 1;
    const int32_t f = finish.frame_number;
    if (!whiten_for_frame(f)) return 0;
    play_cues(f);
    // A frame that cannot be decoded ends the animation.
    if (step_flic(&finish.flic) < 0) return 1;
    finish.frame_number++;
    show_view_picture(finish.frame);
    present_view();
    sync_frame();
    return 0;
}

void free_finish_animation() {
    if (finish.frame) {
        close_flic(&finish.flic);
        forget_flic_preload();
        finish.frame = nullptr;
        fade_to_black(4);
        MemFree(finish.saved_palette, "finish", __LINE__);
        finish.saved_palette = nullptr;
    }
    // The samples' images go with the level memory.
    free_samples();
    forget_bundle();
    clear_level_mem();
}

void whiten_palette(const uint8_t* palette, float x) {
    const int k = int(255.0f * x);
    uint8_t rgb[768];
    for (int i = 0; i < 768; i++) {
        const int v = palette[i] + k;
        rgb[i] = uint8_t(v > 255 ? 255 : v < 0 ? 0 : v);
    }
    set_palette(0, 256, rgb);
}

// The Glide program shows no DirectDraw display: the movie gets an object of
// its own at the normal level for its off-screen surfaces.
static DdObject* own_movie_direct_draw() {
    if (program_kind != PROGRAM_GLIDE) return nullptr;
    DdObject* dd = nullptr;
    if (dd_create_on(nullptr, &dd) != DD_OK) {
        log_debug_error("error creating directdraw object");
        return nullptr;
    }
    dd_set_cooperative_level(dd, main_window, DDSCL_NORMAL);
    return dd;
}

void play_finish_movie() {
    FILE* f = open_data_file(MOVIE_FILE, "rb");
    if (!f) {
        log_debug_error("Cannot open movie file");
        return;
    }
    clear_screen();
    SetMovieMemoryFuncs(movie_alloc, movie_free);
    SetMovieShowFunc(blit_movie_frame);
    SetMovieReadFunc(movie_read);
    SetMoviePaletteFunc(set_movie_palette);
    SetMovieScreen(640, 480, 640, 0, nullptr, 0, 0, nullptr, 0);
    SetMovieSound(w95_sound_device());
    DdObject* own = own_movie_direct_draw();
    SetMovieDirectDraw(own ? own : display_in_use ? display_in_use->dd : nullptr);
    // Not tested: a movie that cannot be prepared ends at its first step.
    PrepMovie(f, -1, -1, 0);
    run_movie_loop();
    fclose(f);
    EndMovie();
    clear_screen();
    restore_game_palette();
    if (own) dd_release(own);
}

void* movie_alloc(uint32_t bytes) { return malloc(bytes); }
void movie_free(void* p) { free(p); }

int movie_read(void* file, void* buffer, uint32_t count) {
    return fread(buffer, 1, count, static_cast<FILE*>(file)) == count ? 1 : 0;
}
