// The script world for the test commands: one command assembled between a
// stop on each side (a wait, so the end mark does not clear the hit mark),
// run once; the call tells which way it went and checks the bytes it read.
#pragma once
#include <string>

#include "tests/main/aliens/script_world.h"

struct Conditions : ScriptWorld {
    // Named types in the enemy-type table, record 0 being "XT".
    void SetUp() override {
        ScriptWorld::SetUp();
        name_types();
    }
    // The pool emptied and the names given again.
    void reset_pool() {
        for (int i = 0; i < ARENAS; i++) arenas[i].aliens = nullptr;
        reset_alien_pool();
        name_types();
    }
    void name_types() {
        const char* names[] = {"XT", "XG", "XE", "XF"};
        for (int i = 0; i < 4; i++) memcpy(EnemyTypeTable[i].name, names[i], strlen(names[i]) + 1);
    }
    EnemyType* type(int i) { return &EnemyTypeTable[i]; }

    // A live alien of the type at the point, heading h.
    Alien* alien(int type_index, Vector at, float heading = 0.0f, int arena = 0) {
        Alien* a = alloc_alien(&arenas[arena]);
        a->type = &EnemyTypeTable[type_index];
        a->position = at;
        a->heading = heading;
        a->hit_points = 10;
        return a;
    }

    // The command (with its branch to t, written out) between s and f:
    // 1 when the call went to t, 0 when it went on past the command's bytes
    // to f, -1 when it went elsewhere.
    int branch(Alien* a, const std::string& command) {
        load("s: " + command + "\nf: OP_WAIT 1.0\nt: OP_WAIT 1.0\n");
        ScriptCommand c;
        EXPECT_TRUE(decode_script_command(script_op(*at("s")), at("s"), a, &c)) << command;
        EXPECT_EQ(c.end, at("f")) << command;
        a->script_pos = at("s");
        a->wait_time = 0;
        run_alien_script(a);
        a->wait_time = 0;
        const uint8_t* went = a->wait_resume;
        if (went == at("t") + 6) return 1;
        if (went == at("f") + 6) return 0;
        return -1;
    }
};
