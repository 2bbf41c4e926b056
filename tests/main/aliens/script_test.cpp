// The interpreter on scripts assembled by the data tools: the call frame,
// waits, the loop guard, gosubs, scopes, comparisons, the flow commands and
// bad data.
#include "main/aliens/script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "main/app/winmain.h"
#include "tests/main/aliens/script_world.h"
#include "tools/zefdata/script.h"

namespace {

// Runs small assembled scripts one call at a time and judges them by the debug log and by the
// alien's fields. A test loads its source, places an alien at a label, calls run_alien_script,
// then checks which OP_DEBUG_PRINT texts came out and where script_pos, the restart position for
// the next call, was left. A null script_pos means the script has ended. The log gathers text over
// a whole test, so loops that count the same text again delete it first.
struct Interpreter : ScriptWorld {
    int count(const std::string& what) {
        std::string l = log();
        int n = 0;
        // Moves on by one character after a match, so overlapping matches count too.
        for (size_t at = l.find(what); at != std::string::npos; at = l.find(what, at + 1)) n++;
        return n;
    }
    // Calls until the alien's script ends or the limit is reached; the
    // number of calls made.
    int calls_until(Alien* a, const std::string& what, int limit) {
        // The whole log is searched after each call, so text left from an earlier run would give 1
        // at once; callers clear the log or look for text not yet printed.
        for (int i = 1; i <= limit; i++) {
            run_alien_script(a);
            if (count(what)) return i;
        }
        return -1;
    }
};

}  // namespace

TEST_F(Interpreter, TheEndMarkEndsEachCallAndClearsTheHitMark) {
    load("s: .end");
    Alien* a = alien_at("s");
    a->hit_mark = 7;
    run_alien_script(a);
    EXPECT_EQ(+a->hit_mark, 0);
    // The end mark ends the call, not the script: the next call starts again from s.
    EXPECT_EQ(a->script_pos.get(), at("s"));
}

TEST_F(Interpreter, DebugPrintFormatsTheAlienAndItsText) {
    load("s: OP_DEBUG_PRINT 0 \"hello\"\n OP_DEBUG_PRINT 1 \"quiet\"\n .end");
    Alien* a = alien_at("s");
    a->instance_id = 3;
    a->position = Vector{10.7f, -2.5f, 0.2f};
    a->heading = 359.9f;
    run_alien_script(a);
    // Numbers are cut towards zero, not rounded: 10.7 prints as 10, -2.5 as -2 and 359.9 as 359.
    EXPECT_NE(log().find("XT:3 (10,-2,0,359) \"hello\""), std::string::npos) << log();
    EXPECT_EQ(log().find("quiet"), std::string::npos);
}

TEST_F(Interpreter, MarkMovesTheRestartPositionAndStopEndsTheScript) {
    load("s: OP_DEBUG_PRINT 0 \"once\"\n OP_MARK\nm: OP_DEBUG_PRINT 0 \"again\"\n .end");
    Alien* a = alien_at("s");
    run_alien_script(a);
    run_alien_script(a);
    EXPECT_EQ(count("once"), 1);
    EXPECT_EQ(count("again"), 2);
    // The mark stores the position just after itself, so the second call skips "once" and prints
    // only "again".
    EXPECT_EQ(a->script_pos.get(), at("m"));
    load("s: OP_STOP");
    a = alien_at("s");
    // Gosub state is planted by hand to show that a stop clears it along with the position.
    a->gosub_depth = 2;
    a->gosub_ticks[0] = 9;
    run_alien_script(a);
    EXPECT_EQ(a->script_pos.get(), nullptr);
    EXPECT_EQ(+a->gosub_depth, 0);
    EXPECT_EQ(+a->gosub_ticks[0], 0);
}

