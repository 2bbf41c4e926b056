/*
 * Assembles script text into bytes, line by line, and answers questions about the command table.
 * assemble_script feeds each line to assemble_line, which splits it into tokens, records a label
 * and then writes a data item or a command. A command's syntax string steers put_words and
 * put_word to the writers of the single operands, while commands marked "*" go to put_special. All
 * writers share one Asm: they take tokens at its cursor and append to the output. A label operand
 * is written as zero and noted as a patch, because the label may come later; the patches are
 * filled in after the last line.
 */
#include "tools/zefdata/script.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Each command's operands in stream order, in words of the command tables;
// "*" for the commands whose operands depend on an earlier operand.
struct AsmOp {
    const char* name;
    // Written as a single byte in front of the operands.
    int opcode;
    const char* syntax;
};

const AsmOp ASM_OPS[] = {
    {"OP_MARK", 1, ""},
    {"OP_FOLLOW_PATH", 2, "*"},
    {"OP_PLAY_ANIM", 3, "off"},
    {"OP_ORDER", 4, "*"},
    {"OP_SNIPER_ZOOM", 5, "f32"},
    {"OP_APPROACH_PLAYER", 6, ""},
    {"OP_SET_HEADING", 8, "s16"},
    {"OP_STOP", 9, ""},
    {"OP_IF_GROUP_COUNT", 10, "name u8 br"},
    {"OP_SET_GROUP_RANK", 11, "u8"},
    {"OP_GOTO_RANDOM", 12, "tbl"},
    {"OP_IF_DEBUG_KEY", 13, "br"},
    {"OP_IF_SEES_PLAYER", 14, "u16 u8 br"},
    {"OP_ALERT", 15, ""},
    {"OP_SET_HIT_POINTS", 16, "u16"},
    {"OP_IF_ANIM_DONE", 17, "br"},
    {"OP_IF_TIMER", 18, "f32 br"},
    {"OP_END_ANIM", 19, ""},
    {"OP_LEAVE_PATH", 20, ""},
    {"OP_SET_PATH_STOP", 21, "u32"},
    {"OP_IF_HIT", 22, "br"},
    {"OP_SET_TILT", 23, "u8"},
    {"OP_SET_ANIM_SOUND", 24, "u8 name"},
    {"OP_SET_DEATH_SOUND", 25, "name"},
    {"OP_SET_HIT_EFFECT", 26, "name"},
    {"OP_IF_ALERT", 27, "br"},
    {"OP_GUIDE_BULLET", 28, "off"},
    {"OP_CREATE_CHAIN", 29, "u8 name off"},
    {"OP_HIDE_PARTS", 31, "names"},
    {"OP_SHOW_PARTS", 32, "names"},
    {"OP_IF_PATH_AT", 33, "u32 br"},
    {"OP_IF_NO_LEADER", 34, "br"},
    {"OP_SET_COLLIDES", 35, "u8"},
    {"OP_SET_FALLS", 36, "u8"},
    {"OP_IF_ON_FLOOR", 37, "br"},
    {"OP_IF_VERTICAL_SPEED", 38, "cmp br"},
    {"OP_PUSH", 39, "val"},
    {"OP_TURN", 40, "val"},
    {"OP_SET_STANDABLE", 41, "u8"},
    {"OP_IF_PART_HIT", 42, "*"},
    {"OP_GO_NEAR_PLAYER", 43, "f32 f32"},
    {"OP_IF_IDLE", 44, "br"},
    {"OP_IF_PLAYER_DISTANCE", 45, "cmp br"},
    {"OP_IF_HIDE_CHOSEN", 46, "br"},
    {"OP_IF_CHANCE", 47, "f32 br"},
    {"OP_IF_CHANCE_PER_SECOND", 48, "f32 br"},
    {"OP_RELEASE_FOLLOWERS", 49, "u8 br"},
    {"OP_SET_SPEED_A", 50, "val"},
    {"OP_SET_SPEED_B", 51, "val"},
    {"OP_SET_SPEED_C", 52, "val"},
    {"OP_SET_MOVE_SPEED", 53, "val"},
    {"OP_IF_TARGET_DISTANCE", 54, "cmp br"},
    {"OP_SET_GRAVITY", 55, "val"},
    {"OP_ADD_HIT_POINTS", 56, "s16"},
    {"OP_IF_NOT_SEES_PLAYER", 57, "u16 u8 br"},
    {"OP_SET_ANIM_RATE", 58, "val"},
    {"OP_PLAY_ANIM_LOOP", 59, "off"},
    {"OP_FACE_PLAYER", 60, ""},
    {"OP_FIRE", 61, "*"},
    {"OP_IF_PLAYER_BEARING", 62, "cmp br"},
    {"OP_SET_VISIBLE", 63, "u8"},
    {"OP_WAIT", 64, "val"},
    {"OP_SET_VAR", 65, "u8 u8 u32"},
    {"OP_ADD_VAR", 66, "u8 u8 f32"},
    {"OP_IF_VAR", 67, "var cmp br"},
    {"OP_SET_FLAG", 68, "u8 u8"},
    {"OP_CLEAR_FLAG", 69, "u8 u8"},
    {"OP_TOGGLE_FLAG", 70, "u8 u8"},
    {"OP_IF_FLAG_SET", 71, "flag br"},
    {"OP_IF_FLAG_CLEAR", 72, "flag br"},
    {"OP_SET_OBEY_LIMIT", 73, "u8"},
    {"OP_RIDE", 74, "u8 u8 name"},
    {"OP_STOP_MOVING", 75, ""},
    {"OP_SET_DEATH_SCRIPT", 76, "off"},
    {"OP_DEBUG_PRINT", 77, "u8 name"},
    {"OP_GO_TO_POINT", 78, "f32 f32 f32"},
    {"OP_SET_POSITION", 79, "f32 f32 f32"},
    {"OP_ADD_VELOCITY", 80, "f32 f32 f32"},
    {"OP_ADD_HIT_VELOCITY", 81, "u8 val"},
    {"OP_SET_FRICTION", 82, "val"},
    {"OP_SCALE", 83, "*"},
    {"OP_SET_HOVER_HEIGHT", 84, "val"},
    {"OP_FREEZE_ORIENTATION", 85, "u8"},
    {"OP_CREATE", 86, "f32 f32 f32 name off"},
    {"OP_IF_PLAYER_SEES", 87, "u16 u16 u8 br"},
    {"OP_CRUISE", 88, "u8"},
    {"OP_PLAY_SOUND", 89, "*"},
    {"OP_SET_MATERIAL_FRAME", 90, "name f32"},
    {"OP_SET_PATH_SPEED", 91, "val"},
    {"OP_IF_ANIM_FRAME", 92, "u16 br"},
    {"OP_VELOCITY_TOWARD", 93, "f32 f32 f32 f32"},
    {"OP_GOTO_WEIGHTED", 94, "wtbl"},
    {"OP_GOSUB_WEIGHTED", 95, "wtbl"},
    {"OP_IF_PLAYER_IN_RECT", 96, "f32 f32 f32 f32 br"},
    {"OP_SET_SPIN_ALLOWED", 97, "u8"},
    {"OP_SET_PART_STATE", 98, "u8 u8"},
    {"OP_SET_SLOT_SCRIPT", 99, "u8 u8 off"},
    {"OP_BSP_SHOW", 100, "name"},
    {"OP_FACE_PLAYER_3D", 101, ""},
    {"OP_IF_NO_PATH", 102, "br"},
    {"OP_IF_PLAYER_IN_BOX", 103, "f32 f32 f32 f32 f32 f32 br"},
    {"OP_AIM_AT_PLAYER", 104, "f32"},
    {"OP_TURN_TO_PLAYER_POINT", 105, "f32 f32 f32 f32 f32"},
    {"OP_SET_KIND_WORD", 106, "f32"},
    {"OP_SET_LOOP_SOUND", 107, "name"},
    {"OP_IF_TOUCHES_PLAYER", 108, "br"},
    {"OP_DAMAGE_PLAYER", 109, "u8"},
    {"OP_REMOVE", 110, ""},
    {"OP_SET_ID", 111, "u32"},
    {"OP_TELEPORT_PLAYER", 112, "name f32 f32 f32 f32"},
    {"OP_CREATE_LOCAL", 113, "f32 f32 f32 name off"},
    {"OP_IF_PLAYER_STANDS_ON", 114, "br"},
    {"OP_IF_WALL_AHEAD", 115, "f32 f32 br"},
    {"OP_SET_FLAGS", 116, "u32"},
    {"OP_CLEAR_FLAGS", 117, "u32"},
    {"OP_SET_ANIM_STOP", 118, "u32"},
    {"OP_IF_TYPE_COUNT", 119, "name cmp br"},
    {"OP_SET_PITCH", 120, "f32"},
    {"OP_IF_GROUND_BELOW", 121, "f32 br"},
    {"OP_TURN_PITCH", 122, "f32 f32"},
    {"OP_IF_OTHER_ARENA", 123, "br"},
    {"OP_SET_PATH_HEADING_OFFSET", 124, "f32"},
    {"OP_CLEAR_GOSUBS", 125, ""},
    {"OP_PITCH_TO_PLAYER", 126, ""},
    {"OP_IF_HIT_POINTS", 127, "cmp br"},
    {"OP_ATTACH_SPRITE", 128, "name u8 u8"},
    {"OP_BLOW_OFF_PARTS", 129, "*"},
    {"OP_BULLET_HOLE", 130, ""},
    {"OP_CAMERA_OR_END", 131, "u8"},
    {"OP_BUBBLES", 132, "*"},
    {"OP_STEP_ARENA_MATERIAL", 133, "name u8 f32"},
    {"OP_TURN_SPIN", 134, "val"},
    {"OP_SHAKE", 135, "f32"},
    {"OP_SPRAY", 136, "u8 f32 f32 f32 f32 u8 f32 f32 f32 f32"},
    {"OP_SHATTER_PART", 137, "u8 f32 f32 f32"},
    {"OP_SHATTER_PART_FROM", 138, "u8 f32 f32 f32 f32 f32 f32 f32 f32 f32"},
    {"OP_SHATTER_PART_AT", 139, "u8 f32 f32 f32 f32 f32 f32"},
    {"OP_SET_PART_COLOUR", 140, "u8 s16"},
    {"OP_MAKE_HOTSPOT_FAN", 142, "u8 name u8 u8 f32"},
    {"OP_REMOVE_FAN", 143, "name"},
    {"OP_MAKE_BOX_FAN", 144, "name f32 f32 f32 f32 f32 f32 u8 u8 f32"},
    {"OP_SET_FAN_STRENGTH", 145, "name f32 f32"},
    {"OP_MAKE_CONVEYOR", 146, "u8 name f32 f32 f32 f32 f32 f32"},
    {"OP_REMOVE_CONVEYOR", 147, "name"},
    {"OP_SET_CONVEYOR_SPEED", 148, "name f32 f32"},
    {"OP_MAKE_DOOR", 149, "f32 f32 f32 f32 u32 name name off"},
    {"OP_SET_DOOR_ANIMS", 150, "off off"},
    {"OP_SET_DOOR_SOUNDS", 151, "name name name name"},
    {"OP_SET_DOOR_OPTIONS", 152, "u32"},
    {"OP_SET_DOOR_RADIUS", 153, "f32"},
    {"OP_WAIT_ANIM", 154, "s16"},
    {"OP_IF_TIMER_VALUE", 155, "val br"},
    {"OP_CREATE_AT_REF_POINT", 156, "u8 name off"},
    {"OP_MOVE_AWAY_FROM", 157, "name u32 f32"},
    {"OP_CONTACT_DAMAGE", 158, "*"},
    {"OP_CREATE_SPRITE", 159, "*"},
    {"OP_IF_HEADING", 160, "cmp br"},
    {"OP_CREATE_PICKUP", 161, "f32 f32 f32 name off"},
    {"OP_SET_SLOT_DAMAGE", 162, "u8 s16"},
    {"OP_IF_SLOT_DAMAGE", 163, "u8 cmp br"},
    {"OP_SET_PATH_EASING", 164, "*"},
    {"OP_IF_NO_REMOTE_BOMB", 165, "br"},
    {"OP_IF_SEES_REMOTE_BOMB", 166, "br"},
    {"OP_GO_NEAR_REMOTE_BOMB", 167, "f32"},
    {"OP_SET_SLOT_FLAGS", 168, "u8 u8"},
    {"OP_SET_ROLL_RADIUS", 169, "val"},
    {"OP_ADD_PLAYER_MOTION", 170, "f32"},
    {"OP_IF_HELD", 171, "br"},
    {"OP_EXPLOSION", 172, "*"},
    {"OP_TELEPORT_PLAYER_BY", 173, "*"},
    {"OP_IF_AMMO", 174, "u8 cmp br"},
    {"OP_IF_ITEM_COUNT", 175, "u8 cmp br"},
    {"OP_IF_COLLECTED", 176, "br"},
    {"OP_SET_BLAST_RANGE", 177, "val"},
    {"OP_EXPLOSION_BLAST", 178, "*"},
    {"OP_CREATE_PARTNER", 179, "name off"},
    {"OP_MOVE_TO_PARENT", 180, "*"},
    {"OP_TARGET_BAR", 181, "*"},
    {"OP_GOTO_SWITCH", 182, "var tbl"},
    {"OP_GOSUB_SWITCH", 183, "var tbl"},
    {"OP_BLOW_UP", 184, "f32 f32 f32"},
    {"OP_IF_MOVE_SPEED", 185, "cmp br"},
    {"OP_SET_ANIM_RATE_BY_SPEED", 186, "u8 f32"},
    {"OP_RANDOM_KICK", 187, "f32 f32"},
    {"OP_IF_PLAYER_FLAT_DISTANCE", 188, "cmp br"},
    {"OP_JUMP_AT_PLAYER", 189, "*"},
    {"OP_SWITCH_FAN", 190, "u8 name"},
    {"OP_IF_PLAYER_OFFSET", 191, "u8 cmp br"},
    {"OP_IF_FLOOR_STEEP", 192, "f32 f32 f32 f32 br"},
    {"OP_FACE_VELOCITY", 193, "*"},
    {"OP_PART_WAVE", 194, "u8 u8 u8 u8 u8"},
    {"OP_IF_HIT_KIND", 195, "s8 br"},
    {"OP_SET_CAMERA_PITCH", 196, "val"},
    {"OP_IF_ROAM_CHOSEN", 197, "br"},
    {"OP_MAKE_NAME_HOLDER", 198, "name u8 u32 u32"},
    {"OP_SET_PATH_SIDE_OFFSET", 199, "val"},
    {"OP_STEP_TOWARD", 200, "f32 f32 f32 f32 br"},
    {"OP_PUSH_ANGLE", 201, "f32 f32"},
    {"OP_SET_BACKGROUND", 202, "s8"},
    {"OP_LOOK_AT_ALIEN", 203, "*"},
    {"OP_KEEP_APART", 204, ""},
    {"OP_SET_HIT_FLAG", 205, "u8"},
    {"OP_CREATE_ROW", 206, "off f32 name off"},
    {"OP_TURN_TOWARD", 207, "*"},
    {"OP_IF_PART_HIDDEN", 208, "name br"},
    {"OP_IF_PLAYER_FIRES_ON", 209, "br"},
    {"OP_SET_HIT_BOX_SCALE", 210, "val"},
    {"OP_CLEAR_VELOCITY", 211, ""},
    {"OP_IF_BLASTED", 212, "br"},
    {"OP_IF_PARENT_DISTANCE", 213, "cmp br"},
    {"OP_IF_PARENT_BEARING", 214, "cmp br"},
    {"OP_SHAKE_LEVEL", 215, "val"},
    {"OP_ADD_VAR_PER_SECOND", 216, "u8 u8 f32"},
    {"OP_ADD_STAT", 217, "u8 i32"},
    {"OP_SET_PITCH_ALT", 218, "f32"},
    {"OP_IF_LANE_SHOT", 219, "f32 f32 br"},
    {"OP_PICK_LANE_POSITION", 220, "f32 f32 f32"},
    {"OP_IF_POINT_CHOSEN", 221, "u8 br"},
    {"OP_IF_COMMAND_COUNT", 222, "cmp br"},
    {"OP_PREPARE_ARENA", 223, "name"},
    {"OP_SLIDE_ZONE", 224, "*"},
    {"OP_IF_PLAYER_ON_FLOOR", 225, "br"},
    {"OP_SWING", 226, "f32 f32 f32 f32 f32"},
    {"OP_FLANK", 227, "off off"},
    {"OP_PAIR_UP", 228, "*"},
    {"OP_IF_JUMP_STARTED", 229, "f32 br"},
    {"OP_CREATE_WITH_ID", 230, "f32 f32 f32 f32 i32 name off"},
    {"OP_IF_STOPPED_STUCK", 231, "br"},
    {"OP_IF_FULL_EFFECTS", 232, "u8 br"},
    {"OP_IF_SOUND_PLAYING", 233, "name br"},
    {"OP_IF_PLAYER_BEARING_SIGNED", 234, "cmp br"},
    {"OP_TURN_TO_PLAYER_POINT_FLAT", 235, "f32 f32 f32 f32"},
    {"OP_IF_NO_FLOOR_AT", 236, "f32 f32 f32 br"},
    {"OP_IF_IN_BOX", 237, "f32 f32 f32 f32 f32 f32 br"},
    {"OP_IF_POSITION", 238, "u8 cmp br"},
    {"OP_SET_LIMIT_BOX", 239, "f32 f32 f32 f32 f32 f32"},
    {"OP_HURT_FLASH", 240, "u8"},
    {"OP_IF_PLAYER_HEALTH", 241, "cmp br"},
    {"OP_SET_LINES", 242, "*"},
    {"OP_IF_PLAYER_NEAR_POINT", 243, "u8 u16 br"},
    {"OP_SHIELD", 244, "u8 f32"},
    {"OP_CHOOSE_PARTNER", 245, "*"},
    {"OP_TURN_TO_PARENT", 246, "u8 f32"},
    {"OP_MESSAGE", 247, "u8 name f32"},
    {"OP_KNOCK_PLAYER", 248, "*"},
    {"OP_IF_VOICE", 249, "*"},
    {"OP_IF_OBJECT_IN_BOX", 250, "*"},
    {"OP_SET_LURE_MODE", 251, "u8"},
    {"OP_GOSUB_RANDOM", 252, "tbl"},
    {"OP_RETURN", 253, ""},
};

