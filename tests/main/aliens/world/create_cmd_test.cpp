// The creation commands: numbering, the frame rule, chains, partners and
// pairing, rows along a path, pick-ups and sprites, shots, and the entry
// script that runs inside the command.
#include <cmath>

#include "main/aliens/worldcmd.h"
#include "main/app/winmain.h"
#include "tests/main/aliens/world/world_fixture.h"
#include "tools/zefdata/alpath.h"

namespace {

using Creating = WorldCommands;

// These tests run creation and pairing commands from short scripts and inspect the aliens that
// result: their numbers, places, flags, links and scripts. made() gathers the new aliens of a type
// oldest first, which is what lets the tables of expected values follow the order of the commands.
// Commands that cannot make anything are put among good ones, so a test also shows that the script
// goes on after them. The log tells why nothing was made.
TEST_F(Creating, NumbersCountOnFromTheHighestOfTheTypeInTheArena) {
    level("s: OP_CREATE 1 2 3 \"GUARD\" m\n OP_CREATE 4 5 6 \"GUARD\" 0\n"
          " OP_CREATE_WITH_ID 0 0 0 90 -1 \"GUARD\" 0\n OP_CREATE_WITH_ID 7 0 0 45 1 \"GUARD\" 0\n"
          " OP_CREATE 0 0 0 \"NOBODY\" 0\n .end\nm: .end\n");
    Alien* a = alien_at("s");
    run_alien_script(a);
    std::vector<Alien*> g = made("GUARD");
    ASSERT_EQ(g.size(), 4u);
    struct Case {
        int id;
        // The first two are numbered 0 and 1, and an id of -1 asks for the next number, 2. An id
        // given outright is taken as it is, even though 1 is already in use, so numbers need not
        // be unique.
        float x, heading;
    } cases[] = {{0, 1, 0}, {1, 4, 0}, {2, 0, 90}, {1, 7, 45}};
    for (size_t i = 0; i < g.size(); i++) {
        EXPECT_EQ(+g[i]->instance_id, cases[i].id) << i;
        EXPECT_EQ(+g[i]->position.x, cases[i].x) << i;
        EXPECT_EQ(+g[i]->heading, cases[i].heading) << i;
        EXPECT_EQ(+g[i]->settle_turns, 7) << i;
    }
    // The label given as the last operand becomes the new alien's script.
    EXPECT_EQ(g[0]->script_pos.get(), at("m"));
    EXPECT_EQ(+g[0]->start_position.z, 3.0f);
    EXPECT_NE(log().find("ENEMY name NOBODY not found"), std::string::npos);
    // Numbers are counted per arena: another arena starts again at 0.
    Alien* b = alien_at("s", 1);
    run_alien_script(b);
    EXPECT_EQ(+made("GUARD", 1)[0]->instance_id, 0);
}

TEST_F(Creating, TheFrameRulePlacesLocalPointsAndReferencePoints) {
    level("s: OP_CREATE_LOCAL 10 0 5 \"XT\" 0\n OP_CREATE_LOCAL 0 10 0 \"XT\" 0\n"
          " OP_CREATE_AT_REF_POINT 1 \"XT\" 0\n OP_CREATE_AT_REF_POINT 8 \"XT\" 0\n .end\n");
    Alien* a = guard("s", {100, 200, 50}, 90.0f);
    a->ref_points[1] = {7, 8, 9};
    run_alien_script(a);
    std::vector<Alien*> x = made("XT");
    ASSERT_EQ(x.size(), 3u) << "reference point 8 makes nothing";
    // Heading 90: (x - a cos h - b sin h, y - b cos h - a sin h, z + c).
    EXPECT_NEAR(+x[0]->position.x, 100.0f, 1e-4);
    EXPECT_NEAR(+x[0]->position.y, 190.0f, 1e-4);
    EXPECT_EQ(+x[0]->position.z, 55.0f);
    EXPECT_NEAR(+x[1]->position.x, 90.0f, 1e-4);
    EXPECT_NEAR(+x[1]->position.y, 200.0f, 1e-4);
    // The reference point is used as a place in the world, with the creator's position not added.
    EXPECT_EQ(+x[2]->position.y, 8.0f);
    EXPECT_NE(log().find("reference point 8"), std::string::npos);

    // The origin of the frame is the alien's own position, so z comes back unchanged.
    const Vector p = alien_frame_point(a, {0, 0, 0});
    EXPECT_EQ(p.z, 50.0f);
}

TEST_F(Creating, ChainsNumberDownFromTheLeadersHighest) {
    level("s: OP_CREATE_CHAIN 3 \"XT\" f\n OP_CREATE_CHAIN 3 \"XT\" f\n OP_CREATE_CHAIN 1 \"NOPE\" 0\n .end\n"
          "f: .end\n");
    Alien* leader = guard("s", {10, 20, 30});
    run_alien_script(leader);
    std::vector<Alien*> m = made("XT");
    ASSERT_EQ(m.size(), 6u);
    // Each chain starts at the highest new number and counts down. The second finds 2 as the
    // highest in use and so takes 5, 4 and 3.
    const int ids[] = {2, 1, 0, 5, 4, 3};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(+m[i]->instance_id, ids[i]) << i;
        EXPECT_EQ(m[i]->leader.get(), leader);
        EXPECT_EQ(+m[i]->move_mode, 30);
        // Each member starts at the leader's own place, whatever its number.
        EXPECT_EQ(+m[i]->position.y, 20.0f);
        EXPECT_EQ(m[i]->script_pos.get(), at("f"));
    }
    EXPECT_NE(log().find("CreateChain NOPE not found"), std::string::npos);
}

