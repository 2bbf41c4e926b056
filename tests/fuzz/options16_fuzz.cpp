// The hardware programs' IntroStill unpacker from arbitrary bytes, as the
// front end calls it on a bundle item, on the Direct3D draw surface: the
// item and the stream are read only up to the item's end, nothing is
// written outside the view on the screen, and the screen is unlocked after.
// A stream that runs out or an item too short for its palettes is a data
// error. An input whose first byte is even is one item (the palettes, then
// the image) and the bundle holding it alone; any other input is a bundle,
// each of whose first eight items is unpacked in turn.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "d3d/device/device.h"
#include "d3d/device/display.h"
#include "d3d/hw/screen16.h"
#include "main/app/bundle.h"
#include "main/app/config.h"
#include "main/app/display.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "main/app/winmain.h"
#include "main/frontend/options.h"
#include "platform/ddraw.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "platform/win32_window.h"
#include "tools/zefdata/bni.h"

namespace {

constexpr int SCREEN_W = 640, SCREEN_H = 480;
constexpr uint16_t UNTOUCHED = 0xFFFF;

jmp_buf stopped;

void catch_stop(int code) {
    if (code != 999) abort();
    longjmp(stopped, 1);
}

bool start() {
    setenv("ZEF_HEADLESS", "1", 1);
    setenv("ZEF_CLOCK", "virtual", 1);
    space_init();
    testing_dd_reset();
    testing_reset_windows();
    dd_set_desktop_depth(16);
    windowed_mode = 0;
    D3DOptions = 0x20043;
    max_texture_side = 256;
    config.Brightness = 0;
    fatal_exit_hook = catch_stop;
    if (!init_application(win_module_instance()) || !init_instance(win_module_instance(), 1)) abort();
    if (!init_dd() || !init_palette() || !init_d3d()) abort();
    for (int i = 0; i < 256; i++) screen_colours[i] = uint16_t(0x1000 + i);
    return true;
}

// Every pixel of the draw surface set to UNTOUCHED.
void blank_surface() {
    uint16_t* view;
    int32_t pitch;
    if (lock_screen(&view, &pitch) != 0) abort();
    uint8_t* base = reinterpret_cast<uint8_t*>(view) - 2 * view_origin.x - ptrdiff_t(pitch) * view_origin.y;
    for (int y = 0; y < SCREEN_H; y++) {
        uint16_t* row = reinterpret_cast<uint16_t*>(base + ptrdiff_t(pitch) * y);
        for (int x = 0; x < SCREEN_W; x++) row[x] = UNTOUCHED;
    }
    unlock_screen();
}

// Nothing outside the 600 x 360 view at its origin was written.
void check_outside_view() {
    static std::vector<uint16_t> drawn(size_t(SCREEN_W) * SCREEN_H);
    if (d3d_display.locked) abort();
    if (!testing_read_surface(d3d_display.objects.draw_surface, reinterpret_cast<uint8_t*>(drawn.data()))) abort();
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            const bool in_view = x >= view_origin.x && x < view_origin.x + VIEW_WIDTH && y >= view_origin.y &&
                                 y < view_origin.y + VIEW_HEIGHT;
            if (!in_view && drawn[size_t(y) * SCREEN_W + size_t(x)] != UNTOUCHED) abort();
        }
}

void unpack(const uint8_t* item) {
    blank_surface();
    if (!setjmp(stopped)) options_unpack_rle(item);
    check_outside_view();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = start();
    (void)ready;
    if (size < 1 || size > (1u << 20)) return 0;
    // The bundle exactly as long as its bytes, so a read past it is caught.
    Bytes bundle;
    if (data[0] % 2 == 0)
        bundle = make_bni_bundle({{"INTRO1A", Bytes(data + 1, data + size)}});
    else
        bundle.assign(data + 1, data + size);
    std::vector<uint8_t> bytes(bundle.begin(), bundle.end());
    if (!check_bundle(bytes.data(), uint32_t(bytes.size()))) return 0;
    use_bundle(bytes.data(), uint32_t(bytes.size()), "FUZZ.BNI");
    uint32_t count;
    memcpy(&count, bytes.data(), 4);
    for (uint32_t i = 0; i < count && i < 8; i++) {
        const char* name = reinterpret_cast<const char*>(bytes.data() + 4 + i * sizeof(BniEntry));
        unpack(find_bundle_item(name));
    }
    forget_bundle();
    return 0;
}
