/*
 * Builds the font and text table in memory and writes it to disk. sample_fti_items turns fonts,
 * colours, the arrow, a click sound and all texts into key and bytes pairs; make_fti_table lays
 * them out behind a directory and make_fti wraps the result as a blob. Both font formats are drawn
 * from the same glyph_pixel designs, one at fixed size and one scaled and trimmed. Font and arrow
 * pixels are indices into the palette made by sample_system_palette, so its ramps and the colour
 * constants have to change together. Glyphs that do not fit the format abort the program before
 * anything is written.
 */
#include "tools/zefdata/fti.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/zefdata/blob.h"
#include "tools/zefdata/glyphs.h"
#include "tools/zefdata/rle.h"
#include "tools/zefdata/sounds.h"

Bytes make_fti_table(const std::vector<FtiItem>& items) {
    std::vector<NamedBytes> dir;
    // Each entry points at the item's own bytes, so item has to be a reference: a copy would be
    // gone before make_name_directory reads it.
    for (const FtiItem& item : items) dir.push_back({item.key.c_str(), &item.bytes});
    return make_name_directory(dir, FTI_KEY_FIELD);
}

Bytes make_fti(const std::vector<FtiItem>& items) { return make_blob(make_fti_table(items)); }

Bytes fti_text(const char* text) {
    Bytes b;
    // The + 1 copies the terminator too, so an empty text still yields one zero byte. text must
    // not be null.
    put_bytes(b, text, strlen(text) + 1);
    return b;
}

Bytes make_f8_font(const F8Glyphs& glyphs) {
    Bytes b;
    // No header and no offsets: the result is 256 x 8 = 2048 bytes, and a reader finds a glyph by
    // its code alone.
    for (const auto& rows : glyphs) put_bytes(b, rows.data(), rows.size());
    return b;
}

Bytes make_proportional_font(const std::vector<FontGlyph>& glyphs) {
    // The offset table has one slot for each byte value, so a shorter or longer list is a caller's
    // mistake and stops the program.
    if (glyphs.size() != 256) {
        fprintf(stderr, "zefdata: a font needs 256 glyph slots, given %zu\n", glyphs.size());
        abort();
    }
    // The 1024-byte offset table comes first, zeroed, so a skipped glyph keeps offset 0. That
    // value can't be mistaken for a real glyph, since the first one starts at 1024.
    Bytes b(256 * 4, 0);
    for (size_t c = 0; c < 256; c++) {
        const FontGlyph& g = glyphs[c];
        if (!g.present) continue;
        // descent is negative for a glyph that ends above the baseline: an ascent of 13 and a
        // descent of -10 make 4 rows.
        int rows = g.ascent + g.descent + 1;
        // ascent and descent are stored as signed bytes and width as an unsigned one, so larger
        // values would be cut silently. rows < 0 is tested before the size comparison because the
        // cast to size_t would turn a negative count into a huge one.
        if (g.ascent < -128 || g.ascent > 127 || g.descent < -128 || g.descent > 127 || g.width < 0 ||
            g.width > 255 || rows < 0 || g.pixels.size() != size_t(rows) * size_t(g.width)) {
            fprintf(stderr, "zefdata: glyph %zu does not fit the font format\n", c);
            abort();
        }
        // The offset is taken before the glyph is appended, so it names the glyph's first byte. A
        // first glyph of 12 x 14 pixels takes 3 + 168 bytes from 1024, which puts the next at
        // 1195; glyphs are not aligned.
        set_u32(b, c * 4, uint32_t(b.size()));
        put_u8(b, uint8_t(int8_t(g.ascent)));
        put_u8(b, uint8_t(int8_t(g.descent)));
        put_u8(b, uint8_t(g.width));
        put_bytes(b, g.pixels);
    }
    return b;
}

// ---- the sample table ----

