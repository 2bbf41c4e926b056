/*
 * Draws the free fall's sample art by formula and writes it out as five material files, one bundle
 * and one sound set. Small generators return pixels, texels, palettes or meshes by value;
 * sample_fall_materials and sample_fall_bundle wrap them as named entries, and write_sample_fall
 * passes those to the file writers. The palette ties the parts together: images and models hold
 * indices counted from the _BASE constants, so the palette builders must fill the same ranges.
 * Names are the second link, since models refer to textures and pick-up lists to models by name.
 */
#include "tools/zefdata/fall.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/zefdata/alanim.h"
#include "tools/zefdata/fti.h"
#include "tools/zefdata/hudimages.h"
#include "tools/zefdata/mti.h"
#include "tools/zefdata/object.h"
#include "tools/zefdata/soundset.h"
#include "tools/zefdata/spanlist.h"
#include "tools/zefdata/wav.h"

// The leading size counts the closing zero entry too: three names give 12 * 4 = 48, so the item is
// 52 bytes long. An empty name would read as the end of the list and hide the names after it.
Bytes fall_pickup_list(const std::vector<std::string>& names) {
    Bytes b;
    put_u32(b, uint32_t(FALL_PICKUP_NAME * (names.size() + 1)));
    for (const std::string& n : names) put_name(b, n.c_str(), FALL_PICKUP_NAME);
    put_zeros(b, FALL_PICKUP_NAME);
    return b;
}

// No size header goes in front here, unlike the items made by payload_item; a reader takes the
// colours from byte 0.
Bytes fall_palette_item(const Bytes& rgb768) { return rgb768; }

