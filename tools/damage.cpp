// zef-damage DATA FILE SEED [random|header|value]: one seeded change to one
// file of a data folder (in place), and a line on standard output saying
// what changed: the file, the offset, the old and the new bytes or value,
// and the kind of change. Without a kind the seed picks one: value changes
// most often, as they are the ones a reader can take for good data.
//
//   random  1-4 bytes anywhere in the file, each set to a random byte other
//           than the one it held.
//   header  one of the file's first eight 32-bit words set to 0, -1,
//           INT_MAX or INT_MIN.
//   value   a value the file holds set to NaN, +inf, -inf, 1e30, -1e30,
//           3e38 or -3e38 (a float), or to its type's largest value, -1
//           or (a 32-bit word) its smallest value (an integer).
//
// Where the values lie: the file is walked by the layouts the data tools
// write (tools/zefdata: dti.h, cmi.h, mto.h, mti.h, bni.h, mesh.h,
// object.h, alanim.h, fti.h, lbb.h, gif.h, zefcfg.h, packetfile.h), and
// only the fields those layouts name as numbers are candidates: positions,
// boxes and headings, model vertices, pivots and texel pairs, mesh planes,
// counts, sizes, perspective values, glyph metrics, animation speeds and
// frame counts, picture sizes. A candidate word is taken only when what it
// holds reads as such a value (a float of ordinary size, or an integer
// below 2^16 in size), so names, pixels and padding are never picked.
// Script streams are byte-coded: there the candidates are the immediate
// operands (the source byte 3, then the four bytes of the value) and the
// floats whose low 16 mantissa bits are clear (the script's own constants,
// -6.0, 0.5, 120.0), outside the model blocks the directory names.
// ZEF.CFG: the number of a "key = number" line. A save (.SAV) is opened
// with its key and step, a word that holds something (not 0), or one that
// the load reads as a number where 0 is a value (an arena reference, a
// count), of one of its packets after SAVE (the level-start and mid-level records; THMB's
// picture excepted) is changed, and the file is written back scrambled
// with its sum right, so that the change reaches the packet readers; its
// "header" is the GAME packet.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tools/zefdata/bytes.h"
#include "tools/zefdata/packetfile.h"