F8Glyphs sample_f8_glyphs() {
    // The braces zero all rows, which the |= below relies on. Column 0 sets 0x40 and column 4 sets
    // 0x04, so a full row is 0x7C, with one blank pixel on the left and two on the right.
    F8Glyphs glyphs{};
    for (int c = 0; c < 256; c++)
        for (int row = 0; row < GLYPH_ROWS; row++)
            for (int column = 0; column < GLYPH_COLUMNS; column++)
                if (glyph_pixel(c, column, row)) glyphs[c][row] |= uint8_t(0x80 >> (column + 1));
    return glyphs;
}

FontGlyph sample_glyph(int c, int scale, uint8_t top_colour) {
    FontGlyph g;
    // A code without pixels returns with present false, which becomes offset 0 in the font. Past
    // this point at least one pixel exists, so the bounds below are sure to be set.
    if (!glyph_has_pixels(c)) return g;
    // The bounds start inverted, beyond the opposite edges, so the first pixel found sets all
    // four.
    int c0 = GLYPH_COLUMNS, c1 = -1, r0 = GLYPH_ROWS, r1 = -1;
    for (int row = 0; row < GLYPH_ROWS; row++) {
        for (int column = 0; column < GLYPH_COLUMNS; column++) {
            if (!glyph_pixel(c, column, row)) continue;
            if (column < c0) c0 = column;
            if (column > c1) c1 = column;
            if (row < r0) r0 = row;
            if (row > r1) r1 = row;
        }
    }
    g.present = true;
    // The baseline row is the lowest screen row of design row 6.
    int baseline = (GLYPH_BASELINE_ROW + 1) * scale - 1;
    // At scale 2 the baseline is screen row 13. A letter filling design rows 0..6 gets ascent 13
    // and descent 0, hence 14 rows; one reaching row 7 gets descent 2.
    g.ascent = baseline - r0 * scale;
    g.descent = r1 * scale + scale - 1 - baseline;
    // Columns 0..4 at scale 2 give (4 - 0 + 2) * 2 = 12 pixels.
    g.width = (c1 - c0 + 2) * scale;  // one design column of space on the right
    int cell_rows = GLYPH_ROWS * scale;
    // y counts from the top of the whole cell, not of the trimmed glyph, so equal heights get
    // equal shades in all letters. The drop is at most 7: at scale 2 the last row gives 15 * 8 /
    // 16 = 7, so a top colour of 31 ends at 24, inside the grey ramp.
    for (int y = r0 * scale; y < (r1 + 1) * scale; y++) {
        // Eight shades from the top of the cell to its bottom.
        uint8_t colour = uint8_t(top_colour - y * 8 / cell_rows);
        // The last design column asked for is c1 + 1. For a glyph that touches the right edge this
        // is column 5, so glyph_pixel has to answer false there for the spacing to stay blank.
        for (int x = 0; x < g.width; x++)
            put_u8(g.pixels, glyph_pixel(c, c0 + x / scale, y / scale) ? colour : 0);
    }
    return g;
}

std::vector<FontGlyph> sample_font(int scale, uint8_t top_colour) {
    // Codes without a design still take a slot, which keeps the index equal to the character code
    // and gives make_proportional_font the 256 entries it demands.
    std::vector<FontGlyph> glyphs(256);
    for (int c = 0; c < 256; c++) glyphs[size_t(c)] = sample_glyph(c, scale, top_colour);
    return glyphs;
}

