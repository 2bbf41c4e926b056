// Arena parts on a built mesh: flags, colours, masks, hits and shattering
// into shards of the effect-object pool.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "main/render/parts.h"
#include "tests/main/render/effects_world.h"
#include "tests/main/render/room_fixture.h"
#include "tests/support/oneshot_script.h"

namespace {

// A floor (no part), a door of two triangles (part 3), a panel (part 5,
// flagged to be hidden at binding), a window (part 17, no hit data) and a
// textured wall piece (part 6, code 1).
Room parts_room() {
    Room r;
    r.face_names = {"WALL", "DOOR"};
    room_quad(r, {0, 0, 0}, {400, 0, 0}, {400, 400, 0}, {0, 400, 0}, {-10, 0, 0});
    room_quad(r, {0, 100, 0}, {0, 200, 0}, {0, 200, 200}, {0, 100, 200}, {-20, 0, 3});
    room_quad(r, {100, 400, 0}, {100, 400, 100}, {200, 400, 100}, {200, 400, 0}, {-30, TRI_BIND_HIDDEN, 5});
    room_quad(r, {400, 100, 50}, {400, 100, 150}, {400, 200, 150}, {400, 200, 50}, {-40, 0, 17});
    room_quad(r, {0, 300, 0}, {0, 380, 0}, {0, 380, 80}, {0, 300, 80}, {1, 0, 6});
    return r;
}

struct PartsTest : EffectsWorld {
    BuiltRoom room{parts_room()};
    Arena* arena = nullptr;
    void SetUp() override {
        EffectsWorld::SetUp();
        arena = A();
        set_arena_mesh(arena, room.mesh);
    }

    // The flags of every triangle of a part (and that there are some).
    std::vector<uint8_t> flags_of(int part) {
        std::vector<uint8_t> out;
        for (int i = 0; i < arena->triangle_count; i++)
            if (arena->triangles[i].part_id == part) out.push_back(arena->triangles[i].flags);
        EXPECT_FALSE(out.empty()) << "part " << part;
        return out;
    }
    void expect_part_flags(int part, uint8_t want, const char* what) {
        for (uint8_t f : flags_of(part)) EXPECT_EQ(f & (TRI_HIDDEN | TRI_NOT_SOLID), want) << what;
    }
    Triangle* first_of(int part) {
        for (int i = 0; i < arena->triangle_count; i++)
            if (arena->triangles[i].part_id == part) return &arena->triangles[i];
        return nullptr;
    }
};

TEST_F(PartsTest, FlagTypes) {
    struct Case {
        int type;
        uint8_t before, after;
    } cases[] = {
        {PART_HIDE_AND_PASS, 0, 0x30}, {PART_HIDE, 0x20, 0x30}, {PART_SHOW, 0x30, 0x20},
        {PART_PASS, 0x10, 0x30},       {PART_SOLID, 0x30, 0x10}, {1, 0x30, 0},
        {7, 0x30, 0},
    };
    for (const Case& k : cases) {
        for (int i = 0; i < arena->triangle_count; i++)
            if (arena->triangles[i].part_id == 3) arena->triangles[i].flags = k.before;
        set_part_flags(3, k.type, arena->triangle_count, arena->triangles);
        expect_part_flags(3, k.after, ("type " + std::to_string(k.type)).c_str());
    }
    // Part 0 (no part) and ids beyond 255 change nothing.
    set_part_flags(0, PART_HIDE_AND_PASS, arena->triangle_count, arena->triangles);
    set_part_flags(256 + 3, PART_HIDE_AND_PASS, arena->triangle_count, arena->triangles);
    expect_part_flags(0, 0, "part 0");
    expect_part_flags(3, 0, "part 259 is not part 3");
}

TEST_F(PartsTest, ColoursChangeAndCodesBeyondTheTableAreRefused) {
    set_part_color(3, -77, arena);
    for (int i = 0; i < arena->triangle_count; i++) {
        Triangle t = arena->triangles[i];
        EXPECT_EQ(t.color_code, t.part_id == 3 ? -77 : t.part_id == 0 ? -10 : t.color_code);
    }
    set_part_color(3, 1, arena);  // the second face name
    EXPECT_EQ(first_of(3)->color_code, 1);
    set_part_color(3, 2, arena);  // there are two names: refused
    EXPECT_EQ(first_of(3)->color_code, 1);
}

TEST_F(PartsTest, MasksAtBindingAndEveryFrame) {
    arena->hidden_parts = 1u << 3 | 1u << 17;
    arena->non_solid_parts = 1u << 3 | 1u << 6;
    apply_part_masks(arena, 1);
    expect_part_flags(3, 0x30, "in both masks");
    expect_part_flags(17, 0x10, "hidden only");
    expect_part_flags(6, 0x20, "not solid only");
    expect_part_flags(5, 0x30, "flagged at binding");
    expect_part_flags(0, 0, "no part");

    // Every frame: the parts pending after a hit are hidden once.
    set_part_flags(17, PART_SHOW, arena->triangle_count, arena->triangles);
    arena->pending_hide_parts = 1u << 17;
    apply_part_masks(arena, 0);
    expect_part_flags(17, 0x10, "hidden again");
    EXPECT_EQ(arena->pending_hide_parts, 0u);
    expect_part_flags(3, 0x30, "others untouched");
}

TEST_F(PartsTest, Hits) {
    OneShotScript slot;
    uint8_t* in_space = slot.script;
    Vector point{0, 150, 100}, now{0, 150, 100}, before{10, 150, 100};
    const int door = 3 - 1, wall = 6 - 1;
    arena->part_scripts[door] = in_space;
    arena->part_script_kinds[door] = PART_KIND_HERO;
    arena->part_hit_flags[wall] = PART_HIT_FORCED | PART_HIT_RESULT | PART_KIND_ALIEN;  // the kinds it reacts to, and what it does
    arena->part_scripts[wall] = in_space;
    arena->part_script_kinds[wall] = 0;

    struct Case {
        const char* what;
        int part;
        int damage;
        uint32_t kinds;
        int result;
        int door_damage, wall_damage, runs;
    } cases[] = {
        {"part 17 carries no hit data", 17, 5, 0xff, 0, 0, 0, 0},
        {"part 0 is no part", 0, 5, 0xff, 0, 0, 0, 0},
        {"the door's script kind", 3, 5, PART_KIND_HERO, 1, 5, 0, 1},
        {"another kind runs nothing", 3, 5, PART_KIND_ALIEN, 0, 5, 0, 1},
        {"forced: damage 0 counts 1, result bit 2", 6, 0, PART_KIND_ALIEN, 3, 5, 1, 2},
        {"forced only for matching hit flags", 6, 4, 1, 0, 5, 1, 2},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(hit_model_part(arena, first_of(k.part), k.damage, k.kinds, -11, &point, &now, &before), k.result)
            << k.what;
        EXPECT_EQ(arena->part_damage[door], k.door_damage) << k.what;
        EXPECT_EQ(arena->part_damage[wall], k.wall_damage) << k.what;
        EXPECT_EQ(slot.runs(), k.runs) << k.what;
    }
    EXPECT_EQ(+arena->script_vars[0], 7) << "the script ran in the arena hit";

    // A flashing part shows at once and hides at the next frame.
    arena->part_hit_flags[5 - 1] = PART_HIT_FLASH;
    apply_part_masks(arena, 1);
    expect_part_flags(5, 0x30, "hidden at binding");
    EXPECT_EQ(hit_model_part(arena, first_of(5), 1, 0x80 | PART_KIND_HERO, -11, &point, &now, &before), 0);
    expect_part_flags(5, 0x20, "shown, still not solid");
    EXPECT_EQ(arena->pending_hide_parts, 1u << 5);
    apply_part_masks(arena, 0);
    expect_part_flags(5, 0x30, "hidden again");
    space_free(in_space);
}

float area(const Vector& a, const Vector& b, const Vector& c) {
    Vector u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    Vector n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    return std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) / 2;
}

