// A small pixel font drawn in code: every printable ASCII character, and
// pictures of the special keys the default bindings name (Enter 0x04, Ctrl
// 0x05, Left Shift 0x06, Alt 0x07, Space 0x08, Caps Lock 0x09, the arrows
// up 0x89, left 0x8B, right 0x8C, down 0x8E), on a grid of 5 columns by 8
// rows. Row 6 is the baseline row; row 7 holds descenders.
// The sample fonts of the text table are made from it at several sizes.
#pragma once

constexpr int GLYPH_COLUMNS = 5;
constexpr int GLYPH_ROWS = 8;
constexpr int GLYPH_BASELINE_ROW = 6;

// True when the design of character code c sets the pixel; codes without a
// design (the other controls, the space, the other codes above 126) set none.
bool glyph_pixel(int c, int column, int row);
// True when the design of c sets any pixel.
bool glyph_has_pixels(int c);
