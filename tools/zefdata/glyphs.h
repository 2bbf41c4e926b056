// A small pixel font drawn in code: every printable ASCII character on a grid
// of 5 columns by 8 rows. Row 6 is the baseline row; row 7 holds descenders.
// The sample fonts of the text table are made from it at several sizes.
#pragma once

constexpr int GLYPH_COLUMNS = 5;
constexpr int GLYPH_ROWS = 8;
constexpr int GLYPH_BASELINE_ROW = 6;

// True when the design of character code c sets the pixel; codes without a
// design (controls, the space, codes above 126) set none.
bool glyph_pixel(int c, int column, int row);
// True when the design of c sets any pixel.
bool glyph_has_pixels(int c);
