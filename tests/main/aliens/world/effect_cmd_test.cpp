// Effect commands, the shake and the fans and conveyors of the alien's arena.
#include "main/aliens/worldcmd.h"
#include "tests/main/aliens/world/world_fixture.h"

namespace {

// Runs the effect, shake, fan and conveyor commands from script text and checks the chunks, hero
// fields and fans they produce. Set-up calls effects after the base fixture's own, and most tests
// then follow one pattern: load a level, place a guard at a label, run its script, and count the
// arena's chunks or look a fan up by name. To run another command on the same alien, script_pos is
// set again first.
struct Effects : WorldCommands {
    void SetUp() override {
        WorldCommands::SetUp();
        effects();
    }
    void TearDown() override {
        // The switch is global and some tests turn it off for reduced effects, so it is put back
        // to 1 before the next test runs.
        game_state.content_switch = 1;
        WorldCommands::TearDown();
    }
};

TEST_F(Effects, AnAttachedSpriteTakesItsSlotAndOffEmptiesIt) {
    level("on: OP_ATTACH_SPRITE \"GLOW\" 2 3\n .end\n"
          "off: OP_ATTACH_SPRITE \"OFF\" 2 2\n .end\n"
          "offk: OP_ATTACH_SPRITE \"OFF\" 2 4\n .end\n"
          "far: OP_ATTACH_SPRITE \"GLOW\" 8 1\n .end\n");
    Alien* a = guard("on", {10, 10, 10});
    a->ref_points[2] = {11, 12, 13};
    run_alien_script(a);
    Chunk* c = a->effects[2];
    ASSERT_NE(c, nullptr);
    // Element 7 is the y of the position, taken from reference point 2 as the command's first
    // number asks; elements 3 and 11 hold x and z.
    EXPECT_EQ(+c->matrix.m[7], 12.0f);
    EXPECT_EQ(+c->sprite.attached.point_b, 3);
    a->script_pos = at("on");
    run_alien_script(a);
    EXPECT_EQ(a->effects[2].get(), c) << "a taken slot keeps its sprite";
    EXPECT_EQ(chunks_of(0), 1);

    a->script_pos = at("off");
    run_alien_script(a);
    EXPECT_EQ(a->effects[2].get(), nullptr);
    EXPECT_EQ(chunks_of(0), 0);

    a->script_pos = at("offk");
    run_alien_script(a);
    EXPECT_NE(a->effects[2].get(), nullptr) << "\"OFF\" with another number makes one";

    a->script_pos = at("far");
    run_alien_script(a);
    // The one chunk is the sprite made by "offk", so the command for slot 8 added nothing.
    EXPECT_EQ(chunks_of(0), 1) << "slot 8 is past the eight";

    // Reduced effects: the operands are read and nothing happens.
    game_state.content_switch = 0;
    a->script_pos = at("off");
    run_alien_script(a);
    EXPECT_NE(a->effects[2].get(), nullptr);
}

TEST_F(Effects, BubblesAtThePointAndDebrisAtTheAlien) {
    level("b: OP_BUBBLES 100 0xFF 1 2 3\n .end\n"
          "d: OP_BUBBLES 250 0xFF 1 2 3\n .end\n"
          "n: OP_BUBBLES 0 1\n OP_BUBBLES 150 1\n .end\n");
    Alien* a = guard("b", {50, 60, 70});
    a->ref_points[1] = {5, 5, 5};
    for (int i = 0; i < 5; i++) {
        a->script_pos = at("b");
        run_alien_script(a);
    }
    std::vector<Chunk*> bubbles;
    Chunk* head = arena_chunks(&arenas[0]);
    // The list is a ring closed by its head, so the walk ends on coming back to the head, and an
    // empty list gives no chunks.
    for (Chunk* c = head->next; c != head; c = c->next) bubbles.push_back(c);
    ASSERT_EQ(bubbles.size(), 5u) << "chance 100 always";
    // This z is the command's own 3, not the 5 of the reference point or the alien's 70.
    EXPECT_EQ(+bubbles[0]->matrix.m[11], 3.0f);
    EXPECT_EQ(bubbles[0]->update.get(), &bubble_chunk_update);

    // Drops the five bubbles, so that the counts below see only what the next commands make.
    init_chunk_list(&arenas[0]);
    init_chunks();
    a->script_pos = at("d");
    run_alien_script(a);
    ASSERT_EQ(chunks_of(0), 1);
    Chunk* d = arena_chunks(&arenas[0])->next;
    EXPECT_EQ(+d->mesh.triangle_count, 4);
    EXPECT_NEAR(+d->matrix.m[3], 50.0f, 1.0f) << "at the alien, not the point";
    EXPECT_NEAR(+d->matrix.m[11], 75.0f, 0.5f);

    a->script_pos = at("n");
    run_alien_script(a);
    // The one chunk is still the debris: neither 0 nor 150 as the first number makes anything.
    EXPECT_EQ(chunks_of(0), 1) << "chances of 0";
}

TEST_F(Effects, SpraysCountTheirSpritesAndReducedEffectsMakeOne) {
    level("s: OP_SPRAY 5 0 0 1 100 0 1 2 3 2.0\n .end\n"
          "one: OP_SPRAY 1 0 0 1 100 1 1 2 3 2.0\n .end\n");
    struct Case {
        const char* label;
        int full;
        // Reduced effects bring a spray of 5 down to 1 sprite, but a spray of 1 down to none.
        int sprites;
    } cases[] = {{"s", 1, 5}, {"s", 0, 1}, {"one", 0, 0}, {"one", 1, 1}};
    for (const Case& k : cases) {
        init_chunks();
        init_chunk_list(&arenas[0]);
        game_state.content_switch = k.full;
        Alien* a = guard(k.label, {100, 200, 300});
        run_alien_script(a);
        EXPECT_EQ(chunks_of(0), k.sprites) << k.label << " " << k.full;
    }
    // Relative to the alien unless absolute; sprays mostly go up.
    init_chunks();
    init_chunk_list(&arenas[0]);
    game_state.content_switch = 1;
    Alien* a = guard("s", {100, 200, 300});
    run_alien_script(a);
    Chunk* c = arena_chunks(&arenas[0])->next;
    // The offset 1 2 3 is added to the alien's position: 100 + 1 = 101, and 300 + 3 = 303 for z.
    EXPECT_EQ(+c->matrix.m[3], 101.0f);
    EXPECT_EQ(+c->matrix.m[11], 303.0f);
}

TEST_F(Effects, TheShakeRisesAndNeverFalls) {
    level("s: OP_SHAKE 4.5\n OP_SHAKE_LEVEL 30.9\n .end\nlow: OP_SHAKE 1\n OP_SHAKE_LEVEL 10\n .end\n");
    Alien* a = guard("s", {0, 0, 0});
    run_alien_script(a);
    EXPECT_EQ(+hero->shake, 4.5f);
    // The level is kept as a whole number, so 30.9 becomes 30. The later 1 and 10 are below what
    // is already there and change nothing.
    EXPECT_EQ(+hero->flash_a, 30);
    a->script_pos = at("low");
    run_alien_script(a);
    EXPECT_EQ(+hero->shake, 4.5f);
    EXPECT_EQ(+hero->flash_a, 30);
}

TEST_F(Effects, FansAndConveyorsOfTheAliensArena) {
    Hotspot* spots = static_cast<Hotspot*>(space_calloc(sizeof(Hotspot)));
    Hotspot h = {};
    h.type = HOTSPOT_FAN;
    h.value = 4;
    const float box[6] = {0, 0, 0, 10, 10, 50};
    memcpy(h.box, box, sizeof box);
    *spots = h;
    arenas[1].hotspots = spots;
    arenas[1].hotspot_count = 1;
    level("s: OP_MAKE_HOTSPOT_FAN 4 \"LIFT\" 1 2 30\n"
          " OP_MAKE_BOX_FAN \"BOX\" 0 0 0 5 5 5 0 3 10\n"
          " OP_SWITCH_FAN 0 \"LIFT\"\n OP_SET_FAN_STRENGTH \"BOX\" 20 0\n"
          " OP_MAKE_CONVEYOR 3 \"BELT\" 5 0 2 0 1 0\n OP_SET_CONVEYOR_SPEED \"BELT\" 9 0\n"
          " OP_MAKE_HOTSPOT_FAN 5 \"NONE\" 1 2 30\n .end\n"
          "rm: OP_REMOVE_FAN \"BOX\"\n OP_REMOVE_CONVEYOR \"BELT\"\n OP_SWITCH_FAN 1 \"LIFT\"\n .end\n");
    // The guard stands in arena 1, where the hotspot was set up, and this decides which arena gets
    // the fans.
    Alien* a = guard("s", {0, 0, 0}, 0.0f, 1);
    run_alien_script(a);
    Fan* lift = find_fan("LIFT", &arenas[1]);
    Fan* boxed = find_fan("BOX", &arenas[1]);
    Fan* belt = find_fan("BELT", &arenas[1]);
    ASSERT_NE(lift, nullptr);
    ASSERT_NE(boxed, nullptr);
    ASSERT_NE(belt, nullptr);
    EXPECT_EQ(+lift->box[5], 50.0f);
    EXPECT_EQ(+lift->type, 2);
    EXPECT_EQ(+lift->uniform, 1);
    // The lowest bit of affects is the on/off switch; the "rm" script sets it again with
    // OP_SWITCH_FAN 1.
    EXPECT_EQ(lift->affects & 1u, 0u) << "switched off";
    // The box fan was made with strength 10 and then changed to 20 by name, within the same
    // script.
    EXPECT_EQ(+boxed->strength, 20.0f);
    EXPECT_EQ(+belt->type, FAN_CONVEYOR);
    EXPECT_EQ(+belt->direction.y, 1.0f);
    EXPECT_EQ(find_fan("LIFT", &arenas[0]), nullptr) << "the alien's arena only";
    EXPECT_NE(log().find("cannot find fan hotspot id 5 for fan NONE"), std::string::npos);

    a->script_pos = at("rm");
    run_alien_script(a);
    EXPECT_EQ(find_fan("BOX", &arenas[1]), nullptr);
    EXPECT_EQ(find_fan("BELT", &arenas[1]), nullptr);
    EXPECT_EQ(lift->affects & 1u, 1u);
    space_free(spots);
}

// An empty name is a name like any other: the fan is made, and no lookup by
// name finds it; the script goes on past the command.
TEST_F(Effects, FansAndConveyorsWithAnEmptyName) {
    Hotspot* spots = static_cast<Hotspot*>(space_calloc(sizeof(Hotspot)));
    spots->type = HOTSPOT_FAN;
    spots->value = 3;
    const float box[6] = {0, 0, 0, 10, 10, 50};
    memcpy(spots->box, box, sizeof box);
    arenas[0].hotspots = spots;
    arenas[0].hotspot_count = 1;
    const struct {
        const char* command;
        int32_t type;
    } cases[] = {
        {"OP_MAKE_BOX_FAN \"\" 0 0 0 5 5 5 0 3 10", 3},
        {"OP_MAKE_CONVEYOR 3 \"\" 5 0 2 0 1 0", FAN_CONVEYOR},
        {"OP_MAKE_HOTSPOT_FAN 3 \"\" 0 3 10", 3},
    };
    for (const auto& k : cases) {
        effects();
        arenas[0].fans = nullptr;
        // A shake never falls, so without this reset the 7 left by one case would let the next
        // pass even if its script had stopped early.
        hero->shake = 0.0f;
        level(std::string("s: ") + k.command + "\n OP_SHAKE 7\n .end\n");
        Alien* a = guard("s", {0, 0, 0});
        run_alien_script(a);
        EXPECT_EQ(+hero->shake, 7.0f) << k.command;
        // Read from the head of the arena's list, which was emptied for this case, because a
        // lookup by name would not find this fan.
        Fan* f = arenas[0].fans;
        ASSERT_NE(f, nullptr) << k.command;
        EXPECT_EQ(f->name.get(), nullptr) << k.command;
        EXPECT_EQ(+f->type, k.type) << k.command;
        EXPECT_EQ(find_fan("", &arenas[0]), nullptr) << k.command;
    }
    // The arena lets go of the hotspots before their memory is freed.
    arenas[0].hotspots = nullptr;
    arenas[0].hotspot_count = 0;
    space_free(spots);
}

}  // namespace