namespace {

struct Field {
    size_t at;
    int width;  // 1, 2 or 4 bytes
    bool is_float;
    int group;
};

std::vector<uint8_t> bytes;
std::vector<Field> fields;
// The kind of record the walk is in (GROUP_ names): a change picks a kind
// first, then a field of it, so that the few values of one kind (a
// material's perspective, a save's camera) are not drowned by the many of
// another (mesh vertices, the aliens of a save).
enum { GROUP_RECORDS, GROUP_MATERIALS, GROUP_MODELS, GROUP_ANIMS, GROUP_MESH, GROUP_SCRIPTS, GROUP_PICTURES };
int group = GROUP_RECORDS;

bool inside(size_t at, size_t n) { return at <= bytes.size() && n <= bytes.size() - at; }
uint32_t u16_at(size_t at) { return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8; }
uint32_t u32_at(size_t at) { return u16_at(at) | u16_at(at + 2) << 16; }
float f32_at(size_t at) {
    uint32_t w = u32_at(at);
    float f;
    memcpy(&f, &w, 4);
    return f;
}

void add(size_t at, int width, bool is_float) {
    if (inside(at, size_t(width))) fields.push_back({at, width, is_float, group});
}

// A float of ordinary size: 2^-30 .. 2^30 in magnitude.
bool ordinary_float(uint32_t w) {
    const uint32_t e = (w >> 23) & 0xFF;
    return (w & 0x7FFFFFFF) != 0 && e >= 97 && e <= 157;
}
bool small_int(uint32_t w) { return w != 0 && int32_t(w) >= -65536 && int32_t(w) <= 65536; }
bool text_like(uint32_t w) {
    bool letter = false;
    for (int i = 0; i < 4; i++) {
        const uint32_t c = (w >> (8 * i)) & 0xFF;
        if (c != 0 && (c < 0x20 || c > 0x7E)) return false;
        letter |= (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
    return letter;
}

// A word of a record area whose type the layout leaves to the value (the
// DTI's sections mix i32 and f32 fields): taken by what it holds.
void add_word(size_t at) {
    if (!inside(at, 4)) return;
    const uint32_t w = u32_at(at);
    if (text_like(w)) return;
    if (ordinary_float(w))
        add(at, 4, true);
    else if (small_int(w))
        add(at, 4, false);
}
void add_words(size_t from, size_t to) {
    for (size_t at = from; at + 4 <= to && inside(at, 4); at += 4) add_word(at);
}
// Known floats and integers: taken when they hold a value of their kind.
void add_float(size_t at) {
    if (inside(at, 4) && ordinary_float(u32_at(at))) add(at, 4, true);
}
void add_floats(size_t at, size_t count) {
    for (size_t i = 0; i < count; i++) add_float(at + 4 * i);
}
void add_int(size_t at, int width) {
    if (!inside(at, size_t(width))) return;
    const uint32_t v = width == 4 ? u32_at(at) : width == 2 ? u16_at(at) : bytes[at];
    if (v != 0 && (width < 4 || small_int(v))) add(at, width, false);
}

// An object description (object.h) from at, ending at or before end: its
// counts, pivots, vertices, texel pairs and reference points. The offset
// after it, or 0 when the bytes do not hold one.
size_t walk_object(size_t at, size_t end, bool full) {
    const size_t start = fields.size();
    auto fail = [&]() {
        fields.resize(start);
        return size_t(0);
    };
    if (!inside(at, 4) || at + 4 > end) return fail();
    const uint32_t names = u32_at(at);
    if (names > 1024) return fail();
    add_int(at, 4);
    at += 4 + 16 * size_t(names);
    uint32_t parts = 1;
    if (full) {
        if (!inside(at, 4) || (parts = u32_at(at)) > 256) return fail();
        add_int(at, 4);
        at += 4;
    }
    for (uint32_t p = 0; p < parts; p++) {
        if (full) {
            add_floats(at + 12, 3);
            at += 24;
        }
        if (!inside(at, 4) || at + 4 > end) return fail();
        const uint32_t v = u32_at(at);
        if (v > 65535 || 12 * size_t(v) > end - at) return fail();
        add_int(at, 4);
        add_floats(at + 4, 3 * size_t(v));
        at += 4 + 12 * size_t(v);
        if (!inside(at, 4) || at + 4 > end) return fail();
        const uint32_t t = u32_at(at);
        if (t > 65535 || 36 * size_t(t) > end - at) return fail();
        add_int(at, 4);
        for (uint32_t i = 0; i < t; i++) add_floats(at + 4 + 36 * size_t(i) + 8, 6);
        at += 4 + 36 * size_t(t);
        if (full) at += 24;
    }
    at += 24;
    if (!inside(at, 4) || at + 4 > end) return fail();
    const uint32_t c = u32_at(at);
    if (c > 4096 || 12 * size_t(c) > end - at - 4) return fail();
    add_int(at, 4);
    add_floats(at + 4, 3 * size_t(c));
    return at + 4 + 12 * size_t(c);
}

// A model block: the u32 form flag (1 full, 0 short), then the object.
size_t walk_model_block(size_t at, size_t end) {
    group = GROUP_MODELS;
    if (!inside(at, 4) || u32_at(at) > 1) return 0;
    return walk_object(at + 4, end, u32_at(at) == 1);
}

// An animation record (alanim.h): speed, track count, frames, the track
// offsets and the root motion.
void walk_anim_record(size_t at, size_t end) {
    group = GROUP_ANIMS;
    if (!inside(at, 12) || at + 12 > end) return;
    add_float(at);
    add_int(at + 4, 4);
    add_int(at + 8, 4);
    const uint32_t tracks = u32_at(at + 4), frames = u32_at(at + 8);
    if (tracks > 256 || frames > 100000) return;
    const size_t root = at + 12 + 4 * size_t(tracks);
    for (uint32_t i = 0; i < tracks; i++) add_int(at + 12 + 4 * size_t(i), 4);
    for (size_t i = 0; i < 3 * size_t(frames) && root + 4 * i + 4 <= end; i++) add_float(root + 4 * i);
}

// A mesh block (mesh.h): node planes, texel pairs, vertices and the counts.
void walk_mesh(size_t at, size_t end) {
    group = GROUP_MESH;
    if (!inside(at, 4) || at + 4 > end) return;
    const uint32_t names = u32_at(at);
    if (names > 4096) return;
    add_int(at, 4);
    at += 4 + 10 * size_t(names) + (names % 2 ? 2 : 0);
    if (!inside(at, 4)) return;
    const uint32_t nodes = u32_at(at);
    if (nodes > 65535 || 44 * size_t(nodes) > end - at) return;
    add_int(at, 4);
    for (uint32_t i = 0; i < nodes; i++) add_floats(at + 4 + 44 * size_t(i), 4);
    at += 4 + 44 * size_t(nodes);
    if (!inside(at, 4)) return;
    const uint32_t triangles = u32_at(at);
    if (triangles > 65535 || 36 * size_t(triangles) > end - at) return;
    add_int(at, 4);
    for (uint32_t i = 0; i < triangles; i++) add_floats(at + 4 + 36 * size_t(i) + 8, 6);
    at += 4 + 36 * size_t(triangles);
    if (!inside(at, 4)) return;
    const uint32_t vertices = u32_at(at);
    if (vertices > 65535 || 12 * size_t(vertices) > end - at) return;
    add_int(at, 4);
    add_floats(at + 4, 3 * size_t(vertices));
}

// A material list image (mti.h) at base: the count, each record's flags,
// colour or perspective values and texture header offset, and the texture
// headers' sizes and frame counts.
void walk_materials(size_t base, size_t end) {
    group = GROUP_MATERIALS;
    if (!inside(base + 16, 4)) return;
    const uint32_t count = u32_at(base + 16);
    if (count > 4096 || 24 * size_t(count) > end - base) return;
    add_int(base + 16, 4);
    for (uint32_t i = 0; i < count; i++) {
        const size_t r = base + 20 + 24 * size_t(i);
        if (!inside(r, 24)) return;
        const int32_t flags = int32_t(u32_at(r + 8));
        add_int(r + 8, 4);
        if (flags == -1) {
            add_int(r + 12, 4);
            continue;
        }
        add_float(r + 12);
        add_float(r + 16);
        add_int(r + 20, 4);
        const size_t head = base + u32_at(r + 20);
        if (head >= end) continue;
        if (flags & 0x30000) {
            add_int(head, 2);
            add_int(head + 4, 2);
            add_int(head + 6, 2);
        } else {
            add_int(head, 2);
            add_int(head + 2, 2);
        }
    }
}

// The level data (dti.h): every word of the start section, the teleport
// and arena tables and the hotspot lists, up to the palette block.
void walk_dti() {
    const size_t base = 4;
    if (!inside(base + 16, 20)) return;
    const size_t start = base + u32_at(base + 16), palette = base + u32_at(base + 28);
    if (start < base + 36 || palette > bytes.size() || palette < start) return;
    add_words(start, palette);
}

// The level script (cmi.h): the model blocks of the enemy types and the
// immediate values of the command streams around them.
void walk_cmi() {
    const size_t base = 4;
    size_t at = base + 16;
    std::vector<std::pair<size_t, size_t>> models;
    std::vector<size_t> model_starts;
    for (int d = 0; d < 4; d++) {
        if (!inside(at, 4)) return;
        const uint32_t n = u32_at(at);
        if (n > 4096) return;
        at += 4;
        for (uint32_t i = 0; i < n; i++) {
            if (!inside(at, 1)) return;
            const size_t l = bytes[at];
            if (!inside(at + 1 + l, 4)) return;
            const uint32_t offset = u32_at(at + 1 + l);
            if (d == 1 && offset != 0) model_starts.push_back(base + offset);
            at += 1 + l + 4;
        }
    }
    const size_t data = at;
    for (size_t m : model_starts) {
        const size_t end = walk_model_block(m, bytes.size());
        if (end) models.push_back({m, end});
    }
    auto in_model = [&](size_t o) {
        for (const auto& m : models)
            if (o + 4 > m.first && o < m.second) return true;
        return false;
    };
    group = GROUP_SCRIPTS;
    for (size_t o = data; o + 4 <= bytes.size(); o++) {
        if (in_model(o)) continue;
        const uint32_t w = u32_at(o);
        const bool immediate = o > data && bytes[o - 1] == 3 && (ordinary_float(w) || small_int(w));
        const bool constant = ordinary_float(w) && (w & 0xFFFF) == 0 && ((w >> 23) & 0xFF) >= 112 &&
                              ((w >> 23) & 0xFF) <= 150;
        if (immediate || constant) add(o, 4, ordinary_float(w));
    }
}

// The arena overlay archive (mto.h): per block its materials, models,
// animations and mesh.
void walk_mto() {
    if (!inside(20, 4)) return;
    const uint32_t count = u32_at(20);
    if (count > 1024) return;
    for (uint32_t i = 0; i < count; i++) {
        const size_t entry = 24 + 12 * size_t(i);
        if (!inside(entry, 12)) return;
        const size_t record = u32_at(entry + 8);
        if (!inside(record, 4)) continue;
        const size_t block = record + 4, end = std::min(bytes.size(), block + size_t(u32_at(record)));
        if (!inside(block, 16)) continue;
        walk_materials(block + 16, end);
        const size_t second = block + 4 + u32_at(block);
        if (inside(second, 12)) {
            const uint32_t anims = u32_at(second), models = u32_at(second + 4);
            if (anims < 1024 && models < 1024) {
                for (uint32_t k = 0; k < anims + models; k++) {
                    const size_t e = second + 12 + 12 * size_t(k);
                    if (!inside(e, 12)) break;
                    const size_t item = second + u32_at(e + 8);
                    if (k < anims)
                        walk_anim_record(item, end);
                    else
                        walk_model_block(item, end);
                }
            }
        }
        walk_mesh(block + u32_at(block + 8), end);
    }
}

// An image bundle (bni.h): per item by what it holds, a model (a model
// block, or a header word and the block or the bare object), an image's size, the front end's still (palette, then the size), an
// animation (its header word, then the record), else its header word.
void walk_bni() {
    const size_t base = 4;
    if (!inside(base, 4)) return;
    const uint32_t count = u32_at(base);
    if (count > 4096 || 16 * size_t(count) > bytes.size()) return;
    std::vector<size_t> starts;
    for (uint32_t i = 0; i < count && inside(base + 4 + 16 * size_t(i), 16); i++)
        starts.push_back(base + u32_at(base + 4 + 16 * size_t(i) + 12));
    for (size_t item : starts) {
        size_t end = bytes.size();
        for (size_t s : starts)
            if (s > item && s < end) end = s;
        if (!inside(item, 4) || end - item < 4) continue;
        const size_t size = end - item;
        // A model item: the model block, or a header word and the block or
        // the bare object (full or short form).
        const size_t before = fields.size();
        bool model = false;
        for (int form = 0; form < 4 && !model; form++) {
            const size_t model_end = form == 0   ? walk_model_block(item, end)
                                     : form == 1 ? walk_model_block(item + 4, end)
                                                 : walk_object(item + 4, end, form == 2);
            model = model_end && end - model_end < 4;
            if (!model) fields.resize(before);
        }
        if (model) continue;
        const size_t picture = size_t(u16_at(item)) * u16_at(item + 2);
        group = GROUP_PICTURES;
        if (4 + picture <= size && size - (4 + picture) < 4) {
            add_int(item, 2);
            add_int(item + 2, 2);
            continue;
        }
        if (size >= 772) {
            const size_t still = size_t(u16_at(item + 768)) * u16_at(item + 770);
            if (772 + still <= size && size - (772 + still) < 4) {
                add_int(item + 768, 2);
                add_int(item + 770, 2);
                continue;
            }
        }
        if (inside(item + 4, 12) && ordinary_float(u32_at(item + 4)) && u32_at(item + 8) < 256 &&
            u32_at(item + 12) > 0 && u32_at(item + 12) < 100000) {
            walk_anim_record(item + 4, end);
            continue;
        }
        group = GROUP_RECORDS;
        add_int(item, 4);
    }
}

// The font and text table (fti.h): the proportional fonts' glyph offsets
// and each glyph's ascent, descent and width.
void walk_fti() {
    const size_t base = 4;
    if (!inside(base, 4)) return;
    const uint32_t count = u32_at(base);
    if (count > 4096) return;
    for (uint32_t i = 0; i < count; i++) {
        const size_t e = base + 4 + 12 * size_t(i);
        if (!inside(e, 12)) return;
        const std::string key(reinterpret_cast<const char*>(&bytes[e]), strnlen(reinterpret_cast<const char*>(&bytes[e]), 8));
        if (key != "FONTSML" && key != "FONTBIG") continue;
        const size_t font = base + u32_at(e + 8);
        for (int c = 0; c < 256; c++) {
            const size_t o = font + 4 * size_t(c);
            if (!inside(o, 4) || u32_at(o) == 0) continue;
            add_int(o, 4);
            const size_t glyph = font + u32_at(o);
            for (int k = 0; k < 3; k++) add_int(glyph + size_t(k), 1);
        }
    }
}

// A GIF (gif.h): the screen size and the first image's place and size.
void walk_gif() {
    if (!inside(0, 13) || memcmp(bytes.data(), "GIF", 3) != 0) return;
    add_int(6, 2);
    add_int(8, 2);
    size_t at = 13 + ((bytes[10] & 0x80) ? 3 * (size_t(2) << (bytes[10] & 7)) : 0);
    while (inside(at, 1) && bytes[at] == 0x21) {
        at += 2;
        while (inside(at, 1) && bytes[at] != 0) at += 1 + bytes[at];
        at++;
    }
    if (inside(at, 10) && bytes[at] == 0x2C)
        for (int k = 0; k < 4; k++) add_int(at + 1 + 2 * size_t(k), 2);
}

// An animation (FLC): frames, width, height and the frame delay.
void walk_flc() {
    for (size_t at : {6, 8, 10}) add_int(at, 2);
    add_int(16, 4);
}

// ZEF.CFG: the numbers of "key = number" lines, as text.
struct TextValue {
    size_t at, length;
};
std::vector<TextValue> cfg_values() {
    std::vector<TextValue> out;
    size_t line = 0;
    while (line < bytes.size()) {
        size_t end = line;
        while (end < bytes.size() && bytes[end] != '\n') end++;
        size_t eq = line;
        while (eq < end && bytes[eq] != '=') eq++;
        if (eq < end) {
            size_t v = eq + 1;
            while (v < end && (bytes[v] == ' ' || bytes[v] == '\t')) v++;
            size_t ve = v;
            while (ve < end && bytes[ve] != '\r' && bytes[ve] != ' ' && bytes[ve] != '\t') ve++;
            const std::string text(bytes.begin() + long(v), bytes.begin() + long(ve));
            char* stop = nullptr;
            if (!text.empty()) strtod(text.c_str(), &stop);
            if (!text.empty() && stop && *stop == 0) out.push_back({v, ve - v});
        }
        line = end + 1;
    }
    return out;
}

std::string upper_extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    std::string e = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : e) c = char(toupper(static_cast<unsigned char>(c)));
    return e;
}

void find_values(const std::string& ext) {
    if (ext == "DTI") walk_dti();
    if (ext == "CMI") walk_cmi();
    if (ext == "MTO") walk_mto();
    if (ext == "MTI") walk_materials(4, bytes.size());
    if (ext == "BNI") walk_bni();
    if (ext == "FTI") walk_fti();
    if (ext == "GIF") walk_gif();
    if (ext == "FLC") walk_flc();
    if (ext == "LBB") {
        add_int(768, 2);
        add_int(770, 2);
    }
}

std::mt19937 rng;
int below(int n) { return int(rng() % uint32_t(n)); }

std::string hex_bytes(size_t at, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02X", bytes[at + i]);
        s += b;
    }
    return s;
}

