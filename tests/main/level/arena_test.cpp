// Arenas of a level laid out in the game space: crossing connections,
// linking them, trigger boxes, showing and hiding, the floor object.
#include "main/level/arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "main/aliens/alien.h"
#include "main/app/control.h"
#include "main/level/arenastream.h"
#include "main/level/damp.h"
#include "main/level/traverse.h"
#include "main/render/chunks.h"
#include "platform/space.h"
#include "share/setupob.h"
#include "tests/main/app/applog.h"
#include "tools/zefdata/object.h"

namespace {

// The list must hold exactly six floats, the lowest x, y, z and then the highest. They pass
// through a plain array so that memcpy can lay them over the record's box.
Hotspot box_spot(int32_t type, int32_t value, int32_t kind, std::initializer_list<float> box) {
    Hotspot h;
    memset(static_cast<void*>(&h), 0, sizeof h);
    h.type = type;
    h.value = value;
    h.kind = kind;
    float b[6];
    std::copy(box.begin(), box.end(), b);
    memcpy(h.box, b, sizeof b);
    return h;
}

// Four zeroed arenas form the arena table, with the hero in the first. Tests name arenas by table
// index, and a hotspot's value uses the same index, so a connection with value 2 leads to A(2).
struct Level : testing::Test {
    static constexpr int COUNT = 4;
    Arena* arenas = nullptr;
    char* face_name = nullptr;
    std::vector<void*> blocks;
    Damp* hero = hero_record();

    void SetUp() override {
        arenas = static_cast<Arena*>(space_calloc(COUNT * sizeof(Arena)));
        // Arenas without overlay blocks or music: loading one only maps its
        // face materials, which shows that it was loaded.
        const char* names[COUNT] = {"ROOM1", "C1", "ROOM2", "c2"};
        // One name block serves all four arenas, which is why TearDown() frees it once and not per
        // arena.
        face_name = static_cast<char*>(space_calloc(10));
        memcpy(face_name, "WALL", 4);
        for (int i = 0; i < COUNT; i++) {
            memcpy(arenas[i].name, names[i], strlen(names[i]));
            init_chunk_list(&arenas[i]);
            arenas[i].face_name_count = 1;
            arenas[i].face_names = face_name;
        }
        arena_table = arenas;
        arena_count = COUNT;
        memset(static_cast<void*>(hero), 0, sizeof *hero);
        hero->current_arena = &arenas[0];
    }
    // The table and the hero are emptied before the memory behind them goes, and clear_loads() has
    // to run while the arenas still exist, since it reads them to free their face materials.
    void TearDown() override {
        arena_table = nullptr;
        arena_count = 0;
        memset(static_cast<void*>(hero), 0, sizeof *hero);
        clear_loads();
        for (void* b : blocks) space_free(b);
        space_free(arenas);
        space_free(face_name);
    }
    Arena* A(int i) { return &arenas[i]; }
    Hotspot* spots(int arena, const std::vector<Hotspot>& list) {
        // The extra byte keeps the request above zero for an empty list. Each call points the
        // arena at a new block; the earlier ones stay in blocks until TearDown(), so pointers a
        // test kept from them remain valid.
        Hotspot* h = static_cast<Hotspot*>(space_calloc(list.size() * sizeof(Hotspot) + 1));
        blocks.push_back(h);
        for (size_t i = 0; i < list.size(); i++) h[i] = list[i];
        arenas[arena].hotspots = h;
        arenas[arena].hotspot_count = int32_t(list.size());
        return h;
    }
    // The arenas loaded since the last clear_loads, in table order.
    std::vector<Arena*> loads() const {
        std::vector<Arena*> out;
        for (int i = 0; i < COUNT; i++)
            if (arenas[i].face_materials) out.push_back(&arenas[i]);
        return out;
    }
    // loads() takes a set face_materials pointer as the sign of a load, so freeing the materials
    // also resets what it reports.
    void clear_loads() {
        for (int i = 0; i < COUNT; i++) free_arena_face_materials(&arenas[i]);
    }
};

}  // namespace

