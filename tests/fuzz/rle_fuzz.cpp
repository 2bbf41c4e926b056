// Run-length sprites and full-screen images from arbitrary bytes, in buffers
// of exactly their size: whatever the stream says, nothing is read outside its
// blob and nothing is written outside the view; a stream that runs out is a
// data error. The full-screen form also goes through the hardware
// programs' 16-bit decoder into a padded surface of exactly its size.
// Inputs whose first byte is 6 or 7 are a bundle whose every item
// is drawn as a sprite through the bundle's getters, in every form.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "d3d/hw/sprite16.h"
#include "main/app/bundle.h"
#include "main/app/sprite.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"

static jmp_buf stopped;

static void catch_stop(int code) {
    if (code != 999) abort();
    longjmp(stopped, 1);
}

static void draw_stream(int form, int x, int y, RleSize size, const uint8_t* s) {
    switch (form) {
    case 0: draw_rle_sprite(x, y, size, s, ViewBuffer, VIEW_PITCH); break;
    case 1: draw_rle_sprite_fast(x, y, size, s); break;
    case 2: draw_rle_sprite_mirror_x(x, y, size, s); break;
    case 3: draw_rle_sprite_flip_y(x, y, size, s); break;
    case 4: draw_rle_sprite_turned(x, y, size, s); break;
    default: unpack_rle_screen(s); break;
    }
}

// 360 rows of 600 pixels, 24 bytes of padding between rows.
static void blit_stream_16(const std::vector<uint8_t>& stream) {
    constexpr int32_t PITCH = 2 * VIEW_WIDTH + 24;
    static uint16_t* surface = static_cast<uint16_t*>(malloc(size_t(PITCH) * (VIEW_HEIGHT - 1) + 2 * VIEW_WIDTH));
    static uint16_t table[256];
    blit_rle_sprite(stream.data(), uint32_t(stream.size()), surface, PITCH - 2 * VIEW_WIDTH, table);
}

// One form of a sprite item: drawn, bounded, or drawn mirrored.
static void try_sprite_form(int form, const RleSprite* sprite, int x, int y) {
    if (setjmp(stopped)) return;
    if (form == 0) {
        draw_rle_sprite_at(x, y, sprite);
    } else if (form == 1) {
        const uint8_t* at = reinterpret_cast<const uint8_t*>(sprite);
        rle_need(rle_limit(at), at, sizeof(RleSprite));
        RleRect r;
        get_rle_sprite_bounds(x, y, &r, {sprite->width, sprite->height}, at + sizeof(RleSprite));
    } else {
        draw_rle_sprite_mirrored(x, y, form & 1, form & 2, sprite);
    }
}

// Every item of the bundle as a sprite, each form on its own so that a data
// error in one does not hide the others.
static void draw_bundle_items(const std::vector<uint8_t>& bytes, int x, int y) {
    if (!check_bundle(bytes.data(), uint32_t(bytes.size()))) return;
    use_bundle(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), "FUZZ.BNI");
    uint32_t count;
    memcpy(&count, bytes.data(), 4);
    for (uint32_t i = 0; i < count && i < 8; i++) {
        const char* name = reinterpret_cast<const char*>(bytes.data() + 4 + i * sizeof(BniEntry));
        const RleSprite* sprite = reinterpret_cast<const RleSprite*>(find_bundle_item(name));
        for (int form = 0; form < 4; form++) try_sprite_form(form, sprite, x, y);
    }
    forget_bundle();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7 || size > (1u << 20))
        return 0;
    // A view block of its own, so any write past it is caught.
    static uint8_t* block = static_cast<uint8_t*>(malloc(VIEW_BYTES));
    ViewBuffer = block;
    fatal_exit_hook = catch_stop;
    int form = data[0] % 8;
    int x = int16_t(data[1] | data[2] << 8);
    int y = int16_t(data[3] | data[4] << 8);
    RleSize sprite_size = {data[5] * 4 + 1, data[6] * 2 + 1};
    std::vector<uint8_t> stream(data + 7, data + size);
    if (form >= 6) {
        draw_bundle_items(stream, x, y);
        return 0;
    }
    if (stream.empty()) return 0;
    set_rle_source(RLE_IN_BUNDLE, stream.data(), uint32_t(stream.size()), "FUZZ.BNI");
    if (!setjmp(stopped)) draw_stream(form, x, y, sprite_size, stream.data());
    if (form == 5) blit_stream_16(stream);
    set_rle_source(RLE_IN_BUNDLE, nullptr, 0, nullptr);
    return 0;
}
