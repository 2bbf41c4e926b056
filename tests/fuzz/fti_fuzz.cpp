// Font and text tables from arbitrary bytes: a table that passes the check
// has every key found, every item drawn as a text in all three fonts, and no
// glyph read or pixel written outside the table and the view. Odd first bytes
// take the input as a whole table; even ones as a font (both proportional
// fonts) followed by a text, framed by a directory made here, so that glyph
// data is reached often.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "main/app/text.h"
#include "main/app/viewbuf.h"

namespace {

void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

// Directory of F8, FONTSML, FONTBIG and TEXT: the F8 glyphs are the font
// bytes' start, both proportional fonts the font bytes, TEXT the rest.
std::vector<uint8_t> framed_table(const uint8_t* data, size_t size) {
    if (size < 2) return {};
    size_t font_size = size_t(data[0] | data[1] << 8) % (size - 1);  // at most size - 2
    const uint8_t* font = data + 2;
    static const char* const keys[] = {"F8", "FONTSML", "FONTBIG", "TEXT"};
    size_t dir = 4 + 4 * 12;
    std::vector<uint8_t> b(dir, 0);
    put_u32(b, 0, 4);
    size_t f8 = b.size();
    b.resize(f8 + F8_FONT_BYTES, 0);
    memcpy(b.data() + f8, font, font_size < size_t(F8_FONT_BYTES) ? font_size : F8_FONT_BYTES);
    size_t fonts = b.size();
    b.insert(b.end(), font, font + font_size);
    size_t text = b.size();
    b.insert(b.end(), font + font_size, data + size);
    const size_t offsets[] = {f8, fonts, fonts, text};
    for (int i = 0; i < 4; i++) {
        memcpy(b.data() + 4 + 12 * i, keys[i], strlen(keys[i]));
        put_u32(b, 4 + 12 * i + 8, uint32_t(offsets[i]));
    }
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> bytes =
        data[0] & 1 ? std::vector<uint8_t>(data + 1, data + size) : framed_table(data + 1, size - 1);
    size_t table_size = bytes.size();
    bytes.push_back(0);  // the zero byte the loader puts after the table
    if (!check_text_table(bytes.data(), uint32_t(table_size))) return 0;
    static uint8_t* view = static_cast<uint8_t*>(malloc(VIEW_BYTES));
    ViewBuffer = view;
    use_text_table(bytes.data(), uint32_t(table_size), "FUZZ.FTI");
    uint32_t count;
    memcpy(&count, bytes.data(), 4);
    bool fonts = lookup_fti_entry("F8") && lookup_fti_entry("FONTSML") && lookup_fti_entry("FONTBIG");
    for (uint32_t i = 0; i < count && i < 64; i++) {
        char key[9] = {};
        memcpy(key, bytes.data() + 4 + i * sizeof(FtiEntry), 8);
        const char* text = lookup_fti_entry(key);
        if (!text || !fonts) continue;
        int x = int(strlen(text) % 700) - 50;
        draw_f8_text(3, x, 10, text);
        draw_small_text(1, x, 40, text);
        draw_big_text(1, x, 350, text);
        draw_big_text_scaled(1, x, 200, text, 0.5f + float(i % 5));
        draw_big_text_centred(0, 120, text);
        measure_big_text(text);
    }
    forget_text_table();
    return 0;
}