struct Token {
    std::string text;
    // Tells a name from a bare word, as put_text insists on quotes. An empty text can come only
    // from quotes.
    bool quoted;
};

struct Patch {
    // Position in the output of the four bytes to fill in. It is an index, since the buffer may
    // move as it grows.
    size_t at;
    std::string label;
    // The line that used the label, kept for the message when the label turns out to be undefined.
    int line;
};

struct Asm {
    AssembledScript* out;
    // Added to a label's byte position to give the address that is stored, so addresses count from
    // wherever the script will lie.
    uint32_t base;
    std::vector<Patch> patches;
    std::vector<Token> t;
    // The next unread token of the current line. Writers move it forward, and whatever remains
    // after the last operand is an error.
    size_t k = 0;
    int line = 0;
    bool failed = false;

    Bytes& b() { return out->bytes; }
    // Keeps the first message, with its line, and ignores later ones. It returns false so that a
    // writer can report and leave in one statement.
    bool fail(const std::string& what) {
        if (!failed) out->error = "line " + std::to_string(line) + ": " + what;
        failed = true;
        return false;
    }
    bool more() const { return k < t.size(); }
    const Token* peek() const { return more() ? &t[k] : nullptr; }
    bool word(std::string* w) {
        if (!more()) return fail("operand missing");
        *w = t[k++].text;
        return true;
    }
};

