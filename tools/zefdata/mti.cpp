// Material list writer and the procedural textures of the sample data.
#include "tools/zefdata/mti.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include "tools/zefdata/blob.h"
#include "tools/zefdata/stream.h"

namespace {

// MTI_PLAIN is compared as a whole value and ruled out first, so that its bits are not read as the
// strip or delta flags.
bool animated(int32_t flags) {
    return flags != MTI_PLAIN && (flags & (MTI_STRIP | MTI_DELTA)) != 0;
}

uint32_t word_at(const Bytes& f, size_t w) {
    return uint32_t(f[4 * w]) | uint32_t(f[4 * w + 1]) << 8 | uint32_t(f[4 * w + 2]) << 16 | uint32_t(f[4 * w + 3]) << 24;
}

// One patch from frame a to frame b: header bytes and data words.
void make_patch(const Bytes& a, const Bytes& b, Bytes& head,
                Bytes& data) {
    // Frames are compared in whole 32-bit words, and b must be at least as long as a. With 8 words
    // of which 2, 3 and 6 differ, the start is 2, the runs are (copy 2, skip 2) and (copy 1, skip
    // 0), and data receives three words.
    size_t words = a.size() / 4;
    size_t w = 0;
    while (w < words && word_at(a, w) == word_at(b, w))
        w++;
    Bytes runs;
    // Two equal frames give start 0 and no runs, which is a patch that changes nothing.
    size_t start = w < words ? w : 0;
    while (w < words) {
        uint32_t copy = 0, skip = 0;
        // Counts are single bytes, so long stretches are split: 300 changed words become a copy of
        // 255 with skip 0, then a copy of 45. A long unchanged gap likewise continues in runs
        // whose copy is 0.
        while (w < words && copy < 255 && word_at(a, w) != word_at(b, w)) {
            put_u32(data, word_at(b, w));
            w++;
            copy++;
        }
        while (w < words && skip < 255 && word_at(a, w) == word_at(b, w)) {
            w++;
            skip++;
        }
        // Looks beyond the skip, which stops at 255, to see whether anything still changes.
        // Without this a long unchanged tail would add runs that copy nothing.
        size_t rest = w;
        while (rest < words && word_at(a, rest) == word_at(b, rest))
            rest++;
        bool last = rest == words;
        runs.push_back(uint8_t(copy));
        runs.push_back(uint8_t(last ? 0 : skip));  // the last run's skip is never applied
        if (last)
            break;
    }
    // The start is a word index and the run count a number of pairs, both stored in 16 bits.
    put_u16(head, uint32_t(start));
    put_u16(head, uint32_t(runs.size() / 2));
    head.insert(head.end(), runs.begin(), runs.end());
}

}  // namespace

// Patch i leads from frame i to the next and the last one leads back to frame 0, so the animation
// loops. All frames must have the same size. After the position come all header offsets, all data
// offsets, the headers and then the data.
Bytes delta_anim_block(const std::vector<Bytes>& frames, float position) {
    size_t n = frames.size();
    std::vector<Bytes> heads(n), datas(n);
    for (size_t i = 0; i < n; i++)
        make_patch(frames[i], frames[(i + 1) % n], heads[i], datas[i]);
    Bytes b;
    put_f32(b, position);
    size_t table = b.size();
    // Offsets count from the table, just after the position, and not from the block's start. With
    // two frames the table takes 16 bytes, so the first header is at offset 16.
    size_t offs = table + 8 * n;
    std::vector<uint32_t> head_at(n), data_at(n);
    for (size_t i = 0; i < n; i++) {
        head_at[i] = uint32_t(offs - table);
        offs += heads[i].size();
    }
    for (size_t i = 0; i < n; i++) {
        data_at[i] = uint32_t(offs - table);
        offs += datas[i].size();
    }
    for (size_t i = 0; i < n; i++)
        put_u32(b, head_at[i]);
    for (size_t i = 0; i < n; i++)
        put_u32(b, data_at[i]);
    for (auto& h : heads)
        b.insert(b.end(), h.begin(), h.end());
    for (auto& d : datas)
        b.insert(b.end(), d.begin(), d.end());
    return b;
}

