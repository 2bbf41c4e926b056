/*
 * Encodes 8-bit pictures as FLIC chunks and nests them: chunks go into frames, frames into a file,
 * and each level adds its header once its content's size is known. make_flc_animation drives the
 * whole path, coding the first picture in full and each later one as a delta from its predecessor.
 * A player therefore has to apply the frames in order. Everything is built in memory and returned
 * by value.
 */
#include "tools/zefdata/flic.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

constexpr size_t FLIC_HEADER_BYTES = 128;
constexpr size_t FRAME_HEADER_BYTES = 16;

Bytes flic_chunk(uint16_t type, const Bytes& data) {
    Bytes b;
    size_t size = 6 + data.size();
    // The stored size includes the padding, so a reader can step from chunk to chunk by it: 5 data
    // bytes make 11, rounded up to 12, and one zero is added.
    size += size & 1;
    put_u32(b, uint32_t(size));
    put_u16(b, type);
    put_bytes(b, data);
    if (b.size() < size) put_u8(b, 0);
    return b;
}

Bytes flic_colour_chunk(uint16_t type, const std::vector<FlicColourPacket>& packets) {
    Bytes d;
    put_u16(d, uint16_t(packets.size()));
    for (const FlicColourPacket& p : packets) {
        put_u8(d, p.skip);
        put_u8(d, p.count);
        put_bytes(d, p.rgb);
    }
    return flic_chunk(type, d);
}

Bytes flic_color256_chunk(const uint8_t* palette, int first, int count) {
    FlicColourPacket p;
    p.skip = uint8_t(first);
    p.count = uint8_t(count & 0xFF);  // 256 is written as 0
    p.rgb.assign(palette + 3 * first, palette + 3 * (first + count));
    return flic_colour_chunk(FLIC_COLOR_256, {p});
}

// Equal bytes from p on, at most max.
static int byte_run(const uint8_t* p, int left, int max) {
    // p[0] counts as the first of the run, so the result is at least 1 and left must be too.
    int n = 1;
    while (n < left && n < max && p[n] == p[0]) n++;
    return n;
}

Bytes flic_brun_chunk(const uint8_t* pixels, int width, int height) {
    Bytes d;
    for (int y = 0; y < height; y++) {
        const uint8_t* row = pixels + size_t(y) * width;
        Bytes packets;
        int count = 0;
        int x = 0;
        while (x < width) {
            // The limit is 127 because a run is stored as a positive signed byte; literals are
            // stored negative and may reach 128.
            int run = byte_run(row + x, width - x, 127);
            // A run of two costs as much as two literals, so only three or more get their own
            // packet. The row 7 7 7 7 1 2 becomes {4, 7} and {-2, 1, 2}, with a packet count of 2.
            if (run >= 3) {
                put_u8(packets, uint8_t(run));
                put_u8(packets, row[x]);
                x += run;
            } else {
                int n = 0;
                while (x + n < width && n < 128 && byte_run(row + x + n, width - x - n, 3) < 3) n++;
                if (n == 0) n = 1;
                put_u8(packets, uint8_t(-n));
                put_bytes(packets, row + x, size_t(n));
                x += n;
            }
            count++;
        }
        put_u8(d, uint8_t(count > 255 ? 0 : count));
        put_bytes(d, packets);
    }
    return flic_chunk(FLIC_BYTE_RUN, d);
}

namespace {

// One line of the word delta: the packets after the packet-count word.
struct DeltaLine {
    // Both rows are borrowed from the caller's pictures and must outlive the line. Word i covers
    // pixels 2i and 2i + 1.
    const uint8_t* old_row;
    const uint8_t* new_row;
    int words;
    Bytes packets;
    int count = 0;

    bool changed(int i) const {
        return old_row[2 * i] != new_row[2 * i] || old_row[2 * i + 1] != new_row[2 * i + 1];
    }
    bool same_word(int i, int j) const {
        return new_row[2 * i] == new_row[2 * j] && new_row[2 * i + 1] == new_row[2 * j + 1];
    }
    int repeat_at(int i, int max) const {
        int n = 1;
        while (i + n < words && n < max && same_word(i, i + n)) n++;
        return n;
    }
    // The skip is given in words but stored in pixels, so 127 words is the most that fits. For a
    // repeat, n is negative and words_out is 1, as the word is stored once.
    void packet(int skip_words, int8_t n, int from, int words_out) {
        put_u8(packets, uint8_t(2 * skip_words));
        put_u8(packets, uint8_t(n));
        put_bytes(packets, new_row + 2 * from, size_t(2 * words_out));
        count++;
    }

