// The level helpers' distances and cue frames.
#include "main/level/levelhelp.h"

#include <gtest/gtest.h>

#include <limits>

TEST(LevelHelp, Distances) {
    const float a[3] = {1, 2, 3}, b[3] = {4, 6, 15};
    EXPECT_FLOAT_EQ(get_distance_squared(a, b), 9 + 16 + 144);
    EXPECT_FLOAT_EQ(get_distance(a, b), 13.0f);
    EXPECT_FLOAT_EQ(get_flat_distance(a, b), 5.0f);
}

TEST(LevelHelp, FramePassedForwardBackwardAndWrapped) {
    struct Case {
        float v;
        int direction;
        float from, to;
        bool passed;
    };
    const Case cases[] = {
        {5, 1, 4, 6, true},    {4, 1, 4, 6, false},  {6, 1, 4, 6, true},   {7, 1, 4, 6, false},
        {9, 1, 8, 2, true},    {1, 1, 8, 2, true},   {5, 1, 8, 2, false},  // wrapped forward
        {5, 0, 6, 4, true},    {6, -1, 6, 4, false}, {4, -1, 6, 4, true},
        {1, -1, 2, 8, true},   {9, -1, 2, 8, true},  {5, -1, 2, 8, false},  // wrapped backward
        {3, 1, 3, 3, false},   {3, -1, 3, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_passed(c.v, c.direction, c.from, c.to), c.passed)
            << c.v << " " << c.direction << " " << c.from << " " << c.to;
}

// ---- the aimed shot, its targets and the effect burst ----

#include <cmath>
#include <cstring>
#include <vector>

#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/memblock.h"
#include "main/app/sound.h"
#include "main/app/viewbuf.h"
#include "main/level/camera.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"
#include "main/render/chunks.h"
#include "platform/space.h"
#include "share/setupob.h"
#include "tests/main/level/level_services.h"
#include "tests/main/render/effect_textures.h"
#include "tests/main/render/room_fixture.h"
#include "tests/support/alarmed.h"
#include "tests/support/oneshot_script.h"
#include "tools/zefdata/wav.h"

namespace {

int chunks_in(Arena* a) {
    int n = 0;
    Chunk* head = arena_chunks(a);
    for (Chunk* c = head->next; c != head; c = c->next) n++;
    return n;
}

// The box into its six floats, wherever they lie (records are packed).
void set_box(void* box, Vector min, Vector max) {
    const float b[6] = {min.x, min.y, min.z, max.x, max.y, max.z};
    memcpy(box, b, sizeof b);
}

// A room 400 x 200 x 100 around the hero at (20, 100, 0), facing +x, with a
// pillar (part 2) at x 60..70, y 96..104 straight ahead; its far wall
// (x = 400) is part 1.
struct Shot : testing::Test {
    Damp* hero = hero_record();
    PlayerStats* stats = player_stats_record();
    Arena* arenas = nullptr;
    BuiltRoom* room = nullptr;
    std::vector<void*> blocks;

    void SetUp() override {
        services();
        load_effect_pool();
        reset_alien_pool();
        arenas = static_cast<Arena*>(space_calloc(2 * sizeof(Arena)));
        for (int i = 0; i < 2; i++) init_chunk_list(&arenas[i]);
        Room r;
        room_box(r, {0, 0, 0}, {400, 200, 100}, {{-10}, {-11}, {-12, 0, 0}, {-13, 0, 1}, {-14}, {-15}});
        room_block(r, {60, 96, 0}, {70, 104, 100}, {-20, 0, 2}, {-21, 0, 2});
        room = new BuiltRoom(r);
        arenas[0].nodes = room->nodes();
        arenas[0].triangles = room->triangles();
        arenas[0].vertices = room->vertices();
        arenas[0].triangle_count = room->triangle_count();
        memset(static_cast<void*>(hero), 0, sizeof *hero);
        memset(static_cast<void*>(stats), 0, sizeof *stats);
        hero->current_arena = &arenas[0];
        hero->position = {20, 100, 0};
        hero->player_firing = 1;
        game_timer = FrameTimer{1.0f, 1, 4, 1.0f, 1.0f / 30, 0};
        game_state.frame_count = 0;
    }
    void TearDown() override {
        memset(static_cast<void*>(hero), 0, sizeof *hero);
        memset(static_cast<void*>(stats), 0, sizeof *stats);
        reset_alien_pool();
        clear_materials();
        clear_level_mem();
        delete room;
        for (void* b : blocks) space_free(b);
        space_free(arenas);
    }
    // An alien with a box of half-size 1 around the point, 100 hit points.
    Alien* alien_at(Vector p, int arena = 0) {
        Alien* a = alloc_alien(&arenas[arena]);
        a->position = p;
        a->hit_points = 100;
        set_box(a->world_box, {p.x - 1, p.y - 1, p.z - 1}, {p.x + 1, p.y + 1, p.z + 1});
        return a;
    }
    template <class T>
    T* space_new(size_t n = 1) {
        T* p = static_cast<T*>(space_calloc(n * sizeof(T)));
        blocks.push_back(p);
        return p;
    }
};

}  // namespace

TEST_F(Shot, AimTargetsByReachConeBestAndHeight) {
    hero->current_arena = &arenas[1];  // no walls
    const Vector source = {0, 0, 5};
    hero->position = {0, 0, 0};
    struct Case {
        const char* what;
        float hero_heading;
        float box_size;           // the box diagonal (at least 10 counts)
        float angle, distance, z;  // the target from the source
        float best;
        bool hit;
    };
    const Case cases[] = {
        {"small box just in reach", 0, 2, 0, 149.9f, 5, -1, true},
        {"small box just out of reach", 0, 2, 0, 150.1f, 5, -1, false},
        {"a big box reaches further", 0, 30, 0, 169.9f, 5, -1, true},
        {"inside the cone", 0, 2, 12, 50, 5, -1, true},       // 90 x 8 / 58 = 12.4 degrees
        {"outside the cone", 0, 2, 13, 50, 5, -1, false},
        {"the cone on the other side", 0, 2, -12, 50, 5, -1, true},
        {"the cone across 360", 350, 2, 359, 50, 5, -1, true},
        {"a big near box widens the cone", 350, 100, 60, 20, 5, -1, true},  // 90 x 98 / 118 = 74.7
        {"behind the hero", 0, 100, 180, 20, 5, -1, false},
        {"no further than the best", 0, 2, 0, 50, 5, 2500 + 4 * 25, true},
        {"further than the best", 0, 2, 0, 50, 5, 2500 + 4 * 25 - 1, false},
        // Headings as a script may leave them: two whole turns, one far off
        // the circle (1e30 is 120 past whole turns), none at all.
        {"two whole turns", 720, 2, 0, 50, 5, -1, true},
        {"a heading far off the circle", 1e30f, 2, 0, 50, 5, -1, false},
        {"an infinite heading counts as 0", std::numeric_limits<float>::infinity(), 2, 0, 50, 5, -1, true},
    };
    for (const Case& c : cases) {
        hero->heading = c.hero_heading;
        float h = c.angle * float(DEG_TO_RAD);
        Vector t = {c.distance * std::cos(h), c.distance * std::sin(h), c.z};
        float s = c.box_size / std::sqrt(3.0f) / 2;
        float box[6];
        set_box(box, {t.x - s, t.y - s, t.z - s}, {t.x + s, t.y + s, t.z + s});
        Vector end;
        float heading = -1;
        float q = 0;
        SCOPED_TRACE(c.what);
        ASSERT_RETURNS_WITHIN(2, q = check_aim_target(box, &t, c.best, &end, &source, &heading));
        if (!c.hit) {
            EXPECT_EQ(q, -1.0f) << c.what;
            continue;
        }
        // dx^2 + dy^2 + 4 dz^2 with dz from the hero's feet
        EXPECT_NEAR(q, t.x * t.x + t.y * t.y + 4 * t.z * t.z, 0.05f) << c.what;
        EXPECT_NEAR(heading, std::fmod(c.angle + 360.0f, 360.0f), 0.01f) << c.what;
    }
    // The height above the feet counts four times.
    hero->heading = 0;
    float box[6];
    const Vector high = {30, 0, 10};
    set_box(box, {29, -1, 9}, {31, 1, 11});
    Vector end;
    float heading;
    EXPECT_NEAR(check_aim_target(box, &high, -1, &end, &source, &heading), 900 + 400, 0.01f);
    // An alien left at a point that is no number is never the one hit:
    // every test of reach, cone and distance is false for a NaN.
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
        const Vector nowhere = {30, bad, 10};
        set_box(box, {29, bad, 9}, {31, bad, 11});
        EXPECT_EQ(check_aim_target(box, &nowhere, -1, &end, &source, &heading), -1.0f) << bad;
    }
}

