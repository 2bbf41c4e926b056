// The font and text table, the three bitmap fonts, text drawing into the view
// buffer, and the error and text screens that wait for a key.
//
// The table is read whole at start-up and looked up by keys of at most 8
// characters. Items: zero-terminated texts (a line break is the two
// characters backslash and n), the fonts "F8", "FONTSML" and "FONTBIG", the
// system colours "SYS_PAL", the menu arrow "ARROW", the click "SND_PUSH" and
// the language word "LANG".
//
// draw_f8_glyph, draw_big_text, draw_small_text and draw_big_text_scaled have
// a form per back-end (game_soft's in soft/text.cpp). Every drawing routine
// keeps its pixels inside the view; a null text draws nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct FtiEntry {
    char name[8];     // zero-padded; 8 characters have no terminator
    uint32_t offset;  // from the table start
};
#pragma pack(pop)
static_assert(sizeof(FtiEntry) == 12);
static_assert(offsetof(FtiEntry, offset) == 8);

constexpr int FTI_KEY_SIZE = 8;
constexpr int F8_FONT_BYTES = 256 * 8;
constexpr int FONT_OFFSETS_BYTES = 256 * 4;  // a proportional font's offset table
constexpr int FONT_GLYPH_HEADER = 3;         // ascent, descent, width
constexpr int SYS_PAL_BYTES = 64 * 3;
constexpr int BIG_MISSING_ADVANCE = 6;       // the pen's move for a character without glyph
constexpr int SMALL_MISSING_ADVANCE = 4;

// The table (its count) in game memory, or null before it is loaded.
extern uint8_t* fti_table;
extern uint32_t fti_table_size;
// The file the table was read from, for the messages about its items.
extern char fti_table_name[64];

// Reads the table with read_bin_hd into game memory and checks it.
void load_text_table(const char* name);
// Makes bytes[0..size) the table after checking it: a directory or a font
// that does not fit the bytes is "Error in data in %s" with the name. The byte
// at bytes[size] must be readable and 0, so that every text ends in memory.
void use_text_table(uint8_t* bytes, uint32_t size, const char* name);
// The same check without a report: true when the table can be used.
bool check_text_table(const uint8_t* bytes, uint32_t size);
// Forgets the table and the font bindings (tests; the game never drops it).
void forget_text_table();

// The item of the key (at most its first 8 characters take part). Without a
// table: "Font table not initialized!" on standard output and null. A
// missing key is "Error finding %s" and exit code 999.
char* find_fti_entry(const char* key);
// The same with null for a missing key.
char* lookup_fti_entry(const char* key);

// Font bindings: "F8", "FONTSML", "FONTBIG". Every drawing routine binds them
// on first use while fonts_bound is clear.
extern const uint8_t* font_f8;
extern const uint8_t* font_small;
extern const uint8_t* font_big;
extern int fonts_bound;
void bind_fonts();
// The glyph of code c in a proportional font (its 3-byte header), or null.
const uint8_t* font_glyph(const uint8_t* font, int c);

// ---- drawing (game_soft: soft/text.cpp) ----
void draw_f8_glyph(int c, int colour, int x, int y);
void draw_big_text(int frame, int x, int y, const char* text);
void draw_small_text(int frame, int x, int y, const char* text);
void draw_big_text_scaled(int frame, int x, int y, const char* text, float scale);

// ---- the hardware programs (d3d/hw/text.cpp) ----
// The item of the key, or the default when the table lacks the key (texts
// that older tables do not have).
const char* get_text_or_default(const char* key, const char* default_text);

// ---- shared by every back-end ----
void draw_f8_text(int colour, int x, int y, const char* text);
int measure_big_text(const char* text);
int measure_small_text(const char* text);
void draw_big_text_centred(int frame, int y, const char* text);
void draw_small_text_centred(int frame, int y, const char* text);
void draw_big_text_scaled_centred(int frame, int y, const char* text, float scale);
void draw_blink_frame(int x1, int y1, int x2, int y2);
// The blink frame of draw_small_text: text drawn from x to end at baseline y.
void draw_small_text_frame(int x, int y, int end, const char* text);

// Both screens clear the view and return at once when there is no table or
// one of them is already waiting; otherwise they draw, present and wait for
// a newly pressed key or a mouse button (or the window's close).
void show_error_screen(const char* message);
void show_text_screen(const char* text);
// Set while one of the two screens waits.
extern int text_screen_waiting;