// Accepts a text only if the whole of it is a number, so "12x" fails. Hexadecimal is read as an
// integer with the sign handled apart: "-0x10" is -16. Everything else is up to strtod, which also
// takes forms such as "1e3". The result is a double, which holds each 32-bit integer exactly.
bool parse_number(const std::string& s, double* v) {
    if (s.empty()) return false;
    char* end;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        *v = double(strtoull(s.c_str() + 2, &end, 16));
    } else if (s.size() > 3 && s[0] == '-' && s[1] == '0' && (s[2] == 'x' || s[2] == 'X')) {
        *v = -double(strtoull(s.c_str() + 3, &end, 16));
    } else {
        *v = strtod(s.c_str(), &end);
    }
    return *end == 0;
}

bool number(Asm& a, double* v) {
    std::string w;
    if (!a.word(&w)) return false;
    if (!parse_number(w, v)) return a.fail("not a number: " + w);
    return true;
}

// Writes an integer of 1, 2 or 4 bytes, low byte first, and hands its value to got if asked. A
// signed byte takes -128 to 127 and an unsigned one 0 to 255; four unsigned bytes take -2147483648
// to 4294967295.
bool put_int(Asm& a, int bytes, bool is_signed, double* got = nullptr) {
    double v;
    if (!number(a, &v)) return false;
    double lo = is_signed ? -double(1ull << (8 * bytes - 1)) : 0;
    double hi = is_signed ? double(1ull << (8 * bytes - 1)) - 1 : double((1ull << (8 * bytes)) - 1);
    if (bytes == 4 && !is_signed) lo = -2147483648.0;  // a u32 may be written as a negative word
    // The first test refuses fractions such as 1.5 instead of rounding them.
    if (v != double(int64_t(v)) || v < lo || v > hi) return a.fail("number out of range");
    // Going through int64_t gives a negative number its two's complement bytes: -2 as s16 is
    // written FE FF.
    uint64_t u = uint64_t(int64_t(v));
    for (int i = 0; i < bytes; i++) put_u8(a.b(), uint8_t(u >> (8 * i)));
    if (got) *got = v;
    return true;
}

