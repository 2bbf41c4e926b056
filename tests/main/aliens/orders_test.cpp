// Orders between aliens over a fixed arena list: who receives by selection
// mode and rank, the four kinds, the formation places; and the group tests.
#include "main/aliens/orders.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/main/aliens/condition_world.h"

namespace {

struct Orders : Conditions {
    Alien* giver = nullptr;
    Alien* r1 = nullptr;  // XG, free, obeys
    Alien* r2 = nullptr;  // XE, free, obeys
    Alien* r3 = nullptr;  // XG, obey limit below the giver's rank
    Alien* r4 = nullptr;  // XG, led by a higher rank
    Alien* r5 = nullptr;  // XG, follows the giver, id 7, y 50
    Alien* r6 = nullptr;  // XG, no hit points
    Alien* r7 = nullptr;  // XE, follows the giver
    Alien* boss = nullptr;  // XF, rank 3, leads r4, obeys nobody

    void SetUp() override {
        Conditions::SetUp();
        build();
    }
    // The list, newest first: r1 r2 r3 r4 r5 r6 r7 boss giver.
    void build() {
        reset_pool();
        load("pos: OP_RETURN\nold: OP_WAIT 1.0\n");
        giver = alien(1, {0, 0, 0});
        giver->group_rank = 2;
        boss = alien(3, {0, 0, 0});
        boss->group_rank = 3;
        r7 = alien(2, {0, 0, 0});
        r6 = alien(1, {1, 0, 0});
        r6->hit_points = 0;
        r5 = alien(1, {300, 50, 0});
        r5->instance_id = 7;
        r4 = alien(1, {0, 0, 0});
        r4->leader = boss;
        r3 = alien(1, {0, 0, 0});
        r2 = alien(2, {0, 0, 0});
        r1 = alien(1, {10, 0, 0});
        for (Alien* a : all()) a->obey_limit = 5;
        boss->obey_limit = 0;
        r3->obey_limit = 1;
        r5->leader = giver;
        r7->leader = giver;
        for (Alien* a : all()) a->script_pos = at("old");
    }
    std::vector<Alien*> all() { return {r1, r2, r3, r4, r5, r6, r7, boss, giver}; }
    // The aliens whose script an order to "pos" reached.
    std::set<Alien*> ran() {
        std::set<Alien*> out;
        for (Alien* a : all())
            if (a->script_pos.get() == at("pos")) out.insert(a);
        return out;
    }
};

uint32_t raw(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

}  // namespace

TEST_F(Orders, SelectionModesPickTheReceiversThatObey) {
    struct Case {
        int mode;
        const char* name;
        uint32_t value;
        std::vector<Alien* Orders::*> want;
    } cases[] = {
        {3, nullptr, 0, {&Orders::r1, &Orders::r2, &Orders::r5, &Orders::r7}},
        {2, "XG", 0, {&Orders::r1, &Orders::r5}},
        {0, "XG", 0, {&Orders::r1, &Orders::r5}},  // codes not listed select as 2
        {4, "XG", 0, {&Orders::r1}},
        {4, "XE", 0, {&Orders::r2}},
        {5, "XG", 7, {&Orders::r5}},
        {6, "XG", raw(20.0f), {&Orders::r1}},
        {7, "XG", 0, {&Orders::r5}},
        {8, nullptr, 0, {&Orders::r5, &Orders::r7}},  // no name: followers of any type
        {10, "XG", raw(40.0f), {&Orders::r5}},
        {2, nullptr, 0, {}},
    };
    for (const Case& c : cases) {
        build();
        order_aliens(giver, ORDER_RUN, at("pos"), c.mode, c.name, c.value);
        std::set<Alien*> want;
        for (Alien* Orders::*m : c.want) want.insert(this->*m);
        EXPECT_EQ(ran(), want) << "mode " << c.mode << " " << (c.name ? c.name : "-");
    }
}

TEST_F(Orders, TheParentAloneAndARunOrderNotGivenTwice) {
    giver->parent = boss;  // a parent is ordered whatever its rank
    order_aliens(giver, ORDER_RUN, at("pos"), ORDER_PARENT, nullptr, 0);
    EXPECT_EQ(ran(), std::set<Alien*>{boss});
    EXPECT_EQ(+boss->leader.get(), giver);

    r1->order_pos = at("pos");
    r1->script_pos = at("old");
    r1->wait_time = 0.5f;
    order_aliens(giver, ORDER_RUN, at("pos"), 2, "XG", 0);
    EXPECT_EQ(+r1->script_pos.get(), at("old")) << "already ordered there";
    EXPECT_FLOAT_EQ(+r1->wait_time, 0.5f);
    EXPECT_EQ(+r5->script_pos.get(), at("pos"));
    EXPECT_EQ(+r5->order_pos.get(), at("pos"));
    EXPECT_EQ(+r5->wait_resume.get(), at("pos"));
}

TEST_F(Orders, RunAndGosubOrdersOnTheReceiversScript) {
    r1->gosub_depth = 2;
    r1->wait_time = 3.0f;
    r1->gosub_ticks[0] = 9;
    give_order(giver, ORDER_RUN, at("pos"), nullptr, r1);
    EXPECT_EQ(+r1->gosub_depth, 0);
    EXPECT_EQ(+r1->gosub_ticks[0], 0);
    EXPECT_FLOAT_EQ(+r1->wait_time, 0.0f);
    EXPECT_EQ(+r1->leader.get(), giver);

    // A gosub order returns the receiver to its old restart position.
    r2->gosub_depth = 1;
    r2->gosub_ticks[2] = 5;
    r2->wait_time = 2.0f;
    give_order(giver, ORDER_GOSUB, at("pos"), nullptr, r2);
    EXPECT_EQ(+r2->gosub_depth, 2);
    EXPECT_EQ(+r2->gosub_return[1].get(), at("old"));
    EXPECT_EQ(+r2->gosub_restart[1].get(), at("old"));
    EXPECT_EQ(+r2->gosub_ticks[2], 0);
    EXPECT_EQ(+r2->script_pos.get(), at("pos"));
    EXPECT_EQ(+r2->leader.get(), giver);
    run_alien_script(r2);
    EXPECT_EQ(+r2->gosub_depth, 1);
    EXPECT_EQ(+r2->wait_resume.get(), at("old") + 6) << "returned and waits at its old place";

    // At depth 4 the receiver logs the overflow and is left alone.
    r3->gosub_depth = MAX_GOSUB_DEPTH;
    r3->instance_id = 3;
    give_order(giver, ORDER_GOSUB, at("pos"), nullptr, r3);
    EXPECT_NE(log().find("Gosub overflow on XG ID 3"), std::string::npos) << log();
    EXPECT_EQ(+r3->script_pos.get(), at("old"));
    EXPECT_EQ(+r3->leader.get(), nullptr);
    EXPECT_EQ(+r3->gosub_depth, MAX_GOSUB_DEPTH);

    give_order(giver, 99, at("pos"), nullptr, r4);  // unknown kinds do nothing
    EXPECT_EQ(+r4->leader.get(), boss);
}

TEST_F(Orders, GoToOrdersReachOnlyTheCurrentArena) {
    const Vector point{50, 60, 70};
    r1->detour_state = 2;
    r1->detour_count = 3;
    r1->contact = CONTACT_REPLAN | CONTACT_FLOOR;
    r1->path = at("old");
    order_aliens(giver, ORDER_GO_TO, &point, 4, "XG", 0);
    EXPECT_EQ(+r1->move_mode, 43);
    EXPECT_FLOAT_EQ(+r1->move_target.y, 60.0f);
    EXPECT_EQ(+r1->path.get(), nullptr);
    EXPECT_EQ(+r1->detour_state, 0);
    EXPECT_EQ(+r1->detour_count, 0);
    EXPECT_EQ(+r1->contact, CONTACT_FLOOR);
    EXPECT_EQ(+r1->leader.get(), giver);

    hero->current_arena = &arenas[1];
    r5->move_mode = 0;
    order_aliens(giver, ORDER_GO_TO, &point, 7, "XG", 0);
    EXPECT_EQ(+r5->move_mode, 0) << "its arena is not the current one";
}

TEST_F(Orders, FormationPlacesAlternateSidesBesideTheGiver) {
    // Facing +y the places lie 4 ahead (10 for "XE"), 5 apart, alternating
    // in x; the counter runs over the receivers in list order.
    Alien* g = alien(1, {100, 100, 0}, 90.0f, 1);
    g->group_rank = 1;
    Alien* q[5];
    for (int i = 4; i >= 0; i--) q[i] = alien(i == 4 ? 2 : 1, {0, 0, 0}, 0.0f, 1);
    for (Alien* a : q) a->obey_limit = 1;
    q[0]->path = at("old");
    order_aliens(g, ORDER_FORMATION, nullptr, ORDER_ANY_TYPE, nullptr, 0);
    struct Want {
        Vector waypoint, target;
    } want[] = {
        {{-5, -4, 8}, {95, 104, 8}}, {{5, -4, 8}, {105, 104, 8}}, {{-10, -4, 8}, {90, 104, 8}},
        {{10, -4, 8}, {110, 104, 8}}, {{-60, -10, 8}, {40, 110, 8}},
    };
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        const Vector w = q[i]->waypoint, t = q[i]->move_target;
        EXPECT_NEAR(w.x, want[i].waypoint.x, 1e-4);
        EXPECT_NEAR(w.y, want[i].waypoint.y, 1e-4);
        EXPECT_NEAR(w.z, want[i].waypoint.z, 1e-4);
        EXPECT_NEAR(t.x, want[i].target.x, 1e-3);
        EXPECT_NEAR(t.y, want[i].target.y, 1e-3);
        EXPECT_NEAR(t.z, want[i].target.z, 1e-3);
        EXPECT_EQ(+q[i]->move_mode, 1);
        EXPECT_EQ(+q[i]->leader.get(), g);
    }
    EXPECT_EQ(+q[0]->path.get(), nullptr);
}