void put_word(size_t at, int width, uint32_t v) {
    for (int i = 0; i < width; i++) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A kind of record the file holds, then one of its fields.
const Field& pick_field() {
    std::vector<int> groups;
    for (const Field& f : fields)
        if (std::find(groups.begin(), groups.end(), f.group) == groups.end()) groups.push_back(f.group);
    const int g = groups[size_t(below(int(groups.size())))];
    std::vector<size_t> of_group;
    for (size_t i = 0; i < fields.size(); i++)
        if (fields[i].group == g) of_group.push_back(i);
    return fields[of_group[size_t(below(int(of_group.size())))]];
}

// Sets one field to a special value of its kind (never the value it holds);
// says which. 3e38 is finite but near the float's limit: a product or a sum
// on it becomes an infinity on its way to an int.
std::string change_field(const Field& f) {
    char line[160];
    if (f.is_float) {
        static const float SPECIAL[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 3e38f, -3e38f};
        static const char* const NAMES[] = {"nan", "+inf", "-inf", "1e30", "-1e30", "3e38", "-3e38"};
        const int k = below(7);
        const float old = f32_at(f.at);
        uint32_t w;
        memcpy(&w, &SPECIAL[k], 4);
        put_word(f.at, 4, w);
        snprintf(line, sizeof line, "offset %zu: f32 %g -> %s (value)", f.at, double(old), NAMES[k]);
        return line;
    }
    // The type's largest value, -1 (all bits) and, for a 32-bit word, its
    // smallest: the first of them, from the seed's pick on, that the field
    // does not hold.
    const uint32_t old = f.width == 4 ? u32_at(f.at) : f.width == 2 ? u16_at(f.at) : bytes[f.at];
    const uint32_t top = f.width == 4 ? 0x7FFFFFFFu : f.width == 2 ? 0x7FFFu : 0x7Fu;
    const uint32_t all = f.width == 4 ? 0xFFFFFFFFu : f.width == 2 ? 0xFFFFu : 0xFFu;
    static const char* const NAMES[] = {"max", "-1", "min"};
    const uint32_t values[] = {top, all, 0x80000000u};
    const int count = f.width == 4 ? 3 : 2;
    int k = below(count);
    while (values[k] == old) k = (k + 1) % count;
    put_word(f.at, f.width, values[k]);
    snprintf(line, sizeof line, "offset %zu: i%d %d -> %s (value)", f.at, 8 * f.width,
             f.width == 4 ? int32_t(old) : int(old), NAMES[k]);
    return line;
}

// n distinct bytes of from..to, each set to a byte it did not hold: a
// change the reader sees (a random byte equal to the old one, or a second
// pick of one offset putting it back, changed nothing).
std::string random_bytes(size_t from, size_t to) {
    const size_t n = std::min<size_t>(size_t(1 + below(4)), to - from);
    std::vector<size_t> taken;
    std::string out;
    while (taken.size() < n) {
        const size_t at = from + size_t(rng() % uint32_t(to - from));
        if (std::find(taken.begin(), taken.end(), at) != taken.end()) continue;
        const std::string old = hex_bytes(at, 1);
        bytes[at] = uint8_t(bytes[at] + 1 + below(255));
        out += (taken.empty() ? "" : ", ") + std::string("offset ") + std::to_string(at) + ": " + old + " -> " +
               hex_bytes(at, 1);
        taken.push_back(at);
    }
    return out + " (random)";
}

std::string header_word(size_t base, size_t words) {
    static const uint32_t WORDS[] = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u};
    const size_t at = base + 4 * size_t(below(int(words)));
    const std::string old = hex_bytes(at, 4);
    const int k = below(4);
    put_word(at, 4, WORDS[u32_at(at) == WORDS[k] ? (k + 1) % 4 : k]);
    return "offset " + std::to_string(at) + ": " + old + " -> " + hex_bytes(at, 4) + " (header)";
}