TEST_F(Shot, AWallHidesATargetAndTheNextInSightWins) {
    // The near alien stands behind the pillar, the far one beside it.
    Alien* hidden = alien_at({90, 100, 5});
    Alien* seen = alien_at({100, 110, 5});
    check_aimed_shot();
    EXPECT_EQ(+hidden->hit_points, 100);
    EXPECT_EQ(+seen->hit_points, 99);
    EXPECT_EQ(+seen->hit_mark, 255);
    EXPECT_EQ(+seen->hit_kind, int8_t(255));
    EXPECT_NEAR(+seen->hit_heading, std::atan2(10.0f, 80.0f) * float(RAD_TO_DEG), 0.01f);
    EXPECT_EQ(hero->health_bar_alien.get(), seen);
    EXPECT_EQ(hero->health_bar_timer, 1.0f);
    EXPECT_EQ(chunks_in(&arenas[0]), 1);
    EXPECT_EQ(hero->level_stats[0], 1);
    EXPECT_EQ(hero->level_stats[1], 1);
    // Excluded, ridden and untouchable aliens are passed over.
    seen->flag_word = ALIEN_NOT_TARGET;
    check_aimed_shot();
    EXPECT_EQ(+seen->hit_points, 99);
    // Not firing, or riding without aimed shots: nothing at all.
    seen->flag_word = 0;
    hero->player_firing = 0;
    check_aimed_shot();
    hero->player_firing = 1;
    hero->held_alien = hidden;
    hero->ride_flags = RIDE_SNOWBOARD;  // byte 628 bit 1: aimed shots while riding
    check_aimed_shot();
    EXPECT_EQ(+seen->hit_points, 98);
    hero->ride_flags = RIDE_BOMB & ~0x02u;
    check_aimed_shot();
    EXPECT_EQ(+seen->hit_points, 98);
    EXPECT_EQ(hero->level_stats[0], 3);
}

