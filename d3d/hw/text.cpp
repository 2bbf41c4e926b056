// The hardware programs' forms of the text drawing entry points: the glyph
// walk of every program, each set pixel written into the locked 16-bit
// screen through the colour table. The screen is locked for one text at a
// time and unlocked before its blink frame is drawn. Also the lookup with a
// default the Direct3D programs' screens use.
#include "main/app/text.h"

#include "d3d/hw/screen16.h"
#include "main/app/textwalk.h"

void draw_f8_glyph(int c, int colour, int x, int y) { text_f8_glyph<LockedScreen>(c, colour, x, y); }

void draw_big_text(int frame, int x, int y, const char* text) { text_big<LockedScreen>(frame, x, y, text); }

void draw_small_text(int frame, int x, int y, const char* text) { text_small<LockedScreen>(frame, x, y, text); }

void draw_big_text_scaled(int frame, int x, int y, const char* text, float scale) {
    text_big_scaled<LockedScreen>(frame, x, y, text, scale);
}

const char* get_text_or_default(const char* key, const char* default_text) {
    const char* text = lookup_fti_entry(key);
    return text ? text : default_text;
}
