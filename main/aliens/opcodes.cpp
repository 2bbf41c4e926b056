// The opcode table: a row per command with its name, its operand layout and
// its handler, and the flow commands.
#include <cstring>

#include "main/aliens/actions.h"
#include "main/aliens/alien.h"
#include "main/aliens/choose.h"
#include "main/aliens/commands.h"
#include "main/aliens/conditions.h"
#include "main/aliens/orders.h"
#include "main/aliens/script.h"
#include "main/aliens/sight.h"
#include "main/aliens/worldcmd.h"
#include "main/app/debuglog.h"
#include "main/app/winmain.h"

namespace {

// ---- layouts whose operands an earlier byte decides ----

uint32_t last_u(const ScriptCommand& c) { return c.count ? c.op[c.count - 1].u : 0; }

// A layout function runs when the bytes to read depend on values already read, which a fixed
// layout string cannot express. Operands are taken strictly in stream order, and r.ok is returned
// once, after the last take, so the function relies on the reader keeping a failure once it is
// set.
bool layout_2(ScriptReader& r, ScriptCommand& c) {  // path, flags, time, m, point when m = 0
    script_take_all(r, c, "obbwb");
    // Here last_u is m, the fifth and last operand of the string above. It also gives 0 when no
    // operand has been stored, so a zero alone does not prove that m was read; r.ok decides that.
    if (last_u(c) == 0) script_take_all(r, c, "fff");
    return r.ok;
}

// Two variable parts follow each other without a length between them. A wrong size for the order's
// data would make the selector byte be read from the wrong place, so a new kind that carries data
// needs its own case here.
bool layout_4(ScriptReader& r, ScriptCommand& c) {  // order kind, its data, selector, selector data
    uint32_t kind = script_take(r, c, OPD_U8).u;
    // Kinds 7 and 43 carry data of their own; after any other kind the selector comes at once.
    if (kind == 7) {
        // A second byte decides how many offsets follow: 0xFE takes two, 0xFC and 0x0C take one,
        // and other values none.
        uint32_t m = script_take(r, c, OPD_U8).u;
        if (m == 0xFE) script_take_all(r, c, "oo");
        if (m == 0xFC || m == 0x0C) script_take(r, c, OPD_OFFSET);
    } else if (kind == 43) {
        script_take_all(r, c, "ff");
    }
    uint32_t s = script_take(r, c, OPD_U8).u;
    // The order of these three tests is the order of the operands. Selectors 6 and 10 have a
    // number before the name, 5 has it after the name, and 2, 4 and 7 have the name alone. So s =
    // 6 reads u32, name and s = 5 reads name, u32; merging the two number tests would break one of
    // them.
    if (s == 6 || s == 10) script_take(r, c, OPD_U32);
    if (s == 2 || s == 4 || s == 5 || s == 6 || s == 7 || s == 10) script_take(r, c, OPD_NAME);
    if (s == 5) script_take(r, c, OPD_U32);
    return r.ok;
}

// The number of operands differs between the two forms: name and branch, or empty name, second
// name and branch. A handler has to look at the first name before it knows which form it was
// given.
bool layout_42(ScriptReader& r, ScriptCommand& c) {  // a part name; an empty one is followed by another
    if (!script_take(r, c, OPD_NAME).name[0]) script_take(r, c, OPD_NAME);
    script_take(r, c, OPD_BRANCH);
    return r.ok;
}

bool layout_61(ScriptReader& r, ScriptCommand& c) {  // reference point or part name, type, script
    // The inner take has to finish before the outer one starts, because its value picks the outer
    // one's type. A first byte of 0 is followed by a byte, any other value by a name.
    script_take(r, c, script_take(r, c, OPD_U8).u == 0 ? OPD_U8 : OPD_NAME);
    // The type and the script close the command in both forms, so they are taken outside the
    // choice.
    script_take_all(r, c, "no");
    return r.ok;
}

bool layout_83(ScriptReader& r, ScriptCommand& c) {  // 0xFF target and rate, or a value
    // Peeking leaves the byte in the stream, so the 0xFF is read again as the b of "bff" and
    // becomes the first operand. A value whose encoding began with 0xFF would be mistaken for this
    // form.
    if (script_peek(r) == 0xFF)
        script_take_all(r, c, "bff");
    else
        script_take(r, c, OPD_VALUE);
    return r.ok;
}

bool layout_89(ScriptReader& r, ScriptCommand& c) {  // mode bits, the source's operands, the sound
    uint32_t f = script_take(r, c, OPD_U8).u;
    // The bits are tested in a fixed priority and at most one group is read. With f = 0x30 the
    // test for 0x10 wins: three floats are taken and no byte for 0x20. With none of the three bits
    // set, the sound name follows the mode byte directly.
    if (f & 0x10)
        script_take_all(r, c, "fff");
    else if (f & 0x20)
        script_take(r, c, OPD_U8);
    else if (f & 0x40)
        script_take_all(r, c, "fff");
    script_take(r, c, OPD_NAME);
    return r.ok;
}

bool layout_129(ScriptReader& r, ScriptCommand& c) {  // mode, part names for modes 0..2
    // Modes of 3 and above end after the mode byte, so nothing more may be read for them; a
    // further take would eat into the next command.
    if (script_take(r, c, OPD_U8).u <= 2) script_take(r, c, OPD_NAMES);
    return r.ok;
}

bool layout_132(ScriptReader& r, ScriptCommand& c) {  // chance, reference point or 0xFF and a point
    script_take(r, c, OPD_U8);
    // 0xFF is not a reference point but the sign that three floats follow. Any other value is
    // complete in itself.
    if (script_take(r, c, OPD_U8).u == 0xFF) script_take_all(r, c, "fff");
    return r.ok;
}

// The script offset is present only if bit 0x02 of the options is set. Options of 0x06 therefore
// take it and options of 0x05 do not.
bool layout_158(ScriptReader& r, ScriptCommand& c) {  // targets, damage, options, script with 0x02
    script_take_all(r, c, "bwu");
    // The options are the u of "bwu" and so the last operand at this moment. An operand added
    // after them in the string would make last_u test the wrong value.
    if (last_u(c) & 0x02) script_take(r, c, OPD_OFFSET);
    return r.ok;
}

bool layout_159(ScriptReader& r, ScriptCommand& c) {  // source, its point, sizes, material, script
    uint32_t src = script_take(r, c, OPD_U8).u;
    // Only sources 1 and 2 bring a point. For the others the three floats of the next string come
    // straight after the source byte, so the handler's operand positions shift by three between
    // the two forms.
    if (src == 1 || src == 2) script_take_all(r, c, "fff");
    script_take_all(r, c, "fffno");
    return r.ok;
}

// Shared by commands that begin with an on/off byte: 0 is the whole command, any other value is
// followed by the operands listed in more. The string must not contain the first byte, which has
// been taken already.
bool layout_on_then(ScriptReader& r, ScriptCommand& c, const char* more) {
    if (script_take(r, c, OPD_U8).u != 0) script_take_all(r, c, more);
    return r.ok;
}

// The four wrappers differ only in what follows a non-zero first byte: four floats here, then
// three, two and twelve. The off form of each is a single byte.
bool layout_164(ScriptReader& r, ScriptCommand& c) { return layout_on_then(r, c, "ffff"); }
bool layout_180(ScriptReader& r, ScriptCommand& c) { return layout_on_then(r, c, "fff"); }
bool layout_224(ScriptReader& r, ScriptCommand& c) { return layout_on_then(r, c, "ff"); }
bool layout_242(ScriptReader& r, ScriptCommand& c) { return layout_on_then(r, c, "ffffffffffff"); }

// Explosion point: source 3 a reference point, any other three floats.
void take_explosion_point(ScriptReader& r, ScriptCommand& c) {
    // The point takes two operands with source 3 and four with any other source. What a caller
    // takes afterwards therefore has no fixed index and must be found from the source byte.
    if (script_take(r, c, OPD_U8).u == 3)
        script_take(r, c, OPD_U8);
    else
        script_take_all(r, c, "fff");
}

// The point is followed by one float, so the command has three operands with source 3 and five
// otherwise.
bool layout_172(ScriptReader& r, ScriptCommand& c) {
    take_explosion_point(r, c);
    script_take(r, c, OPD_F32);
    return r.ok;
}

// Starts like layout_172 but ends with three floats and a byte, which gives six operands with
// source 3 and eight otherwise.
bool layout_178(ScriptReader& r, ScriptCommand& c) {
    take_explosion_point(r, c);
    script_take_all(r, c, "fffb");
    return r.ok;
}

bool layout_173(ScriptReader& r, ScriptCommand& c) {  // arena; an empty one: arena and offsets
    // A filled first name is the complete command. An empty one only marks the longer form, whose
    // real arena name is the second operand, followed by four floats.
    if (!script_take(r, c, OPD_NAME).name[0]) script_take_all(r, c, "nffff");
    return r.ok;
}

bool layout_181(ScriptReader& r, ScriptCommand& c) {  // mode 0 slot and total, mode 1 variable, range, total
    // The mode is kept in a local because both tests below need it, and the operands taken for
    // mode 0 come after it. Modes other than 0 and 1 have no further operands.
    uint32_t m = script_take(r, c, OPD_U8).u;
    if (m == 0) script_take_all(r, c, "bi");
    if (m == 1) script_take_all(r, c, "bffi");
    return r.ok;
}

// Mode 0 takes two floats, mode 1 takes one, and any other mode ends with its byte.
bool layout_189(ScriptReader& r, ScriptCommand& c) {  // mode 0 limit and height, mode 1 limit
    uint32_t m = script_take(r, c, OPD_U8).u;
    if (m == 0) script_take_all(r, c, "ff");
    if (m == 1) script_take(r, c, OPD_F32);
    return r.ok;
}

bool layout_193(ScriptReader& r, ScriptCommand& c) {  // mode, a name with mode 3
    // Modes other than 3 must stop here, since no name is stored for them and a take would run
    // into the next command.
    if (script_take(r, c, OPD_U8).u == 3) script_take(r, c, OPD_NAME);
    return r.ok;
}

bool layout_203(ScriptReader& r, ScriptCommand& c) {  // mode, a height with mode 1
    // The height exists in the stream only with mode 1; the handler can count on a second operand
    // in that mode alone.
    if (script_take(r, c, OPD_U8).u == 1) script_take(r, c, OPD_F32);
    return r.ok;
}

bool layout_207(ScriptReader& r, ScriptCommand& c) {  // rate, angle, 255 or a branch
    script_take_all(r, c, "ff");
    // The byte after the two floats is looked at without taking it, because it may already be the
    // first byte of a branch. If it is 0xFF it is taken as a plain byte, so the handler can still
    // see which form was used; a branch may not begin with 0xFF.
    if (script_peek(r) == 0xFF)
        script_take(r, c, OPD_U8);
    else
        script_take(r, c, OPD_BRANCH);
    return r.ok;
}

bool layout_228(ScriptReader& r, ScriptCommand& c) {  // type, or an empty name and a byte
    // An empty name is a marker here and still occupies the first operand, so the byte is the
    // second.
    if (!script_take(r, c, OPD_NAME).name[0]) script_take(r, c, OPD_U8);
    return r.ok;
}

bool layout_245(ScriptReader& r, ScriptCommand& c) {  // 0, kind and type, or a type
    // A leading 0 is only peeked at and then read as the first b of "bbn", which leaves kind and
    // type as the second and third operands. In the other form the byte belongs to the name, so it
    // has to stay in the stream until the name is taken.
    if (script_peek(r) == 0) {
        script_take_all(r, c, "bbn");
    } else {
        script_take(r, c, OPD_NAME);
    }
    return r.ok;
}

bool layout_248(ScriptReader& r, ScriptCommand& c) {  // mode, a, then b and c (mode 0) or c
    uint32_t m = script_take(r, c, OPD_U8).u;
    script_take(r, c, OPD_F32);
    // The first float is common to both forms. Mode 0 adds two more, any other mode one, so the
    // command has four operands in the first case and three in the second.
    script_take_all(r, c, m == 0 ? "ff" : "f");
    return r.ok;
}

bool layout_249(ScriptReader& r, ScriptCommand& c) {  // kind, branch, then a name with kind 1
    // Saved because the branch is taken before the kind is needed; by then last_u could no longer
    // be relied on to give it.
    uint32_t kind = script_take(r, c, OPD_U8).u;
    script_take(r, c, OPD_BRANCH);
    // The optional name comes after the branch, unlike in layout_42 and layout_250, where names
    // come first. Changing the order would misread both operands.
    if (kind == 1) script_take(r, c, OPD_NAME);
    return r.ok;
}

bool layout_250(ScriptReader& r, ScriptCommand& c) {  // selector, name with 255, dims, box, branch
    // This byte and the next count are independent choices: 255 adds a name, and afterwards the
    // dimension byte sets the size of the box.
    if (script_take(r, c, OPD_U8).u == 255) script_take(r, c, OPD_NAME);
    // The inner take reads the dimension byte before the outer call starts. A value of 2 gives
    // four floats, any other value six.
    script_take_all(r, c, script_take(r, c, OPD_U8).u == 2 ? "ffff" : "ffffff");
    script_take(r, c, OPD_BRANCH);
    return r.ok;
}

// ---- handlers ----

int op_mark(ScriptCall& call, ScriptCommand& c) {
    // The position stored is the one behind this command, so a run that starts from script_pos
    // does not execute the mark again. op_wait_anim stores c.start instead, because it wants to be
    // repeated.
    call.alien->script_pos = c.end;
    return STEP_CONTINUE;
}

// Stopping the script changes the alien, while STEP_END ends the present run; both are needed, as
// stop_script has no influence on the loop except through this return value.
int op_stop(ScriptCall& call, ScriptCommand&) {
    stop_script(call.alien);
    return STEP_END;
}

// The step code comes from script_return, since only that function knows whether there was a place
// to go back to.
int op_return(ScriptCall& call, ScriptCommand&) { return script_return(call); }

int op_clear_gosubs(ScriptCall& call, ScriptCommand&) {
    // Setting the depth to 0 drops all pending returns at once, and the script goes on with the
    // next command. It suits a script that leaves a subroutine for good by a goto.
    call.alien->gosub_depth = 0;
    return STEP_CONTINUE;
}

// The target of a random choice; none (a branch to no target) without any.
uint8_t* random_target(const ScriptCommand& c) {
    // Without this test an empty table would reach the index 0 below and read an entry that was
    // never filled.
    if (c.table_count == 0) return nullptr;
    // A table with one entry uses it directly, so no random number is drawn when there is nothing
    // to choose.
    return c.table[c.table_count > 1 ? random_below(c.table_count) : 0];
}

// Picks an entry with a probability of its weight divided by the total. With weights 2, 3 and 5
// the total is 10; a draw of 4 passes the first sum, 2, and stops at the second, 5, so the second
// target is taken. Draws 0 and 1 give the first, 2 to 4 the second and 5 to 9 the third.
uint8_t* weighted_target(const ScriptCommand& c) {
    int total = 0;
    for (int i = 0; i < c.table_count; i++) total += c.weight[i];
    // Covers an empty table as well as one whose weights are all 0, and keeps random_below from
    // being called with 0.
    if (total == 0) return nullptr;
    int r = random_below(total), sum = 0;
    for (int i = 0; i < c.table_count; i++) {
        sum += c.weight[i];
        // The comparison is strict so that an entry of weight 0 is not chosen: it leaves the sum
        // unchanged, and a sum that did not exceed r before does not exceed it now.
        if (sum > r) return c.table[i];
    }
    // With a draw below the total the last sum, which equals the total, exceeds r, so the loop has
    // normally returned before this point.
    return nullptr;
}

// The four random commands share two pickers and differ in how they jump: the goto forms leave no
// return, the gosub forms can come back through op_return. A null target is handed on as it is, so
// its treatment lies with script_goto and script_gosub.
int op_goto_random(ScriptCall& call, ScriptCommand& c) { return script_goto(call, random_target(c)); }
int op_gosub_random(ScriptCall& call, ScriptCommand& c) { return script_gosub(call, random_target(c)); }
int op_goto_weighted(ScriptCall& call, ScriptCommand& c) { return script_goto(call, weighted_target(c)); }
int op_gosub_weighted(ScriptCall& call, ScriptCommand& c) { return script_gosub(call, weighted_target(c)); }

// The switch's entry, or -1 outside the table.
int switch_index(const ScriptCommand& c) {
    // Variables are read as floats, so the value is cut to a whole number before it serves as an
    // index; 2.7 selects entry 2.
    int32_t v = trunc_i32(cell_f32(c.op[0].cell));
    // Both bounds are checked because the variable can hold any number. With three entries the
    // values 0, 1 and 2 are accepted, and 3 or -1 gives -1.
    return v >= 0 && v < c.table_count ? v : -1;
}

// A value outside the table is no error: the script simply goes on after the switch, which lets
// the following commands act as the default case. This differs from the random commands, which
// pass on a null target.
int op_goto_switch(ScriptCall& call, ScriptCommand& c) {
    int i = switch_index(c);
    return i < 0 ? STEP_CONTINUE : script_goto(call, c.table[i]);
}

// Works like op_goto_switch, but an index outside the table also means that no gosub is made, so
// no return is pending afterwards.
int op_gosub_switch(ScriptCall& call, ScriptCommand& c) {
    int i = switch_index(c);
    return i < 0 ? STEP_CONTINUE : script_gosub(call, c.table[i]);
}

int op_wait(ScriptCall& call, ScriptCommand& c) {
    float w = operand_f32(c.op[0]);
    // A wait of exactly 0 is replaced by a tiny positive time, so this command leaves a non-zero
    // wait_time even when the script asks for none. Other values, negative ones included, are
    // stored unchanged.
    call.alien->wait_time = w == 0.0f ? 0.00001f : w;
    // Resuming behind the command keeps the script from starting the same wait again when the time
    // is over.
    call.alien->wait_resume = c.end;
    return STEP_END;
}

// Waits by repetition: while the animation has not got far enough, the run ends with script_pos on
// this same command, so that the next run tests again. No timer or separate waiting state is
// involved.
int op_wait_anim(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    // Set before any test, and so also when the script goes on. Until another command moves it,
    // script_pos stays at this wait and not at an earlier mark.
    a->script_pos = c.start;
    int n = c.op[0].i;
    int16_t stop = a->anim_stop, frame = a->anim_frame;
    // Without an animation, or with a stop of -256, the frame is not examined and the script
    // continues, whatever n is.
    if (!a->anim || stop == -256) return STEP_CONTINUE;
    // For n of 0 or more the script is held while frame is below n: with n = 5, frame 4 holds and
    // frame 5 goes on. For n = -1 it is held until frame equals the stop frame, but a negative
    // stop does not hold. Any n below -1 holds for as long as the test above lets it get here.
    bool hold = (n >= 0 && frame < n) || (n == -1 && frame != stop && stop >= 0) || n < -1;
    return hold ? STEP_END : STEP_CONTINUE;
}

int op_debug_print(ScriptCall& call, ScriptCommand& c) {
    // Only a first operand of 0 prints; with other values the command does nothing and the script
    // goes on.
    if (c.op[0].u != 0) return STEP_CONTINUE;
    const Alien* a = call.alien;
    Vector p = a->position;
    // The type name is cut to nine characters by the format, and position and heading are turned
    // into whole numbers to match its %d fields. The text of the command is passed as an argument,
    // not as the format, so a percent sign in it is printed as it stands.
    log_debug_errorf("%.9s:%d (%d,%d,%d,%d) \"%s\"", call_type_name(call), a->instance_id, trunc_i32(p.x),
                     trunc_i32(p.y), trunc_i32(p.z), trunc_i32(a->heading), c.op[1].name);
    return STEP_CONTINUE;
}

// ---- the variable commands the flow needs ----

int op_set_var(ScriptCall&, ScriptCommand& c) {
    // The operand is stored as a 32-bit word without a conversion here, while op_if_var and
    // switch_index read variables as floats. A word meant for them has to hold the bits of a
    // float, for example 0x3F800000 for 1.0.
    set_cell_u32(c.op[0].cell, c.op[1].u);
    return STEP_CONTINUE;
}

// The variable is the first operand and the comparison the second, so compared gets op[1] together
// with the value from op[0]. Its result is returned directly as the outcome of the condition.
int op_if_var(ScriptCall&, ScriptCommand& c) { return compared(c.op[1], cell_f32(c.op[0].cell)); }

// The counter is converted because compared works on floats, which lets this condition use the
// same k operand as those on distances or variables.
int op_if_command_count(ScriptCall& call, ScriptCommand& c) { return compared(c.op[0], float(call.commands)); }

// Each row has either a layout string or a layout function, with null in the other place; an empty
// string means no operands. The bool is true for the OP_IF rows and OP_STEP_TOWARD, but false for
// OP_RELEASE_FOLLOWERS although its layout has a B. The last column is null except for a few
// conditions. Handlers may be shared: 18 and 155 differ only in their layout, so op_if_timer must
// cope with both. The order of rows does not matter, as lookup goes by the number in the first
// column.
const ScriptOp SCRIPT_OPS[] = {
    {1, "OP_MARK", "", nullptr, op_mark, false, nullptr},
    {2, "OP_FOLLOW_PATH", nullptr, layout_2, op_follow_path, false, nullptr},
    {3, "OP_PLAY_ANIM", "o", nullptr, op_play_anim, false, nullptr},
    {4, "OP_ORDER", nullptr, layout_4, op_order, false, nullptr},
    {5, "OP_SNIPER_ZOOM", "f", nullptr, op_sniper_zoom, false, nullptr},
    {6, "OP_APPROACH_PLAYER", "", nullptr, op_approach_player, false, nullptr},
    {8, "OP_SET_HEADING", "h", nullptr, op_set_heading, false, nullptr},
    {9, "OP_STOP", "", nullptr, op_stop, false, nullptr},
    {10, "OP_IF_GROUP_COUNT", "nbB", nullptr, op_if_group_count, true, nullptr},
    {11, "OP_SET_GROUP_RANK", "b", nullptr, op_set_group_rank, false, nullptr},
    {12, "OP_GOTO_RANDOM", "T", nullptr, op_goto_random, false, nullptr},
    {13, "OP_IF_DEBUG_KEY", "B", nullptr, op_if_debug_key, true, taken_if_debug_key},
    {14, "OP_IF_SEES_PLAYER", "wbB", nullptr, op_if_sees_player, true, nullptr},
    {15, "OP_ALERT", "", nullptr, op_alert, false, nullptr},
    {16, "OP_SET_HIT_POINTS", "w", nullptr, op_set_hit_points, false, nullptr},
    {17, "OP_IF_ANIM_DONE", "B", nullptr, op_if_anim_done, true, nullptr},
    {18, "OP_IF_TIMER", "fB", nullptr, op_if_timer, true, nullptr},
    {19, "OP_END_ANIM", "", nullptr, op_end_anim, false, nullptr},
    {20, "OP_LEAVE_PATH", "", nullptr, op_leave_path, false, nullptr},
    {21, "OP_SET_PATH_STOP", "u", nullptr, op_set_path_stop, false, nullptr},
    {22, "OP_IF_HIT", "B", nullptr, op_if_hit, true, taken_clear_mark},
    {23, "OP_SET_TILT", "b", nullptr, op_set_tilt, false, nullptr},
    {24, "OP_SET_ANIM_SOUND", "bn", nullptr, op_set_anim_sound, false, nullptr},
    {25, "OP_SET_DEATH_SOUND", "n", nullptr, op_set_death_sound, false, nullptr},
    {26, "OP_SET_HIT_EFFECT", "n", nullptr, op_set_hit_effect, false, nullptr},
    {27, "OP_IF_ALERT", "B", nullptr, op_if_alert, true, nullptr},
    {28, "OP_GUIDE_BULLET", "o", nullptr, op_guide_bullet, false, nullptr},
    {29, "OP_CREATE_CHAIN", "bno", nullptr, op_create_chain, false, nullptr},
    {31, "OP_HIDE_PARTS", "N", nullptr, op_hide_parts, false, nullptr},
    {32, "OP_SHOW_PARTS", "N", nullptr, op_show_parts, false, nullptr},
    {33, "OP_IF_PATH_AT", "uB", nullptr, op_if_path_at, true, nullptr},
    {34, "OP_IF_NO_LEADER", "B", nullptr, op_if_no_leader, true, taken_if_no_leader},
    {35, "OP_SET_COLLIDES", "b", nullptr, op_set_collides, false, nullptr},
    {36, "OP_SET_FALLS", "b", nullptr, op_set_falls, false, nullptr},
    {37, "OP_IF_ON_FLOOR", "B", nullptr, op_if_on_floor, true, nullptr},
    {38, "OP_IF_VERTICAL_SPEED", "kB", nullptr, op_if_vertical_speed, true, nullptr},
    {39, "OP_PUSH", "v", nullptr, op_push, false, nullptr},
    {40, "OP_TURN", "v", nullptr, op_turn, false, nullptr},
    {41, "OP_SET_STANDABLE", "b", nullptr, op_set_standable, false, nullptr},
    {42, "OP_IF_PART_HIT", nullptr, layout_42, op_if_part_hit, true, taken_if_part_hit},
    {43, "OP_GO_NEAR_PLAYER", "ff", nullptr, op_go_near_player, false, nullptr},
    {44, "OP_IF_IDLE", "B", nullptr, op_if_idle, true, nullptr},
    {45, "OP_IF_PLAYER_DISTANCE", "kB", nullptr, op_if_player_distance, true, nullptr},
    {46, "OP_IF_HIDE_CHOSEN", "B", nullptr, op_if_hide_chosen, true, nullptr},
    {47, "OP_IF_CHANCE", "fB", nullptr, op_if_chance, true, nullptr},
    {48, "OP_IF_CHANCE_PER_SECOND", "fB", nullptr, op_if_chance_per_second, true, nullptr},
    {49, "OP_RELEASE_FOLLOWERS", "bB", nullptr, op_release_followers, false, nullptr},
    {50, "OP_SET_SPEED_A", "v", nullptr, op_set_speed_a, false, nullptr},
    {51, "OP_SET_SPEED_B", "v", nullptr, op_set_speed_b, false, nullptr},
    {52, "OP_SET_SPEED_C", "v", nullptr, op_set_speed_c, false, nullptr},
    {53, "OP_SET_MOVE_SPEED", "v", nullptr, op_set_move_speed, false, nullptr},
    {54, "OP_IF_TARGET_DISTANCE", "kB", nullptr, op_if_target_distance, true, nullptr},
    {55, "OP_SET_GRAVITY", "v", nullptr, op_set_gravity, false, nullptr},
    {56, "OP_ADD_HIT_POINTS", "h", nullptr, op_add_hit_points, false, nullptr},
    {57, "OP_IF_NOT_SEES_PLAYER", "wbB", nullptr, op_if_not_sees_player, true, nullptr},
    {58, "OP_SET_ANIM_RATE", "v", nullptr, op_set_anim_rate, false, nullptr},
    {59, "OP_PLAY_ANIM_LOOP", "o", nullptr, op_play_anim_loop, false, nullptr},
    {60, "OP_FACE_PLAYER", "", nullptr, op_face_player, false, nullptr},
    {61, "OP_FIRE", nullptr, layout_61, op_fire, false, nullptr},
    {62, "OP_IF_PLAYER_BEARING", "kB", nullptr, op_if_player_bearing, true, nullptr},
    {63, "OP_SET_VISIBLE", "b", nullptr, op_set_visible, false, nullptr},
    {64, "OP_WAIT", "v", nullptr, op_wait, false, nullptr},
    {65, "OP_SET_VAR", "ru", nullptr, op_set_var, false, nullptr},
    {66, "OP_ADD_VAR", "rf", nullptr, op_add_var, false, nullptr},
    {67, "OP_IF_VAR", "rkB", nullptr, op_if_var, true, nullptr},
    {68, "OP_SET_FLAG", "g", nullptr, op_set_flag, false, nullptr},
    {69, "OP_CLEAR_FLAG", "g", nullptr, op_clear_flag, false, nullptr},
    {70, "OP_TOGGLE_FLAG", "g", nullptr, op_toggle_flag, false, nullptr},
    {71, "OP_IF_FLAG_SET", "gB", nullptr, op_if_flag_set, true, nullptr},
    {72, "OP_IF_FLAG_CLEAR", "gB", nullptr, op_if_flag_clear, true, nullptr},
    {73, "OP_SET_OBEY_LIMIT", "b", nullptr, op_set_obey_limit, false, nullptr},
    {74, "OP_RIDE", "bbn", nullptr, op_ride, false, nullptr},
    {75, "OP_STOP_MOVING", "", nullptr, op_stop_moving, false, nullptr},
    {76, "OP_SET_DEATH_SCRIPT", "o", nullptr, op_set_death_script, false, nullptr},
    {77, "OP_DEBUG_PRINT", "bn", nullptr, op_debug_print, false, nullptr},
    {78, "OP_GO_TO_POINT", "fff", nullptr, op_go_to_point, false, nullptr},
    {79, "OP_SET_POSITION", "fff", nullptr, op_set_position, false, nullptr},
    {80, "OP_ADD_VELOCITY", "fff", nullptr, op_add_velocity, false, nullptr},
    {81, "OP_ADD_HIT_VELOCITY", "bv", nullptr, op_add_hit_velocity, false, nullptr},
    {82, "OP_SET_FRICTION", "v", nullptr, op_set_friction, false, nullptr},
    {83, "OP_SCALE", nullptr, layout_83, op_scale, false, nullptr},
    {84, "OP_SET_HOVER_HEIGHT", "v", nullptr, op_set_hover_height, false, nullptr},
    {85, "OP_FREEZE_ORIENTATION", "b", nullptr, op_freeze_orientation, false, nullptr},
    {86, "OP_CREATE", "fffno", nullptr, op_create, false, nullptr},
    {87, "OP_IF_PLAYER_SEES", "wwbB", nullptr, op_if_player_sees, true, nullptr},
    {88, "OP_CRUISE", "b", nullptr, op_cruise, false, nullptr},
    {89, "OP_PLAY_SOUND", nullptr, layout_89, op_play_sound, false, nullptr},
    {90, "OP_SET_MATERIAL_FRAME", "nf", nullptr, op_set_material_frame, false, nullptr},
    {91, "OP_SET_PATH_SPEED", "v", nullptr, op_set_path_speed, false, nullptr},
    {92, "OP_IF_ANIM_FRAME", "wB", nullptr, op_if_anim_frame, true, nullptr},
    {93, "OP_VELOCITY_TOWARD", "ffff", nullptr, op_velocity_toward, false, nullptr},
    {94, "OP_GOTO_WEIGHTED", "W", nullptr, op_goto_weighted, false, nullptr},
    {95, "OP_GOSUB_WEIGHTED", "W", nullptr, op_gosub_weighted, false, nullptr},
    {96, "OP_IF_PLAYER_IN_RECT", "ffffB", nullptr, op_if_player_in_rect, true, nullptr},
    {97, "OP_SET_SPIN_ALLOWED", "b", nullptr, op_set_spin_allowed, false, nullptr},
    {98, "OP_SET_PART_STATE", "bb", nullptr, op_set_part_state, false, nullptr},
    {99, "OP_SET_SLOT_SCRIPT", "bbo", nullptr, op_set_slot_script, false, nullptr},
    {100, "OP_BSP_SHOW", "n", nullptr, op_bsp_show, false, nullptr},
    {101, "OP_FACE_PLAYER_3D", "", nullptr, op_face_player_3d, false, nullptr},
    {102, "OP_IF_NO_PATH", "B", nullptr, op_if_no_path, true, nullptr},
    {103, "OP_IF_PLAYER_IN_BOX", "ffffffB", nullptr, op_if_player_in_box, true, nullptr},
    {104, "OP_AIM_AT_PLAYER", "f", nullptr, op_aim_at_player, false, nullptr},
    {105, "OP_TURN_TO_PLAYER_POINT", "fffff", nullptr, op_turn_to_player_point, false, nullptr},
    {106, "OP_SET_KIND_WORD", "f", nullptr, op_set_kind_word, false, nullptr},
    {107, "OP_SET_LOOP_SOUND", "n", nullptr, op_set_loop_sound, false, nullptr},
    {108, "OP_IF_TOUCHES_PLAYER", "B", nullptr, op_if_touches_player, true, nullptr},
    {109, "OP_DAMAGE_PLAYER", "b", nullptr, op_damage_player, false, nullptr},
    {110, "OP_REMOVE", "", nullptr, op_remove, false, nullptr},
    {111, "OP_SET_ID", "u", nullptr, op_set_id, false, nullptr},
    {112, "OP_TELEPORT_PLAYER", "nffff", nullptr, op_teleport_player, false, nullptr},
    {113, "OP_CREATE_LOCAL", "fffno", nullptr, op_create_local, false, nullptr},
    {114, "OP_IF_PLAYER_STANDS_ON", "B", nullptr, op_if_player_stands_on, true, nullptr},
    {115, "OP_IF_WALL_AHEAD", "ffB", nullptr, op_if_wall_ahead, true, nullptr},
    {116, "OP_SET_FLAGS", "u", nullptr, op_set_flags, false, nullptr},
    {117, "OP_CLEAR_FLAGS", "u", nullptr, op_clear_flags, false, nullptr},
    {118, "OP_SET_ANIM_STOP", "u", nullptr, op_set_anim_stop, false, nullptr},
    {119, "OP_IF_TYPE_COUNT", "nkB", nullptr, op_if_type_count, true, nullptr},
    {120, "OP_SET_PITCH", "f", nullptr, op_set_pitch, false, nullptr},
    {121, "OP_IF_GROUND_BELOW", "fB", nullptr, op_if_ground_below, true, nullptr},
    {122, "OP_TURN_PITCH", "ff", nullptr, op_turn_pitch, false, nullptr},
    {123, "OP_IF_OTHER_ARENA", "B", nullptr, op_if_other_arena, true, nullptr},
    {124, "OP_SET_PATH_HEADING_OFFSET", "f", nullptr, op_set_path_heading_offset, false, nullptr},
    {125, "OP_CLEAR_GOSUBS", "", nullptr, op_clear_gosubs, false, nullptr},
    {126, "OP_PITCH_TO_PLAYER", "", nullptr, op_pitch_to_player, false, nullptr},
    {127, "OP_IF_HIT_POINTS", "kB", nullptr, op_if_hit_points, true, nullptr},
    {128, "OP_ATTACH_SPRITE", "nbb", nullptr, op_attach_sprite, false, nullptr},
    {129, "OP_BLOW_OFF_PARTS", nullptr, layout_129, op_blow_off_parts, false, nullptr},
    {130, "OP_BULLET_HOLE", "", nullptr, op_bullet_hole, false, nullptr},
    {131, "OP_CAMERA_OR_END", "b", nullptr, op_camera_or_end, false, nullptr},
    {132, "OP_BUBBLES", nullptr, layout_132, op_bubbles, false, nullptr},
    {133, "OP_STEP_ARENA_MATERIAL", "nbf", nullptr, op_step_arena_material, false, nullptr},
    {134, "OP_TURN_SPIN", "v", nullptr, op_turn_spin, false, nullptr},
    {135, "OP_SHAKE", "f", nullptr, op_shake, false, nullptr},
    {136, "OP_SPRAY", "bffffbffff", nullptr, op_spray, false, nullptr},
    {137, "OP_SHATTER_PART", "bfff", nullptr, op_shatter_part, false, nullptr},
    {138, "OP_SHATTER_PART_FROM", "bfffffffff", nullptr, op_shatter_part_from, false, nullptr},
    {139, "OP_SHATTER_PART_AT", "bffffff", nullptr, op_shatter_part_at, false, nullptr},
    {140, "OP_SET_PART_COLOUR", "bh", nullptr, op_set_part_colour, false, nullptr},
    {142, "OP_MAKE_HOTSPOT_FAN", "bnbbf", nullptr, op_make_hotspot_fan, false, nullptr},
    {143, "OP_REMOVE_FAN", "n", nullptr, op_remove_fan, false, nullptr},
    {144, "OP_MAKE_BOX_FAN", "nffffffbbf", nullptr, op_make_box_fan, false, nullptr},
    {145, "OP_SET_FAN_STRENGTH", "nff", nullptr, op_set_fan_strength, false, nullptr},
    {146, "OP_MAKE_CONVEYOR", "bnffffff", nullptr, op_make_conveyor, false, nullptr},
    {147, "OP_REMOVE_CONVEYOR", "n", nullptr, op_remove_conveyor, false, nullptr},
    {148, "OP_SET_CONVEYOR_SPEED", "nff", nullptr, op_set_conveyor_speed, false, nullptr},
    {149, "OP_MAKE_DOOR", "ffffunno", nullptr, op_make_door, false, nullptr},
    {150, "OP_SET_DOOR_ANIMS", "oo", nullptr, op_set_door_anims, false, nullptr},
    {151, "OP_SET_DOOR_SOUNDS", "nnnn", nullptr, op_set_door_sounds, false, nullptr},
    {152, "OP_SET_DOOR_OPTIONS", "u", nullptr, op_set_door_options, false, nullptr},
    {153, "OP_SET_DOOR_RADIUS", "f", nullptr, op_set_door_radius, false, nullptr},
    {154, "OP_WAIT_ANIM", "h", nullptr, op_wait_anim, false, nullptr},
    {155, "OP_IF_TIMER_VALUE", "vB", nullptr, op_if_timer, true, nullptr},
    {156, "OP_CREATE_AT_REF_POINT", "bno", nullptr, op_create_at_ref_point, false, nullptr},
    {157, "OP_MOVE_AWAY_FROM", "nuf", nullptr, op_move_away_from, false, nullptr},
    {158, "OP_CONTACT_DAMAGE", nullptr, layout_158, op_contact_damage, false, nullptr},
    {159, "OP_CREATE_SPRITE", nullptr, layout_159, op_create_sprite, false, nullptr},
    {160, "OP_IF_HEADING", "kB", nullptr, op_if_heading, true, nullptr},
    {161, "OP_CREATE_PICKUP", "fffno", nullptr, op_create_pickup, false, nullptr},
    {162, "OP_SET_SLOT_DAMAGE", "bh", nullptr, op_set_slot_damage, false, nullptr},
    {163, "OP_IF_SLOT_DAMAGE", "bkB", nullptr, op_if_slot_damage, true, nullptr},
    {164, "OP_SET_PATH_EASING", nullptr, layout_164, op_set_path_easing, false, nullptr},
    {165, "OP_IF_NO_REMOTE_BOMB", "B", nullptr, op_if_no_remote_bomb, true, nullptr},
    {166, "OP_IF_SEES_REMOTE_BOMB", "B", nullptr, op_if_sees_remote_bomb, true, nullptr},
    {167, "OP_GO_NEAR_REMOTE_BOMB", "f", nullptr, op_go_near_remote_bomb, false, nullptr},
    {168, "OP_SET_SLOT_FLAGS", "bb", nullptr, op_set_slot_flags, false, nullptr},
    {169, "OP_SET_ROLL_RADIUS", "v", nullptr, op_set_roll_radius, false, nullptr},
    {170, "OP_ADD_PLAYER_MOTION", "f", nullptr, op_add_player_motion, false, nullptr},
    {171, "OP_IF_HELD", "B", nullptr, op_if_held, true, nullptr},
    {172, "OP_EXPLOSION", nullptr, layout_172, op_explosion, false, nullptr},
    {173, "OP_TELEPORT_PLAYER_BY", nullptr, layout_173, op_teleport_player_by, false, nullptr},
    {174, "OP_IF_AMMO", "bkB", nullptr, op_if_ammo, true, nullptr},
    {175, "OP_IF_ITEM_COUNT", "bkB", nullptr, op_if_item_count, true, nullptr},
    {176, "OP_IF_COLLECTED", "B", nullptr, op_if_collected, true, nullptr},
    {177, "OP_SET_BLAST_RANGE", "v", nullptr, op_set_blast_range, false, nullptr},
    {178, "OP_EXPLOSION_BLAST", nullptr, layout_178, op_explosion_blast, false, nullptr},
    {179, "OP_CREATE_PARTNER", "no", nullptr, op_create_partner, false, nullptr},
    {180, "OP_MOVE_TO_PARENT", nullptr, layout_180, op_move_to_parent, false, nullptr},
    {181, "OP_TARGET_BAR", nullptr, layout_181, op_target_bar, false, nullptr},
    {182, "OP_GOTO_SWITCH", "rT", nullptr, op_goto_switch, false, nullptr},
    {183, "OP_GOSUB_SWITCH", "rT", nullptr, op_gosub_switch, false, nullptr},
    {184, "OP_BLOW_UP", "fff", nullptr, op_blow_up, false, nullptr},
    {185, "OP_IF_MOVE_SPEED", "kB", nullptr, op_if_move_speed, true, nullptr},
    {186, "OP_SET_ANIM_RATE_BY_SPEED", "bf", nullptr, op_set_anim_rate_by_speed, false, nullptr},
    {187, "OP_RANDOM_KICK", "ff", nullptr, op_random_kick, false, nullptr},
    {188, "OP_IF_PLAYER_FLAT_DISTANCE", "kB", nullptr, op_if_player_flat_distance, true, nullptr},
    {189, "OP_JUMP_AT_PLAYER", nullptr, layout_189, op_jump_at_player, false, nullptr},
    {190, "OP_SWITCH_FAN", "bn", nullptr, op_switch_fan, false, nullptr},
    {191, "OP_IF_PLAYER_OFFSET", "bkB", nullptr, op_if_player_offset, true, nullptr},
    {192, "OP_IF_FLOOR_STEEP", "ffffB", nullptr, op_if_floor_steep, true, nullptr},
    {193, "OP_FACE_VELOCITY", nullptr, layout_193, op_face_velocity, false, nullptr},
    {194, "OP_PART_WAVE", "bbbbb", nullptr, op_part_wave, false, nullptr},
    {195, "OP_IF_HIT_KIND", "cB", nullptr, op_if_hit_kind, true, nullptr},
    {196, "OP_SET_CAMERA_PITCH", "v", nullptr, op_set_camera_pitch, false, nullptr},
    {197, "OP_IF_ROAM_CHOSEN", "B", nullptr, op_if_roam_chosen, true, nullptr},
    {198, "OP_MAKE_NAME_HOLDER", "nbuu", nullptr, op_make_name_holder, false, nullptr},
    {199, "OP_SET_PATH_SIDE_OFFSET", "v", nullptr, op_set_path_side_offset, false, nullptr},
    {200, "OP_STEP_TOWARD", "ffffB", nullptr, op_step_toward, true, nullptr},
    {201, "OP_PUSH_ANGLE", "ff", nullptr, op_push_angle, false, nullptr},
    {202, "OP_SET_BACKGROUND", "c", nullptr, op_set_background, false, nullptr},
    {203, "OP_LOOK_AT_ALIEN", nullptr, layout_203, op_look_at_alien, false, nullptr},
    {204, "OP_KEEP_APART", "", nullptr, op_keep_apart, false, nullptr},
    {205, "OP_SET_HIT_FLAG", "b", nullptr, op_set_hit_flag, false, nullptr},
    {206, "OP_CREATE_ROW", "ofno", nullptr, op_create_row, false, nullptr},
    {207, "OP_TURN_TOWARD", nullptr, layout_207, op_turn_toward, false, nullptr},
    {208, "OP_IF_PART_HIDDEN", "nB", nullptr, op_if_part_hidden, true, taken_clear_mark},
    {209, "OP_IF_PLAYER_FIRES_ON", "B", nullptr, op_if_player_fires_on, true, nullptr},
    {210, "OP_SET_HIT_BOX_SCALE", "v", nullptr, op_set_hit_box_scale, false, nullptr},
    {211, "OP_CLEAR_VELOCITY", "", nullptr, op_clear_velocity, false, nullptr},
    {212, "OP_IF_BLASTED", "B", nullptr, op_if_blasted, true, taken_clear_mark},
    {213, "OP_IF_PARENT_DISTANCE", "kB", nullptr, op_if_parent_distance, true, nullptr},
    {214, "OP_IF_PARENT_BEARING", "kB", nullptr, op_if_parent_bearing, true, nullptr},
    {215, "OP_SHAKE_LEVEL", "v", nullptr, op_shake_level, false, nullptr},
    {216, "OP_ADD_VAR_PER_SECOND", "rf", nullptr, op_add_var_per_second, false, nullptr},
    {217, "OP_ADD_STAT", "bi", nullptr, op_add_stat, false, nullptr},
    {218, "OP_SET_PITCH_ALT", "f", nullptr, op_set_pitch, false, nullptr},
    {219, "OP_IF_LANE_SHOT", "ffB", nullptr, op_if_lane_shot, true, nullptr},
    {220, "OP_PICK_LANE_POSITION", "fff", nullptr, op_pick_lane_position, false, nullptr},
    {221, "OP_IF_POINT_CHOSEN", "bB", nullptr, op_if_point_chosen, true, nullptr},
    {222, "OP_IF_COMMAND_COUNT", "kB", nullptr, op_if_command_count, true, nullptr},
    {223, "OP_PREPARE_ARENA", "n", nullptr, op_prepare_arena, false, nullptr},
    {224, "OP_SLIDE_ZONE", nullptr, layout_224, op_slide_zone, false, nullptr},
    {225, "OP_IF_PLAYER_ON_FLOOR", "B", nullptr, op_if_player_on_floor, true, nullptr},
    {226, "OP_SWING", "fffff", nullptr, op_swing, false, nullptr},
    {227, "OP_FLANK", "oo", nullptr, op_flank, false, nullptr},
    {228, "OP_PAIR_UP", nullptr, layout_228, op_pair_up, false, nullptr},
    {229, "OP_IF_JUMP_STARTED", "fB", nullptr, op_if_jump_started, true, nullptr},
    {230, "OP_CREATE_WITH_ID", "ffffino", nullptr, op_create_with_id, false, nullptr},
    {231, "OP_IF_STOPPED_STUCK", "B", nullptr, op_if_stopped_stuck, true, nullptr},
    {232, "OP_IF_FULL_EFFECTS", "bB", nullptr, op_if_full_effects, true, nullptr},
    {233, "OP_IF_SOUND_PLAYING", "nB", nullptr, op_if_sound_playing, true, nullptr},
    {234, "OP_IF_PLAYER_BEARING_SIGNED", "kB", nullptr, op_if_player_bearing_signed, true, nullptr},
    {235, "OP_TURN_TO_PLAYER_POINT_FLAT", "ffff", nullptr, op_turn_to_player_point_flat, false, nullptr},
    {236, "OP_IF_NO_FLOOR_AT", "fffB", nullptr, op_if_no_floor_at, true, nullptr},
    {237, "OP_IF_IN_BOX", "ffffffB", nullptr, op_if_in_box, true, nullptr},
    {238, "OP_IF_POSITION", "bkB", nullptr, op_if_position, true, nullptr},
    {239, "OP_SET_LIMIT_BOX", "ffffff", nullptr, op_set_limit_box, false, nullptr},
    {240, "OP_HURT_FLASH", "b", nullptr, op_hurt_flash, false, nullptr},
    {241, "OP_IF_PLAYER_HEALTH", "kB", nullptr, op_if_player_health, true, nullptr},
    {242, "OP_SET_LINES", nullptr, layout_242, op_set_lines, false, nullptr},
    {243, "OP_IF_PLAYER_NEAR_POINT", "bwB", nullptr, op_if_player_near_point, true, nullptr},
    {244, "OP_SHIELD", "bf", nullptr, op_shield, false, nullptr},
    {245, "OP_CHOOSE_PARTNER", nullptr, layout_245, op_choose_partner, false, nullptr},
    {246, "OP_TURN_TO_PARENT", "bf", nullptr, op_turn_to_parent, false, nullptr},
    {247, "OP_MESSAGE", "bnf", nullptr, op_message, false, nullptr},
    {248, "OP_KNOCK_PLAYER", nullptr, layout_248, op_knock_player, false, nullptr},
    {249, "OP_IF_VOICE", nullptr, layout_249, op_if_voice, true, nullptr},
    {250, "OP_IF_OBJECT_IN_BOX", nullptr, layout_250, op_if_object_in_box, true, nullptr},
    {251, "OP_SET_LURE_MODE", "b", nullptr, op_set_lure_mode, false, nullptr},
    {252, "OP_GOSUB_RANDOM", "T", nullptr, op_gosub_random, false, nullptr},
    {253, "OP_RETURN", "", nullptr, op_return, false, nullptr},
};

// Turns the table into an array addressed by opcode, so a lookup needs no search and gaps in the
// numbering cost only an empty entry. Opcodes have to lie between 0 and 255, because the
// constructor uses them as indexes without a check.
struct OpIndex {
    const ScriptOp* row[256];
    OpIndex() {
        // Entries without a row, such as 7, 30 and 141, have to be null, since that is how
        // script_op reports an unknown opcode.
        memset(row, 0, sizeof row);
        // The loop variable is a reference, so the stored address is that of the row in
        // SCRIPT_OPS; with a copy it would be left dangling. If two rows had the same opcode, the
        // later one would replace the earlier.
        for (const ScriptOp& op : SCRIPT_OPS) row[op.opcode] = &op;
    }
};

}  // namespace

// Gives the row for an opcode, or null if there is none, so a caller has to test the result before
// using it. The row belongs to the constant table and stays valid for the whole run; it must not
// be freed.
const ScriptOp* script_op(int opcode) {
    // Built at the first call and kept from then on, so the table is walked only once.
    static const OpIndex index;
    // The range test comes before the index, so 256 or -1 gives null without touching the array,
    // while 7 is in range and gives the null stored there.
    return opcode >= 0 && opcode < 256 ? index.row[opcode] : nullptr;
}