Bytes sample_system_palette() {
    static const uint8_t NAMED[16][3] = {
        {0, 0, 0},       {255, 255, 255}, {128, 128, 128}, {220, 40, 40},   {40, 200, 60},   {50, 80, 230},
        {240, 220, 40},  {40, 210, 220},  {210, 60, 200},  {250, 140, 30},  {120, 20, 20},   {20, 100, 30},
        {20, 30, 120},   {130, 80, 30},   {190, 190, 190}, {64, 64, 64},
    };
    // Order matters, since an entry's index is its position: 16 named colours and three ramps of
    // 16 make 64 entries, 192 bytes.
    Bytes b;
    for (const auto& rgb : NAMED) put_bytes(b, rgb, 3);
    for (int i = 0; i < 16; i++) {  // grey
        // 15 * 17 = 255, so the ramp runs exactly from black at entry 16 to white at entry 31.
        uint8_t v = uint8_t(i * 17);
        put_u8(b, v), put_u8(b, v), put_u8(b, v);
    }
    for (int i = 0; i < 16; i++) {  // gold
        // The brightest step, entry 47, is (255, 220, 90); a steeper red slope would overflow the
        // byte.
        put_u8(b, uint8_t(60 + i * 13)), put_u8(b, uint8_t(40 + i * 12)), put_u8(b, uint8_t(i * 6));
    }
    for (int i = 0; i < 16; i++) {  // blue
        put_u8(b, uint8_t(i * 8)), put_u8(b, uint8_t(20 + i * 12)), put_u8(b, uint8_t(60 + i * 12));
    }
    return b;
}

Bytes sample_arrow() {
    constexpr int W = 10, H = 16;
    // Both lie in the grey ramp of sample_system_palette: 17 is nearly black, 31 white.
    constexpr uint8_t EDGE = 17, FILL = 31;
    uint8_t pixels[W * H] = {};
    for (int y = 0; y < 12; y++) {  // the head: a right triangle on the hot spot
        // Row y holds y + 1 pixels until the x < W test caps it at ten, which matters for rows 10
        // and 11.
        for (int x = 0; x <= y && x < W; x++)
            pixels[y * W + x] = x == 0 || x == y || y == 11 ? EDGE : FILL;
    }
    // Starts at row 9, inside the head, and overwrites its pixels there so the two parts join. x
    // goes from 3 to 6 in steps of one every two rows, so the outline ends at column 8, within W.
    for (int y = 9; y < H; y++) {  // the tail, slanting down to the right
        int x = 3 + (y - 9) / 2;
        pixels[y * W + x] = EDGE;
        pixels[y * W + x + 1] = FILL;
        pixels[y * W + x + 2] = EDGE;
    }
    // The two zeros place the sprite's origin at its top left pixel, the tip of the arrow.
    std::vector<uint8_t> sprite = write_rle_sprite(pixels, W, H, 0, 0);
    Bytes b;
    put_u32(b, 0);  // header
    put_i32(b, 1);  // one frame
    // The list starts at the frame count, so 8 skips the count and this offset, 4 bytes each. The
    // sprite therefore begins at byte 12 of the item, after the header.
    put_i32(b, 8);  // from the list start
    put_bytes(b, sprite.data(), sprite.size());
    return b;
}