std::string damage_cfg(const std::string& kind) {
    if (kind != "value") return kind == "random" ? random_bytes(0, bytes.size()) : header_word(0, std::min<size_t>(8, bytes.size() / 4));
    std::vector<TextValue> values = cfg_values();
    if (values.empty()) return "";
    // An integer setting gets integers at and past the limit, a decimal one
    // the float specials.
    static const char* const INTEGERS[] = {"2147483647", "-1", "99999999999", "-2147483648"};
    static const char* const DECIMALS[] = {"nan", "inf", "-inf", "1e30", "3e38", "-3e38"};
    const TextValue v = values[size_t(below(int(values.size())))];
    const std::string old(bytes.begin() + long(v.at), bytes.begin() + long(v.at + v.length));
    const bool decimal = old.find_first_of(".eE") != std::string::npos;
    const char* now = decimal ? DECIMALS[below(6)] : INTEGERS[below(4)];
    bytes.erase(bytes.begin() + long(v.at), bytes.begin() + long(v.at + v.length));
    bytes.insert(bytes.begin() + long(v.at), now, now + strlen(now));
    size_t key = v.at;
    while (key > 0 && bytes[key - 1] != '\n') key--;
    std::string name(bytes.begin() + long(key), bytes.begin() + long(v.at));
    while (!name.empty() && (name.back() == ' ' || name.back() == '=' || name.back() == '\t')) name.pop_back();
    return "setting " + name + ": " + old + " -> " + now + " (value)";
}

