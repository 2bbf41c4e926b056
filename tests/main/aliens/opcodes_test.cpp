// The opcode table against the assembler: every opcode and every form of
// the commands whose operands an earlier byte decides, assembled by the data
// tools and decoded by the interpreter; the bytes read equal the bytes
// assembled and the next command runs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/main/aliens/script_world.h"
#include "tools/zefdata/script.h"

namespace {

// Operands of each form, written for the assembler; "n" labels the command
// after the one under test, so a branch taken or not lands there.
struct Form {
    int opcode;
    const char* operands;
};

const Form FORMS[] = {
    {2, "n 1 2 3 0 1.0 2.0 3.0"}, {2, "n 1 2 3 1"},
    {4, "7 0xFE n n 3"}, {4, "7 0xFC n 2 \"XG\""}, {4, "7 0x0C 0 4 \"XG\""}, {4, "7 1 9"},
    {4, "43 1.0 2.0 6 5.0 \"XG\""}, {4, "43 1.0 2.0 10 5.0 \"XG\""}, {4, "1 5 \"XG\" 7"}, {4, "1 7 \"XG\""},
    {4, "252 3"},
    {42, "\"P\" goto n"}, {42, "\"\" \"P\" goto n"},
    {61, "0 2 \"XG\" n"}, {61, "1 \"PART\" \"XG\" n"},
    {83, "to 2.0 3.0"}, {83, "1.5"}, {83, "@2.0"},
    {89, "0x10 1 2 3 \"S\""}, {89, "0x20 4 \"S\""}, {89, "0x40 1 2 3 \"S\""}, {89, "0 \"S\""}, {89, "0x30 1 2 3 \"S\""},
    {129, "0 \"A\" \"B\""}, {129, "2 \"A\""}, {129, "3"},
    {132, "5 1"}, {132, "5 0xFF 1 2 3"},
    {158, "1 10 0"}, {158, "1 10 2 n"},
    {159, "0 1 2 3 \"M\" n"}, {159, "1 1 2 3 4 5 6 \"M\" n"}, {159, "2 1 2 3 4 5 6 \"M\" 0"},
    {164, "0"}, {164, "1 1 2 3 4"},
    {172, "3 2 1.5"}, {172, "0 1 2 3 1.5"}, {172, "2 1 2 3 1.5"},
    {178, "3 2 1.5 10 20 1"}, {178, "1 1 2 3 1.5 10 20 1"},
    {173, "\"ROOM1\""}, {173, "\"\" \"ROOM2\" 1 2 3 4"},
    {112, "\"ROOM2\" 1 2 3 4"}, {112, "\"\" 1 2 3 4"},
    {180, "0"}, {180, "1 1 2 3"},
    {181, "0 2 100"}, {181, "1 0 1.0 2.0 100"}, {181, "2"},
    {189, "0 10 5"}, {189, "1 10"}, {189, "2"},
    {193, "0"}, {193, "3 \"XG\""},
    {203, "0"}, {203, "1 2.0"},
    {207, "90 6 nobranch"}, {207, "90 6 goto n"},
    {224, "0"}, {224, "1 2 3"},
    {228, "\"XG\""}, {228, "\"\" 0"},
    {242, "0"}, {242, "1 1 2 3 4 5 6 7 8 9 10 11 12"},
    {245, "\"XG\""}, {245, "1 \"XG\""},
    {248, "0 1 2 3"}, {248, "1 1 2"},
    {249, "0 goto n"}, {249, "1 goto n \"S\""}, {249, "2 gosub n else n"},
    {250, "0 2 1 2 3 4 goto n"}, {250, "255 \"XG\" 3 1 2 3 4 5 6 gosub n"},
};

// Sample operands of each word of a fixed layout.
std::string sample(const std::string& word) {
    if (word == "s8" || word == "s16" || word == "i32") return "-1";
    if (word == "f32") return "1.5";
    if (word == "name") return "\"AB\"";
    if (word == "off") return "n";
    if (word == "val") return "0.0";
    if (word == "var" || word == "flag") return "@2.1";
    if (word == "cmp") return "in 1 2";
    if (word == "br") return "goto n";
    if (word == "tbl") return "n n";
    if (word == "wtbl") return "1 n 2 n";
    if (word == "names") return "\"A\" \"B\"";
    return "1";
}

// The fixed layouts, as the command tables give them, by opcode.
std::string fixed_operands(int opcode);

struct OpcodeTable : ScriptWorld {
    void check(int opcode, const std::string& operands) {
        int op;
        std::string name;
        for (int i = 0; i < script_opcode_count(); i++)
            if (script_opcode_name(i, &op), op == opcode) name = script_opcode_name(i, &op);
        std::string line = name + " " + operands;
        SCOPED_TRACE(line);
        load("s: " + line + "\nn: OP_DEBUG_PRINT 0 \"next\"\n .end");
        uint32_t length = off("n") - off("s");
        const ScriptOp* row = script_op(opcode);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->name, name.c_str());
        Alien* a = alien_at("s");
        ScriptCommand c;
        ASSERT_TRUE(decode_script_command(row, at("s"), a, &c));
        EXPECT_EQ(uint32_t(c.end - c.start), length);
        // The stop, the return at depth 0, the removal, the blow-up and the
        // camera pitch end the call.
        if (opcode == 9 || opcode == 253 || opcode == 110) return;
        if (opcode == 184 || opcode == 196) return;
        a->hit_points = 10;
        delete_debug_log();
        for (int call = 0; call < 2 && log().find("next") == std::string::npos; call++) run_alien_script(a);
        EXPECT_NE(log().find("\"next\""), std::string::npos) << log();
        unlink_alien(a);
    }
};

}  // namespace

TEST_F(OpcodeTable, EveryOpcodeDecodesWhatTheAssemblerWrote) {
    std::set<int> opcodes;
    std::set<int> special;
    for (const Form& f : FORMS) special.insert(f.opcode);
    for (int i = 0; i < script_opcode_count(); i++) {
        int opcode;
        script_opcode_name(i, &opcode);
        opcodes.insert(opcode);
        if (!special.count(opcode)) check(opcode, fixed_operands(opcode));
    }
    for (const Form& f : FORMS) check(f.opcode, f.operands);
    // 250 commands: 1..253 but 7, 30 and 141, each with a row.
    EXPECT_EQ(opcodes.size(), 250u);
    for (int opcode = 0; opcode < 256; opcode++) {
        bool command = opcode >= 1 && opcode <= 253 && opcode != 7 && opcode != 30 && opcode != 141;
        EXPECT_EQ(script_op(opcode) != nullptr, command) << opcode;
        EXPECT_EQ(opcodes.count(opcode) == 1, command) << opcode;
    }
}

namespace {

std::string fixed_operands(int opcode) {
    // The assembler's own table gives the words; it is the data tools' reading
    // of the command tables, written apart from the interpreter's.
    std::string words = script_syntax(opcode), out, w;
    for (size_t i = 0; i <= words.size(); i++) {
        if (i < words.size() && words[i] != ' ') {
            w += words[i];
            continue;
        }
        if (!w.empty()) out += sample(w) + " ";
        w.clear();
    }
    return out;
}

}  // namespace
