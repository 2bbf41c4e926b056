// The intermission's teletype from arbitrary texts: the first two bytes are
// the count of characters to show and the y, the rest is the text with its
// escapes (numbers of any size, unknown letters, a backslash at the end).
// Nothing may be read past the text or drawn past the view.
#include <cstdint>
#include <cstring>
#include <vector>

#include "main/frontend/intermission.h"
#include "tests/support/textdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TextTableFixture* table = nullptr;
    if (!table) {
        ensure_text_view();
        table = new TextTableFixture(sample_fti_items());
    }
    if (size < 2) return 0;
    int n = data[0] * 4;
    int y = data[1] + 16;
    // An exactly sized copy with its terminator, so a read past it is caught.
    std::vector<char> text(data + 2, data + size);
    text.push_back(0);
    int done = draw_teletype_text(text.data(), n, y, '_');
    if (done != 0 && done != 1) __builtin_trap();
    return 0;
}
