// The alien world of the action tests, with doubles for the movers, the
// detour planner, the probes and the orders: each records its calls, and the
// movers act as the test sets them up.
#pragma once
#include <string>
#include <vector>

#include "main/aliens/actions.h"
#include "main/aliens/goto.h"
#include "main/aliens/orders.h"
#include "main/aliens/sight.h"
#include "main/app/winmain.h"
#include "tests/main/aliens/script_world.h"

struct OrderCall {
    Alien* giver;
    int kind;
    const void* order;
    Vector point;  // the order's point, for kind 43
    int mode;
    std::string name;
    uint32_t value;
};

// What the doubles do and saw.
struct Doubles {
    // The movers: the heading turned, whether they report the alien stuck.
    float mover_turn = 0.0f;
    bool mover_stuck = false;
    int walker_calls = 0, flyer_calls = 0, plan_calls = 0, replan_calls = 0;
    bool sees_player = false, wall_ahead = false;
    BspNode* floor = nullptr;
    std::vector<OrderCall> orders;
};
extern Doubles doubles;

struct ActionWorld : ScriptWorld {
    void SetUp() override {
        ScriptWorld::SetUp();
        doubles = Doubles{};
        game_timer.turns = 1;
        game_timer.smoothed_factor = 1.0f;
        zef_srand(1);
    }
    // Runs a one-line script on the alien (which keeps its fields).
    void run(Alien* a, const std::string& lines) {
        load("s: " + lines + "\n .end");
        a->script_pos = at("s");
        run_alien_script(a);
    }
    // A live alien of record 0 at the point in arena 0.
    Alien* alien(Vector at = {0, 0, 0}) {
        Alien* a = alien_at(nullptr);
        a->position = at;
        a->scale = 1.0f;
        a->hit_points = 10;
        return a;
    }
};
