// Arena part commands on a floor of ten numbered tiles: part states alone
// and in a wave round the player, the part slots, colours and shatters, the
// arena's animated material, and one-shot slot scripts run by a blast in the
// middle of another alien's script call.
#include <set>

#include "main/aliens/worldcmd.h"
#include "main/render/mesh.h"
#include "main/render/parts.h"
#include "tests/main/aliens/world/world_fixture.h"
#include "tests/support/delta_material.h"

namespace {

// Tiles 10 x 10 along +x at z 0, tile i (1..10) from x = 10 (i - 1), with
// code -(10 + i); a wall of part 12 at x 120.
Room tile_room() {
    Room r;
    r.face_names = {"WALL"};
    for (int i = 1; i <= 10; i++) {
        const float x = 10.0f * float(i - 1);
        room_quad(r, {x, 0, 0}, {x + 10, 0, 0}, {x + 10, 10, 0}, {x, 10, 0}, {int16_t(-10 - i), 0, uint8_t(i)});
    }
    room_quad(r, {120, 0, 0}, {120, 0, 20}, {120, 10, 20}, {120, 10, 0}, {-40, 0, 12});
    return r;
}

struct Parts : WorldCommands {
    std::unique_ptr<BuiltRoom> tiles;
    Arena* arena = nullptr;

