// The front end's IntroStill images from arbitrary bytes: neither decoder
// reads past the stream it is given nor writes past its picture, and the
// hardware programs' 16-bit decoder writes, row by row of its pitch, what
// the 8-bit one writes into the view, leaving the bytes between rows alone.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "d3d/hw/sprite16.h"
#include "main/app/viewbuf.h"
#include "main/frontend/options.h"

namespace {

// Rows of 600 pixels with 24 bytes between them; the block ends at the last
// row's last pixel.
constexpr int32_t PAD = 12;
constexpr int32_t PITCH = 2 * (VIEW_WIDTH + PAD);
constexpr size_t SURFACE_PIXELS = size_t(VIEW_WIDTH + PAD) * (VIEW_HEIGHT - 1) + VIEW_WIDTH;
constexpr uint16_t UNTOUCHED = 0xFFFF;

uint16_t colour_of(uint8_t index) { return uint16_t(0x2000 + index); }

void check_same(const uint8_t* view, const uint16_t* surface, int pixels) {
    static uint16_t want[VIEW_WIDTH + PAD];
    for (int y = 0; y < VIEW_HEIGHT; y++) {
        const int first = y * VIEW_WIDTH;
        for (int x = 0; x < VIEW_WIDTH; x++) want[x] = first + x < pixels ? colour_of(view[first + x]) : UNTOUCHED;
        for (int x = VIEW_WIDTH; x < VIEW_WIDTH + PAD; x++) want[x] = UNTOUCHED;
        const int columns = y < VIEW_HEIGHT - 1 ? VIEW_WIDTH + PAD : VIEW_WIDTH;
        if (memcmp(surface + size_t(y) * (VIEW_WIDTH + PAD), want, size_t(columns) * sizeof(uint16_t)) != 0) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every block exactly sized, so any read or write past them is caught.
    static uint8_t* view = static_cast<uint8_t*>(malloc(VIEW_BYTES));
    static uint16_t* surface = static_cast<uint16_t*>(malloc(SURFACE_PIXELS * sizeof(uint16_t)));
    static uint16_t table[256];
    for (int i = 0; i < 256; i++) table[i] = colour_of(uint8_t(i));
    std::vector<uint8_t> stream(data, data + size);
    const int n = decode_intro_still(stream.data(), uint32_t(stream.size()), view);
    if (n < -1 || n > VIEW_BYTES) abort();
    memset(surface, 0xFF, SURFACE_PIXELS * sizeof(uint16_t));
    const int n16 = decode_intro_still_16(stream.data(), uint32_t(stream.size()), surface, PITCH, table);
    if (n16 != n) abort();
    // A stream that runs out leaves what was written before it.
    if (n >= 0) check_same(view, surface, n);
    return 0;
}