Bytes mti_image(const char* own_name, const std::vector<MtiMaterial>& list) {
    Bytes b;
    put_name(b, own_name, BLOB_NAME_FIELD);
    put_u32(b, uint32_t(list.size()));
    size_t records = b.size();
    // The records' room is reserved first, so that texture data can be appended behind them and
    // its offset is final as soon as it is known.
    b.resize(records + 24 * list.size());
    for (size_t i = 0; i < list.size(); i++) {
        const MtiMaterial& m = list[i];
        Bytes rec;
        put_name(rec, m.name.c_str(), 8);
        put_u32(rec, uint32_t(m.flags));
        if (m.flags == MTI_PLAIN) {
            put_u32(rec, uint32_t(m.colour));
            // Fills the two unused fields, since every record is copied as 24 bytes.
            put_u32(rec, 0);
            put_u32(rec, 0);
        } else {
            put_f32(rec, m.persp_depth);
            put_f32(rec, m.persp_ratio);
            // Taken before anything is appended, so it points at the frame count of an animated
            // texture and at the width of a still one. It counts from the start of this image, its
            // name field included.
            put_u32(rec, uint32_t(b.size()));
            if (animated(m.flags)) {
                put_u16(b, m.frames);
                put_u16(b, 0);
            }
            put_u16(b, m.width);
            put_u16(b, m.height);
            // A strip has all its frames in texels. A delta texture has one frame there and its
            // patches in extra.
            b.insert(b.end(), m.texels.begin(), m.texels.end());
            b.insert(b.end(), m.extra.begin(), m.extra.end());
        }
        // The record is placed by index only now, because the appends above may have moved b's
        // storage.
        memcpy(&b[records + 24 * i], rec.data(), 24);
    }
    return b;
}

Bytes mti_file(const char* own_name, const std::vector<MtiMaterial>& list) {
    return make_blob(mti_image(own_name, list));
}

bool write_mti(const std::string& path, const char* own_name, const std::vector<MtiMaterial>& list) {
    return write_file(path, mti_file(own_name, list));
}

MtiMaterial mti_plain(const char* name, int colour) {
    MtiMaterial m;
    m.name = name;
    m.flags = MTI_PLAIN;
    m.colour = colour;
    return m;
}

MtiMaterial mti_texture(const char* name, int flags, int width, int height, Bytes texels,
                        float persp_depth, float persp_ratio) {
    MtiMaterial m;
    m.name = name;
    m.flags = flags;
    m.width = uint16_t(width);
    m.height = uint16_t(height);
    m.texels = std::move(texels);
    m.persp_depth = persp_depth;
    m.persp_ratio = persp_ratio;
    return m;
}

// The height is that of one frame; texels must hold width * height * frames bytes, one frame after
// another.
MtiMaterial mti_strip(const char* name, int flags, int width, int height, int frames, Bytes texels) {
    MtiMaterial m = mti_texture(name, flags | MTI_STRIP, width, height, std::move(texels));
    m.frames = uint16_t(frames);
    return m;
}

MtiMaterial mti_delta(const char* name, int flags, int width, int height,
                      const std::vector<Bytes>& frames, float start) {
    // The stored picture has to be the frame that the start position names, because the patches
    // build on it. A fraction is dropped, so 1.5 picks frame 1, and start must lie from 0 to below
    // the number of frames.
    MtiMaterial m = mti_texture(name, flags | MTI_DELTA, width, height, frames[size_t(start)]);
    m.frames = uint16_t(frames.size());
    m.extra = delta_anim_block(frames, start);
    return m;
}

// The cell at the origin gets a. With cells of 16, texel (20, 5) lies in cell (1, 0), whose odd
// sum gives b. The cell size must not be 0.
Bytes checker_texels(int width, int height, int cell, uint8_t a, uint8_t b) {
    Bytes t(size_t(width) * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            t[size_t(y) * width + x] = ((x / cell + y / cell) & 1) ? b : a;
    return t;
}

Bytes gradient_texels(int width, int height, uint8_t from, uint8_t to) {
    Bytes t(size_t(width) * height);
    for (int y = 0; y < height; y++) {
        // Dividing by height - 1 makes the last row reach "to" exactly: from 200 to 215 over 32
        // rows, row 16 gives 207 and row 31 gives 215. A single row would divide by zero, so it
        // uses 1 and gets "from".
        int c = from + (to - from) * y / (height > 1 ? height - 1 : 1);
        for (int x = 0; x < width; x++)
            t[size_t(y) * width + x] = uint8_t(c);
    }
    return t;
}

// The radii r0 and r1 are fractions of half the shorter side, reached in the first and last frame
// with even steps between. Texels outside the shape stay 0.
Bytes disc_strip_texels(int width, int height, int frames, float r0, float r1, bool ring,
                                       uint8_t colour) {
    Bytes t(size_t(width) * height * frames, 0);
    float cx = (width - 1) / 2.0f, cy = (height - 1) / 2.0f;
    float half = (width < height ? width : height) / 2.0f;
    for (int f = 0; f < frames; f++) {
        // A single frame keeps r0, which also avoids dividing by zero.
        float k = frames > 1 ? float(f) / float(frames - 1) : 0.0f;
        float r = (r0 + (r1 - r0) * k) * half;
        uint8_t* frame = &t[size_t(f) * width * height];
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                bool in = ring ? (d <= r && d >= r - 1.5f) : d <= r;
                // The shade rises with the distance from the centre by 0 to 3 while the radii are
                // at most 1, so a shape uses four colours from "colour" up. That is why
                // neighbouring bases such as 160, 164 and 168 do not overlap.
                if (in)
                    frame[y * width + x] = uint8_t(colour + int(d * 4 / (half + 1)));
            }
    }
    return t;
}

