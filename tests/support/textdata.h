// Text tables and a view for the text tests: tables are built with zefdata
// and installed through the real check; the view lives in a memory block.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "main/app/memblock.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "tests/support/viewbuffer.h"
#include "tools/zefdata/fti.h"

// The view buffer inside a small memory block, made once per test program.
inline void ensure_text_view() { ensure_view_buffer(); }

// Installs a table for as long as it lives; the bytes are followed by the
// zero byte that use_text_table expects.
struct TextTableFixture {
    Bytes bytes;
    TextTableFixture() = default;
    explicit TextTableFixture(const std::vector<FtiItem>& items) { use(items); }
    void use(const std::vector<FtiItem>& items) {
        bytes = make_fti_table(items);
        bytes.push_back(0);
        use_text_table(bytes.data(), uint32_t(bytes.size() - 1), "MISC\\ZEFFONT.FTI");
    }
    ~TextTableFixture() { forget_text_table(); }
};

// A proportional glyph of the given rows ('.' transparent, '0'..'9' and
// 'a'..'f' colours) with its ascent; the width is that of the rows.
inline FontGlyph glyph_of(int ascent, const std::vector<std::string>& rows) {
    FontGlyph g;
    g.present = true;
    g.ascent = ascent;
    g.descent = int(rows.size()) - ascent - 1;
    g.width = rows.empty() ? 0 : int(rows[0].size());
    for (const std::string& r : rows)
        for (char ch : r) g.pixels.push_back(ch == '.' ? 0 : uint8_t(ch <= '9' ? ch - '0' : ch - 'a' + 10));
    return g;
}

// A font with glyphs for the given characters only.
inline Bytes font_of(const std::vector<std::pair<char, FontGlyph>>& glyphs) {
    std::vector<FontGlyph> all(256);
    for (const auto& [c, g] : glyphs) all[uint8_t(c)] = g;
    return make_proportional_font(all);
}