TEST_F(Shot, TheGatlingsLastRoundsStillHitHardThenTheGunGoesBack) {
    Alien* a = alien_at({50, 100, 5});
    stats->ammo[0] = 3;
    stats->item_count = 2;
    stats->items[0].code = 2;
    stats->items[1].code = 6;
    game_timer.turns = 2;
    hero->player_firing = 1;
    check_aimed_shot();
    EXPECT_EQ(+a->hit_points, 88);  // 6 x 2
    EXPECT_EQ(+a->hit_kind, int8_t(254));
    EXPECT_EQ(+stats->ammo[0], 1);
    check_aimed_shot();
    EXPECT_EQ(+a->hit_points, 76);  // the last round: still 6 a turn
    EXPECT_EQ(+stats->ammo[0], 0);
    EXPECT_EQ(+stats->item_count, 1);
    EXPECT_EQ(+stats->items[0].code, 2);
    EXPECT_EQ(hero->player_firing, 1);  // the loop switched, not stopped
    check_aimed_shot();
    EXPECT_EQ(+a->hit_points, 74);  // the normal gun: 1 a turn
    EXPECT_EQ(+a->hit_kind, int8_t(255));
    EXPECT_EQ(hero->level_stats[0], 12 + 12 + 2);
    EXPECT_EQ(hero->level_stats[1], 6);
    // A gatling kill throws the alien along the shot and leaves no burst.
    // A death script (any bytes: nothing runs it here) keeps the record
    // live, so its throw can be seen.
    stats->ammo[0] = 10;
    a->hit_points = 5;
    a->death_script = a->kind_data;
    int before = chunks_in(&arenas[0]);
    check_aimed_shot();
    EXPECT_LE(+a->hit_points, 0);
    EXPECT_EQ(a->script_pos.get(), a->kind_data) << "the death has started";
    float h = a->hit_heading * float(DEG_TO_RAD);
    EXPECT_NEAR(+a->velocity.x, 20 * std::cos(h), 1e-3f);
    EXPECT_NEAR(+a->velocity.y, 20 * std::sin(h), 1e-3f);
    EXPECT_EQ(chunks_in(&arenas[0]), before);
}

