// Texts of the text table used as formats ("DSP_BRGT" holds a "%d"). The
// texts are data, so they never reach printf: only the conversions the
// caller names are filled, in order, and every other '%' is printed as it
// stands ("%%" is one '%').
#pragma once
#include <cstddef>
#include <cstdint>

// One value for a conversion: 'd' (value), 'f' (real) or 's' (text).
struct TextArg {
    char conversion;
    int32_t value;
    double real;
    const char* text;
};

inline TextArg text_arg_d(int32_t v) { return TextArg{'d', v, 0.0, nullptr}; }
inline TextArg text_arg_f(double v) { return TextArg{'f', 0, v, nullptr}; }
inline TextArg text_arg_s(const char* s) { return TextArg{'s', 0, 0.0, s}; }

// Writes the format into out (always terminated when size > 0): a '%' with
// optional flags, width and precision followed by the conversion letter of
// the next unused argument takes that argument; the result's length.
int format_table_text(char* out, size_t size, const char* format, const TextArg* args, int count);