// A shard as the effect objects made it: its corners in the world, its
// first triangle's code, its velocity, life and table.
struct Shard {
    Vector corner[3];
    int code;
    Vector velocity;
    int life;
    ref32<Material>* materials;
    TexCoord uv[3];
};

std::vector<Shard> shards_of(Arena* a) {
    std::vector<Shard> out;
    for (Chunk* c : list_of(a)) {
        Shard s;
        Vector at = chunk_pos(c);
        for (int k = 0; k < 3; k++) {
            Vector v = c->mesh.vertices[k];
            s.corner[k] = {at.x + v.x, at.y + v.y, at.z + v.z};
        }
        Triangle t = c->mesh.triangles[0];
        s.code = t.color_code;
        for (int k = 0; k < 3; k++) s.uv[k] = {t.uv[k][0], t.uv[k][1]};
        s.velocity = c->velocity;
        s.life = c->life;
        s.materials = c->shard.materials;
        out.push_back(s);
    }
    return out;
}

// Gives the shatter a direction and a centre through a hit on the door.
void aim(PartsTest& t, Vector point, Vector motion) {
    static uint8_t* script = static_cast<uint8_t*>(space_calloc(4));
    t.arena->part_scripts[2] = script;
    t.arena->part_script_kinds[2] = 0xff;
    Vector before{point.x - motion.x, point.y - motion.y, point.z - motion.z};
    ASSERT_EQ(hit_model_part(t.arena, t.first_of(3), 0, 1, 0, &point, &point, &before) & 1, 1);
}

