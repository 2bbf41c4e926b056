// The script interpreter: one call of an alien's byte-coded command stream
// in the level's script blob. Every command is one row of the opcode table:
// its operands are decoded by one checked reader into a ScriptCommand before
// its handler runs, and every test shares one branch tail.
#pragma once
#include <cstdint>
#include "main/render/maths.h"

struct Alien;
struct Arena;
struct EnemyType;

constexpr uint8_t SCRIPT_END_MARK = 0xFF;
constexpr int MAX_COMMANDS_PER_CALL = 1000;
constexpr float CMP_TOLERANCE = 0.05f;
constexpr uint8_t VALUE_IMMEDIATE = 3;

enum BranchMode : uint8_t { BRANCH_GOTO = 12, BRANCH_GOSUB = 252, BRANCH_RETURN = 253, BRANCH_GOSUB_ELSE = 254 };
enum ScriptScope : uint8_t { SCOPE_GLOBAL = 0, SCOPE_ARENA = 1, SCOPE_OWN = 2, SCOPE_PARENT = 3, SCOPE_LINK = 5 };

// Operand kinds of the opcode table's layouts.
enum OperandKind : char {
    OPD_U8 = 'b', OPD_S8 = 'c', OPD_U16 = 'w', OPD_S16 = 'h', OPD_U32 = 'u', OPD_I32 = 'i', OPD_F32 = 'f',
    OPD_NAME = 'n', OPD_OFFSET = 'o', OPD_VALUE = 'v', OPD_VARIABLE = 'r', OPD_FLAG = 'g', OPD_COMPARISON = 'k',
    OPD_BRANCH = 'B', OPD_TABLE = 'T', OPD_WEIGHTED = 'W', OPD_NAMES = 'N',
};

constexpr int SCRIPT_MAX_OPERANDS = 24;
constexpr int SCRIPT_MAX_TABLE = 255;

// One decoded operand. Numbers keep their raw 32 bits (u, i and f overlay
// them); a name points at its text in the blob; an offset keeps its raw
// value and its position (null for 0); a value, variable or flag keeps the
// cell it names (4 bytes, read and written unaligned).
struct ScriptOperand {
    char kind;
    union {
        uint32_t u;
        int32_t i;
        float f;
    };
    const char* name;
    uint8_t* pos;
    uint8_t* cell;
    uint8_t code;        // comparison code, or the flag's bit
    float a, b;          // comparison limits
    int count;           // names of an OPD_NAMES list; their texts follow from name on
};

struct ScriptCommand {
    uint8_t opcode;
    uint8_t* start;              // the opcode byte
    uint8_t* end;                // the byte after the whole command
    int count;
    ScriptOperand op[SCRIPT_MAX_OPERANDS];
    bool has_branch;
    uint8_t branch_mode;
    uint8_t* target[2];          // null: offset 0 in the one-target modes
    int table_count;             // OPD_TABLE and OPD_WEIGHTED
    uint8_t* table[SCRIPT_MAX_TABLE];
    uint8_t weight[SCRIPT_MAX_TABLE];
};

// The state of one call; nothing of it outlives the call.
struct ScriptCall {
    Alien* alien;
    Arena* arena;                // as they were when the call started
    EnemyType* type;
    uint8_t* p;                  // reading position
    int commands;                // commands run so far, the running one included
    bool was_in_use;
};

// What a command handler returns: go on with the next command or end the
// call. A test handler returns its condition instead.
enum ScriptStep { STEP_CONTINUE = 0, STEP_END = 1 };

// The one checked reader of command streams: every byte it hands out lies
// inside the blob; the first miss clears ok and every later read gives 0.
struct ScriptReader {
    uint8_t* p;
    uint8_t* end;
    Alien* alien;
    bool ok;
};
// The next byte without taking it (0 past the end).
uint8_t script_peek(ScriptReader& r);
// Reads one operand of the kind into c's next slot and returns it.
ScriptOperand& script_take(ScriptReader& r, ScriptCommand& c, char kind);
// Reads the kinds of the layout string in order.
void script_take_all(ScriptReader& r, ScriptCommand& c, const char* layout);

// Reads the operands of one command into locals; false when something lies
// outside the blob or a name is not terminated.
typedef bool (*ScriptLayoutFn)(ScriptReader& r, ScriptCommand& c);
typedef int (*ScriptHandlerFn)(ScriptCall& call, ScriptCommand& c);

struct ScriptOp {
    uint8_t opcode;
    const char* name;            // OP_ name
    const char* layout;          // operand kinds in stream order, or null
    ScriptLayoutFn layout_fn;    // for the commands whose operands an earlier byte decides
    ScriptHandlerFn handler;
    bool test;                   // ends in a branch operand and runs the branch tail
    // A test's change made after the branch was taken (and not at all when
    // a gosub overflows or a return underflows).
    void (*taken)(ScriptCall& call, ScriptCommand& c);
};

// The row of an opcode; null for the unknown opcodes and the end mark.
const ScriptOp* script_op(int opcode);
// Decodes the command at p (its opcode byte); false on bad data.
bool decode_script_command(const ScriptOp* op, uint8_t* p, Alien* alien, ScriptCommand* c);

// The position and heading every command of the running call treats as the
// player's.
extern Vector player_point;
extern float player_heading;

void run_alien_script(Alien* alien);
// Address of a 32-bit variable cell (4 bytes, possibly unaligned); never null.
uint8_t* get_script_var(Alien* alien, int scope, int index);
// Address of a 32-bit flag word; never null.
uint8_t* get_script_flags(Alien* alien, int scope);
void report_gosub_error(Alien* alien);
bool compare_by_code(int code, float x, float a, float b);
// The comparison operand applied to the measured value.
bool compared(const ScriptOperand& cmp, float x);
// The animation of that name in the current arena overlay, or null.
uint8_t* find_overlay_anim(const char* name);
// *ref holds the position of an animation reference: a record in the blob
// (first word non-zero) stays; a zero word and an 8-character name become
// that overlay animation (possibly null).
void resolve_anim_ref(uint8_t** ref);
// The scratch cell and flag word that missing scopes use, zeroed (every
// mode that runs scripts resets them).
void reset_script_scratch();

// Cell access.
float cell_f32(const uint8_t* cell);
void set_cell_f32(uint8_t* cell, float v);
uint32_t cell_u32(const uint8_t* cell);
void set_cell_u32(uint8_t* cell, uint32_t v);
// The value of a value operand as f32 or as i32.
float operand_f32(const ScriptOperand& o);

// Branch primitives; each returns STEP_CONTINUE or STEP_END.
int script_goto(ScriptCall& call, uint8_t* target);
int script_gosub(ScriptCall& call, uint8_t* target);
int script_return(ScriptCall& call);
// The branch operand of a test acting on the condition (the branch tail
// without the row's taken change); *followed, when given, tells whether a
// branch was followed without a gosub overflow or a return underflow.
int script_branch(ScriptCall& call, ScriptCommand& c, bool cond, bool* followed = nullptr);
// Stops the alien's script: no restart position, no gosub levels.
void stop_script(Alien* alien);
// The name of the type the call started with ("" without one).
const char* call_type_name(const ScriptCall& call);
