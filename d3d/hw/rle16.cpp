// The sixteen-bit decoder of run-coded view images, on its own so that it
// links without a display.
#include "d3d/hw/sprite16.h"

#include "main/app/viewbuf.h"
#include "main/frontend/introstill.h"

static uint16_t* byte_step(uint16_t* p, int32_t bytes) {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(p) + bytes);
}

namespace {

// The decoder's place in the view: rows of 600 pixels, skip bytes apart.
struct RleWalk {
    uint16_t* d;
    int32_t skip;
    int32_t left = VIEW_WIDTH;   // pixels left in the row
    int32_t rows = 0;            // rows finished
    bool full() const { return rows >= VIEW_HEIGHT; }
    void wrap() {
        while (left <= 0 && !full()) {
            left += VIEW_WIDTH;
            d = byte_step(d, skip);
            rows++;
        }
    }
    void pixel(uint16_t p) {
        *d++ = p;
        left--;
        wrap();
    }
};

}  // namespace

void blit_rle_sprite(const uint8_t* s, uint32_t length, uint16_t* dest, int32_t skip, const uint16_t* table) {
    const uint8_t* end = s + length;
    RleWalk w{dest, skip};
    while (!w.full() && end - s >= 2) {
        uint16_t code = uint16_t(s[0] | s[1] << 8);
        s += 2;
        if (code == RLE_SCREEN_END) return;
        if (code > RLE_SCREEN_COPY4_MAX && code < RLE_SCREEN_END) {
            w.d += code & 0x0FFF;
            w.left -= code & 0x0FFF;
            w.wrap();
            continue;
        }
        bool fours = code <= RLE_SCREEN_COPY4_MAX;
        uint32_t groups = fours ? code : 1;
        uint32_t group = fours ? 4 : ((code & 0xFF) < 3 ? code & 0xFF : 3);
        for (uint32_t g = 0; g < groups && !w.full(); g++) {
            if (uint32_t(end - s) < group) return;
            if (group == 4 && w.left > 4) {
                w.d[0] = table[s[0]];
                w.d[1] = table[s[1]];
                w.d[2] = table[s[2]];
                w.d[3] = table[s[3]];
                w.d += 4;
                w.left -= 4;
            } else {
                for (uint32_t i = 0; i < group && !w.full(); i++) w.pixel(table[s[i]]);
            }
            s += group;
        }
    }
}


// ---- the front end's IntroStill images ----

namespace {

// Rows of 600 pixels, skip bytes apart: a count that runs over a row's end
// goes on at the start of the next.
struct IntroStill16 {
    uint16_t* dest;
    int32_t pitch;
    const uint16_t* table;
    uint16_t* at_pixel(int at) const {
        return byte_step(dest, (at / VIEW_WIDTH) * pitch) + at % VIEW_WIDTH;
    }
    template <class Put>
    void pieces(int at, int n, Put put) {
        while (n > 0) {
            int in_row = VIEW_WIDTH - at % VIEW_WIDTH;
            int k = n < in_row ? n : in_row;
            put(at_pixel(at), k);
            at += k;
            n -= k;
        }
    }
    void copy(int at, const uint8_t* bytes, int n) {
        pieces(at, n, [&](uint16_t* d, int k) {
            for (int i = 0; i < k; i++) d[i] = table[*bytes++];
        });
    }
    void fill(int at, int n, uint8_t index) {
        uint16_t p = table[index];
        pieces(at, n, [p](uint16_t* d, int k) {
            for (int i = 0; i < k; i++) d[i] = p;
        });
    }
};

}  // namespace

int decode_intro_still_16(const uint8_t* stream, uint32_t size, uint16_t* dest, int32_t pitch,
                          const uint16_t* table) {
    IntroStill16 sink{dest, pitch, table};
    return walk_intro_still(stream, size, sink);
}
