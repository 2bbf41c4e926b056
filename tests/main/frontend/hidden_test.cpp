/*
 * Checks scramble_word against a table of known results and shows that the shift of a character
 * depends on its distance from the end of the part taken.
 */
#include "main/frontend/hidden.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string scrambled(const char* word, int length = -1) {
    char out[64];
    memset(out, '#', sizeof out);
    int n = length < 0 ? int(strlen(word)) : length;
    scramble_word(n, word, out);
    EXPECT_EQ(out[n], 0) << "terminated after the length";
    return out;
}

// The results fit a shift of 11 for the last character plus 7 for each step back: in as486, 6 + 11
// ends in 7 and 8 + 18 ends in 6. Punctuation stays but still takes a step.
TEST(ScrambleWord, LettersStayLettersAndDigitsStayDigits) {
    struct Case {
        const char* word;
        const char* want;
    } cases[] = {
        {"nocheck", "oipnduv"}, {"NOCHECK", "oipnduv"}, {"as486", "ny967"}, {"a-b c.", "u-h u."},
        {"", ""},              {"zzzz", "fyrk"},        {"9999", "1470"},
    };
    for (const Case& c : cases) EXPECT_EQ(scrambled(c.word), c.want) << c.word;
}

TEST(ScrambleWord, TheShiftCountsFromTheLastCharacterTaken) {
    // The same character gets another shift at each distance from the end.
    std::string a = scrambled("aaaaaaaaaaaaaaaaaaaaaaaaaa");
    for (size_t i = 0; i + 1 < a.size(); i++) EXPECT_NE(a[i], a[i + 1]) << i;
    EXPECT_EQ(scrambled("abcdef", 3), scrambled("abc"));
    EXPECT_NE(scrambled("abcdef", 3), scrambled("abcdef").substr(0, 3));
    for (char c : a) EXPECT_TRUE(c >= 'a' && c <= 'z');
}

}  // namespace
