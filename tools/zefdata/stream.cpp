/*
 * Makes the sample data of the stream sequence: a palette, pictures drawn in that palette's index
 * ranges, tones, simple box models and animation records. sample_stream_items collects them and
 * write_sample_stream packs and saves the list, while sample_stream_materials supplies the
 * matching face textures separately. The palette layout is the shared agreement here: moving a
 * range in sample_stream_palette means moving the indices used by the starfield, discs and checker
 * textures too.
 */
#include "tools/zefdata/stream.h"

#include <cmath>

#include "tools/zefdata/hudimages.h"
#include "tools/zefdata/wav.h"

namespace {

// The tube's ramp: a start colour and eight keys reached in 8 steps each.
const uint8_t RAMP_START[3] = {222, 206, 90};
// The last key equals RAMP_START, so the ramp closes on itself and can be cycled without a jump in
// colour.
const uint8_t RAMP_KEYS[8][3] = {{140, 123, 33},  {123, 49, 8},    {198, 165, 132}, {132, 123, 140},
                                 {214, 198, 231}, {198, 165, 132}, {123, 49, 8},    {222, 206, 90}};

const uint8_t HAZE[3] = {40, 60, 120};

// Read by both sample_stream_materials and sample_stream_items, so a model's face name and the
// texture made for it come from the same row and cannot drift apart.
const struct {
    const char* model;
    const char* texture;
    float size;
} MODELS[] = {{"VOSK", "VOSKSKIN", 1.0f},  {"BONES", "BONESKIN", 1.1f}, {"PROFSHIP", "SHIPSKIN", 2.0f},
              {"GUNTA", "GUNTSKIN", 1.5f}, {"SWH150", "HEALSKIN", 0.6f}};

// Scrambles a pixel number into well-spread bits without any stored state, so the starfield comes
// out the same on every run.
uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    return x ^ (x >> 16);
}

// A disc of radius r in a size x size picture: 0 outside, brighter to the
// centre from the first to the last index.
Bytes disc(int size, float r, uint8_t first, uint8_t last) {
    Bytes b;
    const float c = (size - 1) / 2.0f;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            // Distance from the centre as a fraction of r. For size 64 and r 31 the centre lies
            // between pixels at 31.5, so the four middle pixels have d near 0.023 and a range of
            // 228..255 peaks at 254.
            const float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) / r;
            put_u8(b, d >= 1.0f ? 0 : uint8_t(lround(first + (last - first) * (1.0f - d))));
        }
    return b;
}

}  // namespace

Bytes sample_stream_palette() {
    Bytes p(768, 0);
    uint8_t from[3] = {RAMP_START[0], RAMP_START[1], RAMP_START[2]};
    int n = 64;
    for (const auto& key : RAMP_KEYS) {
        // Step 0 writes the starting colour itself and step 7 stops one eighth short of the key,
        // which then opens the next run. Eight keys of 8 steps fill entries 64 to 127.
        for (int j = 0; j < 8; j++, n++)
            for (int k = 0; k < 3; k++) p[3 * n + k] = uint8_t((from[k] * (8 - j) + key[k] * j) / 8);
        for (int k = 0; k < 3; k++) from[k] = key[k];
    }
    // Every fourth ramp colour over the haze at the walls' four strongest
    // weights, so that their blends find colours of their own.
    for (int r = 0; r < 16; r++)
        for (int w = 0; w < 4; w++) {
            // Parts of 256 kept from the ramp colour, the rest being haze. Red of entry 64 is 222,
            // so weight 90 gives (222 * 90 + 40 * 166) / 256 = 103. The ramp loop must have run
            // before this.
            static const int weights[4] = {90, 80, 60, 40};
            for (int k = 0; k < 3; k++)
                p[3 * (128 + 4 * r + w) + k] =
                    uint8_t((p[3 * (64 + 4 * r) + k] * weights[w] + HAZE[k] * (256 - weights[w])) / 256);
        }
    // The largest values are 244 for the haze half and 255 for the greys, so no channel wraps at i
    // = 31.
    for (int i = 0; i < 32; i++) {
        p[3 * (192 + i)] = uint8_t(HAZE[0] + 4 * i);
        p[3 * (192 + i) + 1] = uint8_t(HAZE[1] + 5 * i);
        p[3 * (192 + i) + 2] = uint8_t(HAZE[2] + 4 * i);
        for (int k = 0; k < 3; k++) p[3 * (224 + i) + k] = uint8_t(100 + 5 * i);
    }
    return p;
}