TEST_F(Creating, APartnerLinksBothWaysAndAFullPoolClearsIt) {
    level("s: OP_CREATE_PARTNER \"XT\" 0\n .end\n");
    Alien* a = guard("s", {5, 5, 0});
    run_alien_script(a);
    ASSERT_TRUE(a->parent);
    EXPECT_EQ(a->parent->parent.get(), a);
    EXPECT_EQ(+a->parent->position.x, 5.0f);

    // Every record taken: the partner is cleared, nothing is made.
    while (alloc_alien(&arenas[2])) {
    }
    // The records were used up through arena 2, yet this alien in arena 0 gets none either, so the
    // pool is shared between arenas.
    a->script_pos = at("s");
    run_alien_script(a);
    // The link from the first run is cleared and not kept, although that partner was made and
    // linked.
    EXPECT_EQ(a->parent.get(), nullptr);
    EXPECT_NE(log().find("No Aliens available!"), std::string::npos);
}

TEST_F(Creating, PairingTakesTheFirstCloseUnpairedOneAfterEach) {
    level("p: OP_PAIR_UP \"GUARD\"\n .end\nc: OP_PAIR_UP \"\" 0\n .end\n");
    // Three on a line, 50 apart, listed in this order (the list keeps the
    // newest first, so they are made in reverse).
    Alien* third = guard(nullptr, {100, 0, 0});
    Alien* second = guard(nullptr, {50, 0, 0});
    Alien* first = guard(nullptr, {0, 0, 0});
    Alien* runner = alien_at("p");
    run_alien_script(runner);
    EXPECT_EQ(first->parent.get(), second);
    EXPECT_EQ(second->parent.get(), first);
    EXPECT_EQ(third->parent.get(), nullptr);
    EXPECT_EQ(runner->parent.get(), nullptr) << "not of the type";

    // The form with an empty name and 0 clears the link of the alien that runs it, on its own side
    // alone.
    first->script_pos = at("c");
    run_alien_script(first);
    EXPECT_EQ(first->parent.get(), nullptr);
    EXPECT_EQ(second->parent.get(), first) << "the other side keeps its link";
}

