// The letter transform of the hidden words and the command-line option
// words. It lives apart from the words so that the command line's reader
// does not pull in the level the words act on.
#include "main/frontend/hidden.h"

namespace {

// The transform's shift for the last character, and its growth per character
// toward the first.
constexpr int SCRAMBLE_START = 11;
constexpr int SCRAMBLE_STEP = 7;

}  // namespace

void scramble_word(int length, const char* word, char* out) {
    out[length] = 0;
    int shift = SCRAMBLE_START;
    for (int i = length - 1; i >= 0; i--, shift += SCRAMBLE_STEP) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c >= 'a' && c <= 'z')
            out[i] = char('a' + (c - 'a' + shift) % 26);
        else if (c >= '0' && c <= '9')
            out[i] = char('0' + (c - '0' + shift) % 10);
        else
            out[i] = c;
    }
}
