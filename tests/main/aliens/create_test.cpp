// Enemy types and creation: box types, clones, the entry script before the
// main script, and the hotspot aliens of an arena made once.
#include <gtest/gtest.h>

#include <vector>

#include "share/allocenm.h"
#include "share/setupob.h"
#include "tests/main/aliens/script_world.h"
#include "tools/zefdata/object.h"

namespace {

// Builds a small script level in memory and checks how enemy types and aliens come out of it: box
// types, clones, entry scripts, hotspot spawning and lookups. Tests that need table types call
// level() first, since it loads the blob and fills EnemyTypeTable from it. spots() then hands an
// arena its hotspots, and spawn_arena_aliens() turns them into the arena's linked list of aliens.
// The arenas keep pointing at the hotspot arrays, so blocks holds these until TearDown.
struct Creation : ScriptWorld {
    std::vector<void*> blocks;
    void TearDown() override {
        for (void* b : blocks) space_free(b);
        ScriptWorld::TearDown();
    }
    // Types XT (record 0), GEN and SW_DUMMY from model blocks, and scripts.
    void level(const std::string& source, std::vector<CmiScript> hotspot, std::vector<CmiScript> entry) {
        ObjectDesc box;
        box.parts = {box_part("", {-1, -1, 0}, {1, 1, 2}, -10)};
        ObjectDesc dummy;
        dummy.parts = {box_part("BASE", {-1, -1, 0}, {1, 1, 1}, -10), box_part("SW_DUMMY", {-1, -1, 1}, {1, 1, 2}, -11)};
        CmiFile f;
        f.hotspot_scripts = hotspot;
        f.entry_scripts = entry;
        // The order here fixes the type indexes used by the tests: XT is 0, GEN 1 and SW_DUMMY 2.
        // Reordering the list breaks the hotspot values and create_enemy calls below.
        f.types = {{"XT", object_model_block(box, false)}, {"GEN", object_model_block(box, false)},
                   {"SW_DUMMY", object_model_block(dummy, true)}};
        load(source, f);
        // Has to follow load(), which sets the ScriptBlob and the size that the table is built
        // from.
        build_enemy_table(ScriptBlob, script_blob_size, get_enemy_type_dir(), EnemyTypeTable, MAX_ENEMY_TYPES,
                          script_blob_name);
    }
    void spots(int arena, const std::vector<Hotspot>& list) {
        // The extra byte keeps the request above zero when the list is empty.
        Hotspot* h = static_cast<Hotspot*>(space_calloc(list.size() * sizeof(Hotspot) + 1));
        blocks.push_back(h);
        for (size_t i = 0; i < list.size(); i++) h[i] = list[i];
        arenas[arena].hotspots = h;
        arenas[arena].hotspot_count = int32_t(list.size());
    }
    static Hotspot point(int32_t type, int32_t value, Vector at) {
        Hotspot h;
        memset(static_cast<void*>(&h), 0, sizeof h);
        h.type = type;
        h.value = value;
        h.position = at;
        return h;
    }
    int live(int arena) {
        int n = 0;
        // Adds in_use instead of counting nodes, so an entry that is still linked but not in use
        // doesn't count.
        for (Alien* a = arenas[arena].aliens; a; a = a->next) n += a->in_use;
        return n;
    }
};

}  // namespace

TEST_F(Creation, ABoxTypeHasItsCornersAndTwelveFaces) {
    EnemyType* t = make_box_enemy_type("SW_YUL", 2, 4, 6);
    ModelPart p = t->parts.get()[0];
    EXPECT_STREQ(t->name, "SW_YUL");
    EXPECT_EQ(+t->part_count, 1);
    EXPECT_EQ(+p.vertex_count, 8);
    EXPECT_EQ(+p.triangle_count, 12);
    // The sizes 2, 4, 6 are halved around the origin, giving corners at ±1, ±2, ±3. The bits of a
    // vertex number choose the signs: 0 is all negative, 7 all positive, and 5 (binary 101) has
    // positive x and z but negative y.
    Vector v0 = p.vertices.get()[0], v7 = p.vertices.get()[7], v5 = p.vertices.get()[5];
    EXPECT_EQ(+v0.x, -1.0f);
    EXPECT_EQ(+v0.y, -2.0f);
    EXPECT_EQ(+v0.z, -3.0f);
    EXPECT_EQ(+v7.x, 1.0f);
    EXPECT_EQ(+v7.y, 2.0f);
    EXPECT_EQ(+v7.z, 3.0f);
    EXPECT_EQ(+v5.y, -2.0f);  // bit 1 clear
    EXPECT_EQ(+p.local_box[3], 1.0f);
    Triangle last = p.triangles.get()[11];
    EXPECT_EQ(+last.vertex[0], 5);
    EXPECT_EQ(+last.vertex[2], 6);
    EXPECT_EQ(+last.color_code, -1024);
    free_enemy_clone(t);
}

