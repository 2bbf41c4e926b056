// Whole movie files on arbitrary bytes, played through the host interface on
// the headless stand-ins and the virtual clock (the walk, the palettes, the
// audio and the video opcodes, the direct copy into screen memory when the
// settings give it), and read through the frame reader: nothing is read
// outside what was delivered or written outside the buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "movie/movie.h"
#include "platform/ddraw.h"
#include "platform/dsound.h"
#include "platform/testing.h"
#include "tools/zefdata/mve.h"

namespace {

struct Input {
    const uint8_t* p;
    size_t n, pos;
};

int read_input(void* file, void* buffer, uint32_t count) {
    Input* in = static_cast<Input*>(file);
    if (in->n - in->pos < count) return 0;
    memcpy(buffer, in->p + in->pos, count);
    in->pos += count;
    return 1;
}

void* alloc(uint32_t n) { return n > (1u << 20) ? nullptr : malloc(n); }

int show(DdSurface* s, uint32_t row_bytes, uint32_t height, int sx, int sy, int w, int h, int, int) {
    // Touch the rectangle the player reports, as a host's copy would.
    DdSurfaceDesc d{};
    if (dd_surface_lock(s, &d, 0) != DD_OK) return 0;
    const uint8_t* px = static_cast<const uint8_t*>(d.pixels);
    volatile uint32_t sum = 0;
    if (sx >= 0 && sy >= 0 && w >= 0 && h >= 0 && uint32_t(sx + w) <= row_bytes && uint32_t(sy + h) <= height)
        for (int y = sy; y < sy + h; y++) sum = sum + px[size_t(y) * row_bytes + sx + (w ? w - 1 : 0)];
    dd_surface_unlock(s, nullptr);
    return 0;
}

// Screen memory for the direct copy, each exactly as large as the host says,
// so a copy past it is seen: a whole 640 x 480 screen, or a 64 KiB window
// moved in 4 KiB banks.
std::vector<uint8_t> g_screen(640 * 480), g_window(65536);
volatile int g_bank;

void select_bank(int bank, int) { g_bank = bank; }

void palette(const uint8_t* rgb, int first, int count) {
    volatile uint8_t v = 0;
    if (first >= 0 && count > 0 && first + count <= 256) v = rgb[3 * (first + count) - 1];
    (void)v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DdObject* dd = [] {
        setenv("ZEF_HEADLESS", "1", 1);
        setenv("ZEF_CLOCK", "virtual", 1);
        testing_set_clock(1000);
        DdObject* d = nullptr;
        if (dd_create(&d) != DD_OK) abort();
        return d;
    }();
    static DirectSound* ds = [] {
        DirectSound* s = nullptr;
        if (DirectSoundCreate(&s) != DS_OK) abort();
        return s;
    }();
    if (size < 2 || size > (1u << 19)) return 0;
    // Two bytes of settings, then the file; most inputs get a good header so
    // that the chunks are what is tried. The first: bits 0-2 the display
    // flags, 3 the stretch, 4 a 16-bit screen, 5 no sound, 6 screen memory,
    // 7 that memory through banks.
    uint8_t settings = data[0], more = data[1];
    std::vector<uint8_t> file(data + 2, data + size);
    if (!(more & 0x80)) {
        Bytes h = mve_header();
        if (file.size() < h.size()) file.resize(h.size());
        memcpy(file.data(), h.data(), h.size());
    }
    SetMovieMemoryFuncs(alloc, free);
    SetMovieReadFunc(read_input);
    SetMovieShowFunc(show);
    SetMoviePaletteFunc(palette);
    SetMovieDisplayFlags(settings & 7);
    SetMovieScale((settings & 8) ? 3 : 4);
    int is_16bit = (settings >> 4) & 1;
    if (!(settings & 0x40))
        SetMovieScreen(640, 480, 640, 0, nullptr, 0, 0, nullptr, is_16bit);
    else if (!(settings & 0x80))
        SetMovieScreen(640, 480, 640, 0, g_screen.data(), 0, 0, nullptr, is_16bit);
    else
        SetMovieScreen(640, 480, 640, 3, g_window.data(), uint32_t(g_window.size()), 4096, select_bank, is_16bit);
    SetMovieSound((settings & 0x20) ? nullptr : ds);
    SetMovieDirectDraw(dd);
    Input in{file.data(), file.size(), 0};
    if (PrepMovie(&in, (more & 1) ? 0 : -1, (more & 2) ? 0 : -1, (more >> 2) & 31) == 0)
        for (int i = 0; i < 300 && StepMovie() == 0; i++) {
        }
    EndMovie();

    Input fr_in{file.data(), file.size(), 0};
    if (FrameReader* fr = OpenMovieFrames(read_input, &fr_in, nullptr)) {
        DdSurface* s;
        uint32_t rb, h;
        for (int i = 0; i < 100 && ReadMovieFrame(fr, &s, &rb, &h) == 0; i++) {
        }
        CloseMovieFrames(fr);
    }
    return 0;
}