TEST_F(Shot, UntouchableAliensShowHitsButKeepTheirHitPoints) {
    Alien* a = alien_at({50, 100, 5});
    a->hit_points = 65000;
    a->max_hit_points = 900;
    set_box(a->world_box, {45, 95, 0}, {55, 105, 10});
    a->hit_flag = 1;  // slow dark sparks
    check_aimed_shot();
    EXPECT_EQ(+a->hit_points, 65000);
    EXPECT_EQ(+a->hit_mark, 255);
    EXPECT_EQ(hero->health_bar_alien.get(), a);
    ASSERT_EQ(chunks_in(&arenas[0]), 1);
    Chunk* c = arena_chunks(&arenas[0])->next;
    EXPECT_EQ(+c->mesh.base_colour, 37);
    EXPECT_EQ(+c->mesh.colour_range, -16);
    // The impact moves back toward the shooter by half the box along the shot
    // (the debris lands within a unit of it).
    EXPECT_EQ(+a->hit_heading, 0.0f);
    Vector p = {c->matrix.m[3], c->matrix.m[7], c->matrix.m[11]};
    EXPECT_NEAR(p.x, 45, 1.01f);
    EXPECT_NEAR(p.y, 100, 1.01f);
    // A bar size above 900 shows no bar.
    hero->health_bar_alien = nullptr;
    a->max_hit_points = 901;
    check_aimed_shot();
    EXPECT_EQ(hero->health_bar_alien.get(), nullptr);
}

TEST_F(Shot, NumberedPartsTakeTheHitAndShowTheirBar) {
    // Parts ENG1 (near), BODY, ENG2 (far) in front of the pillar; shots aim
    // at "ENG" + digit.
    Alien* a = alien_at({50, 100, 5});
    EnemyType* type = space_new<EnemyType>();
    ModelPart* parts = space_new<ModelPart>(3);
    const char* names[3] = {"ENG1", "BODY", "ENG2"};
    const float xs[3] = {30, 40, 50};
    for (int i = 0; i < 3; i++) {
        memcpy(parts[i].name, names[i], strlen(names[i]));
        set_box(parts[i].world_box, {xs[i] - 1, 99, 4}, {xs[i] + 1, 101, 6});
    }
    type->part_count = 3;
    type->parts = parts;
    a->type = type;
    a->flag_word = ALIEN_NAMED;
    char* prefix = space_new<char>(4);
    memcpy(prefix, "ENG", 3);
    a->named.part_prefix = prefix;
    a->named.digit_pos = 3;
    for (int i = 0; i < 8; i++) a->named.part_hits[i] = 2, a->named.part_bars[i] = 40;
    game_timer.turns = 1;
    check_aimed_shot();
    EXPECT_EQ(+a->named.part_hits[0], 1);
    EXPECT_EQ(+a->named.part_hits[2], 2);
    EXPECT_EQ(+a->hit_points, 99);
    EXPECT_EQ(+a->hit_mark, 255);
    // The bar shows the part through the arena's script object.
    Alien* shown = &arenas[0].script_alien;
    EXPECT_EQ(hero->health_bar_alien.get(), shown);
    EXPECT_EQ(+shown->in_use, 1);
    EXPECT_EQ(+shown->hit_points, 1);
    EXPECT_EQ(+shown->max_hit_points, 40);
    // The part's last point: the hit records the part, not the gun.
    check_aimed_shot();
    EXPECT_EQ(+a->named.part_hits[0], 0);
    EXPECT_EQ(+a->hit_mark, 1);
    EXPECT_EQ(+a->hit_part, 1);
    EXPECT_EQ(+a->hit_kind, 0);
    // A hidden part is no target: the other numbered one is.
    a->hidden_parts = 1;
    check_aimed_shot();
    EXPECT_EQ(+a->named.part_hits[2], 1);
}

TEST_F(Shot, WithNoAlienTheWallAheadTakesTheShot) {
    // The pillar (part 2) is 40 ahead: its script runs with mode 2.
    OneShotScript slot;
    uint8_t* script = slot.script;
    arenas[0].part_scripts[1] = script;
    arenas[0].part_script_kinds[1] = 0xFF;
    check_aimed_shot();
    ASSERT_EQ(slot.runs(), 1);
    EXPECT_EQ(+arenas[0].script_vars[0], 7);
    EXPECT_EQ(arenas[0].part_damage[1], 1);
    ASSERT_EQ(chunks_in(&arenas[0]), 1);
    Chunk* c = arena_chunks(&arenas[0])->next;
    EXPECT_EQ(+c->mesh.base_colour, 10);
    // Moved back by 1 from the pillar's face; the debris is placed up to 1
    // off that point at random.
    EXPECT_NEAR(+c->matrix.m[3], 60 - 1, 1.0f);
    // The far wall (part 1) 200 ahead is out of reach: nothing.
    arenas[0].part_scripts[0] = script;
    arenas[0].part_script_kinds[0] = 0xFF;
    hero->position = {200, 150, 0};
    check_aimed_shot();
    EXPECT_EQ(slot.runs(), 1);
    EXPECT_EQ(chunks_in(&arenas[0]), 1);
}