namespace {

// Sample colours: 0..63 the system colours, then ramps of their own.
constexpr uint8_t PLANET_BASE = 64;    // 64..127 sea to land
constexpr uint8_t POD_BASE = 128;      // 128..143 metal
constexpr uint8_t FIRE_BASE = 144;     // 144..175 red to yellow
constexpr uint8_t HERO_BASE = 176;     // 176..191 steel blue
constexpr uint8_t BONES_BASE = 192;    // 192..207 bone
constexpr uint8_t BEACON_BASE = 208;   // 208..223 green light
constexpr uint8_t SKY_BASE = 224;      // 224..255 the opening's moon, earth and nebula (SPACEPAL)

// Components are cut to 8 bits without clamping, so callers keep their formulas within 0..255 or
// use clamp8 first.
void set_rgb(Bytes& p, int i, int r, int g, int b) {
    p[size_t(3 * i)] = uint8_t(r);
    p[size_t(3 * i + 1)] = uint8_t(g);
    p[size_t(3 * i + 2)] = uint8_t(b);
}

// Holds what both kinds of palette share. Entries 64..127 and 224..255 stay black here: the fall's
// palette then fills the first range, the opening's fills both.
Bytes base_palette() {
    Bytes p(768, 0);
    Bytes sys = sample_system_palette();
    // Copies at most 64 colours (192 bytes), so a longer system palette can't run into the ramps;
    // after a shorter one the remaining entries stay black.
    memcpy(p.data(), sys.data(), sys.size() < 192 ? sys.size() : 192);
    for (int i = 0; i < 16; i++) {
        set_rgb(p, POD_BASE + i, 90 + 8 * i, 90 + 8 * i, 100 + 9 * i);
        set_rgb(p, HERO_BASE + i, 40 + 8 * i, 60 + 9 * i, 120 + 8 * i);
        set_rgb(p, BONES_BASE + i, 120 + 8 * i, 110 + 8 * i, 80 + 7 * i);
        set_rgb(p, BEACON_BASE + i, 20 + 4 * i, 100 + 10 * i, 20 + 6 * i);
    }
    for (int i = 0; i < 32; i++) set_rgb(p, FIRE_BASE + i, 160 + 3 * i, 20 + 7 * i, 10 + 2 * i);
    return p;
}

// The limits are applied before the cast because converting a double outside the range of uint8_t
// is undefined in C++.
uint8_t clamp8(double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// A disc of the ramp from base (count colours), lit from the upper left; 0
// outside.
Bytes lit_disc(int w, int h, uint8_t base, int count) {
    Bytes px(size_t(w) * h, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Pixel centres are mapped to -1..1 on both axes, hence the half: with w = 16, column
            // 0 gives -0.9375 and column 15 gives 0.9375. An image that isn't square gets an
            // ellipse.
            double dx = (x + 0.5) / w * 2 - 1, dy = (y + 0.5) / h * 2 - 1;
            double d = dx * dx + dy * dy;
            // Must come before the light is computed, as the square root of 1 - d would have no
            // real value outside the disc.
            if (d > 1) continue;
            // Treats the disc as a ball: the root is the surface's height toward the viewer,
            // weighed against a light from the upper left. Near the centre light is about 0.85, so
            // with 16 colours k is int(0.85 * 15) = 12.
            double light = 0.5 + 0.5 * (-dx * 0.5 - dy * 0.5 + std::sqrt(1 - d) * 0.7);
            int k = int(light * (count - 1));
            px[size_t(y) * w + x] = uint8_t(base + (k < 0 ? 0 : k >= count ? count - 1 : k));
        }
    return px;
}

// The flare: values 1..18 rising to the centre, so that slot 10 + 8 + p
// stays among the glow tables.
Bytes flare_pixels(int size, int peak) {
    Bytes px(size_t(size) * size, 0);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            double dx = (x + 0.5) / size * 2 - 1, dy = (y + 0.5) / size * 2 - 1;
            double d = std::sqrt(dx * dx + dy * dy);
            // The peak itself isn't reached, since an even size has no pixel at the exact centre:
            // size 32 with peak 18 has d = 0.044 at best, which gives int(17.2) = 17.
            if (d < 1) px[size_t(y) * size + x] = uint8_t(1 + (peak - 1) * (1 - d));
        }
    return px;
}

Bytes space_picture() {
    Bytes px(600 * 360, 0);
    // A fixed seed and a generator of its own make the star field the same on every run and
    // platform; the unsigned arithmetic wraps by definition.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int y = 0; y < 360; y++)
        for (int x = 0; x < 600; x++) {
            // A faint band of nebula across the picture.
            double band = std::exp(-std::pow((y - 120 - 40 * std::sin(x / 90.0)) / 50.0, 2));
            // Uses the upper half of the sky ramp, which sample_space_palette colours as nebula.
            // The cut at 0.2 starts the band at index 243, and its middle line reaches 255, the
            // last index a byte can hold.
            if (band > 0.2) px[size_t(y) * 600 + x] = uint8_t(SKY_BASE + 16 + int(band * 15));
        }
    // Stars come after the nebula so that they show on top of it. They take indices 16..31 from
    // the system colours, and two may fall on the same pixel.
    for (int i = 0; i < 700; i++) {
        int x = int(next() % 600), y = int(next() % 360);
        px[size_t(y) * 600 + x] = uint8_t(16 + next() % 16);
    }
    return px;
}

Bytes skull_pixels(int size) {
    Bytes px(size_t(size) * size, 0);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            double dx = (x + 0.5) / size * 2 - 1, dy = (y + 0.5) / size * 2 - 1;
            // dy grows downward, so adding 0.15 lifts the head. Its lowest point is at dy = 0.55,
            // just where the gaps between the teeth begin.
            bool head = dx * dx + (dy + 0.15) * (dy + 0.15) / 0.7 < 0.7;
            bool jaw = std::fabs(dx) < 0.4 && dy > 0.3 && dy < 0.85;
            bool eye = std::pow(std::fabs(dx) - 0.32, 2) + std::pow(dy + 0.1, 2) < 0.04;
            bool tooth = jaw && dy > 0.55 && int((dx + 1) * 10) % 2 == 0;
            if ((head || jaw) && !eye && !tooth) px[size_t(y) * size + x] = 31;
        }
    return px;
}

