// The font and text table, the font bindings, measuring, centring, the blink
// frame and the two screens that wait for a key.
#include "main/app/text.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "main/app/zeffopen.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "platform/win32.h"
#include "share/readbin.h"

uint8_t* fti_table;
uint32_t fti_table_size;
const uint8_t* font_f8;
const uint8_t* font_small;
const uint8_t* font_big;
int fonts_bound;
int text_screen_waiting;

namespace {

constexpr int SCREEN_TEXT_SIZE = 1024;  // the screens draw a copy of their text
constexpr uint32_t KEY_WAIT_MS = 10;    // between two polls of a key wait

int blink_counter;

const uint8_t* entry_at(const uint8_t* table, uint32_t i) {
    return table + 4 + size_t(i) * sizeof(FtiEntry);
}

bool entry_is(const uint8_t* entry, const char* key) {
    char name[FTI_KEY_SIZE] = {};
    memcpy(name, key, strlen(key));
    return memcmp(entry, name, FTI_KEY_SIZE) == 0;
}

// Every glyph of the font, rows included, lies inside the table.
bool font_fits(const uint8_t* table, uint32_t size, uint32_t item) {
    if (uint64_t(item) + FONT_OFFSETS_BYTES > size) return false;
    for (int c = 0; c < 256; c++) {
        uint32_t offset = blob_u32(table + item + 4 * c);
        if (!offset) continue;
        uint64_t glyph = uint64_t(item) + offset;
        if (glyph + FONT_GLYPH_HEADER > size) return false;
        int rows = int8_t(table[glyph]) + int8_t(table[glyph + 1]) + 1;
        uint64_t pixels = rows > 0 ? uint64_t(rows) * table[glyph + 2] : 0;
        if (glyph + FONT_GLYPH_HEADER + pixels > size) return false;
    }
    return true;
}

bool item_fits(const uint8_t* table, uint32_t size, const uint8_t* entry) {
    uint32_t item = blob_u32(entry + offsetof(FtiEntry, offset));
    if (item >= size) return false;  // every item holds at least one byte
    if (entry_is(entry, "F8")) return uint64_t(item) + F8_FONT_BYTES <= size;
    if (entry_is(entry, "FONTSML") || entry_is(entry, "FONTBIG")) return font_fits(table, size, item);
    if (entry_is(entry, "SYS_PAL")) return uint64_t(item) + SYS_PAL_BYTES <= size;
    return true;
}

void* alloc_table_mem(uint32_t n) {
    // One byte more, kept 0: a text at the very end still ends in memory.
    if (n == UINT32_MAX) fail_memblock();
    uint8_t* p = static_cast<uint8_t*>(alloc_game_mem(n + 1));
    p[n] = 0;
    return p;
}

char* find_entry(const char* key) {
    char name[12] = {};
    if (key) {
        // Keys come from script data too: only the first 8 characters count.
        size_t n = strnlen(key, FTI_KEY_SIZE);
        memcpy(name, key, n);
    }
    uint32_t count = blob_u32(fti_table);
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* entry = entry_at(fti_table, i);
        if (memcmp(entry, name, FTI_KEY_SIZE) == 0)
            return reinterpret_cast<char*>(fti_table + blob_u32(entry + offsetof(FtiEntry, offset)));
    }
    return nullptr;
}

bool table_present() {
    if (fti_table) return true;
    printf("Font table not initialized!\n");
    fflush(stdout);
    return false;
}

void need_fonts() {
    if (!fonts_bound) bind_fonts();
}

int measure(const uint8_t* font, int missing_advance, const char* text) {
    if (!text) return 0;
    int width = 0;
    for (const char* p = text; *p; p++) {
        const uint8_t* glyph = font_glyph(font, uint8_t(*p));
        width += glyph ? glyph[2] : missing_advance;
    }
    return width;
}

bool is_letter_or_digit(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void copy_text(char* out, const char* text) {
    snprintf(out, SCREEN_TEXT_SIZE, "%s", text ? text : "");
}

bool key_or_button_pressed() {
    for (uint32_t word : input.keys.keys_new)
        if (word) return true;
    return input.mouse.mouse_buttons != 0;
}

// Step 1 of both screens: false when the screen must not show.
bool begin_screen() {
    // Before the view buffer exists (start-up) there is nothing to draw into.
    if (!ViewBuffer) return false;
    clear_view();
    if (!fti_table || text_screen_waiting) return false;
    text_screen_waiting = 1;
    return true;
}

// The last steps of both screens: show, present, wait for input.
void finish_screen() {
    restore_game_palette();
    present_view();
    while (!game_state.quit_requested) {
        pump_messages();
        poll_input();
        if (key_or_button_pressed()) break;
        platform_wait(KEY_WAIT_MS);
    }
    text_screen_waiting = 0;
}

}  // namespace

// ---- the table ----

bool check_text_table(const uint8_t* bytes, uint32_t size) {
    if (!bytes || size < 4) return false;
    uint32_t count = blob_u32(bytes);
    if (count > (size - 4) / sizeof(FtiEntry)) return false;
    // The first equal entry wins a lookup: a later one is never read.
    std::vector<uint8_t> first;
    mark_first_names(entry_at(bytes, 0), count, sizeof(FtiEntry), FTI_KEY_SIZE, false, &first);
    for (uint32_t i = 0; i < count; i++)
        if (first[i] && !item_fits(bytes, size, entry_at(bytes, i))) return false;
    return true;
}

char fti_table_name[64];

