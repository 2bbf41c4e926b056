// Run-length sprites and full-screen images from arbitrary bytes: whatever
// the stream says, nothing is written outside the view.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "main/app/viewbuf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7)
        return 0;
    // A view block of its own, so any write past it is caught.
    static uint8_t* block = static_cast<uint8_t*>(malloc(VIEW_BYTES));
    ViewBuffer = block;
    int form = data[0] % 6;
    int x = int16_t(data[1] | data[2] << 8);
    int y = int16_t(data[3] | data[4] << 8);
    RleSize sprite_size = {data[5] * 4 + 1, data[6] * 2 + 1};
    // The decoders take streams without a length: pad them so that every
    // path ends inside the padding (a sprite op reads at most 129 bytes on;
    // a screen word at most 131,070, and 0xFF words fill the view).
    size_t pad = form == 5 ? 131070 + VIEW_BYTES * 2 : 130;
    std::vector<uint8_t> stream(data + 7, data + size);
    stream.insert(stream.end(), pad, 0xFF);
    switch (form) {
    case 0: draw_rle_sprite(x, y, sprite_size, stream.data(), ViewBuffer, VIEW_PITCH); break;
    case 1: draw_rle_sprite_fast(x, y, sprite_size, stream.data()); break;
    case 2: draw_rle_sprite_mirror_x(x, y, sprite_size, stream.data()); break;
    case 3: draw_rle_sprite_flip_y(x, y, sprite_size, stream.data()); break;
    case 4: draw_rle_sprite_turned(x, y, sprite_size, stream.data()); break;
    default: unpack_rle_screen(stream.data()); break;
    }
    return 0;
}