namespace {

// One line of the text list. The key has to fit the 8 characters of FTI_KEY_FIELD, and a line
// break in the text is written as a doubled backslash and n, which leaves the two characters in
// the data.
struct SampleText {
    const char* key;
    const char* text;
};

// The texts of the sample game, by key.
const SampleText SAMPLE_TEXTS[] = {
    {"LANG", "ENGLISH"},
    {"ERR_M1", "Something went wrong"},
    {"ERR_M2", "Press any key"},
    {"OOM", "Not enough memory for the game"},
    {"FAILWAIT", "Checking the speed of this computer"},
    {"FAIL486", "This computer is too slow\\nto run the game"},
    // the main menu
    {"OPT0", "Continue"},
    {"OPT1", "New game"},
    {"OPT2", "Load game"},
    {"OPT3", "Saved games"},
    {"OPT4", "Quit"},
    {"OPT5", "Exit to system"},
    // the options menu
    {"OM_HELP", "Help"},
    {"OM_SOUND", "Sound"},
    {"OM_JOY", "Joystick"},
    {"OM_MOUSE", "Mouse"},
    {"OM_KEY", "Keys"},
    {"OM_PERF", "Performance"},
    {"OM_SK_0", "Skill: easy"},
    {"OM_SK_1", "Skill: normal"},
    {"OM_SK_2", "Skill: hard"},
    {"OM_DISPL", "Display"},
    {"OM_QUIT", "Done"},
    // the display screen
    {"DSP_BRGT", "Brightness %d"},
    {"DSP_DETH", "Detail: high"},
    {"DSP_DETL", "Detail: low"},
    {"DSP_QUIT", "Done"},
    // the sound screen
    {"SND_TITL", "Sound"},
    {"SND_INFO", "Left and right change the volume"},
    {"SND_FX", "Effects"},
    {"SND_MUSI", "Music"},
    {"SND_0", "0"},
    {"SND_100", "100"},
    {"SND_DONE", "Done"},
    {"SND_3D", "3D Sound"},
    // the 3D sound screen
    {"S3D_TITL", "3D Sound Options"},
    {"S3D_ON", "3D Sound Enabled"},
    {"S3D_OFF", "3D Sound Disabled"},
    {"S3D_DOPP", "Doppler"},
    {"S3D_FALL", "FallOff"},
    {"S3D_QUIT", "Quit"},
    {"S3D_MIN", "Min"},
    {"S3D_MAX", "Max"},
    // the joystick and mouse screens
    {"JOY_TEST", "Test"},
    {"JOY_ENA", "Joystick on"},
    {"JOY_DIS", "Joystick off"},
    {"JOY_GPAD", "Gamepad"},
    {"JOY_PROP", "Proportional"},
    {"JOY_QUIT", "Done"},
    {"JOY_B", "Buttons"},
    {"JOY_BA", "Left"},
    {"JOY_BB", "Right"},
    {"JOY_BC", "Up"},
    {"JOY_BD", "Down"},
    {"JOY_BE", "Jump"},
    {"JOY_BF", "Side left"},
    {"JOY_BG", "Side"},
    {"JOY_BH", "Side right"},
    {"JOY_BI", "Sniper"},
    {"JOY_BJ", "Fire"},
    {"JOY_BK", "Run"},
    {"JOY_BL", "Sprint"},
    {"JOY_BM", "Look up"},
    {"JOY_BN", "Look down"},
    {"JOY_BO", "Next item"},
    {"JOY_BP", "Use item"},
    {"JOY_AX0", "X"},
    {"JOY_AX1", "Y"},
    {"JOY_AX2", "Z"},
    {"JOY_AX3", "R"},
    {"JOY_AX4", "U"},
    {"JOY_AX5", "V"},
    {"JOY_A0", "-"},
    {"JOY_AA", "A"},
    {"JOY_AB", "B"},
    {"JOY_AC", "C"},
    {"JOY_AD", "D"},
    {"JOY_AE", "E"},
    {"JOY_AF", "F"},
    {"JOY_AG", "G"},
    {"JOY_AH", "H"},
    {"M_ENA", "Mouse on"},
    {"M_DIS", "Mouse off"},
    {"M_NORM", "Normal"},
    {"M_REV", "Reversed"},
    // the keys screen
    {"KM_LEFT", "Left"},
    {"KM_RIGHT", "Right"},
    {"KM_UP", "Forward"},
    {"KM_DOWN", "Back"},
    {"KM_JUMP", "Jump"},
    {"KM_SIDEL", "Side left"},
    {"KM_SIDE", "Side step"},
    {"KM_SIDER", "Side right"},
    {"KM_SNIPE", "Sniper"},
    {"KM_FIRE", "Fire"},
    {"KM_TURBO", "Run"},
    {"KM_STURB", "Sprint"},
    {"KM_LKUP", "Look up"},
    {"KM_LKDWN", "Look down"},
    {"KM_ZOOMI", "Zoom in"},
    {"KM_ZOOMO", "Zoom out"},
    {"KM_INEXT", "Next item"},
    {"KM_IPREV", "Last item"},
    {"KM_IUSE", "Use item"},
    {"KM_RESET", "Default keys"},
    {"KM_QUIT", "Done"},
    {"KM_DOIT", "Press the new key"},
    // the performance screen and the diagnostics page
    {"PRF_TEST", "Performance"},
    {"PRF_P90", "P90"},
    {"PRF_P166", "P166"},
    {"PRF_P200", "P200"},
    {"PRF_THIS", "This machine"},
    {"PRF_ELAP", "Time %d:%05.2f"},
    {"DIAG95A", "Diagnostics"},
    {"DIAG95B", "Press Enter to go back"},
    {"DG_VERS", "Version"},
    {"DG_VW95", "Zef"},
    {"DG_PROC", "Processor"},
    {"DG_P486", "486"},
    {"DG_PIP", "Pentium"},
    {"DG_PC5", "Cyrix 5x86"},
    {"DG_PAMD5", "AMD K5"},
    {"DG_P5", "Pentium class"},
    {"DG_PIPP", "Pentium Pro"},
    {"DG_PC6", "Cyrix 6x86"},
    {"DG_PAMD6", "AMD K6"},
    {"DG_P6", "Pentium Pro class"},
    {"DG_MMX", "MMX"},
    {"DG_MMXY", "Yes"},
    {"DG_MMXN", "No"},
    {"DG_VID", "Display"},
    {"DG_VMEM", "Video memory"},
    {"DG_VDRIV", "Driver"},
    {"DG_VDX", "DirectDraw"},
    {"DG_VTYPE", "Frame buffer"},
    {"DG_BANK", "Bank switched"},
    {"DG_LFB", "Linear"},
    {"DGW_BANK", "Bank switched display memory\\nis slow: expect a low frame rate"},
    {"DG_WARN", "Warning"},
    {"DG_OPT", "All is well"},
    // pause and the hidden words
    {"PAUSED", "Paused"},
    {"NODIE", "Nothing can hurt you now"},
    // the help page
    {"HELP_TOP", "Help"},
    {"HELP_01", "Arrows\tmove"},
    {"HELP_02", "Alt\tjump"},
    {"HELP_03", "Ctrl\tfire"},
    {"HELP_04", "Shift\trun"},
    {"HELP_05", "Space\tsniper mode"},
    {"HELP_06", "1 - 9\tweapons"},
    {"HELP_07", "[ ]\tinventory"},
    {"HELP_08", "Enter\tuse item"},
    {"HELP_09", "P\tpause"},
    {"HELP_10", "F1\tthis page"},
    {"HELP_11", "F2\tsave game"},
    {"HELP_12", "F3\tload game"},
    {"HELP_13", "F10, Esc\tquit"},
    {"HELP_14", "F11\tbrightness"},
    {"HELP_15", "F12\toptions"},
    {"HELP_16", ""},
    {"HELP_17", "Good luck out there"},
    {"HELP_18", ""},
    {"HELP_BOT", "Press a key to go back"},
    // the quit dialog
    {"ABORT1", "Really quit?"},
    {"ABORT2", "Yes, quit"},
    {"ABORT3", "No, go on"},
    // the loading screen and the level time limit
    {"LOAD_MSG", "Loading"},
    {"LOAD_CPY", "Copying the level files"},
    {"OOT_L1", "Out of time"},
    {"OOT_L2", "Out of time"},
    {"OOT_L3", "Out of time"},
    {"OOT_L4", "Out of time"},
    {"OOT_L5", "Out of time"},
    {"OOT_L6", "Out of time"},
    {"OOT_L1A", "Too late: they are coming"},
    {"OOT_L2A", "Too late: they are coming"},
    {"OOT_L3A", "Too late: they are coming"},
    {"OOT_L4A", "Too late: they are coming"},
    {"OOT_L5A", "Too late: they are coming"},
    {"OOT_L6A", "Too late: they are coming"},
    // the first free fall's hint
    {"FALL_T1", "Steer clear of the beams"},
    // over the view while a demo plays
    {"DEM_PLY1", "Demo"},
    {"DEM_PLY2", "Press a key to play"},
    // saves
    {"SV_FAIL", "Could not write the save %s"},
    // the load and save screens
    {"SVOPT1", "Load a saved game"},
    {"SVOPT3", "There are no saved games"},
    {"SVBAD", "This save is damaged"},
    {"SV_TITLE", "Name the save"},
    {"SV_ASK", "Save the game now?"},
    // the intermission's statistics and debriefing
    {"ST_SCR", "Statistics"},
    {"ST_DAMP", "How the level went"},
    {"ST_SHF", "Rounds fired"},
    {"ST_ACC", "Accuracy"},
    {"ST_SNF", "Sniper shots"},
    {"ST_KILL", "Enemies killed"},
    {"ST_HEAD", "Head shots"},
    {"DEBTOP", "\\cDebriefing"},
    {"DEBBOT", "\\cPress a key"},
    // the pick-ups and items, posted by name when collected
    {"SW_HOME", "Homing rounds"},
    {"SW_SGREN", "Impact grenades"},
    {"SW_HGREN", "Homing grenades"},
    {"SW_LGREN", "Lobbed grenades"},
    {"SW_BONES", "An air strike"},
    {"SW_H25", "Health"},
    {"SW_H50", "More health"},
    {"SW_H100", "Full health"},
    {"SW_H150", "Super health"},
    {"SW_YUL", "Look out above"},
    {"SW_DUMMY", "A decoy"},
    {"SW_INTER", "A remote bomb"},
    {"SW_TWIST", "A twister"},
    {"SW_THUMP", "A thumper"},
    {"SW_HBOMB", "Hand bombs"},
    {"SW_GATT", "The gatling"},
    {"SW_KEY", "A key"},
    {"SW_SEAL", "A seal"},
    {"SW_SBONE", "A bone"},
};

// The outcome texts of the debriefing, by the letters of the six outcomes.
const char* const OUTCOME_LETTERS[] = {"SS", "SF", "FS", "FF", "F", "S"};

// The briefings: typed like a teletype, with the escapes of the intermission
// (centring, pauses, lines, untimed text).
std::string sample_briefing(int level) {
    // The doubled backslashes leave single ones in the text, so level 3 begins with the characters
    // \cLevel 3\n\n and the escapes are still there for the intermission to read.
    std::string n = std::to_string(level);
    return "\\cLevel " + n + "\\n\\n\\iMission:\\d reach the exit\\10p\\nof level " + n +
           "\\n\\40xand come back alive";
}

}  // namespace