// ---- models ----

ObjectDesc figure(const char* texture, int16_t body, int16_t limbs, float size) {
    ObjectDesc d;
    // Without a texture the name list stays empty, and the caller has to pass colour codes for all
    // parts.
    if (texture) d.face_names = {texture};
    const float s = size;
    // The order matters: figure_anim picks the body, arms and legs by the indices 0, 2 and 3. z
    // points up, from the legs at -3.6 to the top of the head at 2.5, times size. A code is 0 for
    // the texture or a negated palette index, such as -188 for HERO_BASE + 12.
    d.parts = {box_part("BODY", {-0.5f * s, -0.9f * s, -2.0f * s}, {0.5f * s, 0.9f * s, 1.5f * s}, body),
               box_part("HEAD", {-0.5f * s, -0.5f * s, 1.6f * s}, {0.5f * s, 0.5f * s, 2.5f * s}, body),
               box_part("ARMS", {-0.3f * s, -3.2f * s, 0.6f * s}, {0.3f * s, 3.2f * s, 1.2f * s}, limbs),
               box_part("LEGS", {-0.3f * s, -1.6f * s, -3.6f * s}, {0.3f * s, 1.6f * s, -2.0f * s}, limbs)};
    return d;
}

ObjectDesc single_box(const char* name, MeshVec lo, MeshVec hi, int16_t code) {
    ObjectDesc d;
    d.parts = {box_part(name, lo, hi, code)};
    return d;
}