TEST_F(PartsTest, SmallTrianglesBecomeOneShardLargeOnesAreHalved) {
    aim(*this, {0, 150, 100}, {-3, 0, 0});
    // A size of 1000: |n|^2 (twice the area, squared) at most 250000, so a
    // triangle of area 250 or less is one shard; the window's two triangles
    // (area 5000 each) are halved five times: 32 shards each.
    shatter_part(17, 2.5f, 1000, arena, 40);
    std::vector<Shard> shards = shards_of(arena);
    ASSERT_EQ(shards.size(), 64u);
    float total = 0;
    for (const Shard& s : shards) {
        float a = area(s.corner[0], s.corner[1], s.corner[2]);
        EXPECT_LE(4 * a * a, 250000.0f * 1.0001f);
        EXPECT_GT(4 * a * a, 250000.0f / 4.1f) << "halved only while too large";
        total += a;
        EXPECT_EQ(s.code, -40);
        EXPECT_EQ(s.materials, nullptr) << "flat";
        EXPECT_EQ(s.life, 75) << "2.5 s of turns";
        // Along the hit's direction (-x), slower away from the centre.
        EXPECT_LT(s.velocity.x, 0);
        EXPECT_EQ(s.velocity.y, 0);
        EXPECT_GE(-s.velocity.x, 0);
        EXPECT_LE(-s.velocity.x, 40);
    }
    EXPECT_NEAR(total, 10000, 0.1);
}

// A script gives the shards' life as any float; a life of any size
// shatters the part as another does, and the shards' countdown runs on.
TEST_F(PartsTest, ALifeOfAnySizeShattersAndTheShardsFlyOn) {
    for (float life : {3e38f, -3e38f, 1e10f}) {
        aim(*this, {0, 150, 100}, {-3, 0, 0});
        shatter_part(17, life, 1000, arena, 40);
        EXPECT_EQ(shards_of(arena).size(), 64u) << life;
        for (int frame = 0; frame < 3; frame++) update_chunks(arena);
        for (Chunk* c : list_of(arena)) free_chunk(c);
    }
}

TEST_F(PartsTest, WithinTheLimitOneShardATriangle) {
    aim(*this, {0, 150, 100}, {0, 0, 1});
    shatter_part(17, 1, 1e6f, arena, 40);
    EXPECT_EQ(list_length(arena), 2);
}

TEST_F(PartsTest, TexturedShardsKeepTheirCoordinatesAndTable) {
    ref32<Material>* table = static_cast<ref32<Material>*>(space_calloc(2 * sizeof(ref32<Material>)));
    arena->face_materials = table;
    aim(*this, {0, 340, 40}, {0, 0, 1});
    shatter_part(6, 1, 1e6f, arena, 10);
    std::vector<Shard> shards = shards_of(arena);
    ASSERT_EQ(shards.size(), 2u);
    for (const Shard& s : shards) {
        EXPECT_EQ(s.code, 1);
        EXPECT_EQ(s.materials, table);
        EXPECT_GT(s.velocity.z, 0) << "up, the hit's direction";
        bool some_uv = false;
        for (const TexCoord& t : s.uv) some_uv |= t.u != 0 || t.v != 0;
        EXPECT_TRUE(some_uv) << "the triangle's own coordinates";
    }
    space_free(table);
}

TEST_F(PartsTest, ZeroDirectionFliesRadiallyFarthestSlowest) {
    aim(*this, {400, 150, 100}, {0, 0, 0});
    shatter_part(17, 1, 60, arena, 100);
    std::vector<Shard> shards = shards_of(arena);
    ASSERT_GT(shards.size(), 8u);
    for (const Shard& s : shards) {
        Vector c{(s.corner[0].x + s.corner[1].x + s.corner[2].x) / 3, (s.corner[0].y + s.corner[1].y + s.corner[2].y) / 3,
                 (s.corner[0].z + s.corner[1].z + s.corner[2].z) / 3};
        Vector o{c.x - 400, c.y - 150, c.z - 100};
        float d = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
        float v = std::sqrt(s.velocity.x * s.velocity.x + s.velocity.y * s.velocity.y + s.velocity.z * s.velocity.z);
        // Away from the centre, at 100 x (1 - d^2 / 5000): the far corner is
        // 50 away on y and on z.
        EXPECT_NEAR(v, 100 * (1 - d * d / 5000), 1e-2);
        EXPECT_NEAR(s.velocity.y * o.z, s.velocity.z * o.y, 1e-2) << "radial";
        EXPECT_GE(s.velocity.y * o.y + s.velocity.z * o.z, 0) << "outward";
    }
}

TEST_F(PartsTest, AFullPoolStopsTheShatter) {
    aim(*this, {0, 150, 100}, {-1, 0, 0});
    // Chunks of another arena that a shard may not recycle, and of this
    // arena of a higher priority: three records stay free.
    for (int i = 0; i < MAX_CHUNKS - 3; i++) ASSERT_NE(alloc_chunk(arena_chunks(i % 2 ? B() : A()), 30), nullptr);
    int before = list_length(arena);
    shatter_part(17, 1, 1000, arena, 10);
    EXPECT_EQ(list_length(arena) - before, 3);
    EXPECT_EQ(free_length(), 0);
    // Chunks of a lower priority in the arena give way to shards.
    for (Chunk* c : list_of(arena)) c->priority = 10;
    shatter_part(17, 1, 1000, arena, 10);
    EXPECT_GT(shards_of(arena).size(), 3u);
    // Part ids outside 1..255 make nothing.
    int now = list_length(arena);
    shatter_part(0, 1, 500, arena, 10);
    shatter_part(300, 1, 500, arena, 10);
    EXPECT_EQ(list_length(arena), now);
}

}  // namespace