bool put_float(Asm& a) {
    double v;
    if (!number(a, &v)) return false;
    put_f32(a.b(), float(v));
    return true;
}

// Writes a name as a length, the characters and a zero. The length counts the zero, so "abc"
// becomes 4, a, b, c, 0, while an empty name is the single byte 0. The optional text lets
// put_special decide by the name what follows.
bool put_text(Asm& a, std::string* text = nullptr) {
    if (!a.more() || !a.t[a.k].quoted) return a.fail("a quoted name expected");
    const std::string& s = a.t[a.k++].text;
    if (text) *text = s;
    if (s.empty()) {
        put_u8(a.b(), 0);
        return true;
    }
    // The length plus one for the closing zero has to fit in a byte.
    if (s.size() > 254) return a.fail("name too long");
    put_u8(a.b(), uint8_t(s.size() + 1));
    put_bytes(a.b(), s.data(), s.size());
    put_u8(a.b(), 0);
    return true;
}

bool put_offset(Asm& a) {
    std::string w;
    if (!a.word(&w)) return false;
    // A bare 0 means no target. It stays zero and needs no patch; other numbers are refused, since
    // a target has to be a label.
    if (w == "0") {
        put_u32(a.b(), 0);
        return true;
    }
    if (!isalpha(uint8_t(w[0])) && w[0] != '_') return a.fail("a label expected: " + w);
    // The position has to be taken before the placeholder is written, so that it points at the
    // placeholder's first byte.
    a.patches.push_back({a.b().size(), w, a.line});
    put_u32(a.b(), 0);
    return true;
}