TEST_F(Level, EachKindCrossesItsOwnWay) {
    // The box from (0, 0, 0) to (10, 10, 4); the step from p to q.
    struct Case {
        int kind;
        Vector p, q;
        bool crosses;
    };
    // Kinds 0 and 1 cross the box's low x side, towards smaller and larger x; 2 and 3 do the same
    // for y, and 6 and 7 for z. The reversed step must fail, as must one that misses the box: 7
    // from x 12 to 15 lies outside 0 to 10.
    const Case cases[] = {
        {0, {1, 5, 1}, {-1, 5, 1}, true},     {0, {-1, 5, 1}, {1, 5, 1}, false},
        {0, {1, 5, 6}, {-1, 5, 6}, false},    // above the top on both ends
        {0, {1, 5, -4.5f}, {-1, 5, -4.5f}, true},  // up to 5 below the bottom counts
        {0, {1, 5, -5.5f}, {-1, 5, -5.5f}, false},
        {0, {1, 12, 1}, {-1, 12, 1}, false},  {0, {1, -1, 1}, {-1, 12, 1}, true},  // passes over the y range
        {1, {-1, 5, 1}, {1, 5, 1}, true},     {1, {1, 5, 1}, {-1, 5, 1}, false},
        {2, {5, 1, 1}, {5, -1, 1}, true},     {3, {5, -1, 1}, {5, 1, 1}, true},
        {3, {12, -1, 1}, {12, 1, 1}, false},
        // 4 and 5 by the side of the diagonal from (0, 0) to (10, 10) the end lies on.
        {4, {2, 8, 1}, {2, 8, 1}, true},      {4, {8, 2, 1}, {8, 2, 1}, false},
        {5, {8, 2, 1}, {8, 2, 1}, true},      {5, {2, 8, 1}, {2, 8, 1}, false},
        {4, {2, 8, 9}, {2, 8, 9}, false},
        {6, {5, 5, 0}, {5, 5, -1}, true},     {6, {5, 5, -1}, {5, 5, 0}, false},
        {7, {5, 5, -1}, {5, 5, 0}, true},     {7, {12, 5, -1}, {15, 5, 0}, false},
        {9, {2, 8, 1}, {2, 8, 1}, true},      {9, {8, 2, 1}, {8, 2, 1}, false},  // unknown kinds as 4
    };
    for (const Case& c : cases) {
        // Each case replaces the arena's whole list with a single connection to index 2, so the
        // answer can only be A(2) or null.
        spots(0, {box_spot(HOTSPOT_CONNECT, 2, c.kind, {0, 0, 0, 10, 10, 4})});
        Arena* got = find_crossed_connection(A(0), &c.p, &c.q);
        EXPECT_EQ(got, c.crosses ? A(2) : nullptr) << "kind " << c.kind << " from " << c.p.x << "," << c.p.y
                                                   << "," << c.p.z << " to " << c.q.x << "," << c.q.y << "," << c.q.z;
    }
}

TEST_F(Level, TheFirstCrossedConnectionInListOrderWins) {
    // The first box has the same shape but is no connection, so it is passed over although the
    // step crosses it. Of the two that match, value 3 comes before value 2.
    spots(0, {box_spot(HOTSPOT_NONE, 1, 0, {0, 0, 0, 10, 10, 4}), box_spot(HOTSPOT_CONNECT, 3, 0, {0, 0, 0, 10, 10, 4}),
              box_spot(HOTSPOT_CONNECT, 2, 0, {0, 0, 0, 10, 10, 4})});
    Vector p{1, 5, 1}, q{-1, 5, 1};
    EXPECT_EQ(find_crossed_connection(A(0), &p, &q), A(3));
}