TEST_F(Interpreter, AWaitOfOneSecondResumesByFrameLength) {
    load("s: OP_WAIT 1.0\n OP_DEBUG_PRINT 0 \"resumed\"\n .end");
    struct Case {
        float seconds;
        int calls;  // calls after the waiting one
    };
    // The wait is counted in frame time: 30 frames of a thirtieth reach 1.0, while 1.0 /
    // 0.13333334 is just under 7.5, so the eighth call is the first to pass it.
    for (Case c : {Case{0.033333335f, 30}, Case{0.13333334f, 8}}) {
        SCOPED_TRACE(c.seconds);
        delete_debug_log();
        game_timer.seconds = c.seconds;
        Alien* a = alien_at("s");
        run_alien_script(a);
        // OP_WAIT takes six bytes, so the resume point is the print that follows it.
        EXPECT_EQ(a->wait_resume.get(), at("s") + 6);
        EXPECT_EQ(calls_until(a, "resumed", 100), +c.calls);
    }
}

TEST_F(Interpreter, ZeroAndNegativeWaits) {
    load("s: OP_WAIT 0\n OP_DEBUG_PRINT 0 \"next\"\n .end\nn: OP_WAIT -1\n OP_DEBUG_PRINT 0 \"never\"\n .end");
    Alien* a = alien_at("s");
    run_alien_script(a);
    // A zero wait is stored as a tiny positive time, so it still ends this call and the print
    // comes on the next one.
    EXPECT_EQ(+a->wait_time, 0.00001f);
    EXPECT_EQ(calls_until(a, "next", 3), 1);
    Alien* b = alien_at("n");
    for (int i = 0; i < 3; i++) run_alien_script(b);
    EXPECT_EQ(count("never"), 0);
    EXPECT_EQ(b->script_pos.get(), at("n"));
    // A negative wait is not counted down: after three calls it still holds -1, and the print is
    // not reached.
    EXPECT_EQ(+b->wait_time, -1.0f);
}

TEST_F(Interpreter, TheThousandAndFirstCommandIsNotRun) {
    // 999 marks, then a print (the 1000th command), then one more mark.
    std::string s = "s:\n";
    for (int i = 0; i < 999; i++) s += " OP_MARK\n";
    s += " OP_DEBUG_PRINT 0 \"thousandth\"\n OP_MARK\n .end";
    load(s);
    Alien* a = alien_at("s");
    run_alien_script(a);
    EXPECT_EQ(count("thousandth"), 1);
    // The guard counts a command before running it, so the mark after the print is reported as
    // number 1001 and the script is stopped there.
    EXPECT_NE(log().find("Alien XT looped 1001 commands, off "), std::string::npos) << log();
    EXPECT_EQ(a->script_pos.get(), nullptr);
}

TEST_F(Interpreter, GosubsNestFourDeepAndReturnRestoresTheRestartPosition) {
    load(R"(
s:  OP_GOSUB_RANDOM l1
    OP_DEBUG_PRINT 0 "back"
    .end
l1: OP_MARK
    OP_GOSUB_RANDOM l2
    OP_RETURN
l2: OP_GOSUB_RANDOM l3
    OP_RETURN
l3: OP_GOSUB_RANDOM l4
    OP_RETURN
l4: OP_DEBUG_PRINT 0 "deep"
    OP_RETURN
o:  OP_GOSUB_RANDOM o
u:  OP_RETURN
)");
    Alien* a = alien_at("s");
    // The chain s, l1, l2, l3, l4 uses all four gosub levels; each command lists one target, so
    // the random choice is fixed.
    run_alien_script(a);
    EXPECT_EQ(count("deep"), 1);
    EXPECT_EQ(count("back"), 1);
    EXPECT_EQ(+a->gosub_depth, 0);
    EXPECT_EQ(a->script_pos.get(), at("s"));  // l1's mark is forgotten on return
    Alien* o = alien_at("o");
    o->instance_id = 4;
    run_alien_script(o);
    EXPECT_NE(log().find("Gosub overflow on XT ID 4"), std::string::npos);
    // The script calls itself: four levels are filled and the fifth gosub is refused. The script
    // ends, but the depth stays at 4.
    EXPECT_EQ(+o->gosub_depth, 4);
    EXPECT_EQ(o->script_pos.get(), nullptr);
    Alien* u = alien_at("u");
    run_alien_script(u);
    EXPECT_NE(log().find("Gosub underflow on XT ID 0"), std::string::npos);
    EXPECT_EQ(u->script_pos.get(), nullptr);
}