TEST_F(Creating, ChoosingAPartnerByChanceByDistanceAndBySight) {
    use_room();
    level("s: .end\n");
    Alien* self = guard(nullptr, {300, 300, 0});
    Alien* far = guard(nullptr, {450, 300, 0});
    Alien* near = guard(nullptr, {340, 300, 0});
    Alien* other = alien_at(nullptr);  // another type
    // Just 1 away and so the closest of them, but of another type; it must not be picked when
    // "GUARD" is asked for.
    other->position = {301, 300, 0};

    // Kind 1 takes the nearest of the type: 40 away against 150.
    choose_partner(self, 1, "GUARD");
    EXPECT_EQ(self->parent.get(), near);

    // k 0: one of the two at random, never the alien itself.
    int seen_near = 0, seen_far = 0;
    for (int i = 0; i < 40; i++) {
        choose_partner(self, 0, "GUARD");
        seen_near += self->parent.get() == near;
        seen_far += self->parent.get() == far;
    }
    // The sum of 40 shows that each try gave one of the two, neither null nor the alien itself.
    // With an even chance, one of them missing from 40 tries is about 2 in 2 to the 40th.
    EXPECT_EQ(seen_near + seen_far, 40);
    EXPECT_GT(seen_near, 0);
    EXPECT_GT(seen_far, 0);

    // k 2: thrown items only, not 10 above, not behind the pillar, within 200.
    Alien* high = guard(nullptr, {310, 300, 10});
    Alien* hidden = guard(nullptr, {130, 170, 0});
    Alien* seen = guard(nullptr, {420, 300, 0});
    Alien* guard_far = self;
    // Marks these three as thrown items. The guard 40 away is left unmarked, so kind 2 must pass
    // over it though it is nearer than the one it should find.
    for (Alien* t : {high, hidden, seen}) t->flags[1] |= 0x10;
    Alien* watcher = guard(nullptr, {130, 40, 0});
    // Now 160 from the watcher at y = 40, within the 200, with the pillar at y 100 to 160 between
    // them. The other two marked ones are more than 300 away, so a null result must come from the
    // blocked sight.
    hidden->position = {130, 200, 0};
    choose_partner(watcher, 2, "GUARD");
    EXPECT_EQ(watcher->parent.get(), nullptr) << "the one in reach is behind the pillar";
    choose_partner(guard_far, 2, "GUARD");
    EXPECT_EQ(guard_far->parent.get(), seen) << "the one 10 above is left out";

    // A name no alien has, or another k: no partner, even after having one.
    self->parent = near;
    choose_partner(self, 1, "NOBODY");
    EXPECT_EQ(self->parent.get(), nullptr);
    self->parent = near;
    choose_partner(self, 3, "GUARD");
    EXPECT_EQ(self->parent.get(), nullptr);
}

TEST_F(Creating, ThePartnerCommandReadsEitherForm) {
    // The command takes either a bare name or a number before the name. With 1 the nearest must be
    // chosen; without a number the test accepts either guard.
    level("a: OP_CHOOSE_PARTNER \"GUARD\"\n .end\nb: OP_CHOOSE_PARTNER 1 \"GUARD\"\n .end\n");
    Alien* far = guard(nullptr, {100, 0, 0});
    Alien* near = guard(nullptr, {10, 0, 0});
    Alien* self = alien_at("b");
    run_alien_script(self);
    EXPECT_EQ(self->parent.get(), near);
    self->script_pos = at("a");
    run_alien_script(self);
    EXPECT_TRUE(self->parent.get() == near || self->parent.get() == far);
}