TEST_F(Level, LinkingConnections) {
    // The a_ and b_ fields are what the two records must hold after linking. A linked pair has
    // each value replaced by the other arena's index, 1 and 0; a failed pair turns into
    // HOTSPOT_NONE and keeps 1005.
    struct Case {
        const char* what;
        int kind_a, kind_b;
        float b_max_z;
        int32_t a_type, a_value, b_type, b_value, b_kind;
        std::vector<std::string> log;
    };
    // The number in the log is the value less 1000, so 1005 is reported as connect_5. In the
    // repaired case both sides have kind 0, and b is changed to the facing kind 1; in the
    // mismatched case a top of 4.5 against 4 is enough to refuse the pair.
    const Case cases[] = {
        {"facing", 0, 1, 4, HOTSPOT_CONNECT, 1, HOTSPOT_CONNECT, 0, 1, {}},
        {"repaired", 0, 0, 4, HOTSPOT_CONNECT, 1, HOTSPOT_CONNECT, 0, 1, {"Mismatched connect type ROOM1,C1 : connect_5"}},
        {"5 faces 4", 5, 4, 4, HOTSPOT_CONNECT, 1, HOTSPOT_CONNECT, 0, 4, {}},
        {"any kind for 9", 9, 2, 4, HOTSPOT_CONNECT, 1, HOTSPOT_CONNECT, 0, 2, {}},
        {"mismatched", 0, 1, 4.5f, HOTSPOT_NONE, 1005, HOTSPOT_NONE, 1005, 1,
         {"Mismatched connect coords ROOM1,C1 : connect_5", "Unmatched connect ROOM1 : connect_5"}},
    };
    for (const Case& c : cases) {
        AppLogDir log("link");
        Hotspot* a = spots(0, {box_spot(HOTSPOT_CONNECT, 1005, c.kind_a, {0, 0, 0, 1, 10, 4})});
        Hotspot* b = spots(1, {box_spot(HOTSPOT_CONNECT, 1005, c.kind_b, {0, 0, 0, 1, 10, c.b_max_z})});
        Hotspot* other = spots(2, {box_spot(HOTSPOT_CONNECT, 1006, 0, {0, 0, 0, 1, 10, 4})});
        link_connections();
        // The unary plus turns the record field into a plain value, because the macro takes its
        // arguments by reference.
        EXPECT_EQ(+a->type, c.a_type) << c.what;
        EXPECT_EQ(+a->value, c.a_value) << c.what;
        EXPECT_EQ(+b->type, c.b_type) << c.what;
        EXPECT_EQ(+b->value, c.b_value) << c.what;
        EXPECT_EQ(+b->kind, c.b_kind) << c.what;
        // The lone connection 6 of ROOM2 is unmatched in every case.
        EXPECT_EQ(+other->type, HOTSPOT_NONE);
        std::string text = log.log();
        for (const std::string& line : c.log) EXPECT_NE(text.find(line), std::string::npos) << c.what << ": " << line;
        EXPECT_NE(text.find("Unmatched connect ROOM2 : connect_6"), std::string::npos);
        // A pair that links without repair must leave no line about connection 5 at all, neither a
        // mismatch nor an unmatched one.
        if (c.log.empty()) {
            EXPECT_EQ(text.find("connect_5"), std::string::npos) << c.what;
        }
    }
}

