/*
 * Writes GIF pictures into a byte buffer, from signature to trailer. gif_file emits the blocks in
 * order and calls gif_lzw_data for images without ready-made data; that coder packs its codes
 * through a BitSink and cuts them with put_sub_blocks, which the extension builders use as well.
 * The options can make streams that leave out codes or keep a full dictionary, so output is not
 * limited to the usual form. A palette of the wrong size aborts.
 */
#include "tools/zefdata/gif.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace {

// GIF codes have at most 12 bits, hence 2^12.
constexpr int MAX_CODES = 4096;

// Codes packed least significant bit first, then cut into sub-blocks.
struct BitSink {
    Bytes data;
    uint32_t acc = 0;
    int count = 0;
    // Fewer than 8 bits are pending on entry, so a 12-bit code needs at most 19 of the 32. The
    // 9-bit codes 0x100 and 5 produce bytes 00 and 0B and leave two bits waiting.
    void put(int code, int width) {
        acc |= uint32_t(code) << count;
        count += width;
        while (count >= 8) {
            data.push_back(uint8_t(acc));
            acc >>= 8;
            count -= 8;
        }
    }
    // Pads the last byte with zero bits; without this call the final codes would be lost.
    void finish() {
        if (count > 0) data.push_back(uint8_t(acc));
        acc = 0;
        count = 0;
    }
};

// size must be 1..255, since 0 would never advance. With 255, 300 bytes become blocks of 255 and
// 45, then the 0.
void put_sub_blocks(Bytes& out, const Bytes& data, int size) {
    for (size_t at = 0; at < data.size(); at += size_t(size)) {
        size_t n = data.size() - at < size_t(size) ? data.size() - at : size_t(size);
        put_u8(out, uint8_t(n));
        put_bytes(out, data.data() + at, n);
    }
    put_u8(out, 0);
}

// The table-size field of a colour table of 3 x 2^k bytes: k - 1.
int table_bits(const Bytes& palette) {
    // 768 bytes match k = 8 and return 7.
    for (int k = 1; k <= 8; k++)
        if (palette.size() == size_t(3) << k) return k - 1;
    fprintf(stderr, "zefdata: a GIF colour table of %zu bytes is not 3 x 2^k\n", palette.size());
    abort();
}

}  // namespace

Bytes gif_lzw_data(const uint8_t* pixels, size_t count, int min_code_size, const GifLzwOptions& o) {
    const int clear = 1 << min_code_size, eoi = clear + 1;
    int width = min_code_size + 1, next = clear + 2;
    std::unordered_map<uint32_t, int> dict;
    BitSink sink;
    if (o.clear_first) sink.put(clear, width);
    // -1 means no string is pending; otherwise prefix is the code of the longest match so far.
    // Pixels 1 1 1 1 with a minimum size of 2 give the codes 4 (clear), 1, 6, 1, 5 (end).
    int prefix = -1;
    for (size_t i = 0; i < count; i++) {
        int k = pixels[i];
        if (prefix < 0) {
            prefix = k;
            continue;
        }
        // Codes stay below 4096 and pixels below 256, so each pair has its own key.
        uint32_t key = uint32_t(prefix) << 8 | uint32_t(k);
        auto it = dict.find(key);
        if (it != dict.end()) {
            prefix = it->second;
            continue;
        }
        sink.put(prefix, width);
        if (next < MAX_CODES) {
            dict[key] = next;
            // The code just given out is the first that needs another bit.
            if (next == (1 << width) && width < 12) width++;
            next++;
            // The clear code goes out at the old width, before the reset. The current pixel is not
            // lost: it becomes the prefix and is coded with the fresh table.
            if (next == MAX_CODES && o.clear_when_full) {
                sink.put(clear, width);
                dict.clear();
                width = min_code_size + 1;
                next = clear + 2;
            }
        }
        prefix = k;
    }
    if (prefix >= 0) sink.put(prefix, width);
    if (o.end_code) sink.put(eoi, width);
    sink.finish();
    Bytes out;
    put_u8(out, uint8_t(min_code_size));
    put_sub_blocks(out, sink.data, o.sub_block);
    return out;
}

Bytes gif_extension(uint8_t label, const Bytes& data) {
    Bytes b;
    put_u8(b, 0x21);
    put_u8(b, label);
    put_sub_blocks(b, data, 255);
    return b;
}

Bytes gif_graphic_control(uint16_t delay, int transparent) {
    Bytes d;
    put_u8(d, transparent >= 0 ? 1 : 0);
    put_u16(d, delay);
    put_u8(d, uint8_t(transparent >= 0 ? transparent : 0));
    return gif_extension(0xF9, d);
}

Bytes gif_comment(const std::string& text) {
    return gif_extension(0xFE, Bytes(text.begin(), text.end()));
}

Bytes gif_application(const char* id11, const Bytes& data) {
    Bytes b;
    put_u8(b, 0x21);
    put_u8(b, 0xFF);
    put_u8(b, 11);
    // The identifier needs a sub-block of its own, which gif_extension would merge with the data.
    // Exactly 11 bytes are read from id11.
    put_bytes(b, id11, 11);
    put_sub_blocks(b, data, 255);
    return b;
}

Bytes gif_file(const GifPicture& p) {
    Bytes b;
    put_bytes(b, p.gif89a ? "GIF89a" : "GIF87a", 6);
    put_u16(b, p.screen_width);
    put_u16(b, p.screen_height);
    bool global = !p.global_palette.empty();
    // 0x80 marks a global table and 0x70 is the colour resolution field; 256 colours give 0xF7.
    put_u8(b, uint8_t(global ? 0xF0 | table_bits(p.global_palette) : 0x70));
    put_u8(b, 0);  // background
    put_u8(b, 0);  // aspect
    if (global) put_bytes(b, p.global_palette);
    for (const Bytes& block : p.blocks) put_bytes(b, block);
    for (const GifImage& im : p.images) {
        put_u8(b, 0x2C);
        put_u16(b, im.left);
        put_u16(b, im.top);
        put_u16(b, im.width);
        put_u16(b, im.height);
        bool local = !im.local_palette.empty();
        put_u8(b, uint8_t((local ? 0x80 | table_bits(im.local_palette) : 0) | (im.interlaced ? 0x40 : 0)));
        if (local) put_bytes(b, im.local_palette);
        // raw_data replaces everything after the descriptor, so it must bring its own code size
        // byte, sub-blocks and terminator.
        if (!im.raw_data.empty())
            put_bytes(b, im.raw_data);
        else
            put_bytes(b, gif_lzw_data(im.pixels.data(), im.pixels.size(), im.min_code_size, im.lzw));
    }
    put_u8(b, 0x3B);
    return b;
}

GifPicture gif_picture(int width, int height, const Bytes& palette, const Bytes& pixels) {
    GifPicture p;
    p.screen_width = uint16_t(width);
    p.screen_height = uint16_t(height);
    p.global_palette = palette;
    GifImage im;
    im.width = uint16_t(width);
    im.height = uint16_t(height);
    im.pixels = pixels;
    p.images.push_back(im);
    return p;
}
