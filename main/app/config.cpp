// ZEF.CFG: reading, the line parser, writing back, the key table.
#include "main/app/config.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "main/app/debuglog.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "platform/win32.h"

// Loads the player's settings from a text file into one record and writes the changed ones back. A
// table ties each key name to a type and a place in the record, and both directions run on it.
// Reading starts from a copy of the defaults, then lets each parsed line overwrite one field,
// which is checked once stored. Writing compares the record with the same defaults and remembers
// which file was read, so read_config belongs before write_config. For the Direct3D programs the
// options word also passes through a global of its own.
static_assert(offsetof(ConfigRecord, KeySideR) - offsetof(ConfigRecord, KeyLeft) ==
                  (CONFIG_KEY_BINDINGS - 1) * sizeof(int32_t),
              "the key bindings form one block of words");

// The Direct3D programs' default option bits.
static constexpr int32_t D3D_OPTIONS_DEFAULT = 0x20043;

// Used four ways: as the start of every read, as the replacement for a bad mouse divisor, as the
// yardstick for what gets written, and as the source of a key reset. It is not const because
// read_config stores the options word in it for the Direct3D programs.
ConfigRecord ConfigDefaults = {
    .cddata = "", .hddata = "", .hduse = 2,
    .SoundIDX = -1, .SoundID = 0xFFFFFFFFu, .SoundIRQ = -1, .SoundDMA = -1, .SoundPort = 0xFFFFFFFFu,
    .SoundFX = 70, .SoundMusic = 100, .JoyOn = 0,
    .JoyMinX = 0, .JoyCenX = 400, .JoyMaxX = 800,
    .JoyMinY = 0, .JoyCenY = 400, .JoyMaxY = 800,
    .JoyMinZ = 0, .JoyCenZ = 400, .JoyMaxZ = 800,
    .JoyType = 0,
    .JoyWAxesMap = "AB", .JoyDAxesMap = "AB", .JoyWButtMap = "KABJ", .JoyDButtMap = "KABJ",
    .JoyWButtMapA = 260, .JoyWButtMapB = 1, .JoyWButtMapC = 2, .JoyWButtMapD = 512,
    .JoyWButtMapE = 0, .JoyWButtMapF = 0, .JoyWButtMapG = 0, .JoyWButtMapH = 0,
    .JoyWButtMapI = 0, .JoyWButtMapJ = 0, .JoyWButtMapK = 0, .JoyWButtMapL = 0,
    .JoyDButtMapA = 260, .JoyDButtMapB = 1, .JoyDButtMapC = 2, .JoyDButtMapD = 512,
    .JoyDButtMapE = 0, .JoyDButtMapF = 0, .JoyDButtMapG = 0, .JoyDButtMapH = 0,
    .JoyDButtMapI = 0, .JoyDButtMapJ = 0, .JoyDButtMapK = 0, .JoyDButtMapL = 0,
    .MouseWButtMap = "ACB", .MouseDButtMap = "ACB",
    .MouseWButtMapA = 1, .MouseWButtMapB = 4, .MouseWButtMapC = 2, .MouseWButtMapD = 0,
    .MouseDButtMapA = 1, .MouseDButtMapB = 4, .MouseDButtMapC = 2, .MouseDButtMapD = 0,
    .MouseWAxesMap = "ABG", .MouseDAxesMap = "ABG",
    .MouseWXScale = 16, .MouseWYScale = 16, .MouseWZScale = 50,
    .MouseDXScale = 16, .MouseDYScale = 16, .MouseDZScale = 50,
    .KeyLeft = 105, .KeyRight = 106, .KeyUp = 103, .KeyDown = 108, .KeyJump = 56,
    .KeySide = 45, .KeyFire = 29, .KeySniper = 57, .KeyTurbo = 42, .KeySturbo = 58,
    .KeyLookUp = 30, .KeyLookDown = 44, .KeyZoomIn = 30, .KeyZoomOut = 44,
    .KeyNumber = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
    .KeyItemNext = 27, .KeyItemPrev = 26, .KeyItemUse = 28, .KeySideL = 51, .KeySideR = 52,
    .MouseOn = 1, .MouseYReversed = 0,
    .Skill = 1, .Brightness = 0, .ForcePCorrect = 0,
    .settings_changed = 0,
    .D3DOptions = 0,
    .S3DOn = 0, .S3DDoppler = 0, .S3DFallOff = 0,
};