// A script's point or size that is no number would put the new alien
// nowhere: each creation form logs it and makes nothing; finite values of
// any size make the alien.
TEST_F(Creating, APointOrSizeThatIsNotFiniteMakesNothing) {
    // Six of the seven commands hold a value that is not finite. In the sprite commands one has it
    // in the point and the other in the size, so both are looked at. 3e38 is vast but still below
    // the largest float, and makes its alien.
    level("s: OP_CREATE nan 2 3 \"GUARD\" 0\n OP_CREATE_WITH_ID 1 inf 3 0 -1 \"GUARD\" 0\n"
          " OP_CREATE_LOCAL 1 2 -inf \"GUARD\" 0\n OP_CREATE_PICKUP inf 2 3 \"SW_YUL\" 0\n"
          " OP_CREATE_SPRITE 2 nan 20 30 1 1 1 \"SPARK\" 0\n OP_CREATE_SPRITE 0 2 inf 4 \"SPARK\" 0\n"
          " OP_CREATE 3e38 2 3 \"GUARD\" 0\n .end\n");
    Alien* a = guard("s", {50, 60, 70});
    run_alien_script(a);
    std::vector<Alien*> g = made("GUARD");
    ASSERT_EQ(g.size(), 2u) << "the creator and the vast one";
    EXPECT_EQ(+g[1]->position.x, 3e38f);
    EXPECT_TRUE(made("SW_YUL").empty());
    EXPECT_TRUE(made("SPARK").empty());
    size_t lines = 0;
    for (size_t at = log().find("not made"); at != std::string::npos; at = log().find("not made", at + 1)) lines++;
    // One line for each refused command, so none of them fails silently.
    EXPECT_EQ(lines, 6u) << log();
}

TEST_F(Creating, PickUpsAndSpritesGetTheirBoxesAndFlags) {
    // A sprite command from source 0 has just a size and appears at the creator; from source 2 it
    // has a point before the size. The raw data at the end spells out a sprite command with source
    // 3, followed by three floats, a name and an empty script.
    level("s: OP_CREATE_PICKUP 1 2 3 \"BONEFLC\" 0\n OP_CREATE_PICKUP 4 5 6 \"SW_YUL\" 0\n"
          " OP_CREATE_PICKUP 7 8 9 \"XT\" 0\n"
          " OP_CREATE_SPRITE 0 2 3 4 \"SPARK\" 0\n OP_CREATE_SPRITE 2 10 20 30 1 1 1 \"SPARK\" 0\n"
          " .u8 159\n .u8 3\n .f32 1\n .f32 1\n .f32 1\n .name \"NOPE\"\n .u32 0\n .end\n");
    Alien* a = guard("s", {50, 60, 70});
    run_alien_script(a);
    std::vector<Alien*> bone = made("BONEFLC"), yul = made("SW_YUL"), xt = made("XT"), spark = made("SPARK");
    ASSERT_EQ(bone.size(), 1u);
    ASSERT_EQ(yul.size(), 1u);
    ASSERT_EQ(xt.size(), 1u);
    // The whole flag word is compared here, so a further bit set on pick-ups would fail the test.
    EXPECT_EQ(+bone[0]->flag_word, 0x2008A6u);
    EXPECT_EQ(+bone[0]->type_index, ALIEN_SPRITE_TYPE);
    EXPECT_EQ(+bone[0]->sprite.width, 9.0f);
    EXPECT_EQ(+bone[0]->sprite.depth, 9.0f);
    EXPECT_EQ(+bone[0]->sprite.height, 6.0f);
    EXPECT_EQ(+yul[0]->sprite.height, 6.0f);
    EXPECT_EQ(+yul[0]->flag_word, 0x2008A6u);
    EXPECT_EQ(+xt[0]->flag_word, 0x2008A6u);
    EXPECT_EQ(+xt[0]->instance_id, 0);
    ASSERT_EQ(spark.size(), 2u) << "a source above 2 makes nothing";
    EXPECT_EQ(+spark[0]->position.x, 50.0f);
    EXPECT_EQ(+spark[0]->sprite.width, 2.0f);
    EXPECT_EQ(+spark[1]->position.z, 30.0f);
    // Sprites are not numbered and carry -1, whereas a pick-up is numbered from 0 like other
    // aliens.
    EXPECT_EQ(+spark[1]->instance_id, -1);
    EXPECT_TRUE(made("NOPE").empty());
}