// @S.I: two bytes.
bool put_cell(Asm& a) {
    std::string w;
    if (!a.word(&w)) return false;
    unsigned s, i;
    char tail;
    // The final %c catches trailing characters: "@1.20" converts two fields and passes, "@1.20x"
    // converts three and is refused.
    if (w[0] != '@' || sscanf(w.c_str() + 1, "%u.%u%c", &s, &i, &tail) != 2 || s > 255 || i > 255)
        return a.fail("@scope.index expected: " + w);
    put_u8(a.b(), uint8_t(s));
    put_u8(a.b(), uint8_t(i));
    return true;
}

// A value is a source byte and what belongs to it. "@1.20" gives the bytes 1 and 20, a number
// gives the byte 3 and four bytes. That makes 3 unusable as a scope, which the check below
// enforces.
bool put_value(Asm& a) {
    const Token* p = a.peek();
    if (!p) return a.fail("value missing");
    if (p->text[0] == '@') {
        std::string w = p->text;
        unsigned s;
        if (sscanf(w.c_str() + 1, "%u", &s) == 1 && s == 3) return a.fail("source 3 is the immediate form");
        return put_cell(a);
    }
    put_u8(a.b(), 3);
    std::string w = p->text;
    // A trailing i asks for an integer: "5i" is written as 3, 5, 0, 0, 0, while "5" becomes 3 and
    // the float 5.0. The conversion cuts off a fraction.
    if (w.size() > 1 && w.back() == 'i') {
        a.k++;
        double v;
        if (!parse_number(w.substr(0, w.size() - 1), &v)) return a.fail("not a number: " + w);
        put_i32(a.b(), int32_t(v));
        return true;
    }
    return put_float(a);
}

bool put_comparison(Asm& a) {
    static const char* const CODES[] = {"<", ">", "<~", ">~", "==", "!=", "in", "out"};
    std::string w;
    if (!a.word(&w)) return false;
    for (int c = 0; c < 8; c++) {
        if (w != CODES[c]) continue;
        // The code is the position in CODES plus one, so the order of that list is part of the
        // format.
        put_u8(a.b(), uint8_t(c + 1));
        if (!put_float(a)) return false;
        // The last two, "in" and "out", take a second float: "in 1 5" becomes the byte 7, 1.0 and
        // 5.0.
        return c < 6 || put_float(a);
    }
    return a.fail("comparison expected: " + w);
}

// Writes what a condition does when it holds: 253 for return, 12 and an address for goto, 252 and
// an address for gosub, or 254 and two addresses for gosub with else. The first three bytes equal
// the opcodes of OP_RETURN, OP_GOTO_RANDOM and OP_GOSUB_RANDOM in the table.
bool put_branch(Asm& a) {
    std::string w;
    if (!a.word(&w)) return false;
    if (w == "return") {
        put_u8(a.b(), 253);
        return true;
    }
    if (w != "goto" && w != "gosub") return a.fail("branch expected: " + w);
    bool gosub = w == "gosub";
    size_t mode = a.b().size();
    put_u8(a.b(), gosub ? 252 : 12);
    if (!put_offset(a)) return false;
    // An else after goto is not taken here, so assemble_line reports it as left over.
    if (!gosub || !a.peek() || a.peek()->text != "else") return true;
    a.k++;
    // Whether else follows is known only after the first address, so the mode byte already written
    // is changed by its index.
    a.b()[mode] = 254;
    return put_offset(a);
}