ConfigRecord config;
// Goes into the defaults before the file is read and takes the result afterwards, so a value set
// here before read_config holds unless the file names the key.
int32_t D3DOptions = D3D_OPTIONS_DEFAULT;
int32_t max_texture_side = 256;
// Which of the three places the last read opened; write_config returns to the C: path only when
// the settings came from there.
ConfigSource config_source = CONFIG_NONE;

// All but CFG_TEXT take four bytes in the record. CFG_BOOL is a word of 0 or 1, and CFG_HEX is
// parsed like CFG_INT but printed in hexadecimal.
enum ConfigType : uint8_t { CFG_INT, CFG_FLOAT, CFG_BOOL, CFG_TEXT, CFG_HEX };

// One file key and the bytes it fills in a ConfigRecord. The size matters for text, where it
// bounds the copy.
struct ConfigKey {
    const char* name;
    ConfigType type;
    uint16_t offset;
    uint16_t size;
};

// The field's own name becomes the key in the file, so renaming a field makes existing files lose
// that setting.
#define CFG_KEY(field, type) {#field, type, offsetof(ConfigRecord, field), sizeof(ConfigRecord::field)}

// In the order the file is written. The first 92 keys are every program's;
// the last three only the Direct3D programs'.
static const ConfigKey CONFIG_KEYS[] = {
    CFG_KEY(cddata, CFG_TEXT), CFG_KEY(hddata, CFG_TEXT), CFG_KEY(hduse, CFG_INT),
    CFG_KEY(SoundIDX, CFG_INT), CFG_KEY(SoundID, CFG_HEX), CFG_KEY(SoundIRQ, CFG_INT),
    CFG_KEY(SoundDMA, CFG_INT), CFG_KEY(SoundPort, CFG_HEX),
    CFG_KEY(SoundFX, CFG_INT), CFG_KEY(SoundMusic, CFG_INT), CFG_KEY(JoyOn, CFG_BOOL),
    CFG_KEY(JoyMinX, CFG_INT), CFG_KEY(JoyCenX, CFG_INT), CFG_KEY(JoyMaxX, CFG_INT),
    CFG_KEY(JoyMinY, CFG_INT), CFG_KEY(JoyCenY, CFG_INT), CFG_KEY(JoyMaxY, CFG_INT),
    CFG_KEY(JoyMinZ, CFG_INT), CFG_KEY(JoyCenZ, CFG_INT), CFG_KEY(JoyMaxZ, CFG_INT),
    CFG_KEY(JoyType, CFG_INT),
    CFG_KEY(JoyWAxesMap, CFG_TEXT), CFG_KEY(JoyDAxesMap, CFG_TEXT),
    CFG_KEY(JoyWButtMap, CFG_TEXT), CFG_KEY(JoyDButtMap, CFG_TEXT),
    CFG_KEY(JoyWButtMapA, CFG_INT), CFG_KEY(JoyWButtMapB, CFG_INT), CFG_KEY(JoyWButtMapC, CFG_INT),
    CFG_KEY(JoyWButtMapD, CFG_INT), CFG_KEY(JoyWButtMapE, CFG_INT), CFG_KEY(JoyWButtMapF, CFG_INT),
    CFG_KEY(JoyWButtMapG, CFG_INT), CFG_KEY(JoyWButtMapH, CFG_INT), CFG_KEY(JoyWButtMapI, CFG_INT),
    CFG_KEY(JoyWButtMapJ, CFG_INT), CFG_KEY(JoyWButtMapK, CFG_INT), CFG_KEY(JoyWButtMapL, CFG_INT),
    CFG_KEY(JoyDButtMapA, CFG_INT), CFG_KEY(JoyDButtMapB, CFG_INT), CFG_KEY(JoyDButtMapC, CFG_INT),
    CFG_KEY(JoyDButtMapD, CFG_INT), CFG_KEY(JoyDButtMapE, CFG_INT), CFG_KEY(JoyDButtMapF, CFG_INT),
    CFG_KEY(JoyDButtMapG, CFG_INT), CFG_KEY(JoyDButtMapH, CFG_INT), CFG_KEY(JoyDButtMapI, CFG_INT),
    CFG_KEY(JoyDButtMapJ, CFG_INT), CFG_KEY(JoyDButtMapK, CFG_INT), CFG_KEY(JoyDButtMapL, CFG_INT),
    CFG_KEY(MouseWAxesMap, CFG_TEXT), CFG_KEY(MouseDAxesMap, CFG_TEXT),
    CFG_KEY(MouseWButtMap, CFG_TEXT), CFG_KEY(MouseDButtMap, CFG_TEXT),
    CFG_KEY(MouseWButtMapA, CFG_INT), CFG_KEY(MouseWButtMapB, CFG_INT),
    CFG_KEY(MouseWButtMapC, CFG_INT), CFG_KEY(MouseWButtMapD, CFG_INT),
    CFG_KEY(MouseDButtMapA, CFG_INT), CFG_KEY(MouseDButtMapB, CFG_INT),
    CFG_KEY(MouseDButtMapC, CFG_INT), CFG_KEY(MouseDButtMapD, CFG_INT),
    CFG_KEY(MouseWXScale, CFG_FLOAT), CFG_KEY(MouseWYScale, CFG_FLOAT), CFG_KEY(MouseWZScale, CFG_FLOAT),
    CFG_KEY(MouseDXScale, CFG_FLOAT), CFG_KEY(MouseDYScale, CFG_FLOAT), CFG_KEY(MouseDZScale, CFG_FLOAT),
    CFG_KEY(MouseOn, CFG_BOOL), CFG_KEY(MouseYReversed, CFG_FLOAT),
    CFG_KEY(KeyLeft, CFG_INT), CFG_KEY(KeyRight, CFG_INT), CFG_KEY(KeyUp, CFG_INT),
    CFG_KEY(KeyDown, CFG_INT), CFG_KEY(KeyJump, CFG_INT), CFG_KEY(KeySide, CFG_INT),
    CFG_KEY(KeyFire, CFG_INT), CFG_KEY(KeySniper, CFG_INT), CFG_KEY(KeyTurbo, CFG_INT),
    CFG_KEY(KeySturbo, CFG_INT), CFG_KEY(KeyLookUp, CFG_INT), CFG_KEY(KeyLookDown, CFG_INT),
    CFG_KEY(KeyZoomIn, CFG_INT), CFG_KEY(KeyZoomOut, CFG_INT),
    CFG_KEY(KeyItemNext, CFG_INT), CFG_KEY(KeyItemPrev, CFG_INT), CFG_KEY(KeyItemUse, CFG_INT),
    CFG_KEY(KeySideL, CFG_INT), CFG_KEY(KeySideR, CFG_INT),
    CFG_KEY(Skill, CFG_INT), CFG_KEY(Brightness, CFG_INT), CFG_KEY(ForcePCorrect, CFG_BOOL),
    CFG_KEY(D3DOptions, CFG_INT),
    CFG_KEY(S3DOn, CFG_BOOL), CFG_KEY(S3DDoppler, CFG_INT), CFG_KEY(S3DFallOff, CFG_INT),
};
#undef CFG_KEY