std::vector<FtiItem> sample_fti_items() {
    std::vector<FtiItem> items = {
        {"F8", make_f8_font(sample_f8_glyphs())},
        {"FONTSML", make_proportional_font(sample_font(SAMPLE_SMALL_SCALE, SAMPLE_SMALL_TOP))},
        {"FONTBIG", make_proportional_font(sample_font(SAMPLE_BIG_SCALE, SAMPLE_BIG_TOP))},
        {"SYS_PAL", sample_system_palette()},
        {"ARROW", sample_arrow()},
        {"SND_PUSH", sample_click_wav()},  // the menu click
    };
    // fti_text copies the characters with their terminator, so the items own their bytes and don't
    // depend on the list.
    for (const SampleText& t : SAMPLE_TEXTS) items.push_back({t.key, fti_text(t.text)});
    for (int level = 1; level <= 6; level++) {
        // The temporary string lives until the end of this statement, long enough for fti_text to
        // copy it.
        items.push_back({"BRIEF" + std::to_string(level), fti_text(sample_briefing(level).c_str())});
        for (const char* o : OUTCOME_LETTERS) {
            // Only the first letter chooses the text: SS, SF and S say done, while FS, FF and F
            // say failed. Level 3 with SF yields the key DEB3SF. Each level adds one briefing and
            // six debriefings, 42 items in all.
            std::string text = std::string("\\cLevel ") + std::to_string(level) + (o[0] == 'S' ? ": done" : ": failed");
            items.push_back({"DEB" + std::to_string(level) + o, fti_text(text.c_str())});
        }
    }
    return items;
}

// The result is that of write_file, so the caller has to check it to notice a failed write.
bool write_sample_text_table(const std::string& dir) {
    return write_file(data_file_path(dir, "MISC\\ZEFFONT.FTI"), make_fti(sample_fti_items()));
}