Bytes sample_stream_starfield() {
    Bytes b;
    for (int y = 0; y < 360; y++)
        for (int x = 0; x < 600; x++) {
            uint32_t h = hash(uint32_t(y * 600 + x) + 77u);
            // A dim blue haze in bands, and about one star in 160 pixels.
            uint8_t haze = uint8_t(192 + (((x / 40) + (y / 30)) % 3));
            put_u8(b, h % 160 == 0 ? uint8_t(224 + h % 32) : haze);
        }
    return b;
}

ObjectDesc sample_stream_model(const char* texture, float s) {
    ObjectDesc d;
    d.face_names.push_back(texture);
    d.parts.push_back(box_part("BODY", {-0.6f * s, -0.35f * s, -0.25f * s}, {0.6f * s, 0.35f * s, 0.25f * s}, 0));
    d.parts.push_back(box_part("NOSE", {0.6f * s, -0.12f * s, -0.1f * s}, {0.9f * s, 0.12f * s, 0.1f * s}, -250));
    return d;
}

Bytes stream_anim_item(const AnimRecord& a) { return bni_item(0, anim_record(a)); }

std::vector<MtiMaterial> sample_stream_materials() {
    std::vector<MtiMaterial> list = sample_sequence_materials();
    uint8_t base = 64;
    for (const auto& m : MODELS) {
        // Bases run 64, 76, 88, 100, 112, so even the last base + 8, 120, stays inside the ramp
        // entries 64..127; a sixth model would pass that end.
        list.push_back(mti_texture(m.texture, MTI_WRAP, 16, 16, checker_texels(16, 16, 4, base, uint8_t(base + 8))));
        base = uint8_t(base + 12);
    }
    return list;
}

std::vector<BniItem> sample_stream_items() {
    std::vector<BniItem> items;
    items.push_back({"PAL", sample_stream_palette()});
    items.push_back({"BG", bni_image(600, 360, sample_stream_starfield())});
    // Indices 196..223 fall in the palette's haze-to-pale-blue range.
    items.push_back({"PLANET", bni_image(SAMPLE_STREAM_PLANET_SIZE, SAMPLE_STREAM_PLANET_SIZE,
                                         disc(SAMPLE_STREAM_PLANET_SIZE, 47.0f, 196, 223))});
    // Indices 228..255 fall in the palette's greys, ending at white.
    items.push_back({"LIGHT", bni_image(SAMPLE_STREAM_LIGHT_SIZE, SAMPLE_STREAM_LIGHT_SIZE,
                                        disc(SAMPLE_STREAM_LIGHT_SIZE, 31.0f, 228, 255))});
    WavSpec spec;
    const struct {
        const char* name;
        double hz;
        uint32_t ms;
    } sounds[] = {{"WIND", 90, 1500},  {"HITSIDE", 160, 150}, {"HURT1", 300, 120}, {"HURT2", 330, 120},
                  {"HURT3", 360, 120}, {"HURT4", 390, 120},   {"HURT5", 420, 120}, {"HURT6", 450, 120},
                  {"HURT7", 480, 120}, {"RESCUE", 660, 600},  {"APPLE", 990, 200}};
    for (const auto& s : sounds) items.push_back({s.name, write_tone_wav(spec, s.hz, 0.4, s.ms)});
    for (BniItem& hud : sample_hud_images())
        if (hud.name == "SC_STAT" || hud.name == "SC_BSTAT" || hud.name == "SNIP_TXT") items.push_back(hud);
    for (const auto& m : MODELS)
        items.push_back({m.model, object_model_block(sample_stream_model(m.texture, m.size), true)});
    const struct {
        const char* name;
        int32_t frames;
    } anims[] = {{"GUNTANIM", 20}, {"SWHANM", 30}, {"BONESANIM", SAMPLE_BONES_FRAMES},
                 {"VOSKANIM", 30}, {"FL_HVR", 20}, {"FL_WAVE", 20}};
    for (const auto& a : anims) {
        // A fresh record for each animation, so nothing but the frame count differs from the
        // defaults.
        AnimRecord r;
        r.frames = a.frames;
        items.push_back({a.name, stream_anim_item(r)});
    }
    return items;
}

bool write_sample_stream(const std::string& dir) {
    return write_file(data_file_path(dir, "STREAM\\STREAM.BNI"), make_bni(sample_stream_items()));
}