// The explosion: a square in the y-z plane, both sides, its texture across it.
ObjectDesc explosion_quad() {
    ObjectDesc d;
    d.face_names = {"EXPLODE"};
    ObjectPart p;
    p.vertices = {{0, -3, -3}, {0, 3, -3}, {0, 3, 3}, {0, -3, 3}};
    // The last two triangles repeat the first two with reversed winding, which is what makes the
    // square visible from both sides.
    static const uint16_t tris[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
    // Coordinates are in texels and run to 31 because the EXPLODE strip has frames of 32 x 32.
    // They are looked up by vertex, so both sides share them.
    static const float uv[4][2] = {{0, 0}, {31, 0}, {31, 31}, {0, 31}};
    for (const auto& t : tris) {
        MeshTriangle m;
        for (int k = 0; k < 3; k++) {
            m.v[k] = t[k];
            m.uv[k][0] = uv[t[k]][0];
            m.uv[k][1] = uv[t[k]][1];
        }
        m.code = 0;
        p.triangles.push_back(m);
    }
    d.parts = {p};
    return d;
}

// A matrix track that swings the part about the model's x axis.
AnimTrack swing_track(const ObjectPart& part, int frames, double degrees) {
    AnimTrack t;
    t.part = part.name;
    // The track carries its own copy of the part's vertices, so it has to be built from the same
    // description as the model it moves.
    for (const MeshVec& v : part.vertices) t.base.insert(t.base.end(), {v.x, v.y, v.z});
    t.rotation_shift = 1;      // 1.0 is 16384
    t.translation_shift = 8;   // 1.0 is 128
    for (int f = 0; f < frames; f++) {
        // One full sine over all frames lets the last frame lead back into the first, and frame 0
        // is the rest pose. With 25 degrees and 16 frames, frame 4 is the far end: c = 14848 and s
        // = 6924.
        double a = degrees * std::sin(6.283185307 * f / frames) * 0.017453292519943295;
        int16_t c = int16_t(16384 * std::cos(a)), s = int16_t(16384 * std::sin(a));
        // Three rows of four, each with its translation last. The translations are 0, so the part
        // turns about the model's origin and not about a joint of its own.
        t.matrices.push_back({16384, 0, 0, 0, 0, c, int16_t(-s), 0, 0, s, c, 0});
    }
    return t;
}

// Expects a description from figure, whose part order it relies on. Legs swing against the arms at
// half the angle: for 60 degrees with spin_body the arms get 60, the legs -30 and the body 20. The
// head has no track.
Bytes figure_anim(const ObjectDesc& d, int frames, double degrees, bool spin_body) {
    AnimRecord a;
    a.frames = frames;
    a.tracks.push_back(swing_track(d.parts[2], frames, degrees));
    a.tracks.push_back(swing_track(d.parts[3], frames, -degrees / 2));
    if (spin_body) a.tracks.push_back(swing_track(d.parts[0], frames, degrees / 3));
    return anim_record(a);
}

// Puts the payload's own length in the item header. Data that already has its header, as from
// fall_pickup_list, must not pass through here.
Bytes payload_item(const Bytes& payload) { return bni_item(uint32_t(payload.size()), payload); }

void add_model(std::vector<BniItem>& items, const char* name, const ObjectDesc& d, bool full) {
    items.push_back({name, payload_item(object_description(d, full))});
}

void add_models(std::vector<BniItem>& items) {
    // These two descriptions are kept because the animations below need the same vertices as the
    // models.
    const ObjectDesc hero = figure("VOSKTEX", 0, -(HERO_BASE + 12), 1.0f);
    const ObjectDesc bones = figure(nullptr, -(BONES_BASE + 10), -(BONES_BASE + 4), 1.1f);
    add_model(items, "VOSK", hero, true);
    add_model(items, "MISSILE", single_box("BODY", {-0.4f, -2.0f, -0.4f}, {0.4f, 2.0f, 0.4f}, -(FIRE_BASE + 6)), true);
    add_model(items, "CHUTE", single_box("CANOPY", {-3, -3, 3}, {3, 3, 3.6f}, -(FIRE_BASE + 28)), true);
    add_model(items, "BONES", bones, true);
    struct Pickup {
        const char* name;
        bool full;
    };
    static const Pickup pickups[] = {
        {"SW_BONES", false}, {"SW_GATT", false},  {"SW_HGREN", false}, {"SW_HBOMB", false}, {"SW_HOME", false},
        {"SW_LGREN", false}, {"SW_SGREN", false}, {"SW_SHOT", false},  {"SW_H01", false},   {"SW_H25", false},
        {"SW_H50", false},   {"SW_H100", false},  {"SW_DUMMY", true},  {"SW_H150", true},   {"SW_THUMP", true},
        {"SW_TWIST", true},  {"SW_INTER", true},  {"SW_KEY", false},
    };
    int k = 0;
    for (const Pickup& p : pickups) {
        // Varies the colours so that neighbours in the table differ: k = 0 gives -142, k = 1 gives
        // -220 and k = 2 gives -140.
        const int16_t code = int16_t(-(k % 2 ? BEACON_BASE + 12 : POD_BASE + 14 - k % 4));
        add_model(items, p.name, single_box(p.full ? "BODY" : "", {-1.2f, -1.2f, -1.2f}, {1.2f, 1.2f, 1.2f}, code),
                  p.full);
        k++;
    }
    add_model(items, "EXPLODE", explosion_quad(), false);
    items.push_back({"VOSKANIM", payload_item(figure_anim(hero, 16, 25, false))});
    items.push_back({"VOSK_HIT", payload_item(figure_anim(hero, 12, 60, true))});
    items.push_back({"BONESANM", payload_item(figure_anim(bones, 10, 35, false))});
}

Bytes image(int w, int h, const Bytes& px) { return bni_image(uint16_t(w), uint16_t(h), px); }

// ---- textures ----

// The planet: sea and land from a sum of waves, a landing area of plain
// ground about column 512.
Bytes planet_texels(int level) {
    Bytes px(1024 * 1024);
    for (int y = 0; y < 1024; y++)
        for (int x = 0; x < 1024; x++) {
            double h = std::sin(x * 0.011 + level) + std::sin(y * 0.013 + 2 * level) + 0.6 * std::sin((x + y) * 0.031) +
                       0.3 * std::sin((x - 2 * y) * 0.07 + level);
            // The four waves add up to at most 2.9 either way, so this maps them onto 0..63; h = 0
            // gives k = 31. The level shifts the phases, which gives each level its own coastline.
            int k = int((h + 2.9) / 5.8 * 63);
            // Covers columns 453..571 from row 151 down. Shades 44..47 lie in the land part of the
            // fall's palette, which starts at 29, and change every 16 rows: y = 160 gives 46.
            if (std::abs(x - 512) < 60 && y > 150) k = 44 + (y / 16) % 4;  // the landing strip
            px[size_t(y) * 1024 + x] = uint8_t(PLANET_BASE + (k < 0 ? 0 : k > 63 ? 63 : k));
        }
    return px;
}

Bytes pod_texels() {
    Bytes px(64 * 1024);
    // Shades fall off from the middle column to the sides, and alternate bands of 8 rows differ by
    // one step: column 0 has 133 in row 0 and 134 in row 8. The remainder keeps the index within
    // the 16 metal colours.
    for (int y = 0; y < 1024; y++)
        for (int x = 0; x < 64; x++) px[size_t(y) * 64 + x] = uint8_t(POD_BASE + (15 - std::abs(x - 32) / 3 + (y / 8) % 2) % 16);
    return px;
}

// A beacon that blinks over the eight frames.
Bytes landing_frame(int k, int w, int h) {
    Bytes px(size_t(w) * h, 0);
    // The ring's radius grows from 0.3 at k = 0 to 1.0 at k = 4 and shrinks again to 0.475 at k =
    // 7, so frame 0 can follow without a jump.
    double r = 0.3 + 0.7 * (k < 4 ? k : 8 - k) / 4.0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double dx = (x + 0.5) / w * 2 - 1, dy = (y + 0.5) / h * 2 - 1;
            double d = std::sqrt(dx * dx + dy * dy);
            // The two limits differ because the frames are 64 x 48: each leaves a cross arm two
            // pixels thick.
            bool ring = std::fabs(d - r) < 0.08, cross = std::fabs(dx) < 0.04 || std::fabs(dy) < 0.05;
            if (ring || (cross && d < 1)) px[size_t(y) * w + x] = uint8_t(BEACON_BASE + int(15 * (1 - d * 0.5)));
        }
    return px;
}

