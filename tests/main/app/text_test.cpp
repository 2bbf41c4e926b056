// The font and text table: keys, the check at load, the fonts and the
// sample table that zef-mkdata writes.
#include "main/app/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/memblock.h"
#include "main/app/window.h"
#include "main/app/winmain.h"
#include "platform/testing.h"
#include "share/readbin.h"
#include "tests/main/app/applog.h"
#include "tests/support/datadirs.h"
#include "tests/support/textdata.h"
#include "tools/zefdata/blob.h"

namespace {

// ABCDE appears twice and again in lower case, to show which entry wins. F8 is there but no other
// font, so bind_fonts must stop at FONTSML.
std::vector<FtiItem> keyed_items() {
    return {
        {"ABCDEFGH", fti_text("eight")}, {"ABCDE", fti_text("five")},   {"ABCDE", fti_text("five again")},
        {"abcde", fti_text("lower")},    {"A", fti_text("one")},       {"F8", Bytes(2048, 0)},
    };
}

// Only the first eight characters of a key count, so whatever follows ABCDEFGH is ignored. A
// shorter key must match in full: neither ABCD nor ABCDEF finds ABCDE. Of two entries with the
// same key the first is found, and upper and lower case differ.
TEST(TextTable, KeysMatchTheirFirstEightCharactersExactly) {
    TextTableFixture table(keyed_items());
    struct Case {
        const char* key;
        const char* text;  // null: no entry
    } cases[] = {
        {"ABCDEFGH", "eight"},  {"ABCDEFGHIJKL", "eight"}, {"ABCDEFGH\x01", "eight"},
        {"ABCDE", "five"},      {"ABCD", nullptr},         {"ABCDEF", nullptr},
        {"abcde", "lower"},     {"Abcde", nullptr},        {"A", "one"},
        {"", nullptr},          {"ABCDEFG", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        char* item = lookup_fti_entry(c.key);
        if (!c.text) {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item, c.text);
        // For a key that exists both lookups give the same address. They differ when it is
        // missing: lookup_fti_entry returns null, while find_fti_entry ends the program.
        EXPECT_EQ(find_fti_entry(c.key), item);
    }
}

// Having no table is not fatal, even for find_fti_entry. Each call prints its line on standard
// output and returns null, hence the two lines.
TEST(TextTable, WithoutATableLookupsSaySoAndGiveNull) {
    forget_text_table();
    std::string out = capture_fd(1, [] {
        EXPECT_EQ(lookup_fti_entry("ERR_M1"), nullptr);
        EXPECT_EQ(find_fti_entry("ERR_M1"), nullptr);
    });
    EXPECT_EQ(out, "Font table not initialized!\nFont table not initialized!\n");
}

TEST(TextTable, AMissingKeyIsFatal) {
    TextTableFixture table(keyed_items());
    // The block runs in a child process, so setting quit_requested there does not reach the tests
    // that follow.
    EXPECT_EXIT(
        {
            game_state.quit_requested = 1;  // an error screen must not wait for a key here
            find_fti_entry("NOKEY");
        },
        testing::ExitedWithCode(EXIT_999), "Error finding NOKEY");
    EXPECT_EXIT(
        {
            game_state.quit_requested = 1;
            bind_fonts();  // "FONTSML" is missing
        },
        testing::ExitedWithCode(EXIT_999), "Error finding FONTSML");
}

// A table of one item as the last one, so that each damage stands alone.
Bytes table_of(const char* key, const Bytes& item) {
    // The text comes first and the item under test second and last, so an item that is too short
    // meets the end of the table instead of running into another item's bytes.
    return make_fti_table({{"TEXT", fti_text("hello")}, {key, item}});
}

// The table starts with a 4-byte count, followed by 12 bytes per entry: eight for the key and four
// for the offset. The second entry begins at 4 + 12 = 16, so its offset is at 24, lowest byte
// first.
uint32_t second_offset(const Bytes& t) { return t[24] | t[25] << 8 | t[26] << 16 | t[27] << 24; }

TEST(TextTable, DamagedTablesAreRefused) {
    // A font item has 256 four-byte offsets, 1024 bytes in all, with the glyphs behind them. This
    // font has a single glyph, so it starts at 1024 within the item, and the slot for its offset
    // is at 4 * 'A'.
    const Bytes font = font_of({{'A', glyph_of(1, {"12", "34"})}});
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture the font and are handed it
        // instead.
        Bytes (*make)(const Bytes& font);
    } cases[] = {
        {"count beyond the bytes", [](const Bytes&) { Bytes t = table_of("X", {0}); t[0] = 3; return t; }},
        {"huge count", [](const Bytes&) { Bytes t = table_of("X", {0}); t[3] = 0x40; return t; }},
        {"item at the end", [](const Bytes&) {
             Bytes t = table_of("X", {0});
             // An offset equal to the table's size is refused as well, since an item starting
             // there has no bytes.
             set_u32(t, 24, uint32_t(t.size()));
             return t;
         }},
        {"no room for the count", [](const Bytes&) { return Bytes{1, 0, 0}; }},
        {"F8 cut short", [](const Bytes&) { return table_of("F8", Bytes(2047, 1)); }},
        {"font offsets cut short", [](const Bytes&) { return table_of("FONTSML", Bytes(1023, 0)); }},
        {"glyph beyond the table", [](const Bytes& f) {
             Bytes t = table_of("FONTBIG", f);
             set_u32(t, second_offset(t) + 4 * 'A', uint32_t(t.size()));
             return t;
         }},
        {"glyph rows beyond the table", [](const Bytes& f) {
             Bytes t = table_of("FONTBIG", f);
             t[second_offset(t) + 1024] = 100;  // ascent
             return t;
         }},
        {"glyph wider than the table", [](const Bytes& f) {
             Bytes t = table_of("FONTSML", f);
             t[second_offset(t) + 1024 + 2] = 200;
             return t;
         }},
        {"palette cut short", [](const Bytes&) { return table_of("SYS_PAL", Bytes(191, 2)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes t = c.make(font);
        EXPECT_FALSE(check_text_table(t.data(), uint32_t(t.size())));
    }
    // The same items whole pass, and so does a table of nothing.
    for (const char* key : {"F8", "FONTSML", "FONTBIG", "SYS_PAL"}) {
        // Picks the item by key: 2048 bytes for F8, 192 for SYS_PAL, the only key here starting
        // with S, and the one-glyph font for the other two.
        Bytes item = key[0] == 'F' && key[1] == '8' ? Bytes(2048, 1) : key[0] == 'S' ? Bytes(192, 2) : font;
        Bytes t = table_of(key, item);
        EXPECT_TRUE(check_text_table(t.data(), uint32_t(t.size()))) << key;
    }
    // A count of zero is valid.
    Bytes none = make_fti_table({});
    EXPECT_TRUE(check_text_table(none.data(), uint32_t(none.size())));
    // A later entry of a name is never found: its damage does not matter.
    for (const char* key : {"F8", "FONTSML", "FONTBIG", "SYS_PAL"}) {
        Bytes whole = key[0] == 'F' && key[1] == '8' ? Bytes(2048, 1) : key[0] == 'S' ? Bytes(192, 2) : font;
        // One byte short, yet accepted below because an entry with the same key comes first. The
        // check follows the lookups, which stop at the first match.
        Bytes cut(whole.begin(), whole.end() - 1);
        Bytes later = make_fti_table({{key, whole}, {"TEXT", fti_text("hello")}, {key, cut}});
        EXPECT_TRUE(check_text_table(later.data(), uint32_t(later.size()))) << key;
    }
    Bytes bad = table_of("F8", Bytes(100, 1));
    // The added byte lies behind the size that is passed, so the vector reaches one byte past the
    // table.
    bad.push_back(0);
    EXPECT_EXIT(use_text_table(bad.data(), uint32_t(bad.size() - 1), "MISC\\ZEFFONT.FTI"),
                testing::ExitedWithCode(EXIT_999), "Error in data in MISC\\\\ZEFFONT.FTI");
}

TEST(TextTable, LoadedWholeIntoGameMemoryWithItsLastTextEnded) {
    ensure_text_view();
    DataDirs dirs("fti", 1);
    // The last item ends the file without a terminator of its own.
    Bytes file = make_fti({{"LANG", fti_text("ENGLISH")}, {"LAST", {'X', 'Y', 'Z'}}});
    DataDirs::put(DataDirs::at(dirs.hd, "MISC\\ZEFFONT.FTI"), file);
    // Noted before the load, because the table is placed where the top of game memory stood.
    uint8_t* game_top = memblock.game_top;
    load_text_table("MISC\\ZEFFONT.FTI");
    EXPECT_EQ(fti_table, game_top);
    // The file's first four bytes are not part of the table.
    EXPECT_EQ(fti_table_size, file.size() - 4);
    EXPECT_EQ(text_table_loaded, 1);
    EXPECT_STREQ(find_fti_entry("LANG"), "ENGLISH");
    // The three letters are the last bytes of the file, so the zero that ends this string has to
    // come from the load. Without it the text would run on into whatever memory follows.
    EXPECT_STREQ(find_fti_entry("LAST"), "XYZ");
    forget_text_table();
}

TEST(TextTable, FontsAreBoundOnFirstUse) {
    TextTableFixture table({
        {"F8", Bytes(2048, 0)},
        {"FONTSML", font_of({{'A', glyph_of(0, {"1234567"})}})},
        {"FONTBIG", font_of({{'A', glyph_of(0, {"12345"})}})},
    });
    // Setting up the table does not bind the fonts; the first measuring call does, so code that
    // only measures text need not call bind_fonts.
    EXPECT_EQ(fonts_bound, 0);
    // The glyph is seven pixels wide, twice.
    EXPECT_EQ(measure_small_text("AA"), 14);
    EXPECT_EQ(fonts_bound, 1);
    EXPECT_EQ(font_f8, reinterpret_cast<uint8_t*>(find_fti_entry("F8")));
    EXPECT_EQ(font_small, reinterpret_cast<uint8_t*>(find_fti_entry("FONTSML")));
    EXPECT_EQ(font_big, reinterpret_cast<uint8_t*>(find_fti_entry("FONTBIG")));
    // The big font here has no glyph for the question mark, which then counts as 6 pixels.
    EXPECT_EQ(measure_big_text("A?"), 5 + 6);
}

TEST(SampleTextTable, HoldsWhatStartUpNeedsAndItsTextsFitTheScreens) {
    DataDirs dirs("samplefti", 1);
    ASSERT_TRUE(write_sample_text_table(dirs.cd));
    ensure_text_view();
    load_text_table("MISC\\ZEFFONT.FTI");
    bind_fonts();
    ASSERT_NE(font_f8, nullptr);
    // lookup_fti_entry returns null for a missing key, so each one is reported by name;
    // find_fti_entry would end the test program at the first.
    for (const char* key : {"SYS_PAL", "ARROW", "LANG", "ERR_M1", "ERR_M2", "OOM", "FAILWAIT", "FAIL486"})
        EXPECT_NE(lookup_fti_entry(key), nullptr) << key;
    // The arrow's sprite lies at item + 4 plus the list's first offset.
    const uint8_t* arrow = reinterpret_cast<uint8_t*>(find_fti_entry("ARROW"));
    // Copied out byte by byte, since an item need not lie on a 4-byte boundary.
    int32_t count, offset;
    memcpy(&count, arrow + 4, 4);
    memcpy(&offset, arrow + 8, 4);
    EXPECT_EQ(count, 1);
    const RleSprite* sprite = reinterpret_cast<const RleSprite*>(arrow + 4 + offset);
    EXPECT_GT(sprite->width, 0);
    EXPECT_GT(sprite->height, 0);
    for (const FtiItem& item : sample_fti_items()) {
        const char* text = reinterpret_cast<const char*>(item.bytes.data());
        // A text has its only zero at the very end. An item without a final zero, or with one
        // further in, is binary data and is skipped.
        if (item.bytes.back() != 0 || strlen(text) + 1 != item.bytes.size()) continue;  // not a text
        SCOPED_TRACE(item.key);
        std::string s = text;
        size_t start = 0;
        while (true) {  // each line: on the message ring and on a screen
            // A line break in the table's texts is the two characters backslash and n, not a
            // newline character, so the next line starts two characters further on.
            size_t brk = s.find("\\n", start);
            std::string line = s.substr(start, brk == std::string::npos ? std::string::npos : brk - start);
            // A line must pass both limits: at most 35 characters, and narrower than the view in
            // the big font.
            EXPECT_LE(line.size(), 35u) << line;
            EXPECT_LT(measure_big_text(line.c_str()), VIEW_WIDTH) << line;
            if (brk == std::string::npos) break;
            start = brk + 2;
        }
    }
    forget_text_table();
}

// ---- the error and text screens ----

constexpr uint8_t BIG_INK = 5, SMALL_INK = 6;

// H and m are the only glyphs, each a single pixel of its font's ink. The pixels counted in a row
// therefore give the number of letters, and their colour tells which font drew them.
std::vector<FtiItem> screen_items() {
    // One-pixel glyphs on their baselines: each drawn line shows as one row.
    return {
        {"F8", Bytes(2048, 0)},
        {"FONTSML", font_of({{'m', glyph_of(0, {"6"})}})},
        {"FONTBIG", font_of({{'H', glyph_of(0, {"5"})}})},
        {"ERR_M1", fti_text("H")},
        {"ERR_M2", fti_text("HH")},
        {"OOM", fti_text("mmmm")},
        {"SCREEN", fti_text("HHH")},
    };
}

// Runs before and after each screen test, and between the cases of one. The palette hook is
// removed first, so none of the steps after it can set off a test's hook. Afterwards the windows
// are gone, and init_windows has to be called before a screen can be shown again.
void reset_window_state() {
    testing_on_palette_shown(nullptr);
    exit_dd();
    testing_dd_reset();
    testing_reset_windows();
    game_state.quit_requested = 0;
    clear_keys();
    clear_input();
    input.mouse = MouseInput{};
    window_mouse = WindowMouse{};
}

// SetUp resets what an earlier test may have left before it opens the window, then installs the
// texts, a palette and a filled view. The fill colour 9 is neither black nor one of the inks, so
// other_pixels notices a screen that was not cleared.
struct TextScreen : testing::Test {
    AppLogDir logdir{"textscreen"};
    TextTableFixture table;
    void SetUp() override {
        ensure_text_view();
        reset_window_state();
        ASSERT_EQ(init_windows(win_module_instance(), nullptr, "", 1), 1);
        table.use(screen_items());
        // Neighbouring entries differ, so a palette that arrives shifted or unset does not compare
        // equal.
        for (int i = 0; i < 768; i++) game_palette[i] = uint8_t(i * 7 + 3);
        memset(ViewBuffer, 9, VIEW_BYTES);
    }
    void TearDown() override { reset_window_state(); }
};

// Where ink of a colour lies in the view: row -> (first x, pixel count).
std::map<int, std::pair<int, int>> ink(uint8_t colour) {
    std::map<int, std::pair<int, int>> rows;
    for (int i = 0; i < VIEW_BYTES; i++) {
        if (ViewBuffer[i] != colour) continue;
        auto it = rows.find(i / VIEW_PITCH);
        if (it == rows.end())
            rows[i / VIEW_PITCH] = {i % VIEW_PITCH, 1};
        else
            it->second.second++;
    }
    return rows;
}

// Black and the two inks are what a screen may leave behind; the count covers every other colour
// in the view.
int other_pixels() {
    int n = 0;
    for (int i = 0; i < VIEW_BYTES; i++) n += ViewBuffer[i] != 0 && ViewBuffer[i] != BIG_INK && ViewBuffer[i] != SMALL_INK;
    return n;
}

// The input is fed before the screen opens, because show_error_screen does not return until it
// gets some and the test has no second thread to send it. Closing the window ends the wait too,
// and it is the one case that must leave quit_requested set.
TEST_F(TextScreen, ErrorScreenShowsHeadingsAndMessageUntilAKeyOrClick) {
    struct Case {
        const char* what;
        void (*feed)();
        int quits;
    } cases[] = {
        {"key", [] { testing_key(true, 0x1C, false); }, 0},
        {"mouse button", [] { testing_mouse(WM_LBUTTONDOWN, 320, 200, MK_LBUTTON); }, 0},
        {"window closed", [] { testing_close_window(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memset(ViewBuffer, 9, VIEW_BYTES);
        c.feed();
        show_error_screen("mmm");
        EXPECT_EQ(text_screen_waiting, 0);
        EXPECT_EQ(game_state.quit_requested, c.quits);
        using Rows = std::map<int, std::pair<int, int>>;
        // Lines are centred in a width of 600: one pixel starts at (600 - 1) / 2 = 299, two also
        // at 299, three at 298. The second heading is 36 rows below the first.
        EXPECT_EQ(ink(BIG_INK), (Rows{{31, {299, 1}}, {67, {299, 2}}}));
        EXPECT_EQ(ink(SMALL_INK), (Rows{{125, {298, 3}}}));
        EXPECT_EQ(other_pixels(), 0) << "the view was cleared first";
        // Presented with the game palette.
        std::vector<uint8_t> screen(640 * 480);
        ASSERT_TRUE(testing_read_screen(screen.data()));
        // The view lies 20 pixels in and 60 down on the 640 x 480 screen, so its row 31 and column
        // 299 are found at this index.
        EXPECT_EQ(screen[(60 + 31) * 640 + 20 + 299], BIG_INK);
        uint8_t shown[768];
        testing_read_shown_palette(shown);
        // Compares from colour 64 on, at three bytes per colour; the first 64 are left out.
        EXPECT_EQ(memcmp(shown + 64 * 3, game_palette + 64 * 3, 768 - 64 * 3), 0);
        // The next case needs a new window and a cleared quit_requested, since the last one closes
        // the window.
        reset_window_state();
        ASSERT_EQ(init_windows(win_module_instance(), nullptr, "", 1), 1);
    }
}

TEST_F(TextScreen, AMessageWiderThanTheViewIsSplitInTwoLines) {
    // Pressed ahead of time, as the screen waits for it.
    testing_key(true, 0x39, false);
    static const char message[] =  // a constant: the split works on a copy
        "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"
        "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"
        "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"
        "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"
        "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"
        "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"
        "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm";
    ASSERT_EQ(strlen(message), 700u);
    show_error_screen(message);
    using Rows = std::map<int, std::pair<int, int>>;
    // 700 pixels are split into halves of 350, each starting at (600 - 350) / 2 = 125. The first
    // half goes to row 100 and the second to row 125, where a message of one line stands.
    EXPECT_EQ(ink(SMALL_INK), (Rows{{100, {125, 350}}, {125, {125, 350}}}));
    // 601 pixels: 300 above, 301 below. A fresh press, after the first was let go.
    clear_keys();
    clear_input();
    testing_key(true, 0x39, false);
    show_error_screen(std::string(601, 'm').c_str());
    // With an odd length the extra letter goes to the second line: 300 pixels start at 150 and 301
    // at 149.
    EXPECT_EQ(ink(SMALL_INK), (Rows{{100, {150, 300}}, {125, {149, 301}}}));
}

// Globals, because the hook is a plain function pointer and cannot carry state. The test sets both
// to zero before it installs the hook.
int hook_calls;
int hook_saw_guard;

void open_a_second_screen(const uint8_t*) {
    // Acts on the first call only and just counts the later ones, so that a palette shown again
    // during the same screen does not repeat the errors.
    if (hook_calls++) return;
    hook_saw_guard = text_screen_waiting;
    show_error_screen("second screen");  // refused: one is open
    show_text_screen("SCREEN");
    report_error("second error");  // goes to the log
}

TEST_F(TextScreen, AnErrorWhileTheScreenIsUpGoesToTheLog) {
    hook_calls = 0;
    hook_saw_guard = 0;
    testing_on_palette_shown(open_a_second_screen);
    testing_key(true, 0x1C, false);
    // The palette hook runs inside this call, while the first screen is up, and reports the second
    // error from there. Only the first error may reach standard error.
    std::string err = capture_fd(2, [] { report_error("mmm"); });
    // Shows that the hook really ran; otherwise the checks on the guard and the log would say
    // nothing.
    EXPECT_GT(hook_calls, 0);
    EXPECT_EQ(hook_saw_guard, 1);
    EXPECT_EQ(err, "mmm\n");
    EXPECT_EQ(logdir.log(), "second error\n");
    EXPECT_EQ(ink(SMALL_INK).size(), 1u) << "only the first screen's message";
    EXPECT_EQ(ink(BIG_INK).size(), 2u);
    EXPECT_EQ(text_screen_waiting, 0);
}

TEST_F(TextScreen, WithoutATableTheScreensOnlyClearTheView) {
    forget_text_table();
    // No key is fed in this test, so a screen that waited would hang it. The unchanged lock count
    // shows that nothing was drawn to the display either.
    TestingDdCounts before = testing_dd_counts();
    show_error_screen("mmm");
    EXPECT_EQ(other_pixels(), 0);
    EXPECT_TRUE(ink(SMALL_INK).empty());
    // Filled again, because the error screen has already cleared the view and would hide a text
    // screen that does not.
    memset(ViewBuffer, 9, VIEW_BYTES);
    show_text_screen("HHH");
    EXPECT_EQ(other_pixels(), 0);
    EXPECT_EQ(testing_dd_counts().locks, before.locks) << "nothing presented, no wait";
    EXPECT_EQ(capture_fd(2, [] { report_error("early"); }), "early\n");
}

TEST_F(TextScreen, TextScreenShowsItsLinesUntilAKey) {
    using Rows = std::map<int, std::pair<int, int>>;
    testing_key(true, 0x1C, false);
    show_text_screen(find_fti_entry("SCREEN"));
    EXPECT_EQ(text_screen_waiting, 0);
    EXPECT_EQ(ink(BIG_INK), (Rows{{100, {298, 3}}}));
    // The text in the table itself is passed in, and it must be unchanged afterwards so that it
    // can be shown again.
    EXPECT_STREQ(find_fti_entry("SCREEN"), "HHH");
    // Lines 36 px apart, each centred; a constant text is drawn from a copy.
    testing_mouse(WM_RBUTTONDOWN, 320, 200, MK_RBUTTON);
    show_text_screen("H\\nHH\\nHHH");
    EXPECT_EQ(text_screen_waiting, 0);
    // Rows 100, 136 and 172. The first stays at 100 however many lines follow, and each line is
    // centred by its own width.
    EXPECT_EQ(ink(BIG_INK), (Rows{{100, {299, 1}}, {136, {299, 2}}, {172, {298, 3}}}));
    EXPECT_EQ(other_pixels(), 0);
}

// With a table the message is the text stored under OOM; without one it is the key itself. The
// anchored patterns require that nothing else is printed. The second call needs no quit_requested,
// because a screen without a table does not wait.
TEST_F(TextScreen, OutOfMemoryShowsTheTableText) {
    EXPECT_EXIT(
        {
            game_state.quit_requested = 1;
            fail_memblock();
        },
        testing::ExitedWithCode(EXIT_999), "^mmmm\n$");
    forget_text_table();
    EXPECT_EXIT(fail_memblock(), testing::ExitedWithCode(EXIT_999), "^OOM\n$");
}

}  // namespace