// Programs without the Direct3D keys stop after this many entries, so a new common key goes before
// the last three and raises both counts.
static constexpr int KEYS_ALL_PROGRAMS = 92;
static constexpr int KEYS_D3D_PROGRAMS = 95;
static_assert(sizeof CONFIG_KEYS / sizeof CONFIG_KEYS[0] == KEYS_D3D_PROGRAMS);

static bool has_d3d_keys() { return program_kind == PROGRAM_D3D || program_kind == PROGRAM_D3D_BASIC; }
static int config_key_count() { return has_d3d_keys() ? KEYS_D3D_PROGRAMS : KEYS_ALL_PROGRAMS; }

// The address may be used for any field type; numbers go in and out by memcpy, which avoids
// reading the record through a pointer of the wrong type.
static uint8_t* field_of(ConfigRecord* r, const ConfigKey& k) {
    return reinterpret_cast<uint8_t*>(r) + k.offset;
}

static int32_t get_word(ConfigRecord* r, const ConfigKey& k) {
    int32_t v;
    memcpy(&v, field_of(r, k), sizeof v);
    return v;
}

static float get_float(ConfigRecord* r, const ConfigKey& k) {
    float v;
    memcpy(&v, field_of(r, k), sizeof v);
    return v;
}

// Parses in 64 bits and clamps, so the result does not depend on the width of long: 4000000000
// gives 2147483647.
int32_t strtol32(const char* s, char** end, int base) {
    long long v = strtoll(s, end, base);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

// Out of float's range the value becomes an infinity, as the hardware gives.
static float to_float(double d) {
    // Converting a double beyond float's range is undefined in C++, hence the tests first. A NaN
    // fails both and stays a NaN.
    if (d > FLT_MAX) return INFINITY;
    if (d < -FLT_MAX) return -INFINITY;
    return float(d);
}

// Goes by position in the record, so the fields from KeyLeft to KeySideR must stay together, and a
// field placed among them is treated as a key code.
static bool is_key_binding(const ConfigKey& k) {
    return k.offset >= offsetof(ConfigRecord, KeyLeft) && k.offset <= offsetof(ConfigRecord, KeySideR);
}

// The three scales the mouse motion is divided by (the D scales are only
// read and written).
static bool is_mouse_divisor(const ConfigKey& k) {
    return k.offset >= offsetof(ConfigRecord, MouseWXScale) &&
           k.offset <= offsetof(ConfigRecord, MouseWZScale);
}

// Values the game cannot use. A key code outside the 128 key states is only
// logged: input never matches it, and the player's file keeps what it says.
// A mouse divisor must be positive.
static void check_value(const ConfigKey& k) {
    if (is_key_binding(k)) {
        int32_t v = get_word(&config, k);
        if (v < 0 || v > 127) log_debug_errorf("Key code %d of %s out of range: never pressed", v, k.name);
    } else if (is_mouse_divisor(k)) {
        float v = get_float(&config, k);
        // Written as a negation so that a NaN is caught as well as zero and negatives. Text
        // without a number parses as 0, so "MouseWXScale = abc" ends up as the default 16.
        if (!(v > 0)) {
            log_debug_errorf("Mouse scale %g of %s not above 0: default used", double(v), k.name);
            memcpy(field_of(&config, k), field_of(&ConfigDefaults, k), sizeof v);
        }
    }
}

// Stores the text in the current record as the key's type demands. The check comes last because it
// reads the value back from the record.
static void set_value(const ConfigKey& k, const char* value) {
    uint8_t* field = field_of(&config, k);
    switch (k.type) {
    case CFG_INT:
    case CFG_HEX: {
        // Base 0 lets the prefix choose: 0x10 is 16, 010 is octal 8. Parsing stops at the first
        // character that does not fit, so "12abc" gives 12 and text without digits gives 0.
        int32_t v = strtol32(value, nullptr, 0);
        memcpy(field, &v, sizeof v);
        break;
    }
    case CFG_FLOAT: {
        float v = to_float(strtod(value, nullptr));
        memcpy(field, &v, sizeof v);
        break;
    }
    case CFG_BOOL: {
        // The first letter decides: "TRUE", "true" and "t" turn the setting on, while any other
        // text, "1" included, turns it off.
        int32_t v = value[0] == 'T' || value[0] == 't';
        memcpy(field, &v, sizeof v);
        break;
    }
    case CFG_TEXT: {
        size_t n = strlen(value);
        // Overlong text is cut to leave room for the terminating zero.
        if (n > size_t(k.size) - 1) n = k.size - 1;
        memcpy(field, value, n);
        field[n] = 0;
        break;
    }
    }
    check_value(k);
}

static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
// The terminating zero counts as a line end, which is what stops the scanning loops at the end of
// the string. A carriage return counts too, for files whose line endings reach the parser
// untranslated.
static bool is_line_end(char c) { return c == 0 || c == '\n' || c == '\r'; }
static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Searches just the keys this program knows, ignoring case. Null for an unknown name, and the
// caller then ignores the line.
static const ConfigKey* find_key(const char* name) {
    int n = config_key_count();
    for (int i = 0; i < n; i++)
        if (match_name_nocase(name, CONFIG_KEYS[i].name)) return &CONFIG_KEYS[i];
    return nullptr;
}

// Takes "key = value ; comment" apart and stores the value. "  KeyJump = 57 ; note" gives the name
// "KeyJump" and the text "57". A line that does not fit the form changes nothing, and when a key
// appears twice the later line wins.
void parse_config_line(const char* line) {
    const char* p = line;
    while (is_space(*p)) p++;
    if (!is_letter(*p)) return;  // comments and anything else
    const char* key = p;
    while (!is_line_end(*p) && !is_space(*p) && *p != '=') p++;
    size_t key_len = size_t(p - key);
    while (is_space(*p)) p++;
    // A key is a single word: in "Key Jump = 57" the scan stops at the J, finds no equals sign and
    // drops the line.
    if (*p != '=') return;
    p++;
    while (is_space(*p)) p++;
    const char* value = p;
    while (!is_line_end(*p) && *p != ';') p++;
    // The value ran up to a semicolon or the line end, so spaces inside it survive and those after
    // it are trimmed here. A value therefore cannot contain a semicolon.
    const char* end = p;
    while (end > value && is_space(end[-1])) end--;
    // A key without a value leaves the field as it was.
    if (end == value) return;

    char name[CONFIG_LINE_MAX + 1], text[CONFIG_LINE_MAX + 1];
    // The function takes lines from any caller, so both lengths are held to the buffers here and
    // not left to read_line's limit.
    if (key_len > CONFIG_LINE_MAX) key_len = CONFIG_LINE_MAX;
    size_t value_len = size_t(end - value);
    if (value_len > CONFIG_LINE_MAX) value_len = CONFIG_LINE_MAX;
    memcpy(name, key, key_len);
    name[key_len] = 0;
    memcpy(text, value, value_len);
    text[value_len] = 0;
    if (const ConfigKey* k = find_key(name)) set_value(*k, text);
}

// One line of at most CONFIG_LINE_MAX characters; the rest of a longer line
// is dropped rather than read as a line of its own. False at the end.
static bool read_line(FILE* f, char* line) {
    // An int, because fgetc's EOF must stay distinct from a byte of 255.
    int c, n = 0;
    bool any = false;
    while ((c = fgetc(f)) != EOF) {
        // Set even for a bare newline, so a blank line does not end the reading. A last line
        // without a newline still counts.
        any = true;
        if (c == '\n') break;
        if (n < CONFIG_LINE_MAX) line[n++] = char(c);
    }
    line[n] = 0;
    return any;
}

static const char CONFIG_C_PATH[] = "C:\\ZEF.CFG";
static const char CONFIG_CWD_PATH[] = "ZEF.CFG";

// The top two bits of the options choose the side: 0, 1, 2 and 3 give 64, 128, 256 and 512.
int32_t texture_side_of_options(int32_t options) { return 64 << ((uint32_t(options) >> 30) & 3); }

static void read_config_file();

// The order matters: the options default must be in place before the file is read, and the globals
// are taken from the finished record. Programs without the Direct3D keys leave both globals alone.
void read_config() {
    if (has_d3d_keys()) ConfigDefaults.D3DOptions = D3DOptions;
    read_config_file();
    if (!has_d3d_keys()) return;
    D3DOptions = config.D3DOptions;
    max_texture_side = texture_side_of_options(D3DOptions);
}

static void read_config_file() {
    // Everything starts at its default, so keys absent from the file, or a missing file, need no
    // handling of their own.
    config = ConfigDefaults;
    config_source = CONFIG_NONE;
    FILE* f = nullptr;
    const char* env = win_getenv("zef_cfg");
    // The first file that opens wins and the others are not merged in. A zef_cfg path that cannot
    // be opened falls through to the C: root, then to the working directory.
    if (env && (f = open_plain_file(env, "rt"))) config_source = CONFIG_FROM_ENV;
    if (!f && (f = open_plain_file(CONFIG_C_PATH, "rt"))) config_source = CONFIG_FROM_C;
    if (!f && (f = open_plain_file(CONFIG_CWD_PATH, "rt"))) config_source = CONFIG_FROM_CWD;
    if (!f) return;
    char line[CONFIG_LINE_MAX + 1];
    while (read_line(f, line)) parse_config_line(line);
    fclose(f);
    // Applies only after a file was read: a 0 there becomes 6, while without a file the default 2
    // stands.
    if (config.hduse == 0) config.hduse = 6;
}

// These three keys appear in the file even at their defaults.
static bool always_written(const ConfigKey& k) {
    return k.offset == offsetof(ConfigRecord, cddata) || k.offset == offsetof(ConfigRecord, hddata) ||
           k.offset == offsetof(ConfigRecord, hduse);
}

static bool differs_from_default(const ConfigKey& k) {
    // Text is compared without regard to case, so a change of case alone does not count as a
    // difference.
    if (k.type == CFG_TEXT)
        return !match_name_nocase(reinterpret_cast<const char*>(field_of(&config, k)),
                                  reinterpret_cast<const char*>(field_of(&ConfigDefaults, k)));
    if (k.type == CFG_FLOAT) return get_float(&config, k) != get_float(&ConfigDefaults, k);
    return get_word(&config, k) != get_word(&ConfigDefaults, k);
}

// Returns fprintf's result, negative on failure, which write_config checks. The -1 at the end
// covers a type outside the enum.
static int write_key(FILE* f, const ConfigKey& k) {
    switch (k.type) {
    case CFG_INT: return fprintf(f, "%s = %d\n", k.name, get_word(&config, k));
    case CFG_FLOAT: return fprintf(f, "%s = %g\n", k.name, double(get_float(&config, k)));
    case CFG_BOOL: return fprintf(f, "%s = %s\n", k.name, get_word(&config, k) ? "TRUE" : "FALSE");
    case CFG_TEXT:
        return fprintf(f, "%s = %s\n", k.name, reinterpret_cast<const char*>(field_of(&config, k)));
    case CFG_HEX: return fprintf(f, "%s = 0x%X\n", k.name, uint32_t(get_word(&config, k)));
    }
    return -1;
}

// Rebuilds the file from the record: opening for writing empties it, so the player's comments and
// unknown keys do not survive. The zef_cfg path is tried first wherever the settings came from,
// and the working directory is the last resort.
void write_config() {
    FILE* f = nullptr;
    const char* path = nullptr;
    const char* env = win_getenv("zef_cfg");
    // The path is assigned within the call so that the error messages name the file tried last.
    if (env) f = open_plain_file(path = env, "wt");
    if (!f && config_source == CONFIG_FROM_C) f = open_plain_file(path = CONFIG_C_PATH, "wt");
    if (!f) f = open_plain_file(path = CONFIG_CWD_PATH, "wt");
    if (!f) {
        log_debug_errorf("Cannot open %s to write the configuration", path);
        return;
    }
    bool ok = fputs("; ZEF Configuration file automatically generated by ZEF\n\n", f) >= 0;
    int n = config_key_count();
    for (int i = 0; i < n; i++) {
        const ConfigKey& k = CONFIG_KEYS[i];
        // Values at their default are left out, so changing an entry in ConfigDefaults also
        // changes what existing files mean. After a failed write the loop goes on and the failure
        // is reported once at the end.
        if ((always_written(k) || differs_from_default(k)) && write_key(f, k) < 0) ok = false;
    }
    // Buffered text may reach the disk only now, so a full disk can first show up as a failed
    // close.
    if (fclose(f) != 0) ok = false;
    if (!ok) log_debug_errorf("Error writing the configuration to %s", path);
}

// Copies the whole block at once, relying on the bindings lying side by side. That includes the
// KeyNumber codes, which have no key in the file. Only memory changes; the file keeps the old
// bindings until write_config runs.
void reset_key_bindings() {
    memcpy(config_key_binding(&config, 0), config_key_binding(&ConfigDefaults, 0),
           CONFIG_KEY_BINDINGS * sizeof(int32_t));
}