Bytes tone(double hz, uint32_t ms) {
    WavSpec spec;
    spec.bits = 8;
    spec.rate = 11025;
    return write_tone_wav(spec, hz, 0.5, ms);
}

}  // namespace

std::vector<MtiMaterial> sample_fall_materials(int level) {
    // The sequence's materials come first and the fall's own are appended to them.
    std::vector<MtiMaterial> list = sample_sequence_materials();
    char name[16];
    snprintf(name, sizeof name, "LEVEL%d", level);
    list.push_back(mti_texture(name, 0, 1024, 1024, planet_texels(level)));
    snprintf(name, sizeof name, "POD%d", level);
    list.push_back(mti_texture(name, 0, 64, 1024, pod_texels()));
    // k counts from 0 but the names from 1, so level 2 has L2_C0001 to L2_C0008. MTI_KEY goes with
    // pictures whose background is index 0.
    for (int k = 0; k < 8; k++) {
        snprintf(name, sizeof name, "L%d_C%04d", level, k + 1);
        list.push_back(mti_texture(name, MTI_KEY, 64, 48, landing_frame(k, 64, 48)));
    }
    // The names EXPLODE and VOSKTEX must match the face names in explosion_quad and in the hero's
    // figure.
    list.push_back(mti_strip("EXPLODE", MTI_KEY, 32, 32, 8, disc_strip_texels(32, 32, 8, 0.2f, 1.0f, false, FIRE_BASE + 20)));
    list.push_back(mti_texture("VOSKTEX", MTI_WRAP, 16, 16, checker_texels(16, 16, 4, HERO_BASE + 6, HERO_BASE + 10)));
    return list;
}