TEST_F(Level, TriggerBoxesActInListOrder) {
    const std::initializer_list<float> box = {0, 0, 100, 10, 10, 200};  // z is ignored
    // The step from x -1 to 1 enters the boxes at x 0. The hero's z is 0, far below their 100 to
    // 200, so they act only because height does not count.
    hero->prev_position = {-1, 5, 0};
    hero->position = {1, 5, 0};
    // Show ROOM2, then hide it again: the later box undoes the earlier.
    spots(0, {box_spot(HOTSPOT_SHOW, 2, 0, box), box_spot(HOTSPOT_SHOW, -1, 0, box)});
    check_trigger_boxes();
    EXPECT_EQ(hero->secondary_arena.get(), nullptr);
    EXPECT_EQ(loads(), std::vector<Arena*>{A(2)});
    // Hiding clears the hero's secondary arena but neither unloads ROOM2 nor takes back its
    // spawned flag.
    EXPECT_TRUE(+A(2)->flags & ARENA_SPAWNED);

    clear_loads();
    // Preparing loads the arena and makes it the secondary, but leaves it inactive and unspawned,
    // unlike showing. The third box starts at (20, 20), out of the hero's reach.
    spots(0, {box_spot(HOTSPOT_PREPARE, 3, 0, box), box_spot(HOTSPOT_PREPARE, 3, 0, box),
              box_spot(HOTSPOT_SHOW, 1, 0, {20, 20, 0, 30, 30, 1})});
    check_trigger_boxes();
    EXPECT_EQ(hero->secondary_arena.get(), A(3));
    EXPECT_EQ(hero->secondary_active, 0);
    EXPECT_EQ(loads(), std::vector<Arena*>{A(3)});  // prepared once; the far box does not act
    EXPECT_FALSE(+A(3)->flags & ARENA_SPAWNED);
}

TEST_F(Level, ShowingArenas) {
    hero->secondary_arena = A(1);
    show_arena(A(0));  // the current arena: loaded, the secondary kept and active
    EXPECT_EQ(loads(), std::vector<Arena*>{A(0)});
    EXPECT_EQ(hero->secondary_arena.get(), A(1));
    EXPECT_EQ(hero->secondary_active, 1);

    // The materials are dropped so that the next loads() can prove that no new load took place.
    clear_loads();
    hero->secondary_active = 0;
    show_arena(A(1));  // the secondary: nothing loaded
    EXPECT_TRUE(loads().empty());
    EXPECT_EQ(hero->secondary_active, 1);

    show_arena(A(2));  // another: the new secondary, loaded
    EXPECT_EQ(loads(), std::vector<Arena*>{A(2)});
    EXPECT_EQ(hero->secondary_arena.get(), A(2));

    show_arena(nullptr);
    EXPECT_EQ(hero->secondary_arena.get(), nullptr);
    EXPECT_EQ(hero->secondary_active, 0);

    // A block streaming for the secondary loses its owner when it is hidden.
    hero->secondary_arena = A(2);
    hero->overlay_owner = A(2);
    hero->overlay_streaming = 1;
    hide_secondary_arena();
    EXPECT_EQ(hero->overlay_owner.get(), nullptr);
    // An owner other than the secondary must survive the hiding, so here A(0) owns the block while
    // A(2) is hidden.
    hero->overlay_owner = A(0);
    hero->secondary_arena = A(2);
    hide_secondary_arena();
    EXPECT_EQ(hero->overlay_owner.get(), A(0));
}

TEST_F(Level, LookupsByName) {
    AppLogDir log("lookups");
    EXPECT_EQ(lookup_arena("C1"), A(1));
    // Names are matched by case: C1 is in the table and c1 is not, while the fourth arena is found
    // below by its lower-case c2.
    EXPECT_EQ(lookup_arena("c1"), nullptr);
    EXPECT_EQ(find_arena("NONE"), nullptr);
    EXPECT_EQ(find_arena("ROOM9"), nullptr);
    BSPShow("ROOM9");
    BSPShow("ROOM2");
    EXPECT_EQ(hero->secondary_arena.get(), A(2));
    // NONE acts as a request to hide, so ROOM2 is dropped as the secondary, whereas the unknown
    // ROOM9 is reported in the log.
    BSPShow("NONE");
    EXPECT_EQ(hero->secondary_arena.get(), nullptr);
    prepare_arena("c2");
    EXPECT_EQ(hero->secondary_arena.get(), A(3));
    EXPECT_EQ(hero->secondary_active, 0);
    std::string text = log.log();
    EXPECT_NE(text.find("arena ROOM9 not found"), std::string::npos);
    EXPECT_NE(text.find("BSPShow ROOM9 not found"), std::string::npos);
}


