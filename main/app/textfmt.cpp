// Formats from the text table, filled only where the caller said.
#include "main/app/textfmt.h"

#include <cstdio>
#include <cstring>

namespace {

// Copies a format to the output character by character and hands a conversion to snprintf only
// when its letter matches the next argument. All output passes through a Writer, which counts
// every character but stores only those that fit.
constexpr int SPEC_DIGITS = 3;  // width and precision are held to 999

struct Writer {
    char* out;
    size_t size;
    size_t length;
    void put(const char* s, size_t n) {
        for (size_t i = 0; i < n; i++, length++)
            if (length + 1 < size) out[length] = s[i];
    }
};

size_t skip_digits(const char* p, size_t i, int* count) {
    *count = 0;
    while (p[i] >= '0' && p[i] <= '9') i++, (*count)++;
    return i;
}

// The length of a conversion at p ('%' included) whose letter is `letter`;
// 0 when p holds no such conversion.
size_t conversion_length(const char* p, char letter) {
    size_t i = 1;
    while (p[i] && strchr("-+ 0#", p[i])) i++;
    int digits;
    i = skip_digits(p, i, &digits);
    if (digits > SPEC_DIGITS) return 0;
    if (p[i] == '.') {
        i = skip_digits(p, i + 1, &digits);
        if (digits > SPEC_DIGITS) return 0;
    }
    return p[i] == letter ? i + 1 : 0;
}

void put_argument(Writer* w, const char* spec, size_t n, const TextArg& a) {
    char fmt[24], piece[1100];
    memcpy(fmt, spec, n);
    fmt[n] = 0;
    int len;
    if (a.conversion == 'd')
        len = snprintf(piece, sizeof piece, fmt, int(a.value));
    else if (a.conversion == 'f')
        len = snprintf(piece, sizeof piece, fmt, a.real);
    else
        len = snprintf(piece, sizeof piece, fmt, a.text ? a.text : "");
    // A piece past 1099 characters is cut, and only the kept part is counted: "%.999f" of 1e308
    // would need 1309.
    if (len > 0) w->put(piece, size_t(len) < sizeof piece ? size_t(len) : sizeof piece - 1);
}

}  // namespace

int format_table_text(char* out, size_t size, const char* format, const TextArg* args, int count) {
    Writer w{out, size, 0};
    int next = 0;
    for (const char* p = format ? format : ""; *p;) {
        if (p[0] == '%' && p[1] == '%') {
            w.put("%", 1);
            p += 2;
            continue;
        }
        size_t n = p[0] == '%' && next < count ? conversion_length(p, args[next].conversion) : 0;
        // 23 characters and the terminator fill fmt. A longer conversion, which takes many flags
        // to make, is printed as it stands and its argument stays unused.
        if (n && n < 24) {
            put_argument(&w, p, n, args[next++]);
            p += n;
        } else {
            w.put(p++, 1);
        }
    }
    // Text that does not fit ends at size - 1, but the return value still counts it: "Level 12"
    // into 5 bytes stores "Leve" and returns 8.
    if (size) out[w.length < size ? w.length : size - 1] = 0;
    return int(w.length);
}