// ---- group tests ----

TEST_F(Orders, GroupAndTypeCounts) {
    // Commandable by the giver: itself, r1 and r5 of "XG"; r3, r4 refuse, r6
    // has no hit points but still counts. Alive of "XG": all but r6.
    struct Case {
        const char* command;
        int want;
    } cases[] = {
        {"OP_IF_GROUP_COUNT \"XG\" 4 goto t", 1},
        {"OP_IF_GROUP_COUNT \"XG\" 3 goto t", 0},
        {"OP_IF_GROUP_COUNT \"XF\" 0 goto t", 1},  // the boss obeys nobody
        {"OP_IF_TYPE_COUNT \"XG\" == 5 goto t", 1},
        {"OP_IF_TYPE_COUNT \"XE\" in 2 2 goto t", 1},
        {"OP_IF_TYPE_COUNT \"XX\" == 0 goto t", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(branch(giver, c.command), c.want) << c.command;
    r1->arena = &arenas[1];  // in the list, but not in the arena: the group count drops it
    EXPECT_EQ(branch(giver, "OP_IF_GROUP_COUNT \"XG\" 3 goto t"), 1);
    EXPECT_EQ(branch(giver, "OP_IF_TYPE_COUNT \"XG\" == 5 goto t"), 1);
}

TEST_F(Orders, NoLeaderClearsTheModeOnlyWhenTaken) {
    struct Case {
        Alien* Orders::*who;
        const char* branch;
        int want;
        int mode_after;
    } cases[] = {
        {&Orders::r1, "goto t", 1, 0},
        {&Orders::r5, "goto t", 0, 30},
        {&Orders::r1, "return", -1, 30},  // underflow: no change
    };
    for (const Case& c : cases) {
        Alien* a = this->*c.who;
        a->move_mode = 30;
        EXPECT_EQ(branch(a, std::string("OP_IF_NO_LEADER ") + c.branch), c.want) << c.branch;
        EXPECT_EQ(+a->move_mode, c.mode_after) << c.branch;
    }
}

TEST_F(Orders, ReleaseFollowersBranchesOncePerMissingFollower) {
    load(R"(
s:  OP_RELEASE_FOLLOWERS 3 gosub sub
    OP_DEBUG_PRINT 0 "after"
    .end
sub: OP_DEBUG_PRINT 0 "missing"
    OP_RETURN
g:  OP_RELEASE_FOLLOWERS 2 goto t
    OP_DEBUG_PRINT 0 "not here"
    .end
t:  OP_DEBUG_PRINT 0 "jumped"
    .end
)");
    auto count = [&](const char* what) {
        std::string l = log();
        int n = 0;
        for (size_t at = l.find(what); at != std::string::npos; at = l.find(what, at + 1)) n++;
        return n;
    };
    // Two followers in mode 30: the higher id goes first, the third pass
    // enters the subroutine once.
    r5->move_mode = 30;
    r7->move_mode = 30;
    r7->instance_id = 9;
    r1->move_mode = 30;  // not a follower
    giver->script_pos = at("s");
    run_alien_script(giver);
    EXPECT_EQ(+r7->leader.get(), nullptr);
    EXPECT_EQ(+r7->move_mode, 0);
    EXPECT_EQ(+r5->leader.get(), nullptr);
    EXPECT_EQ(+r1->move_mode, 30);
    EXPECT_EQ(count("missing"), 1);
    EXPECT_EQ(count("after"), 1);

    // One follower: passes 2 and 3 each enter the subroutine, the second
    // entry returning to its start.
    r5->leader = giver;
    r5->move_mode = 30;
    delete_debug_log();
    giver->script_pos = at("s");
    run_alien_script(giver);
    EXPECT_EQ(count("missing"), 2);
    EXPECT_EQ(count("after"), 1);
    EXPECT_EQ(+giver->gosub_depth, 0);

    giver->script_pos = at("g");
    run_alien_script(giver);
    EXPECT_EQ(count("jumped"), 1);
    EXPECT_EQ(count("not here"), 0);
}