TEST_F(Creating, ARowAlongAPathGetsNumberedPickUps) {
    // Two keys, from x = 0 at time 0 to x = 300 at time 30, with zero tangents. The test checks
    // the order of the pick-ups along x and not exact places.
    const Bytes path = path_record({{0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {30, {300, 0, 0}, {0, 0, 0}, {0, 0, 0}}});
    // The last time is not included, so a step of 10 over 30 gives three and not four. A step of 0
    // would not advance toward the end at all. The path's bytes stand behind .end, where the
    // script does not run into them.
    level("s: OP_CREATE_ROW path 10 \"XT\" 0\n OP_CREATE_ROW path 0 \"XT\" 0\n OP_CREATE_ROW path -1 \"XT\" 0\n"
          " .end\npath:\n" + bytes_as_data(path));
    Alien* a = guard("s", {0, 0, 0});
    run_alien_script(a);
    std::vector<Alien*> row = made("XT");
    ASSERT_EQ(row.size(), 3u) << "times 0, 10 and 20 below the last time 30; a step of 0 or less makes none";
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(+row[i]->instance_id, i);
        EXPECT_EQ(+row[i]->flag_word, 0x2008A6u);
    }
    EXPECT_LT(+row[0]->position.x, +row[1]->position.x);
    EXPECT_LT(+row[1]->position.x, +row[2]->position.x);
}

TEST_F(Creating, AShotFliesFromItsPointWithTheShootersAim) {
    // A first operand of 0 fires from a numbered reference point and 1 from a named part of the
    // model. Reference point 9 and the unknown type make no shot, which leaves two.
    level("s: OP_FIRE 0 1 \"BOLT\" f\n OP_FIRE 1 \"HEAD\" \"BOLT\" 0\n OP_FIRE 0 9 \"BOLT\" 0\n"
          " OP_FIRE 0 0 \"NONE\" 0\n .end\nf: .end\n");
    Alien* a = guard("s", {10, 10, 0}, 30.0f);
    a->pitch = 12.0f;
    a->ref_points[1] = {1, 2, 3};
    run_alien_script(a);
    std::vector<Alien*> shots = made("BOLT");
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(+shots[0]->position.x, 1.0f);
    EXPECT_EQ(+shots[0]->start_position.z, 3.0f);
    EXPECT_EQ(+shots[0]->move_mode, 61);
    EXPECT_EQ(shots[0]->flag_word & 0x80820u, 0x80820u);
    // Both angles are copied from the shooter, so the shot starts along its aim.
    EXPECT_EQ(+shots[0]->heading, 30.0f);
    EXPECT_EQ(+shots[0]->pitch, 12.0f);
    EXPECT_EQ(shots[0]->script_pos.get(), at("f"));
    EXPECT_NE(log().find("Bullet NONE not found"), std::string::npos);
}

TEST_F(Creating, TheNewAliensEntryScriptRunsInsideTheCommand) {
    level("s: OP_CREATE 1 1 1 \"GUARD\" 0\n OP_DEBUG_PRINT 0 \"after\"\n .end\n"
          "e: OP_DEBUG_PRINT 0 \"entry\"\n .end\n",
          {CmiScript("ROOM1$GUARD", "e")});
    Alien* a = alien_at("s");
    run_alien_script(a);
    const std::string l = log();
    ASSERT_NE(l.find("\"entry\""), std::string::npos);
    // The entry line comes before the creator's next print, so the new alien's script has run
    // before the command returns.
    EXPECT_LT(l.find("\"entry\""), l.find("\"after\""));
    // The entry script does not stay as the alien's script: with 0 as the operand it is left with
    // none.
    EXPECT_EQ(made("GUARD")[0]->script_pos.get(), nullptr);
}

}  // namespace