// Takes the rest of the line as targets, so it has to be the last operand of a syntax. The count
// goes in front, as a zero that is replaced at the end. With weights, "3 a 1 b" gives 2, then 3
// and the address of a, then 1 and the address of b.
bool put_table(Asm& a, bool weighted) {
    size_t count_at = a.b().size();
    put_u8(a.b(), 0);
    int n = 0, total = 0;
    while (a.more()) {
        if (weighted) {
            double w;
            if (!put_int(a, 1, false, &w)) return false;
            total += int(w);
        }
        if (!put_offset(a)) return false;
        if (++n > 255) return a.fail("more than 255 targets");
    }
    if (n == 0) return a.fail("a choice without targets");
    // Single weights may be 0, but at least one target must have some weight.
    if (weighted && total == 0) return a.fail("weights summing to 0");
    a.b()[count_at] = uint8_t(n);
    return true;
}

// Works like put_table with names, except that an empty list is allowed and gives the count 0.
bool put_names(Asm& a) {
    size_t count_at = a.b().size();
    put_u8(a.b(), 0);
    int n = 0;
    while (a.more()) {
        if (!put_text(a)) return false;
        if (++n > 255) return a.fail("more than 255 names");
    }
    a.b()[count_at] = uint8_t(n);
    return true;
}

bool put_word(Asm& a, const std::string& kind) {
    if (kind == "u8") return put_int(a, 1, false);
    if (kind == "s8") return put_int(a, 1, true);
    if (kind == "u16") return put_int(a, 2, false);
    if (kind == "s16") return put_int(a, 2, true);
    if (kind == "u32") return put_int(a, 4, false);
    if (kind == "i32") return put_int(a, 4, true);
    if (kind == "f32") return put_float(a);
    if (kind == "name") return put_text(a);
    if (kind == "off") return put_offset(a);
    if (kind == "val") return put_value(a);
    // Variables and flags are written alike; the two words differ only for the reader of the
    // table.
    if (kind == "var" || kind == "flag") return put_cell(a);
    if (kind == "cmp") return put_comparison(a);
    if (kind == "br") return put_branch(a);
    if (kind == "tbl") return put_table(a, false);
    if (kind == "wtbl") return put_table(a, true);
    if (kind == "names") return put_names(a);
    return a.fail("unknown operand kind " + kind);
}

bool put_words(Asm& a, const char* syntax) {
    std::string s = syntax, w;
    // Runs one step past the end so that the last word, which no space follows, is handled too. An
    // empty syntax writes nothing.
    for (size_t i = 0; i <= s.size(); i++) {
        if (i < s.size() && s[i] != ' ') {
            w += s[i];
            continue;
        }
        if (!w.empty() && !put_word(a, w)) return false;
        w.clear();
    }
    return true;
}

// The byte just written.
uint8_t last(Asm& a) { return a.b().back(); }

// Writes a byte operand and returns it, for the cases whose next operands depend on its value.
bool put_u8_then(Asm& a, uint8_t* v) {
    if (!put_int(a, 1, false)) return false;
    *v = last(a);
    return true;
}