    void code() {
        int pos = 0;
        for (;;) {
            int i = pos;
            while (i < words && !changed(i)) i++;
            // Unchanged words at the end of the line need no packet.
            if (i == words) return;
            int gap = i - pos;
            // A column skip is one byte: longer gaps are bridged by a packet
            // that rewrites one unchanged word.
            while (2 * gap > 255) {
                // With a gap of 130 words this skips 127, rewrites word pos + 127 and leaves a gap
                // of 2. That word still lies before i, so its new value equals the old one.
                packet(127, 1, pos + 127, 1);
                pos += 128;
                gap -= 128;
            }
            pos = i;
            // Looks at the new row only, so a repeat may run over unchanged words, which does no
            // harm because they get the value they already have. The limit of 128 is what a
            // negative signed byte can hold.
            int r = repeat_at(pos, 128);
            if (r >= 3) {
                packet(gap, int8_t(-r), pos, 1);
                pos += r;
                continue;
            }
            int n = 0;
            // Literals end at an unchanged word, before a repeat of three or more, or at 127. The
            // word at pos is known to have changed, so n is at least 1 and the loop moves on.
            while (pos + n < words && n < 127 && changed(pos + n) &&
                   (n == 0 || repeat_at(pos + n, 3) < 3))
                n++;
            packet(gap, int8_t(n), pos, n);
            pos += n;
        }
    }
};

}  // namespace

Bytes flic_delta_chunk(const uint8_t* previous, const uint8_t* current, int width, int height) {
    if (width & 1) {
        fprintf(stderr, "zefdata: the word delta needs an even width, not %d\n", width);
        abort();
    }
    Bytes body;
    int lines = 0;
    int skipped = 0;
    for (int y = 0; y < height; y++) {
        size_t at = size_t(y) * width;
        if (memcmp(previous + at, current + at, size_t(width)) == 0) {
            skipped++;
            continue;
        }
        // Skipped lines are written only when a changed line follows; those at the bottom are left
        // out. If only rows 5 and 7 changed, the body is -5, row 5, -1, row 7, and lines is 2.
        if (skipped) put_i16(body, int16_t(-skipped));
        skipped = 0;
        DeltaLine line{previous + at, current + at, width / 2, {}, 0};
        line.code();
        put_u16(body, uint16_t(line.count));
        put_bytes(body, line.packets);
        lines++;
    }
    if (lines == 0) return {};
    Bytes d;
    put_u16(d, uint16_t(lines));
    put_bytes(d, body);
    return flic_chunk(FLIC_DELTA_FLC, d);
}

Bytes flic_copy_chunk(const uint8_t* pixels, int width, int height) {
    return flic_chunk(FLIC_COPY, Bytes(pixels, pixels + size_t(width) * height));
}

Bytes flic_black_chunk() { return flic_chunk(FLIC_BLACK, {}); }

Bytes flic_frame(const std::vector<Bytes>& chunks) {
    Bytes body;
    for (const Bytes& c : chunks) put_bytes(body, c);
    Bytes f;
    put_u32(f, uint32_t(FRAME_HEADER_BYTES + body.size()));
    put_u16(f, FLIC_FRAME_MAGIC);
    put_u16(f, uint16_t(chunks.size()));
    put_zeros(f, 8);
    put_bytes(f, body);
    return f;
}

Bytes flic_file(const FlicHeader& h, const std::vector<Bytes>& frames) {
    size_t total = FLIC_HEADER_BYTES;
    for (const Bytes& f : frames) total += f.size();
    Bytes b;
    put_u32(b, uint32_t(total));
    put_u16(b, h.magic);
    put_u16(b, h.frames);
    put_u16(b, h.width);
    put_u16(b, h.height);
    put_u16(b, 8);  // bits a pixel
    put_u16(b, 0);  // flags
    put_u32(b, h.speed);
    // Fills the header up to 128 bytes before the fields below are set in place by their offsets.
    put_zeros(b, FLIC_HEADER_BYTES - b.size());
    if (h.magic == FLIC_MAGIC_FLC) {
        b[38] = 1;  // aspect x : y
        b[40] = 1;
        uint32_t first = uint32_t(FLIC_HEADER_BYTES);
        uint32_t second = frames.size() > 1 ? first + uint32_t(frames[0].size()) : first;
        set_u32(b, 80, first);
        set_u32(b, 84, second);
    }
    for (const Bytes& f : frames) put_bytes(b, f);
    return b;
}

static Bytes delta_frame(const Bytes& from, const Bytes& to, int width, int height) {
    Bytes d = flic_delta_chunk(from.data(), to.data(), width, height);
    // An equal picture still needs a frame to keep its time, but one without chunks: passing the
    // empty data on would count it as a chunk.
    if (d.empty()) return flic_frame({});
    return flic_frame({d});
}

// pictures must hold at least one picture, each of width * height bytes. A single picture gets a
// ring frame without chunks.
Bytes make_flc_animation(int width, int height, uint32_t speed_ms, const uint8_t* palette,
                         const std::vector<Bytes>& pictures) {
    std::vector<Bytes> frames;
    frames.push_back(flic_frame({flic_color256_chunk(palette, 0, 256),
                                 flic_brun_chunk(pictures[0].data(), width, height)}));
    for (size_t i = 1; i < pictures.size(); i++)
        frames.push_back(delta_frame(pictures[i - 1], pictures[i], width, height));
    frames.push_back(delta_frame(pictures.back(), pictures[0], width, height));
    FlicHeader h;
    h.magic = FLIC_MAGIC_FLC;
    // Leaves out the ring frame, so the file holds one frame more than this says. After it the
    // screen shows the first picture again, and a loop can go on from the second frame's offset.
    h.frames = uint16_t(pictures.size());
    h.width = uint16_t(width);
    h.height = uint16_t(height);
    h.speed = speed_ms;
    return flic_file(h, frames);
}