TEST_F(Interpreter, BranchModesOfATest) {
    // OP_IF_COMMAND_COUNT is true as the first command of a call.
    load(R"(
g:  OP_IF_COMMAND_COUNT == 1 goto t
    OP_DEBUG_PRINT 0 "false"
    .end
t:  OP_DEBUG_PRINT 0 "taken"
    .end
n:  OP_MARK
    OP_IF_COMMAND_COUNT == 1 goto t
    OP_DEBUG_PRINT 0 "false"
    .end
e:  OP_MARK
    OP_IF_COMMAND_COUNT == 1 gosub t2 else f2
    OP_DEBUG_PRINT 0 "after"
    .end
t2: OP_DEBUG_PRINT 0 "first"
    OP_RETURN
f2: OP_DEBUG_PRINT 0 "second"
    OP_RETURN
z:  OP_IF_COMMAND_COUNT == 1 goto 0
r:  OP_IF_COMMAND_COUNT == 2 return
    OP_IF_COMMAND_COUNT == 2 return
)");
    Alien* a = alien_at("g");
    run_alien_script(a);
    EXPECT_EQ(count("taken"), 1);
    // A goto moves the restart position too, so the next call would start at t and not repeat the
    // test.
    EXPECT_EQ(a->script_pos.get(), at("t"));
    Alien* b = alien_at("n");
    run_alien_script(b);
    // OP_MARK is the first command here, so the test runs as the second, fails and falls through
    // to the print.
    EXPECT_EQ(count("false"), 1);
    Alien* c = alien_at("e");
    run_alien_script(c);
    EXPECT_EQ(count("second"), 1);
    EXPECT_EQ(count("after"), 1);
    // The failed test takes the else gosub, f2, and its return brings back the restart position
    // set by the one-byte OP_MARK.
    EXPECT_EQ(c->script_pos.get(), at("e") + 1);
    Alien* d = alien_at("z");
    run_alien_script(d);
    // A goto with target 0 ends the script instead of jumping.
    EXPECT_EQ(d->script_pos.get(), nullptr);
    Alien* r = alien_at("r");
    r->gosub_depth = 1;
    // A frame built by hand: the return continues at t, whose end mark closes the call, while the
    // restart position goes back to g. The first test sees count 1 and falls through.
    r->gosub_return[0] = at("t");
    r->gosub_restart[0] = at("g");
    run_alien_script(r);  // the second command returns
    EXPECT_EQ(+r->gosub_depth, 0);
    EXPECT_EQ(r->script_pos.get(), at("g"));
}

TEST_F(Interpreter, ComparisonCodes) {
    struct Case {
        int code;
        float x, a, b;
        bool want;
    };
    // Codes 3 to 6 allow a slack of about 0.05: 100.04 still passes as at most 100, and 1.04
    // equals 1 while 1.06 does not. Code 7 is inside the range and 8 outside it, and both accept
    // the lower bound itself. Codes 0 and 9 give false.
    const Case cases[] = {
        {1, 99.9f, 100, 0, true},  {1, 100, 100, 0, false}, {2, 100.1f, 100, 0, true}, {3, 100.04f, 100, 0, true},
        {3, 100.05f, 100, 0, false}, {4, 99.96f, 100, 0, true}, {5, 1.04f, 1, 0, true},  {5, 1.06f, 1, 0, false},
        {6, 1.06f, 1, 0, true},    {7, 2, 2, 3, true},       {7, 3.1f, 2, 3, false},   {8, 2, 2, 3, true},
        {8, 2.5f, 2, 3, false},    {0, 1, 1, 1, false},      {9, 1, 0, 2, false},
    };
    for (const Case& c : cases) EXPECT_EQ(compare_by_code(c.code, c.x, c.a, +c.b), c.want) << c.code << " " << c.x;
}