TEST_F(Creation, ClonesCopyVerticesAndShareTriangles) {
    level("", {}, {});
    // Record 2 is used because SW_DUMMY has two parts, so part 1 exists to compare; XT and GEN
    // have only part 0.
    EnemyType* c = clone_enemy_type(&EnemyTypeTable[2]);
    ASSERT_NE(c, nullptr);
    ModelPart* mine = c->parts;
    ModelPart* table = EnemyTypeTable[2].parts;
    EXPECT_NE(mine, table);
    EXPECT_EQ(mine[1].triangles.get(), table[1].triangles.get());
    EXPECT_NE(mine[1].vertices.get(), table[1].vertices.get());
    EXPECT_EQ(+mine[1].vertices.get()[3].z, +table[1].vertices.get()[3].z);
    free_enemy_clone(c);
    // An overlay type with no overlay to build it from.
    memcpy(EnemyTypeTable[5].name, "XOVER", 6);
    // Slot 5 lies past the three types level() supplies. The 6 bytes copied into its name are five
    // letters and the terminator.
    EnemyTypeTable[5].is_overlay = 1;
    EXPECT_EQ(clone_enemy_type(&EnemyTypeTable[5]), nullptr);
    EXPECT_NE(log().find("Failed to resolve overlay alien XOVER"), std::string::npos);
    EXPECT_EQ(find_enemy_type("GEN"), 1);
    // Names match by exact case; a miss returns -1 and is logged.
    EXPECT_EQ(find_enemy_type("gen"), -1);
    EXPECT_NE(log().find("ENEMY name gen not found"), std::string::npos);
}

TEST_F(Creation, TheEntryScriptRunsOnceBeforeTheMainScript) {
    level(R"(
entry: OP_DEBUG_PRINT 0 "entry"
    OP_SET_VAR 2 1 7
    .end
main: OP_DEBUG_PRINT 0 "main"
    .end
)",
          {{"ROOM1$GEN_3", "main"}}, {{"ROOM1$GEN", "entry"}});
    // The high 16 bits of the value hold the type index and the low 16 the instance number: 1 <<
    // 16 | 3 is GEN number 3. That number ends the hotspot key ROOM1$GEN_3, while the entry key
    // ROOM1$GEN has none and so serves the type.
    spots(0, {point(HOTSPOT_GEN, 1 << 16 | 3, {10, 20, 0})});
    spawn_arena_aliens(&arenas[0]);
    Alien* a = arenas[0].aliens;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(log().find("main"), std::string::npos);
    EXPECT_NE(log().find("GEN:3 (10,20,0,0) \"entry\""), std::string::npos) << log();
    EXPECT_EQ(+a->script_vars[1], 7);
    // Spawning has run the entry script to its end and left the alien at the start of main, which
    // waits for run_alien_script().
    EXPECT_EQ(a->script_pos.get(), at("main"));
    EXPECT_EQ(+a->type_index, 1);
    EXPECT_EQ(+a->settle_turns, 7);
    EXPECT_EQ(+a->speed_a, 50.0f);
    EXPECT_EQ(+a->blast_range, 1000.0f);
    EXPECT_EQ(+a->world_matrix.m[10], 1.0f);
    EXPECT_NE(a->type.get(), &EnemyTypeTable[1]);  // its own clone
    run_alien_script(a);
    EXPECT_NE(log().find("\"main\""), std::string::npos);
    // In another arena the key differs: no entry script, no main script.
    Alien* b = create_enemy(&arenas[1], 1, 2, 3, 0, 1, nullptr, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(+b->script_vars[1], 0);
    EXPECT_EQ(+b->door.open_radius, 20.0f);
    EXPECT_EQ(+b->door.link_flags, 8u);
}

