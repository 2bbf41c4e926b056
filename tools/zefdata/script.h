// The script assembler: alien command streams from text, with labels, the
// branch forms, names, values and data items.
//
// A line holds a label ("name:"), a command ("OP_NAME operand ..."), a data
// item or nothing; ';' starts a comment. Operands by kind:
//   numbers        decimal, 0x hex or floating point ("1.5")
//   name           a quoted text: "GUARD" ("" the empty name)
//   offset         a label, or 0 for none
//   value          a number (an immediate f32; a number ending in 'i' an
//                  immediate i32), or @S.I: variable I of source S
//   variable       @S.I (scope S, index I); flag @S.B (scope S, bit B)
//   comparison     < a, > a, <~ a, >~ a, == a, != a, in a b, out a b
//   branch         goto L, gosub L, return, gosub L1 else L2 (goto 0 and
//                  gosub 0: no target)
//   choice tables  the targets one after the other; weighted: weight label pairs
//   part names     the quoted names to the end of the line
// Data items: .u8 .s8 .u16 .s16 .u32 .i32 .f32 (numbers), .offset (labels),
// .name (a name operand), .text "T" n (a field of n bytes), .end (the end mark).
// Forms the command set leaves undefined are refused: other branch modes,
// an empty or zero-weight choice, a sprite source above 2, order selector 8.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include "tools/zefdata/bytes.h"

struct AssembledScript {
    Bytes bytes;
    std::map<std::string, uint32_t> labels;  // blob offsets (base included)
    std::string error;                       // "line N: ..." when assembly failed
};

// Assembles source as if its first byte lay at blob offset base.
bool assemble_script(const std::string& source, uint32_t base, AssembledScript* out);
// The opcode of an OP_ name, -1 for none.
int script_opcode(const char* name);
// The number of opcodes the assembler knows.
int script_opcode_count();
// The name of the i-th opcode the assembler knows, and its number.
const char* script_opcode_name(int i, int* opcode);
// The operand words of an opcode's fixed layout ("*" when an earlier
// operand decides them, "" for none or an unknown opcode).
const char* script_syntax(int opcode);
