// The script assembler against the command stream's example bytes, its data
// items, and the forms it refuses.
#include "tools/zefdata/script.h"

#include <gtest/gtest.h>

namespace {

Bytes assembled(const std::string& src, uint32_t base = 0) {
    AssembledScript a;
    EXPECT_TRUE(assemble_script(src, base, &a)) << a.error;
    return a.bytes;
}

}  // namespace

TEST(ScriptAssembler, TheExampleCommands) {
    // Opcode 45, comparison code 1 with a = 100, goto offset 16.
    Bytes b = assembled("OP_IF_PLAYER_DISTANCE < 100 goto t\n.u8 0 0 0 0 0\nt: .end");
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 11), (Bytes{0x2D, 1, 0, 0, 0xC8, 0x42, 0x0C, 0x10, 0, 0, 0}));
    // Opcode 44, mode 254 with targets 32 and 64.
    b = assembled("s: OP_IF_IDLE gosub a else b\n.text \"\" 22\na: .text \"\" 32\nb: .end");
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 10), (Bytes{0x2C, 0xFE, 0x20, 0, 0, 0, 0x40, 0, 0, 0}));
    EXPECT_EQ(assembled("OP_WAIT 1.0"), (Bytes{0x40, 0x03, 0, 0, 0x80, 0x3F}));
    // Opcode 249 with kind 1: the branch (goto offset 16), then the name.
    b = assembled("OP_IF_VOICE 1 goto t \"ALERT\"\n.u8 0 0\nt: .end");
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 14),
              (Bytes{0xF9, 0x01, 0x0C, 0x10, 0, 0, 0, 0x06, 0x41, 0x4C, 0x45, 0x52, 0x54, 0x00}));
}

TEST(ScriptAssembler, OperandsAndDataItems) {
    struct Case {
        const char* src;
        Bytes want;
    };
    const Case cases[] = {
        {"OP_WAIT @2.1", {64, 2, 1}},
        {"OP_WAIT 5i", {64, 3, 5, 0, 0, 0}},
        {"OP_IF_VAR @1.3 in 1 2 return", {67, 1, 3, 7, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 253}},
        {"OP_DEBUG_PRINT 0 \"\"", {77, 0, 0}},
        {"OP_DEBUG_PRINT 1 \"AB\"", {77, 1, 3, 'A', 'B', 0}},
        {"OP_SET_HEADING -2", {8, 0xFE, 0xFF}},
        {"OP_HIDE_PARTS \"A\" \"B\"", {31, 2, 2, 'A', 0, 2, 'B', 0}},
        {"OP_SCALE to 2 3", {83, 0xFF, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40}},
        {"OP_TURN_TOWARD 1 2 nobranch", {207, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0xFF}},
        {"OP_CHOOSE_PARTNER 1 \"X\"", {245, 0, 1, 2, 'X', 0}},
        {".u16 0x1234\n.s8 -1\n.f32 1\n.text \"AB\" 4\n.name \"C\"", {0x34, 0x12, 0xFF, 0, 0, 0x80, 0x3F, 'A', 'B', 0, 0, 2, 'C', 0}},
        {"l: .offset l", {8, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(assembled(c.src, c.src[0] == 'l' ? 8 : 0), c.want) << c.src;
}

TEST(ScriptAssembler, RefusesUndefinedForms) {
    const char* cases[] = {
        "OP_GOTO_RANDOM",                           // a choice without targets
        "l: OP_GOTO_WEIGHTED 0 l 0 l",              // weights summing to 0
        "OP_CREATE_SPRITE 3 1 1 1 \"M\" 0",         // no point for source 3
        "OP_ORDER 1 8",                             // selector 8 compares no defined name
        "OP_IF_IDLE jump l\nl: .end",               // a branch mode of no meaning
        "OP_IF_IDLE",                               // no branch
        "OP_IF_IDLE goto nowhere",                  // a label not defined
        "OP_NOT_A_COMMAND",
        "OP_SET_GROUP_RANK 256",                    // out of range
        "OP_WAIT 1 2",                              // operands left over
        "l: .end\nl: .end",                         // a label twice
        "OP_WAIT @3.0",                             // source 3 is the immediate form
    };
    for (const char* src : cases) {
        AssembledScript a;
        EXPECT_FALSE(assemble_script(src, 0, &a)) << src;
        EXPECT_EQ(a.error.rfind("line ", 0), 0u) << a.error;
    }
}
