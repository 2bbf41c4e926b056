// The hidden typed words and the letter transform that stores them and the
// command-line option words.
#pragma once

// The transform of the first length characters of word into out (length + 1
// bytes): letters stay letters a..z, digits stay digits, the rest is copied.
void scramble_word(int length, const char* word, char* out);

// Once a level frame: the words typed since the last frame are matched.
void check_hidden_words();