TEST_F(Shot, TheBurstSoundsAtMostEveryFourthFrameWhileEffectsFly) {
    static const Bytes tone = write_tone_wav(WavSpec{}, 400, 0.2, 40);
    SoundSample* s = SOUND_Find("BURSTHIT");
    if (!s) s = SOUND_Load("BURSTHIT", tone.data(), uint32_t(tone.size()), 20000, 0);
    ASSERT_NE(s, nullptr);
    struct Case {
        const char* what;
        bool flying;
        int count;
        int frame;
        bool sounds;
    };
    const Case cases[] = {
        {"nothing flying", false, 1, 1, true},
        {"a lone piece while others fly", true, 1, 1, false},
        {"a lone piece on a fourth frame", true, 1, 4, true},
        {"several pieces", true, 3, 1, true},
    };
    const Vector at = {100, 100, 5};
    for (const Case& c : cases) {
        SOUND_StopAll();
        Chunk* head = arena_chunks(&arenas[0]);
        while (head->next.get() != head) free_chunk(head->next);
        if (c.flying) spawn_effect_burst(&arenas[0], &at, "", 1, 0);
        SOUND_StopAll();
        game_state.frame_count = c.frame;
        spawn_effect_burst(&arenas[0], &at, "BURSTHIT", c.count, 0);
        EXPECT_EQ(SOUND_IsPlaying(s) != 0, c.sounds) << c.what;
        EXPECT_EQ(chunks_in(&arenas[0]), c.count + (c.flying ? 1 : 0)) << c.what;
    }
    SOUND_StopAll();
}

TEST_F(Shot, BurstStylesGiveTheirColoursAndSpeeds) {
    struct Case {
        int style, content;
        int base, range;
        float speed;
    };
    const Case cases[] = {{0, 1, 3, 3, 1.0f}, {0, 0, 13, 3, 1.0f}, {1, 1, 37, -16, 0.5f}, {2, 1, 10, 3, 1.0f},
                          {7, 0, 10, 3, 1.0f}};
    const Vector at = {100, 100, 5};
    int content = game_state.content_switch;
    for (const Case& c : cases) {
        game_state.content_switch = c.content;
        Chunk* head = arena_chunks(&arenas[0]);
        while (head->next.get() != head) free_chunk(head->next);
        zef_srand(7);
        spawn_effect_burst(&arenas[1], &at, "", 1, 2);
        Vector plain = arena_chunks(&arenas[1])->next->velocity;
        zef_srand(7);
        spawn_effect_burst(&arenas[0], &at, "", 1, c.style);
        Chunk* got = arena_chunks(&arenas[0])->next;
        EXPECT_EQ(+got->mesh.base_colour, c.base) << c.style;
        EXPECT_EQ(+got->mesh.colour_range, c.range) << c.style;
        Vector v = got->velocity;
        EXPECT_FLOAT_EQ(v.x, plain.x * c.speed) << c.style;
        EXPECT_FLOAT_EQ(v.z, plain.z * c.speed) << c.style;
        free_chunk(arena_chunks(&arenas[1])->next);
    }
    game_state.content_switch = content;
}

TEST_F(Shot, DebugBoxesAreDrawnThroughTheCameraInColour1) {
    hero->heading = 0;
    camera->zoom = 2.4f;
    camera->pitch = arenas[0].camera_pitch = 0;
    hero->camera_distance = 8.0f;
    hero->camera_height = 4.5f;
    camera_collision_enabled = 0;
    update_camera();
    auto ones = [] {
        int n = 0;
        for (int i = 0; i < VIEW_BYTES; i++) n += ViewBuffer[i] == 1;
        return n;
    };
    struct Case {
        const char* what;
        Vector min, max;
        bool seen;
    };
    const Case cases[] = {
        {"ahead", {40, 95, 0}, {50, 105, 10}, true},
        {"behind the eye", {-40, 95, 0}, {-30, 105, 10}, false},
    };
    for (const Case& c : cases) {
        memset(ViewBuffer, 0, VIEW_BYTES);
        draw_debug_box(&c.min, &c.max);
        EXPECT_EQ(ones() > 0, c.seen) << c.what;
    }
    // One edge alone is a line of colour 1 across the box's front.
    memset(ViewBuffer, 0, VIEW_BYTES);
    draw_debug_line(40, 95, 0, 40, 105, 0);
    int n = ones();
    EXPECT_GT(n, 20);
    int others = 0;
    for (int i = 0; i < VIEW_BYTES; i++) others += ViewBuffer[i] != 0 && ViewBuffer[i] != 1;
    EXPECT_EQ(others, 0);
}