// Commands whose later operands an earlier one decides.
bool put_special(Asm& a, int opcode) {
    uint8_t m;
    switch (opcode) {
    case 2:  // path, flags, time, m, the offset point when m = 0
        if (!put_words(a, "off u8 u8 u16") || !put_u8_then(a, &m)) return false;
        return m != 0 || put_words(a, "f32 f32 f32");
    case 4: {  // order
        uint8_t kind, s;
        if (!put_u8_then(a, &kind)) return false;
        if (kind == 7) {
            if (!put_u8_then(a, &m)) return false;
            // The same modes as in put_branch, here given as numbers: 0xFE takes two addresses,
            // 0xFC and 0x0C one. Other values, such as 0xFD, take none.
            if (m == 0xFE && !put_words(a, "off off")) return false;
            if ((m == 0xFC || m == 0x0C) && !put_offset(a)) return false;
        } else if (kind == 43 && !put_words(a, "f32 f32")) {
            return false;
        }
        if (!put_u8_then(a, &s)) return false;
        if (s == 8) return a.fail("order selector 8 compares no defined name");
        // The order matters for selectors 6 and 10, where the float precedes the name. Selector 5
        // has a name and then a four-byte number, and selectors outside these lists take nothing
        // more.
        if ((s == 6 || s == 10) && !put_float(a)) return false;
        if ((s == 2 || s == 4 || s == 5 || s == 6 || s == 7 || s == 10) && !put_text(a)) return false;
        return s != 5 || put_int(a, 4, false);
    }
    case 42: {  // part name; an empty one and a second name
        std::string p;
        if (!put_text(a, &p)) return false;
        // The empty first name is kept in the output as a zero byte, which marks that a second one
        // follows.
        if (p.empty() && !put_text(a)) return false;
        return put_branch(a);
    }
    case 61:  // reference point (source 0) or part name, type, script
        if (!put_u8_then(a, &m)) return false;
        if (!(m == 0 ? put_int(a, 1, false) : put_text(a))) return false;
        return put_words(a, "name off");
    case 83:  // scale: "to" target rate, or a value
        if (a.peek() && a.peek()->text == "to") {
            a.k++;
            // 0xFF stands where put_value would put its source byte.
            put_u8(a.b(), 0xFF);
            return put_words(a, "f32 f32");
        }
        return put_value(a);
    case 89:  // sound flags, the source's operands, the name
        if (!put_u8_then(a, &m)) return false;
        // Of the three bits 0x10 goes before 0x20 and 0x20 before 0x40. Flags 0x50 take a point of
        // three floats, 0x60 a single byte, 0x40 alone a point again, and with none of them the
        // name follows at once.
        if ((m & 0x10 || (!(m & 0x20) && m & 0x40)) && !put_words(a, "f32 f32 f32")) return false;
        if (!(m & 0x10) && m & 0x20 && !put_int(a, 1, false)) return false;
        return put_text(a);
    case 129:  // blow-off mode and part names
        if (!put_u8_then(a, &m)) return false;
        return m > 2 || put_names(a);
    case 132:  // chance, reference point or 0xFF and a point
        if (!put_int(a, 1, false) || !put_u8_then(a, &m)) return false;
        return m != 0xFF || put_words(a, "f32 f32 f32");
    case 158: {  // targets, damage, options, a script with option 0x02
        if (!put_words(a, "u8 u16 u32")) return false;
        // The options are the last four bytes written, low byte first, so their low byte is fourth
        // from the end. Options 0x102 end in 02 01 00 00, and the script address is expected.
        uint8_t low = a.b()[a.b().size() - 4];
        return !(low & 0x02) || put_offset(a);
    }
    case 159:  // sprite source and its point, sizes, material, script
        if (!put_u8_then(a, &m)) return false;
        if (m > 2) return a.fail("sprite source above 2 has no point");
        if (m != 0 && !put_words(a, "f32 f32 f32")) return false;
        return put_words(a, "f32 f32 f32 name off");
    case 164:
        if (!put_u8_then(a, &m)) return false;
        return m == 0 || put_words(a, "f32 f32 f32 f32");
    case 172:
    case 178:  // explosion point: source 3 a reference point, else three floats
        if (!put_u8_then(a, &m)) return false;
        if (!(m == 3 ? put_int(a, 1, false) : put_words(a, "f32 f32 f32"))) return false;
        return put_words(a, opcode == 172 ? "f32" : "f32 f32 f32 u8");
    case 173: {  // arena, or an empty one and arena and offsets
        std::string n;
        if (!put_text(a, &n)) return false;
        return !n.empty() || put_words(a, "name f32 f32 f32 f32");
    }
    case 180:
        if (!put_u8_then(a, &m)) return false;
        return m == 0 || put_words(a, "f32 f32 f32");
    case 181:  // target bar
        if (!put_u8_then(a, &m)) return false;
        if (m == 0) return put_words(a, "u8 i32");
        return m != 1 || put_words(a, "u8 f32 f32 i32");
    case 189:  // jump: mode 0 limit and height, mode 1 limit
        if (!put_u8_then(a, &m)) return false;
        if (m == 0) return put_words(a, "f32 f32");
        return m != 1 || put_float(a);
    case 193:
        if (!put_u8_then(a, &m)) return false;
        return m != 3 || put_text(a);
    case 203:
        if (!put_u8_then(a, &m)) return false;
        return m != 1 || put_float(a);
    case 207:  // rate, angle, then "nobranch" or a branch
        if (!put_words(a, "f32 f32")) return false;
        if (a.peek() && a.peek()->text == "nobranch") {
            a.k++;
            // 0xFF takes the place of the branch's mode byte, with no address after it.
            put_u8(a.b(), 0xFF);
            return true;
        }
        return put_branch(a);
    case 224:
        if (!put_u8_then(a, &m)) return false;
        return m == 0 || put_words(a, "f32 f32");
    case 228: {  // type, or an empty name and a byte
        std::string n;
        if (!put_text(a, &n)) return false;
        return !n.empty() || put_int(a, 1, false);
    }
    case 242:  // lines: on and twelve floats
        if (!put_u8_then(a, &m)) return false;
        return m == 0 || put_words(a, "f32 f32 f32 f32 f32 f32 f32 f32 f32 f32 f32 f32");
    case 245:  // partner: k and a type, or a type alone (k 0)
        if (a.peek() && !a.peek()->quoted) {
            // The zero is the encoding of an empty name. A type given alone starts with its length
            // instead, so it may not be empty: the check below keeps the two forms apart.
            put_u8(a.b(), 0);
            return put_int(a, 1, false) && put_text(a);
        }
        if (a.peek() && a.peek()->text.empty()) return a.fail("a partner type alone may not be empty");
        return put_text(a);
    case 248:  // knock: m, a, then b and c (m = 0) or c
        if (!put_u8_then(a, &m) || !put_float(a)) return false;
        return put_words(a, m == 0 ? "f32 f32" : "f32");
    case 249:  // voice: kind, branch, a name with kind 1
        if (!put_u8_then(a, &m) || !put_branch(a)) return false;
        return m != 1 || put_text(a);
    case 250: {  // object in box
        if (!put_u8_then(a, &m)) return false;
        if (m == 255 && !put_text(a)) return false;
        // m is used again: the first byte decided whether a name follows, this one picks the
        // shape, four floats for 2 and six otherwise.
        if (!put_u8_then(a, &m)) return false;
        if (!put_words(a, m == 2 ? "f32 f32 f32 f32" : "f32 f32 f32 f32 f32 f32")) return false;
        return put_branch(a);
    }
    default: return a.fail("no operand form");
    }
}