Bytes sample_fall_palette(int level) {
    Bytes p = base_palette();
    for (int i = 0; i < 64; i++) {
        // Sea ends at i = 28 (t = 0.444) and land starts at i = 29 (t = 0.460). The level enters
        // only the land's red and blue, so the sea looks alike in all levels.
        double t = i / 63.0;
        // Sea (deep to shallow), then land; each level its own tint.
        if (t < 0.45)
            set_rgb(p, PLANET_BASE + i, clamp8(10 + 60 * t), clamp8(30 + 200 * t), clamp8(90 + 250 * t));
        else
            set_rgb(p, PLANET_BASE + i, clamp8(60 + 180 * (t - 0.45) + 15 * level), clamp8(150 - 60 * (t - 0.45)),
                    clamp8(40 + 10 * level));
    }
    return p;
}

// Reuses 64..127 for the earth, where the fall has its planet. EARTH and MOON are drawn with these
// ranges, so they need this palette and not a level's.
Bytes sample_space_palette() {
    Bytes p = base_palette();
    for (int i = 0; i < 16; i++) set_rgb(p, SKY_BASE + i, 100 + 9 * i, 100 + 9 * i, 95 + 8 * i);    // moon
    for (int i = 0; i < 16; i++) set_rgb(p, SKY_BASE + 16 + i, 20 + 4 * i, 10 + 2 * i, 40 + 6 * i);  // nebula
    for (int i = 0; i < 64; i++) set_rgb(p, PLANET_BASE + i, 10 + i, 40 + 2 * i, 120 + 2 * i);     // earth
    return p;
}

Bytes sample_zoom_frame(int k) {
    std::vector<SpanListRow> rows;
    constexpr int EDGE = 24;  // groups on each side
    for (int r = 0; r < 180; r++) {
        SpanListRow row;
        // Centres the row in -1..1: row 0 gives -0.994 and row 179 gives 0.994.
        const double dy = (2 * r + 1 - 180) / 180.0;
        for (int i = 0; i < 4 * EDGE; i++) {
            const double dx = (i + 0.5 - 300) / 300.0;
            const double d = std::sqrt(dx * dx + dy * dy * 0.8);
            int w = 1 + int(d > 0.7 ? (d - 0.7) * 14 : 0);
            // A larger k moves the ripple outward, and its period of 4 divides 16, so frame 15
            // leads back to frame 0. Past 0.7, d * 24 is above 16.8 and stays positive after
            // taking off k. Example: row 90, i = 0 has weight 5 in frame 0 and 7 in frame 3.
            if (int(d * 24 - k) % 4 == 0 && d > 0.7) w += 2;
            row.left.push_back(uint8_t(w > 12 ? 12 : w));
        }
        // The right edge mirrors the left, so the weights rise toward both sides.
        row.right.assign(row.left.rbegin(), row.left.rend());
        // The middle takes the groups the edges leave: 150 - 48 = 102.
        row.middle = 150 - 2 * EDGE;
        rows.push_back(row);
    }
    return span_list(rows);
}

std::vector<std::string> sample_fall_pickups(int level) {
    static const std::vector<std::string> lists[5] = {
        {"SW_H25", "SW_GATT", "SW_H25"},
        {"SW_H50", "SW_HGREN", "SW_SGREN"},
        {"SW_H25", "SW_HOME", "SW_LGREN", "SW_H50"},
        {"SW_H100", "SW_HBOMB", "SW_SHOT"},
        {"SW_H50", "SW_HOME", "SW_GATT", "SW_H100", "SW_KEY"},
    };
    // Levels count from 1. Level 6 would get the first list again, but level 0 would index before
    // the array. The names need a model of the same name in add_models.
    return lists[(level - 1) % 5];
}

