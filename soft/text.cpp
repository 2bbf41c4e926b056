// game_soft's forms of the text drawing entry points: glyph bytes are copied
// straight into the 8-bit view, 0 bytes left out. Rows and columns that fall
// outside the view are skipped, so a text that runs off an edge loses only
// its pixels there.
#include "main/app/text.h"

#include <cstdint>

#include "main/app/textwalk.h"
#include "main/app/viewbuf.h"

namespace {

struct ViewSink {
    bool ok() const { return ViewBuffer != nullptr; }
    uint8_t* row(int y) { return ViewBuffer + y * VIEW_PITCH; }
    void put(uint8_t* row, int x, uint8_t index) { row[x] = index; }
};

}  // namespace

void draw_f8_glyph(int c, int colour, int x, int y) { text_f8_glyph<ViewSink>(c, colour, x, y); }

void draw_big_text(int frame, int x, int y, const char* text) { text_big<ViewSink>(frame, x, y, text); }

void draw_small_text(int frame, int x, int y, const char* text) { text_small<ViewSink>(frame, x, y, text); }

void draw_big_text_scaled(int frame, int x, int y, const char* text, float scale) {
    text_big_scaled<ViewSink>(frame, x, y, text, scale);
}