TEST_F(Interpreter, ScopesOfVariablesAndFlags) {
    load("s: .end");
    Alien* a = alien_at("s");
    Alien* partner = alien_at("s");
    EXPECT_EQ(get_script_var(a, SCOPE_GLOBAL, 2), reinterpret_cast<uint8_t*>(hero) + 396 + 8);
    EXPECT_EQ(get_script_var(a, SCOPE_ARENA, 1), reinterpret_cast<uint8_t*>(&arenas[0]) + 76);
    EXPECT_EQ(get_script_var(a, SCOPE_OWN, 9), reinterpret_cast<uint8_t*>(a) + 564);  // index 9 is cell 0
    // With no parent set, the lookup yields a shared scratch cell instead of null, and the unknown
    // scope 7 yields the same cell.
    uint8_t* scratch = get_script_var(a, SCOPE_PARENT, 0);
    EXPECT_EQ(get_script_var(a, 7, 1), scratch);
    a->parent = partner;
    EXPECT_EQ(get_script_var(a, 4, 3), reinterpret_cast<uint8_t*>(partner) + 564 + 12);
    EXPECT_EQ(get_script_flags(a, SCOPE_GLOBAL), reinterpret_cast<uint8_t*>(hero) + 412);
    EXPECT_EQ(get_script_flags(a, SCOPE_ARENA), reinterpret_cast<uint8_t*>(&arenas[0]) + 88);
    // The partner has no link, so it gets scratch flags, kept apart from the scratch variable so
    // that writes to one do not disturb the other.
    uint8_t* scratch_flags = get_script_flags(partner, SCOPE_LINK);
    EXPECT_NE(scratch_flags, scratch);
    // With this bit set, the link scope resolves to flags inside the alien's own record.
    a->flags[2] |= 0x10;
    EXPECT_EQ(get_script_flags(a, SCOPE_LINK), reinterpret_cast<uint8_t*>(a) + 786);
    // A value with source 3 is an immediate, 4 the parent's variable, and
    // without a parent the scratch cell.
    load(R"(
s:  OP_SET_VAR 3 0 0x40A00000
    OP_IF_VAR @4.0 == 5.0 goto t
    .end
t:  OP_DEBUG_PRINT 0 "parent five"
    .end
)");
    Alien* b = alien_at("s");
    run_alien_script(b);
    // 0x40A00000 is the bit pattern of 5.0f. It lands in the scratch cell, and since b has no
    // parent, @4.0 reads that same cell and the test holds.
    EXPECT_EQ(cell_f32(scratch), 5.0f);
    EXPECT_EQ(count("parent five"), 1);
}

TEST_F(Interpreter, UnknownOpcodesStopTheScript) {
    load("s: .u8 0");
    for (int opcode : {0, 7, 30, 141, 254}) {
        SCOPED_TRACE(opcode);
        ScriptBlob[off("s")] = uint8_t(opcode);
        Alien* a = alien_at("s");
        a->gosub_depth = 2;
        a->gosub_ticks[0] = 5;
        delete_debug_log();
        run_alien_script(a);
        char want[64];
        // The logged offset, in hex, is one past the opcode, because that byte has already been
        // read.
        snprintf(want, sizeof want, "ROOM1 XT Unknown command opcode %d %x", opcode, off("s") + 1);
        EXPECT_NE(log().find(want), std::string::npos) << log();
        EXPECT_EQ(a->script_pos.get(), nullptr);
        EXPECT_EQ(+a->gosub_depth, 0);
        EXPECT_EQ(+a->gosub_ticks[0], 0);
    }
}