std::vector<BniItem> sample_fall_bundle() {
    std::vector<BniItem> items;
    char name[16];
    for (int n = 1; n <= 5; n++) {
        snprintf(name, sizeof name, "FALLP%d", n);
        items.push_back({name, fall_palette_item(sample_fall_palette(n))});
    }
    items.push_back({"SPACEPAL", fall_palette_item(sample_space_palette())});
    items.push_back({"SPACE", image(600, 360, space_picture())});
    items.push_back({"MOON", image(96, 96, lit_disc(96, 96, SKY_BASE, 16))});
    items.push_back({"EARTH", image(256, 256, lit_disc(256, 256, PLANET_BASE, 64))});
    items.push_back({"PICK", image(16, 16, lit_disc(16, 16, BEACON_BASE, 16))});
    for (int i = 1; i <= 3; i++) {
        snprintf(name, sizeof name, "FLARE%d", i);
        items.push_back({name, image(16, 16, flare_pixels(16, 6 * i))});
    }
    items.push_back({"FLARE4", image(32, 32, flare_pixels(32, 18))});
    items.push_back({"SKULL", image(64, 64, skull_pixels(64))});
    // The payload is four 32-bit words, so the header says 16.
    Bytes bang;
    for (uint32_t w : {3u, 1u, 2u, 3u}) put_u32(bang, w);
    items.push_back({"BANG", bni_item(uint32_t(bang.size()), bang)});
    items.push_back(sample_pickup_pictures());
    // Takes just three of the HUD images; the rest of that set stays out of this bundle.
    for (BniItem& i : sample_hud_images())
        if (i.name == "SC_STAT" || i.name == "SC_BSTAT" || i.name == "SNIP_TXT") items.push_back(i);
    for (int k = 0; k < 16; k++) {
        snprintf(name, sizeof name, "ZOOM%04d", k);
        items.push_back({name, payload_item(sample_zoom_frame(k))});
    }
    add_models(items);
    for (int n = 1; n <= 5; n++) {
        snprintf(name, sizeof name, "FALLPU_%d", n);
        items.push_back({name, fall_pickup_list(sample_fall_pickups(n))});
    }
    return items;
}

bool write_sample_fall(const std::string& dir) {
    // Stops at the first file that fails and leaves those already written in place. The path has
    // the folder in it, while write_mti also gets the bare file name.
    for (int level = 1; level <= 5; level++) {
        char name[32], own[16];
        snprintf(name, sizeof name, "FALL3D\\FALL3D_%d.MTI", level);
        snprintf(own, sizeof own, "FALL3D_%d.MTI", level);
        if (!write_mti(data_file_path(dir, name), own, sample_fall_materials(level))) return false;
    }
    std::vector<SoundSetItem> sounds;
    static const char* const names[] = {"EXPLODE1", "EXPLODE2", "R_START", "R_MOVE",  "M_PASS",  "M_LNCH",
                                        "P_CHUTE",  "P_COLL",   "P_FALL",  "Q_HIT1",  "Q_HIT2",  "Q_HIT3",
                                        "Q_HIT4",   "Q_HIT5",   "Q_HIT6",  "Q_HIT7",  "Q_FINISH", "Q_COLL1",
                                        "Q_COLL2",  "Q_SEEN",   "WINDLOOP", "C_GRIND", "BONES"};
    int i = 0;
    for (const char* n : names) {
        const bool loops = !strcmp(n, "WINDLOOP") || !strcmp(n, "C_GRIND");
        // i++ gives each sound its own pitch, from 180 Hz for the first to 994 Hz for the last of
        // the 23. The two loops are flagged 1 and last longer.
        sounds.push_back({n, uint16_t(loops ? 1 : 0), 32767, tone(180 + 37 * i++, loops ? 600 : 120), 0});
    }
    // The sound set is written only if the bundle succeeded.
    return write_file(data_file_path(dir, "FALL3D\\FALL3D.BNI"), make_bni(sample_fall_bundle())) &&
           write_file(data_file_path(dir, "FALL3D\\FALL3D.SNI"), write_sni("FALL3D.SNI", sounds));
}
