// The font and text table (.FTI): a length-prefixed blob. The table, with
// offsets from its first byte: u32 count, count entries of an 8-byte key
// (zero-padded; a key of 8 characters has no terminator) and a u32 offset to
// the item, then the items: zero-terminated texts (a line break is the two
// characters backslash and n), the fonts "F8", "FONTSML" and "FONTBIG", the 64
// system colours "SYS_PAL", the menu arrow "ARROW" and other small items.
#pragma once
#include <array>
#include <string>
#include <vector>
#include "tools/zefdata/bytes.h"

constexpr size_t FTI_KEY_FIELD = 8;
constexpr size_t FTI_ENTRY_SIZE = 12;

struct FtiItem {
    std::string key;
    Bytes bytes;
};

// The table without the length prefix; entries in the given order, each item
// placed at the next multiple of 4.
Bytes make_fti_table(const std::vector<FtiItem>& items);
// The whole file.
Bytes make_fti(const std::vector<FtiItem>& items);
// A text item: the characters and a terminator.
Bytes fti_text(const char* text);

// "F8": 256 glyphs of 8 rows, one byte a row (top row first, bit 7 the
// leftmost pixel); the glyph of code c at byte 8c.
typedef std::array<std::array<uint8_t, 8>, 256> F8Glyphs;
Bytes make_f8_font(const F8Glyphs& glyphs);

// A proportional glyph: ascent rows above the baseline row, descent rows
// below it, width bytes a row; (ascent + descent + 1) x width pixels, top row
// first, 0 transparent.
struct FontGlyph {
    bool present = false;
    int ascent = 0, descent = 0, width = 0;
    Bytes pixels;
};
// "FONTSML", "FONTBIG": 256 u32 offsets from the item start (0: no glyph),
// then the glyphs: i8 ascent, i8 descent, u8 width, the rows.
Bytes make_proportional_font(const std::vector<FontGlyph>& glyphs);

// ---- the sample table ----

// Colours of the sample fonts (system palette entries).
constexpr uint8_t SAMPLE_SMALL_TOP = 31;        // white at the top row, greyer toward the baseline
constexpr uint8_t SAMPLE_BIG_TOP = 47;          // bright gold at the top row, darker below
constexpr int SAMPLE_SMALL_SCALE = 2;
constexpr int SAMPLE_BIG_SCALE = 3;

// The built-in pixel font as F8 glyphs (columns 1..5 of each 8-pixel row).
F8Glyphs sample_f8_glyphs();
// The built-in font at a scale: each design pixel a scale x scale square,
// glyphs trimmed to their columns plus one column of space; the space and
// characters without a design have no glyph.
FontGlyph sample_glyph(int c, int scale, uint8_t top_colour);
std::vector<FontGlyph> sample_font(int scale, uint8_t top_colour);
// Entry 0 black, 1 white and 2 grey (the blink frame's pair), then named
// colours, a grey ramp 16..31, a gold ramp 32..47 and a blue ramp 48..63.
Bytes sample_system_palette();
// The menu cursor: a 4-byte header, a sprite list of one (i32 count, i32
// offset from the list), then the run-length sprite of an arrow.
Bytes sample_arrow();
// Every item of the sample table: fonts, colours, arrow and the texts.
std::vector<FtiItem> sample_fti_items();
// "MISC\ZEFFONT.FTI" under dir.
bool write_sample_text_table(const std::string& dir);