// The words of a saved record that the load takes as numbers where 0 is a
// value like any other: the references to an arena by its byte offset from
// the arena table (0 the first arena's), and GAME's deaths and air strikes
// called (a level-start save holds little else the load reads). These are
// candidates even when they hold nothing.
std::vector<size_t> zero_candidates(const std::string& tag) {
    if (tag == "ALIE") return {96, 700};
    if (tag == "DAMP") return {76, 168, 308, 356, 360, 368};
    if (tag == "BULL") return {24};
    if (tag == "FAND") return {4};
    if (tag == "GAME") return {16, 20};
    return {};
}

// The names a saved record holds (the hero's two music names, 12 bytes
// each): text, never a number, whatever the bytes after a name's end hold.
bool in_name(const std::string& tag, size_t at) { return tag == "DAMP" && at + 4 > 372 && at < 396; }

// A save: the change goes inside a packet after SAVE, and the file is
// written back with its key, step and sum.
std::string damage_save(const std::string& kind) {
    uint8_t key = 0, step = 0;
    std::vector<PacketSpec> packets;
    if (!read_save_file(bytes, &key, &step, &packets)) return "";
    std::vector<size_t> data;
    size_t game = packets.size();
    for (size_t i = 0; i < packets.size(); i++) {
        if (packets[i].tag == "GAME") game = i;
        if (packets[i].tag != "SAVE" && packets[i].tag != "THMB" && packets[i].tag != "SEND" && packets[i].payload.size() >= 4)
            data.push_back(i);
    }
    if (data.empty() || game == packets.size()) return "";
    // A tag first, then one of its packets (a save holds an ALIE packet
    // for every alien and one of most others).
    std::vector<std::string> tags;
    for (size_t i : data)
        if (std::find(tags.begin(), tags.end(), packets[i].tag) == tags.end()) tags.push_back(packets[i].tag);
    const std::string tag = tags[size_t(below(int(tags.size())))];
    std::vector<size_t> of_tag;
    for (size_t i : data)
        if (packets[i].tag == tag) of_tag.push_back(i);
    const size_t p = kind == "header" ? game : of_tag[size_t(below(int(of_tag.size())))];
    std::vector<uint8_t> kept;
    kept.swap(bytes);
    bytes = packets[p].payload;
    std::string what;
    if (kind == "random") {
        what = random_bytes(0, bytes.size());
    } else if (kind == "header") {
        what = header_word(0, std::min<size_t>(2, bytes.size() / 4));
    } else {
        // The packet's words that hold something (the records' unused
        // slots are zero); a packet of zeros: any word, a float or an
        // integer.
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
            if (u32_at(at) != 0 && !in_name(tag, at)) add(at, 4, ordinary_float(u32_at(at)));
        for (size_t at : zero_candidates(tag))
            if (at + 4 <= bytes.size() && u32_at(at) == 0) add(at, 4, false);
        for (size_t at = 0; fields.empty() && at + 4 <= bytes.size(); at += 4) add(at, 4, below(2) == 0);
        what = change_field(pick_field());
    }
    packets[p].payload = bytes;
    bytes = write_save_file(key, step, packets);
    // Which of a tag's packets, counted from 0 in the file's order, when
    // there are more than one (a save holds an ALIE packet for each alien).
    size_t nth = 0;
    for (size_t i = 0; i < p; i++) nth += packets[i].tag == packets[p].tag;
    const bool many = std::count_if(packets.begin(), packets.end(), [&](const PacketSpec& q) { return q.tag == packets[p].tag; }) > 1;
    return "packet " + packets[p].tag + (many ? " #" + std::to_string(nth) : "") + " " + what;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        fprintf(stderr, "usage: zef-damage DATA FILE SEED [random|header|value]\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/" + argv[2];
    rng.seed(uint32_t(strtoul(argv[3], nullptr, 10)));
    std::string kind;
    if (argc == 5) {
        kind = argv[4];
    } else {
        const int k = below(8);
        kind = k == 0 ? "random" : k == 1 ? "header" : "value";
    }
    if (kind != "random" && kind != "header" && kind != "value") {
        fprintf(stderr, "zef-damage: no change kind %s\n", kind.c_str());
        return 2;
    }
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        fprintf(stderr, "zef-damage: cannot read %s\n", path.c_str());
        return 1;
    }
    for (int c; (c = fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
    fclose(f);
    if (bytes.size() < 8) {
        fprintf(stderr, "zef-damage: %s is too short to change\n", path.c_str());
        return 1;
    }
    const std::string ext = upper_extension(argv[2]);
    std::string what;
    if (ext == "CFG") {
        what = damage_cfg(kind);
    } else if (ext == "SAV") {
        what = damage_save(kind);
    } else if (kind == "random") {
        what = random_bytes(0, bytes.size());
    } else if (kind == "header") {
        what = header_word(0, std::min<size_t>(8, bytes.size() / 4));
    } else {
        find_values(ext);
        if (!fields.empty()) what = change_field(pick_field());
    }
    if (what.empty()) {
        fprintf(stderr, "zef-damage: no %s change found in %s\n", kind.c_str(), argv[2]);
        return 1;
    }
    f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
        fprintf(stderr, "zef-damage: cannot write %s\n", path.c_str());
        return 1;
    }
    printf("%s %s\n", argv[2], what.c_str());
    return 0;
}
