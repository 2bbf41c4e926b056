/*
 * Encodes 8-bit pixels in two run-length formats and packs finished records into a list. For a
 * sprite, each row goes through write_sprite_row, which writes the long runs itself and hands the
 * stretches between them to flush_literal; write_rle_sprite then puts the header in front of the
 * stream. For a screen, write_rle_screen alternates skip words with the copies of write_copy. The
 * static helpers append to the vector they are given, so the order of calls is the order of bytes.
 */
#include "tools/zefdata/rle.h"

static void put_u16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

static void flush_literal(std::vector<uint8_t>& out, const uint8_t* from, int n) {
    while (n > 0) {
        int k = n < 128 ? n : 128;
        out.push_back(uint8_t(k - 1));
        out.insert(out.end(), from, from + k);
        from += k;
        n -= k;
    }
}

static void write_sprite_row(std::vector<uint8_t>& out, const uint8_t* row, int width) {
    int end = width;
    while (end > 0 && row[end - 1] == 0)
        end--;
    int literal_start = 0;
    int i = 0;
    while (i < end) {
        int r = 1;
        while (i + r < end && row[i + r] == row[i])
            r++;
        if (r < 4) {
            i += r;
            continue;
        }
        flush_literal(out, row + literal_start, i - literal_start);
        while (r >= 4) {
            int n = r < 129 ? r : 129;
            // Run bytes span 128 (length 4) to 253 (length 129), between the literal bytes 0 to
            // 127 and the end marks 254 and 255. A run of 131 writes 253 and leaves 2 pixels for
            // the next literal.
            out.push_back(uint8_t(n + 124));
            out.push_back(row[i]);
            i += n;
            r -= n;
        }
        literal_start = i;
        i += r;  // a tail of fewer than four joins the next literal
    }
    flush_literal(out, row + literal_start, end - literal_start);
    out.push_back(254);
}

std::vector<uint8_t> write_rle_sprite_stream(const uint8_t* pixels, int width, int height) {
    std::vector<uint8_t> out;
    for (int y = 0; y < height; y++)
        write_sprite_row(out, pixels + size_t(y) * size_t(width), width);
    out.push_back(255);
    return out;
}

std::vector<uint8_t> write_rle_sprite(const uint8_t* pixels, int width, int height, int hot_x,
                                      int hot_y) {
    std::vector<uint8_t> out;
    put_u16(out, unsigned(width));
    put_u16(out, unsigned(height));
    put_u16(out, unsigned(hot_x) & 0xFFFF);
    put_u16(out, unsigned(hot_y) & 0xFFFF);
    std::vector<uint8_t> stream = write_rle_sprite_stream(pixels, width, height);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

static void write_copy(std::vector<uint8_t>& out, const uint8_t* from, size_t n) {
    while (n >= 4) {
        // The cap keeps the top bit clear, because skip words set it. Ten pixels give the word 2
        // with 8 bytes, then 0xFF02 with 2 bytes.
        size_t groups = n / 4 < 0x7FFF ? n / 4 : 0x7FFF;
        put_u16(out, unsigned(groups));
        out.insert(out.end(), from, from + groups * 4);
        from += groups * 4;
        n -= groups * 4;
    }
    if (n) {
        put_u16(out, 0xFF00u | unsigned(n));
        out.insert(out.end(), from, from + n);
    }
}

std::vector<uint8_t> write_rle_screen(const uint8_t* pixels, size_t count, int keep) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < count) {
        size_t j = i;
        // A keep of -1 equals no uint8_t pixel, so the whole image becomes one copy.
        bool skip = pixels[i] == keep;
        while (j < count && (pixels[j] == keep) == skip)
            j++;
        if (skip) {
            for (size_t n = j - i; n > 0;) {
                size_t k = n < 0x0FFF ? n : 0x0FFF;
                put_u16(out, 0x8000u | unsigned(k));
                n -= k;
            }
        } else {
            write_copy(out, pixels + i, j - i);
        }
        i = j;
    }
    put_u16(out, 0xFF00);
    return out;
}

std::vector<uint8_t> write_frame_list(const std::vector<std::vector<uint8_t>>& sprites) {
    std::vector<uint8_t> out;
    auto put_u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
    };
    put_u32(uint32_t(sprites.size()));
    // The first record starts after the count and the offsets: two records of 20 and 30 bytes get
    // the offsets 12 and 32.
    uint32_t at = uint32_t(4 + 4 * sprites.size());
    for (const auto& s : sprites) {
        put_u32(at);
        at += uint32_t(s.size());
    }
    for (const auto& s : sprites) out.insert(out.end(), s.begin(), s.end());
    return out;
}