TEST_F(Interpreter, SwitchesRandomAndWeightedChoices) {
    load(R"(
w:  OP_GOTO_SWITCH @2.0 a b
    OP_DEBUG_PRINT 0 "past"
    .end
a:  OP_DEBUG_PRINT 0 "A"
    .end
b:  OP_DEBUG_PRINT 0 "B"
    .end
g:  OP_GOSUB_SWITCH @2.0 sub
    OP_DEBUG_PRINT 0 "after"
    .end
sub: OP_DEBUG_PRINT 0 "sub"
    OP_RETURN
q:  OP_GOTO_WEIGHTED 1 a 3 b
r:  OP_GOTO_RANDOM a b
)");
    struct Case {
        float v;
        const char* want;
    };
    // The value is cut to an index into the listed targets: 0.9 gives 0 and picks a, 1.0 picks b.
    // With two targets, 2 and -1 are out of range and the script runs on to the next command.
    for (Case c : {Case{1.0f, "B"}, Case{2.0f, "past"}, Case{-1.0f, "past"}, Case{0.9f, "A"}}) {
        delete_debug_log();
        Alien* x = alien_at("w");
        set_cell_f32(get_script_var(x, SCOPE_OWN, 0), c.v);
        run_alien_script(x);
        EXPECT_EQ(count(c.want), 1) << c.v;
    }
    Alien* g = alien_at("g");
    run_alien_script(g);
    EXPECT_EQ(count("sub"), 1);
    EXPECT_EQ(count("after"), 1);
    // The fixed seed's choices, drawn the same way here.
    zef_srand(12345);
    int second = 0;
    for (int i = 0; i < 400; i++) {
        Alien* q = alien_at("q");
        run_alien_script(q);
        second += q->script_pos.get() == at("b");
        // Gives the record back each round, so 400 rounds do not use up the pool.
        unlink_alien(q);
    }
    // Weights 1 and 3 give b three chances in four, about 300 of 400; the bounds leave 40 either
    // way.
    EXPECT_GT(second, 260);
    EXPECT_LT(second, 340);
    zef_srand(7);
    std::vector<uint8_t*> got;
    for (int i = 0; i < 8; i++) {
        Alien* r = alien_at("r");
        run_alien_script(r);
        got.push_back(r->script_pos.get());
        unlink_alien(r);
    }
    zef_srand(7);
    // Replaying the seed matches only if each choice makes exactly one random_below(2) draw; an
    // extra draw would shift the later ones.
    for (int i = 0; i < 8; i++) EXPECT_EQ(got[size_t(i)], random_below(2) ? at("b") : at("a"));
}

TEST_F(Interpreter, WaitAnimHoldsUntilTheFrame) {
    load("s: OP_DEBUG_PRINT 0 \"x\"\nw: OP_WAIT_ANIM 10\n OP_DEBUG_PRINT 0 \"on\"\n .end");
    struct Case {
        bool anim;
        int16_t frame, stop;
        bool holds;
    };
    // Frame 9 holds and frame 10 lets go, so the wait ends on reaching the frame. A stop value of
    // -256 releases it early, at frame 3, and an alien without an animation does not wait.
    const Case cases[] = {{true, 0, -1, true}, {true, 9, -1, true}, {true, 10, -1, false},
                          {true, 3, -256, false}, {false, 0, -1, false}};
    for (const Case& c : cases) {
        delete_debug_log();
        Alien* a = alien_at("s");
        if (c.anim) a->anim = at("s");
        a->anim_frame = c.frame;
        a->anim_stop = c.stop;
        run_alien_script(a);
        // The wait sets the restart position to itself whether or not it holds, so a held alien
        // tests the frame again without repeating the print before it.
        EXPECT_EQ(a->script_pos.get(), at("w"));
        EXPECT_EQ(count("on") == 0, +c.holds) << c.frame << " " << c.stop;
    }
}