// Writes the items that start with a dot. The number and address items repeat to the end of the
// line, so ".u8 1 2 3" gives three bytes and ".offset" can list several labels.
bool put_data(Asm& a, const std::string& item) {
    static const char* const INTS[][2] = {{".u8", "u8"},   {".s8", "s8"},   {".u16", "u16"}, {".s16", "s16"},
                                          {".u32", "u32"}, {".i32", "i32"}, {".f32", "f32"}, {".offset", "off"}};
    for (const auto& i : INTS) {
        if (item != i[0]) continue;
        while (a.more())
            if (!put_word(a, i[1])) return false;
        return true;
    }
    if (item == ".name") return put_text(a);
    if (item == ".end") {
        put_u8(a.b(), 0xFF);
        return true;
    }
    if (item == ".text") {
        if (!a.more() || !a.t[a.k].quoted) return a.fail("a quoted text expected");
        std::string s = a.t[a.k++].text;
        double n;
        // The width must be at least the length of the text. Unlike a name, the field has no
        // length byte: a text of 2 with width 4 gets two zeros, and one that fills its field has
        // none.
        if (!number(a, &n) || n < double(s.size())) return a.fail("text wider than its field");
        put_bytes(a.b(), s.data(), s.size());
        put_zeros(a.b(), size_t(n) - s.size());
        return true;
    }
    return a.fail("unknown data item " + item);
}

// Splits a line at spaces and commas and stops at a semicolon, which starts a comment. Inside
// quotes all three are ordinary characters, and there is no way to write a quote there.
bool tokenize(Asm& a, const std::string& text) {
    a.t.clear();
    a.k = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ';') break;
        if (isspace(uint8_t(c)) || c == ',') {
            i++;
            continue;
        }
        if (c == '"') {
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos) return a.fail("unterminated text");
            a.t.push_back({text.substr(i + 1, end - i - 1), true});
            i = end + 1;
            continue;
        }
        size_t j = i;
        while (j < text.size() && !isspace(uint8_t(text[j])) && text[j] != ',' && text[j] != ';') j++;
        a.t.push_back({text.substr(i, j - i), false});
        i = j;
    }
    return true;
}

bool assemble_line(Asm& a, const std::string& text) {
    // A blank line or a comment alone succeeds without output, while a failed split returns false.
    if (!tokenize(a, text) || a.t.empty()) return !a.failed;
    std::string head = a.t[0].text;
    if (!a.t[0].quoted && head.back() == ':') {
        std::string label = head.substr(0, head.size() - 1);
        if (label.empty() || a.out->labels.count(label)) return a.fail("label defined twice or empty: " + label);
        // Recorded before the rest of the line is written, so the label is the address of the
        // command or data that follows it.
        a.out->labels[label] = a.base + uint32_t(a.b().size());
        // With the label removed, the command is token 0 again. A line can carry one label; a
        // second would be looked up as a command.
        a.t.erase(a.t.begin());
        if (a.t.empty()) return true;
        head = a.t[0].text;
    }
    a.k = 1;
    if (head[0] == '.') {
        if (!put_data(a, head)) return false;
    } else {
        const AsmOp* op = nullptr;
        for (const AsmOp& o : ASM_OPS)
            if (head == o.name) op = &o;
        if (!op) return a.fail("unknown command " + head);
        put_u8(a.b(), uint8_t(op->opcode));
        // The opcode is already in the output when an operand fails. That does no harm to later
        // lines, as the first error ends the assembly.
        if (!(strcmp(op->syntax, "*") == 0 ? put_special(a, op->opcode) : put_words(a, op->syntax))) return false;
    }
    if (a.more()) return a.fail("operands left over: " + a.t[a.k].text);
    return true;
}

}  // namespace

// Clears out, assembles source and returns whether it succeeded. After a failure, error holds the
// message, and bytes still has what was written up to then, with addresses left at zero, so the
// result must be checked before use.
bool assemble_script(const std::string& source, uint32_t base, AssembledScript* out) {
    *out = AssembledScript{};
    Asm a;
    a.out = out;
    a.base = base;
    size_t at = 0;
    // With <= the text after the last newline is read as a line of its own, even when it is empty.
    // The next start then lies past the end, which stops the loop.
    while (at <= source.size() && !a.failed) {
        size_t end = source.find('\n', at);
        if (end == std::string::npos) end = source.size();
        a.line++;
        assemble_line(a, source.substr(at, end - at));
        at = end + 1;
    }
    for (const Patch& p : a.patches) {
        if (a.failed) break;
        auto f = out->labels.find(p.label);
        // Sets the line back to the one that used the label, because fail puts the current line
        // into the message.
        a.line = p.line;
        if (f == out->labels.end()) {
            a.fail("label not defined: " + p.label);
            break;
        }
        // Replaces the four zero bytes in place, so the length and the other addresses do not
        // change.
        set_u32(out->bytes, p.at, f->second);
    }
    return !a.failed;
}

// Returns -1 for an unknown name; the comparison is exact, including case.
int script_opcode(const char* name) {
    for (const AsmOp& o : ASM_OPS)
        if (strcmp(name, o.name) == 0) return o.opcode;
    return -1;
}

int script_opcode_count() { return int(sizeof ASM_OPS / sizeof ASM_OPS[0]); }

// Here i is a position in the table, from 0 to script_opcode_count() - 1, and is not checked. It
// differs from the opcode: position 0 has opcode 1, and position 6 has opcode 8, as 7 is not in
// the table.
const char* script_opcode_name(int i, int* opcode) {
    *opcode = ASM_OPS[i].opcode;
    return ASM_OPS[i].name;
}

// An empty result can mean a command without operands as well as an opcode that is not in the
// table. "*" means that the form is found in put_special.
const char* script_syntax(int opcode) {
    for (const AsmOp& o : ASM_OPS)
        if (o.opcode == opcode) return o.syntax;
    return "";
}