    void SetUp() override {
        WorldCommands::SetUp();
        effects();
        tiles = std::make_unique<BuiltRoom>(tile_room());
        arena = &arenas[0];
        set_arena_mesh(arena, tiles->mesh);
    }
    void TearDown() override {
        arena->nodes = nullptr;
        arena->triangles = nullptr;
        arena->vertices = nullptr;
        arena->triangle_count = 0;
        WorldCommands::TearDown();
    }
    Triangle* first_of(int part) {
        for (int i = 0; i < arena->triangle_count; i++)
            if (arena->triangles[i].part_id == part) return &arena->triangles[i];
        return nullptr;
    }
    // The hidden and not-solid bits of the part's triangles (all alike).
    uint8_t flags_of(int part) {
        uint8_t f = first_of(part)->flags & (TRI_HIDDEN | TRI_NOT_SOLID);
        for (int i = 0; i < arena->triangle_count; i++) {
            if (arena->triangles[i].part_id == part) {
                EXPECT_EQ(arena->triangles[i].flags & (TRI_HIDDEN | TRI_NOT_SOLID), f) << part;
            }
        }
        return f;
    }
    void run(const char* label) {
        Alien* a = guard(label, {0, 0, 0});
        run_alien_script(a);
    }
};

TEST_F(Parts, StatesSetTheTrianglesAndTheMasks) {
    level("s: OP_SET_PART_STATE 3 0\n OP_SET_PART_STATE 4 4\n OP_SET_PART_STATE 5 2\n"
          " OP_SET_PART_STATE 6 4\n OP_SET_PART_STATE 6 1\n OP_SET_PART_STATE 0 0\n .end\n");
    run("s");
    EXPECT_EQ(flags_of(3), TRI_HIDDEN | TRI_NOT_SOLID);
    EXPECT_EQ(flags_of(4), TRI_NOT_SOLID);
    EXPECT_EQ(flags_of(5), TRI_HIDDEN);
    EXPECT_EQ(flags_of(6), 0);
    EXPECT_EQ(+arena->non_solid_parts, 1u << 3 | 1u << 4);
    EXPECT_EQ(+arena->hidden_parts, 1u << 3 | 1u << 5);

    // A command applies its operation whatever the masks say.
    level("again: OP_SET_PART_STATE 7 4\n .end\n");
    arena->non_solid_parts |= 1u << 7;
    run("again");
    EXPECT_EQ(flags_of(7), TRI_NOT_SOLID);
}

TEST_F(Parts, TheWaveKeepsThePlayersPartAndItsNeighbours) {
    level("wave: OP_PART_WAVE 2 1 10 1 1\n .end\n");
    // Parts 4 and 6 hidden beforehand: op 3 shows them; part 5 shown stays.
    arena->hidden_parts = 1u << 4 | 1u << 6;
    for (int p : {4, 6}) set_part_flags(p, PART_HIDE, arena->triangle_count, arena->triangles);
    hero->current_arena = arena;
    hero->player_floor = first_of(5);
    run("wave");
    for (int p = 1; p <= 10; p++) {
        const bool near = p >= 4 && p <= 6;
        EXPECT_EQ(flags_of(p), near ? 0 : TRI_HIDDEN) << p;
        EXPECT_EQ((arena->hidden_parts >> p) & 1, near ? 0u : 1u) << p;
    }
    EXPECT_EQ(flags_of(12), 0) << "outside the range";
}

TEST_F(Parts, TheWaveChangesOnlyWhatTheMasksSayDiffers) {
    level("wave: OP_PART_WAVE 4 1 10 0 0\n .end\n");
    hero->current_arena = arena;
    hero->player_floor = first_of(2);
    arena->non_solid_parts = 1u << 7;  // the mask says 7 is passable; its triangles are not
    run("wave");
    EXPECT_EQ(flags_of(7), 0) << "skipped: the mask already has it";
    EXPECT_EQ(flags_of(8), TRI_NOT_SOLID);
    EXPECT_EQ(flags_of(2), 0) << "the player's part gets op 5, already solid";

    // No floor part, or the player's part outside the range: nothing.
    struct Case {
        int floor;
        int lo, hi;
    } cases[] = {{0, 1, 10}, {5, 6, 10}};
    for (const Case& k : cases) {
        arena->non_solid_parts = 0;
        for (int p = 1; p <= 10; p++) set_part_flags(p, PART_SOLID, arena->triangle_count, arena->triangles);
        hero->player_floor = first_of(5);
        if (k.floor == 0) first_of(5)->part_id = 0;
        char src[64];
        snprintf(src, sizeof src, "w: OP_PART_WAVE 4 %d %d 0 0\n .end\n", k.lo, k.hi);
        level(src);
        run("w");
        for (int p = 6; p <= 10; p++) EXPECT_EQ(flags_of(p), 0) << k.floor << " " << p;
        if (k.floor == 0) first_of(0)->part_id = 5;
    }
}

TEST_F(Parts, SlotsTakeTheirFlagsKindsScriptsAndDamage) {
    level("s: OP_SET_SLOT_FLAGS 3 0x88\n OP_SET_SLOT_SCRIPT 0x0C 19 slot\n OP_SET_SLOT_DAMAGE 4 -7\n"
          " OP_SET_SLOT_FLAGS 0 0x80\n OP_SET_SLOT_DAMAGE 0 99\n .end\nslot: .end\n");
    run("s");
    EXPECT_EQ(+arena->part_hit_flags[2], 0x88);
    EXPECT_EQ(flags_of(3), TRI_HIDDEN) << "0x80 hides the part at once";
    EXPECT_TRUE(arena->hidden_parts & 1u << 3);
    EXPECT_EQ(+arena->part_script_kinds[2], 0x0C) << "slot 19 is slot 3";
    EXPECT_EQ(arena->part_scripts[2].get(), at("slot"));
    EXPECT_EQ(+arena->part_damage[3], -7);
    for (int k = 0; k < ARENA_PART_SLOTS; k++) {
        if (k != 3) {
            EXPECT_EQ(+arena->part_damage[k], 0) << "slot number 0 names no slot";
        }
    }

    // A hit of a matching kind shows the part again.
    const Vector p = {25, 5, 0};
    hit_model_part(arena, first_of(3), 1, 0x08, 0, &p, &p, &p);
    EXPECT_EQ(flags_of(3), 0);
}

TEST_F(Parts, ColoursAndShattersOfTheAliensArena) {
    level("s: OP_SET_PART_COLOUR 2 -99\n OP_SHATTER_PART_FROM 4 1.0 50 2 35 5 0 0 0 1\n"
          " OP_SHATTER_PART_AT 5 1.0 50 2 45 5 0\n .end\n");
    run("s");
    EXPECT_EQ(+first_of(2)->color_code, -99);
    int shards = 0;
    bool up = false;
    Chunk* head = arena_chunks(arena);
    for (Chunk* c = head->next; c != head; c = c->next, shards++) {
        const Vector v = c->velocity;
        if (v.z > 0 && v.x == 0 && v.y == 0) up = true;
    }
    EXPECT_GT(shards, 0);
    EXPECT_TRUE(up) << "the direction given (0, 0, 1)";
}

// A plain shatter takes the point and direction the last one left.
TEST_F(Parts, AShatterAfterAnotherTakesItsPointAndDirection) {
    level("from: OP_SHATTER_PART_FROM 4 1.0 50 2 35 5 0 0 0 1\n .end\n"
          "plain: OP_SHATTER_PART 5 1.0 50 2\n .end\n");
    run("from");
    std::set<Chunk*> before;
    Chunk* head = arena_chunks(arena);
    for (Chunk* c = head->next; c != head; c = c->next) before.insert(c);
    run("plain");
    int shards = 0;
    bool up = false;
    for (Chunk* c = head->next; c != head; c = c->next) {
        if (before.count(c)) continue;
        shards++;
        const Vector v = c->velocity;
        if (v.z > 0 && v.x == 0 && v.y == 0) up = true;
    }
    EXPECT_GT(shards, 0) << "part 5 shattered";
    EXPECT_TRUE(up) << "along the direction of the shatter before, (0, 0, 1)";
}

// The arena's delta-animated material: to a frame counted from 1, by a rate
// a second, or by a number of frames, round the ring of its three frames.
TEST_F(Parts, TheArenasAnimatedMaterialStepsByTheThreeModes) {
    const struct {
        const char* command;
        float position;
        int frame;
    } cases[] = {
        {"OP_STEP_ARENA_MATERIAL \"WAVE\" 0 3", 2.0f, 2},
        {"OP_STEP_ARENA_MATERIAL \"WAVE\" 1 30", 1.0f, 1},  // 30 a second over a frame of 1/30
        {"OP_STEP_ARENA_MATERIAL \"WAVE\" 1 15", 0.5f, 0},
        {"OP_STEP_ARENA_MATERIAL \"WAVE\" 2 4", 1.0f, 1},   // round the ring
        {"OP_STEP_ARENA_MATERIAL \"WAVE\" 7 2", 2.0f, 2},
        {"OP_STEP_ARENA_MATERIAL \"NONE\" 2 1", 0.0f, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.command);
        DeltaMaterial wave("WAVE", 3);
        ref32<Material>* table = static_cast<ref32<Material>*>(space_calloc(sizeof(ref32<Material>)));
        table[0] = wave.m;
        arena->face_materials = table;
        arena->face_name_count = 1;
        level(std::string("s: ") + k.command + "\n .end\n");
        run("s");
        EXPECT_FLOAT_EQ(wave.position(), k.position);
        EXPECT_EQ(wave.frame_shown(), k.frame);
        arena->face_materials = nullptr;
        arena->face_name_count = 0;
        space_free(table);
    }
}

TEST_F(Parts, AOneShotFromABlastRunsInsideTheOuterCall) {
    level("outer: OP_SET_SLOT_SCRIPT 0xFF 3 slot\n OP_EXPLOSION_BLAST 0 25 5 5 1.0 50 10 4\n"
          " OP_DEBUG_PRINT 0 \"outer goes on\"\n .end\n"
          "slot: OP_CREATE_PARTNER \"BOLT\" 0\n OP_SET_VAR 0 1 7\n OP_DEBUG_PRINT 0 \"slot script\"\n"
          " OP_IF_HIT_KIND -5 goto blasted\n .end\n"
          "blasted: OP_DEBUG_PRINT 0 \"the blast's kind\"\n .end\n");
    hero->current_arena = arena;
    Alien* a = guard("outer", {0, 0, 0});
    run_alien_script(a);
    const std::string l = log();
    ASSERT_NE(l.find("\"slot script\""), std::string::npos);
    EXPECT_LT(l.find("\"slot script\""), l.find("\"outer goes on\""));
    EXPECT_EQ(+hero->global_vars[1], 7);
    EXPECT_GT(+arena->part_damage[2], 0);
    // What the one-shot made stays; nothing refers to the scratch record.
    std::vector<Alien*> made_there = of_type("BOLT");
    ASSERT_EQ(made_there.size(), 1u);
    EXPECT_EQ(made_there[0]->parent.get(), nullptr);
    EXPECT_EQ(+a->in_use, 1);
    EXPECT_EQ(a->parent.get(), nullptr);
}

}  // namespace
