// The hidden typed words and the letter transform that stores them and the
// command-line option words.
#pragma once
#include <cstdint>

// The transform of the first length characters of word into out (length + 1
// bytes): letters stay letters a..z, digits stay digits, the rest is copied.
void scramble_word(int length, const char* word, char* out);

// Once a level frame: the words typed since the last frame are matched.
void check_hidden_words();
// The words against a typed text of 32 characters, oldest first (what
// check_hidden_words does with the typed ring's new text).
void match_hidden_words(const char* typed);
// Teleports the hero to the level's teleport entry of that number; nothing
// when no entry has it or its arena is not one of the level's.
void hidden_teleport(int32_t number);

// The stored (transformed) words, for the tests: the one that acts, by its
// name below; null for an unknown name.
const char* hidden_word_stored(const char* name);