void use_text_table(uint8_t* bytes, uint32_t size, const char* name) {
    if (!check_text_table(bytes, size)) fatal_data_error(name);
    fti_table = bytes;
    fti_table_size = size;
    snprintf(fti_table_name, sizeof fti_table_name, "%s", name ? name : "");
    fonts_bound = 0;
    text_table_loaded = 1;
    set_rle_source(RLE_IN_TEXT_TABLE, bytes, size, name);
}

void load_text_table(const char* name) {
    void* p = nullptr;
    uint32_t n = read_bin_hd(name, &p, alloc_table_mem);
    use_text_table(static_cast<uint8_t*>(p), n, name);
}

void forget_text_table() {
    fti_table = nullptr;
    fti_table_size = 0;
    set_rle_source(RLE_IN_TEXT_TABLE, nullptr, 0, nullptr);
    font_f8 = font_small = font_big = nullptr;
    fonts_bound = 0;
    text_table_loaded = 0;
}

char* lookup_fti_entry(const char* key) {
    if (!table_present()) return nullptr;
    return find_entry(key);
}

char* find_fti_entry(const char* key) {
    if (!table_present()) return nullptr;
    char* item = find_entry(key);
    if (!item) fatal_find_error(key);
    return item;
}

void bind_fonts() {
    font_f8 = reinterpret_cast<const uint8_t*>(find_fti_entry("F8"));
    font_small = reinterpret_cast<const uint8_t*>(find_fti_entry("FONTSML"));
    font_big = reinterpret_cast<const uint8_t*>(find_fti_entry("FONTBIG"));
    fonts_bound = 1;
}

const uint8_t* font_glyph(const uint8_t* font, int c) {
    if (!font) return nullptr;
    uint32_t offset = blob_u32(font + 4 * (c & 255));
    return offset ? font + offset : nullptr;
}

// ---- measuring, centring, frames ----

void draw_f8_text(int colour, int x, int y, const char* text) {
    if (!text) return;
    for (int i = 0; text[i]; i++) draw_f8_glyph(uint8_t(text[i]), colour, x + 8 * i, y);
}

int measure_big_text(const char* text) {
    need_fonts();
    return measure(font_big, BIG_MISSING_ADVANCE, text);
}

int measure_small_text(const char* text) {
    need_fonts();
    return measure(font_small, SMALL_MISSING_ADVANCE, text);
}

void draw_big_text_centred(int frame, int y, const char* text) {
    int width = measure_big_text(text);
    if (width < VIEW_WIDTH)
        draw_big_text(frame, (VIEW_WIDTH - width) / 2, y, text);
    else
        draw_small_text_centred(frame, y, text);
}

void draw_small_text_centred(int frame, int y, const char* text) {
    draw_small_text(frame, (VIEW_WIDTH - measure_small_text(text)) / 2, y, text);
}

void draw_big_text_scaled_centred(int frame, int y, const char* text, float scale) {
    if (scale <= 0.0f) return;
    int width = measure_big_text(text);
    int x = int((float(VIEW_WIDTH) - float(width) * scale) * 0.5f);
    if (scale == 1.0f)
        draw_big_text(frame, x, y, text);
    else
        draw_big_text_scaled(frame, x, y, text, scale);
}

void draw_blink_frame(int x1, int y1, int x2, int y2) {
    // Both corners stay where the frame's two rectangles fit the view.
    x1 = clamp(x1, 2, VIEW_WIDTH - 3);
    x2 = clamp(x2, 2, VIEW_WIDTH - 3);
    y1 = clamp(y1, 0, VIEW_HEIGHT - 3);
    y2 = clamp(y2, 0, VIEW_HEIGHT - 3);
    // Only bit 3 is read: the counter wraps at 256 so that it never stops
    // growing under float rounding.
    blink_counter = int(float(blink_counter) + game_timer.factor) & 0xFF;
    int inner = blink_counter & 8 ? 1 : 2;
    int outer = 3 - inner;
    draw_rect(inner, x1 - 1, y1 + 1, x2 + 1, y2 + 1);
    draw_rect(outer, x1 - 2, y1, x2 + 2, y2 + 2);
}

void draw_small_text_frame(int x, int y, int end, const char* text) {
    int above = 14, below = 2;
    if (text && text[0] && !text[1] && !is_letter_or_digit(uint8_t(text[0]))) {
        // A lone sign (an arrow, a bullet) gets a frame of its own size.
        const uint8_t* glyph = font_glyph(font_small, uint8_t(text[0]));
        if (glyph) {
            above = int8_t(glyph[0]);
            below = int8_t(glyph[1]);
            end = x + glyph[2];
        }
    }
    draw_blink_frame(x, y - above, end, y + below);
}

// ---- the screens ----

void show_error_screen(const char* message) {
    if (!begin_screen()) return;
    set_palette(0, 256, game_palette);
    draw_big_text_centred(0, 31, find_fti_entry("ERR_M1"));
    draw_big_text_centred(0, 67, find_fti_entry("ERR_M2"));
    // Callers pass constant texts as well: the split works on a copy.
    char text[SCREEN_TEXT_SIZE];
    copy_text(text, message);
    const char* rest = text;
    if (measure_small_text(text) > VIEW_WIDTH) {
        size_t half = strlen(text) / 2;
        char kept = text[half];
        text[half] = 0;
        draw_small_text_centred(0, 100, text);
        text[half] = kept;
        rest = text + half;
    }
    draw_small_text_centred(0, 125, rest);
    finish_screen();
}

void show_text_screen(const char* text) {
    if (!begin_screen()) return;
    char copy[SCREEN_TEXT_SIZE];
    copy_text(copy, text);
    menu_print_lines(100, copy);
    finish_screen();
}