std::vector<MtiMaterial> mti_effect_textures() {
    std::vector<MtiMaterial> list;
    list.push_back(mti_texture("WMIBTEX", MTI_WRAP, 32, 32, gradient_texels(32, 32, 200, 215)));
    list.push_back(mti_strip("TRAIL", MTI_KEY, 64, 64, 12, disc_strip_texels(64, 64, 12, 0.2f, 1.0f, false, 96)));
    list.push_back(mti_strip("SL_BIG", MTI_KEY, 32, 32, 16, disc_strip_texels(32, 32, 16, 1.0f, 0.1f, false, 160)));
    list.push_back(mti_strip("SL_MED", MTI_KEY, 16, 16, 16, disc_strip_texels(16, 16, 16, 1.0f, 0.1f, false, 164)));
    list.push_back(mti_strip("SL_SMA", MTI_KEY, 8, 8, 8, disc_strip_texels(8, 8, 8, 1.0f, 0.2f, false, 168)));
    list.push_back(mti_strip("SB_MED", MTI_KEY, 16, 16, 16, disc_strip_texels(16, 16, 16, 0.9f, 0.1f, false, 176)));
    list.push_back(mti_strip("SB_SMA", MTI_KEY, 8, 8, 8, disc_strip_texels(8, 8, 8, 0.9f, 0.2f, false, 180)));
    list.push_back(mti_strip("BUBB", MTI_KEY, 16, 16, 8, disc_strip_texels(16, 16, 8, 0.8f, 1.0f, true, 120)));
    list.push_back(mti_strip("BUBB_POP", MTI_KEY, 16, 16, 8, disc_strip_texels(16, 16, 8, 1.0f, 0.3f, true, 120)));
    return list;
}

std::vector<MtiMaterial> sample_level_materials(int level) {
    std::vector<MtiMaterial> list = mti_effect_textures();
    // Each level gets a band of 16 colours, 80 to 95 for level 1. The remainder keeps the highest
    // band at 176 to 191, so base + 15 always fits a byte.
    uint8_t base = uint8_t(64 + 16 * (level % 8));
    list.push_back(mti_texture("WALL", MTI_WRAP, 64, 64, checker_texels(64, 64, 16, base, uint8_t(base + 8))));
    list.push_back(mti_texture("FLOOR", MTI_WRAP, 64, 64, gradient_texels(64, 64, base, uint8_t(base + 15))));
    list.push_back(mti_plain("BLACK", 0));
    // A texture that does not wrap, for the aliens that take bullet holes.
    constexpr int S = SAMPLE_SKIN_SIZE;
    list.push_back(mti_texture("SKIN", 0, S, S, checker_texels(S, S, 8, uint8_t(base + 4), uint8_t(base + 12))));
    // The shared explosion's frames, and the frames of the hall's sprite alien.
    list.push_back(mti_strip("EXPLODE", MTI_KEY, 32, 32, 8, disc_strip_texels(32, 32, 8, 0.3f, 1.0f, false, 224)));
    // The ring shrinks over the four frames with radii 8, 6.4, 4.8 and 3.2.
    list.push_back(mti_strip("SPRITEX", MTI_KEY, 16, 16, 4, disc_strip_texels(16, 16, 4, 1.0f, 0.4f, true, 208)));
    return list;
}

std::vector<MtiMaterial> sample_sequence_materials() {
    std::vector<MtiMaterial> list = mti_effect_textures();
    list.push_back(mti_texture("PANEL", MTI_WRAP, 32, 32, checker_texels(32, 32, 8, 100, 110)));
    return list;
}

// Stops at the first file that fails and returns false; files written before it stay. The name
// stored inside each file is its file name without the folders.
bool write_sample_materials(const std::string& dir) {
    char name[64], own[16];
    for (int level = 1; level <= 6; level++) {
        snprintf(name, sizeof name, "TRAVERSE\\LEVEL%d\\LEVEL%dS.MTI", level, level);
        snprintf(own, sizeof own, "LEVEL%dS.MTI", level);
        if (!write_mti(data_file_path(dir, name), own, sample_level_materials(level)))
            return false;
    }
    return write_mti(data_file_path(dir, "STREAM\\STREAM.MTI"), "STREAM.MTI", sample_stream_materials()) &&
           write_mti(data_file_path(dir, "MISC\\STATS.MTI"), "STATS.MTI", sample_sequence_materials());
}