TEST_F(Creation, HotspotAliensAreMadeOncePerPlace) {
    level("pick: .end", {{"ROOM1$SW_DUMMY", "pick"}}, {});
    // Three of the five make an alien. The first two share a place and differ only in instance
    // number, so place alone doesn't make a duplicate. Type 60 is logged and skipped, and the
    // point hotspot makes nothing.
    spots(0, {point(HOTSPOT_GEN, 1 << 16 | 1, {10, 20, 0}), point(HOTSPOT_GEN, 1 << 16 | 2, {10, 20, 0}),
              point(HOTSPOT_PICK, 2, {5, 5, 0}), point(HOTSPOT_GEN, 60 << 16 | 1, {0, 0, 0}),
              point(HOTSPOT_POINT, 1, {0, 0, 0})});
    spawn_arena_aliens(&arenas[0]);
    EXPECT_EQ(live(0), 3);
    EXPECT_NE(log().find("enemy type 60 not in the table"), std::string::npos);
    Alien* pick = arenas[0].aliens;  // the newest
    EXPECT_EQ(+pick->type_index, 2);
    EXPECT_EQ(+pick->hit_points, 1);
    // Masked, so other flag bits may be set as well.
    EXPECT_EQ(pick->flag_word & 0x2008A0u, 0x2008A0u);
    EXPECT_EQ(+pick->hidden_parts, 2u);  // SW_DUMMY's own part
    EXPECT_EQ(pick->script_pos.get(), at("pick"));
    // A moved generator alien is still there; a removed one comes back.
    Alien* second = pick->next;
    // Moving it far from its hotspot shows that the check for an existing alien doesn't rely on
    // the current position.
    second->position.x = 500;
    spawn_arena_aliens(&arenas[0]);
    EXPECT_EQ(live(0), 3);
    remove_alien(second);
    spawn_arena_aliens(&arenas[0]);
    EXPECT_EQ(live(0), 3);
    // New aliens go to the head of the list, so finding number 2 there shows that only the removed
    // one was made again.
    EXPECT_EQ(arenas[0].aliens.get()->instance_id, 2);
}

TEST_F(Creation, CountsAndLinks) {
    level("", {}, {});
    Alien* a = create_enemy(&arenas[0], 0, 0, 0, 4, 1, nullptr, 1);
    create_enemy(&arenas[0], 0, 0, 0, 9, 2, nullptr, 0);
    // The SW_DUMMY with number 9 doesn't raise GEN's result, and a type with no aliens gives -1.
    EXPECT_EQ(highest_enemy_id("GEN", &arenas[0]), 4);
    EXPECT_EQ(highest_enemy_id("XT", &arenas[0]), -1);
    a->door.other_arena = &arenas[1];
    // The alien lives in arena 0 and its door leads to arena 1; the call takes the arena led to
    // first.
    EXPECT_EQ(find_arena_link(&arenas[1], &arenas[0], 1, 4), a);
    EXPECT_EQ(find_arena_link(&arenas[1], &arenas[0], 1, 5), nullptr);  // another door's number
    EXPECT_EQ(find_arena_link(&arenas[1], &arenas[2], 1, 4), nullptr);
    Alien* s = create_sprite_enemy(&arenas[0], 1, 2, 3, 9, 9, 6, "BONEFLC", nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(+s->type_index, ALIEN_SPRITE_TYPE);
    // A sprite alien has no table type and no instance number; it carries ALIEN_SPRITE_TYPE and -1
    // instead.
    EXPECT_EQ(+s->instance_id, -1);
    EXPECT_STREQ(s->sprite.material, "BONEFLC");
    EXPECT_EQ(+s->sprite.height, 6.0f);
    remove_alien(s);  // frees its box type
}