TEST_F(Interpreter, BadDataStopsTheScript) {
    // A target past the blob, an unterminated name, a command cut by the end.
    const char* cases[] = {"s: OP_GOTO_RANDOM far\n far: .u32 0", "s: OP_DEBUG_PRINT 0 \"abc\"", "s: OP_WAIT 1.0"};
    for (const char* src : cases) {
        SCOPED_TRACE(src);
        load(src);
        uint32_t s = off("s");
        // The target starts two bytes into the command; it is overwritten with an offset far
        // beyond the blob.
        if (std::string(src).find("far") != std::string::npos) set_cell_u32(ScriptBlob + s + 2, 0x7FFFFFF0);
        if (std::string(src).find("abc") != std::string::npos) ScriptBlob[script_blob_size - 1] = 'x';
        // Cuts into the float operand, so reading the command would run past the end.
        if (std::string(src).find("WAIT") != std::string::npos) script_blob_size -= 2;
        delete_debug_log();
        Alien* a = alien_at("s");
        run_alien_script(a);
        EXPECT_NE(log().find("ROOM1 XT bad script data"), std::string::npos) << log();
        EXPECT_EQ(a->script_pos.get(), nullptr);
    }
}

TEST_F(Interpreter, ThePlayerPointIsTheDecoyOrTheLureUnlessIgnored) {
    load("s: .end");
    hero->position = Vector{1, 2, 3};
    hero->heading = 10;
    Alien* lure = alien_at("s");
    lure->position = Vector{7, 8, 9};
    lure->heading = 20;
    lure_alien = lure;
    Alien* a = alien_at("s");
    run_alien_script(a);
    EXPECT_EQ(+player_point.x, 7.0f);
    EXPECT_EQ(player_heading, 20.0f);
    Alien* decoy = alien_at("s");
    decoy->position = Vector{4, 5, 6};
    hero->decoy_item = decoy;
    // Both a lure and a decoy are set now, and the decoy wins.
    run_alien_script(a);
    EXPECT_EQ(+player_point.y, 5.0f);
    // Mode 2 makes this alien ignore both, so the point and heading are the hero's own.
    a->lure_mode = 2;
    run_alien_script(a);
    EXPECT_EQ(+player_point.z, 3.0f);
    EXPECT_EQ(player_heading, 10.0f);
}

// A call inside a command: the outer alien empties its hit points, its
// death takes it out of the arena and leaves an explosion whose entry script
// runs at once, inside the outer call's command. The inner call runs whole
// on its own alien with its own gosub; the outer call ends after the
// command.
TEST_F(Interpreter, AnEntryScriptRunsInsideACommandOfAnotherCall) {
    CmiFile f;
    // The entry script is looked up by arena and type name, which is how the explosion comes to
    // run inner.
    f.entry_scripts = {{"ROOM1$XT", "inner"}};
    load("outer: OP_DEBUG_PRINT 0 \"outer\"\n OP_SET_HIT_POINTS 0\n OP_DEBUG_PRINT 0 \"never\"\n .end\n"
         "inner: OP_DEBUG_PRINT 0 \"inner\"\n OP_GOSUB_RANDOM sub\n OP_DEBUG_PRINT 0 \"inner again\"\n .end\n"
         "sub: OP_DEBUG_PRINT 0 \"sub\"\n OP_RETURN\n",
         f);
    Alien* a = alien_at("outer");
    a->hit_points = 20;
    a->position = Vector{5, 6, 7};
    run_alien_script(a);
    const std::string l = log();
    // The quotes are part of the search, so "inner" does not match "inner again". The order shows
    // the inner call, gosub included, finishing within the outer alien's command.
    EXPECT_LT(l.find("\"outer\""), l.find("\"inner\"")) << l;
    EXPECT_LT(l.find("\"inner\""), l.find("\"sub\"")) << l;
    EXPECT_LT(l.find("\"sub\""), l.find("\"inner again\"")) << l;
    EXPECT_EQ(count("never"), 0) << l;
    // The explosion is the newest record in the arena, so it heads the list.
    Alien* e = arenas[0].aliens;
    ASSERT_NE(e, nullptr) << "the explosion";
    ASSERT_NE(e, a);
    EXPECT_EQ(+e->in_use, 1);
    EXPECT_EQ(+e->hit_points, 0);
    EXPECT_EQ(+a->in_use, 0) << "the outer alien is gone, its record left for the reaper";
    EXPECT_EQ(e->script_pos.get(), nullptr) << "its entry script ran once";
    EXPECT_EQ(+e->gosub_depth, 0);
}