namespace {

// A standable alien with a box type of one part from (-1, -1, 0) to (1, 1, 2)
// about its position.
struct Standable {
    uint8_t* desc;
    EnemyType* type;
    Alien* alien;
    // Each new alien goes to the front of the arena's list, so the list runs in the reverse order
    // of construction. The object's description, type and alien are separate blocks, all owned
    // here.
    Standable(Arena* arena, Vector at) {
        ObjectDesc d;
        d.parts = {box_part("TOP", {-1, -1, 0}, {1, 1, 2}, -4)};
        Bytes b = object_description(d, false);
        desc = static_cast<uint8_t*>(space_calloc(b.size()));
        memcpy(desc, b.data(), b.size());
        type = static_cast<EnemyType*>(space_calloc(sizeof(EnemyType)));
        setup_object(desc, uint32_t(b.size()), 0, type, "test");
        alien = static_cast<Alien*>(space_calloc(sizeof(Alien)));
        alien->type = type;
        alien->in_use = 1;
        alien->hit_points = 10;
        alien->scale = 1;
        // This bit is what makes the alien standable; the floor test clears it to have the alien
        // passed over.
        alien->flags[1] = 0x01;
        alien->position = at;
        alien->world_matrix = Matrix{{1, 0, 0, at.x, 0, 1, 0, at.y, 0, 0, 1, at.z}};
        alien->arena = arena;
        alien->next = arena->aliens;
        arena->aliens = alien;
    }
    // free_object() needs the type, so it runs before the type's own block is freed. The alien is
    // not unlinked from the arena, which is left to the test.
    ~Standable() {
        free_object(type);
        space_free(alien);
        space_free(type);
        space_free(desc);
    }
};

}  // namespace

TEST_F(Level, TheFloorObjectIsTheLastStandableAlienUnderTheHero) {
    // The box is 2 high, so the top of low is at 2.0 and that of high at 2.5; a floor height of
    // 2.0 therefore confirms that low was chosen. The object away covers x 9 to 11, well clear of
    // the hero at 0.2.
    Standable low(A(0), {0, 0, 0}), high(A(0), {0, 0, 0.5f}), away(A(0), {10, 0, 0});
    hero->position = {0.2f, 0.1f, 2.2f};
    find_floor_object();
    // The list runs away, high, low: low is tested last and wins.
    EXPECT_EQ(hero->found_floor_object.get(), low.alien);
    EXPECT_NEAR(hero->floor_height, 2.0f, 1e-5);
    EXPECT_NEAR(hero->feet_height, 2.0f, 1e-5);
    EXPECT_TRUE(hero->ground_flags & GROUND_FLOOR_OBJECT);
    EXPECT_EQ(hero->found_floor_part_mask, 1u);

    // Not standable, dead or hidden aliens are passed over.
    low.alien->flags[1] = 0;
    high.alien->hit_points = 0;
    find_floor_object();
    EXPECT_EQ(hero->found_floor_object.get(), nullptr);
    EXPECT_FALSE(hero->ground_flags & GROUND_FLOOR_OBJECT);

    // A carrying object holds the hero without a trace.
    hero->floor_object = away.alien;
    away.alien->flags[2] = 0x80;
    hero->carried = 1;
    hero->feet_height = 2;
    find_floor_object();
    EXPECT_EQ(hero->found_floor_object.get(), away.alien);
    EXPECT_EQ(hero->floor_height, 2.0f);
    // One that no longer holds the hero drops the carry.
    away.alien->flags[2] = 0;
    find_floor_object();
    EXPECT_EQ(hero->carried, 0);
    EXPECT_EQ(hero->floor_object.get(), nullptr);
    // The three aliens are freed when the test body ends, so the list that still links them is
    // emptied first.
    A(0)->aliens = nullptr;
}
