// The free fall in process on a copy of the sample data: the palette
// effects through the platform's palette hook, the difficulty table, the
// colour tables, the opening's and the fall's clocks, the timers, the
// objects (radar model and targets, missiles, pick-ups, the pool) and the
// teardown, and the checks of the fall's data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/colour.h"
#include "main/app/config.h"
#include "main/app/memheap.h"
#include "main/app/messages.h"
#include "main/app/sprite.h"
#include "main/level/fall_3d.h"
#include "main/level/fallobj.h"
#include "main/level/pickups.h"
#include "main/render/clip.h"
#include "main/render/maths.h"
#include "platform/testing.h"
#include "tests/main/level/level_services.h"
#include "tools/zefdata/bni.h"
#include "tools/zefdata/fall.h"

namespace {

// The last palette the platform reported, as 256 colours of three bytes. It is empty until the
// hook first runs and is overwritten by each later palette.
std::vector<uint8_t> shown;
// Copies the bytes, so a test can read them after the hook has returned.
void record_shown(const uint8_t* rgb) { shown.assign(rgb, rgb + 768); }

// One frame of the given turns (the frame's seconds follow them).
void set_frame(int turns) {
    game_timer.turns = turns;
    // Both factors get the same value, so a frame does not depend on the ones before it: 4 turns
    // give a factor of 4 and 4 / 30 = 0.133 seconds.
    game_timer.factor = game_timer.smoothed_factor = float(turns);
    game_timer.seconds = float(turns) / 30.0f;
    game_timer.remainder = 0;
}

// Sets the level up with fixed settings and hooks the palette, but leaves start_fall to each test,
// since some first change the level, the skill or the data files. Tests may end the fall
// themselves or never start one in this process, so end_fall has to bear a second call and a call
// with no fall running.
struct Fall : LevelLoad {
    void SetUp() override {
        LevelLoad::SetUp();
        config.Brightness = 0;
        config.Skill = 1;
        game_state.level_index = 4;
        player_stats_record()->health = 100;
        testing_on_palette_shown(record_shown);
    }
    void TearDown() override {
        // The hook goes first, so nothing the teardown shows is recorded.
        testing_on_palette_shown(nullptr);
        end_fall();
        // The empty pool test leaves this at 1, and it must not reach the next test.
        game_state.quit_requested = 0;
        LevelLoad::TearDown();
    }
    // Frames of the given turns until the opening is over.
    static void run_opening(int turns = 4) {
        while (fall_state.start_countdown > 0) {
            set_frame(turns);
            // A failed assertion returns from this helper only; the calling test goes on.
            ASSERT_EQ(run_fall_frame(), 0);
        }
    }
    static int count_kind(uint16_t kind) {
        int n = 0;
        // The list also holds the hero, who is its head; the tests take him from
        // fall_state.objects directly.
        for (Alien* a = fall_state.objects; a; a = a->next) n += a->type_index == kind;
        return n;
    }
    // Entry i of the level's pick-up list (pick-ups keep their name where it
    // lies in the bundle).
    static const char* list_name(int i) { return reinterpret_cast<const char*>(fall_state.pickup_list) + 12 * i; }
    // New objects are linked in right behind the hero, so this finds the newest of its kind.
    static Alien* first_of(uint16_t kind) {
        for (Alien* a = fall_state.objects; a; a = a->next)
            if (a->type_index == kind) return a;
        return nullptr;
    }
};

// Bytes 200, 255 and 0 and colour 0 = (10, 20, 30), worked by hand: the
// factor goes to a step k of 256 truncated (0.3 gives 76, not 77), black
// gives k b / 256 and white (k (b - 255) + 65280) / 256, both truncated.
TEST_F(Fall, TheFadesScaleEveryByteAndWhiteKeepsColourZeroOnlyWhenAsked) {
    start_fall();
    // One palette serves all the cases below, so the fades must leave their input unchanged.
    std::vector<uint8_t> pal(768, 90);
    pal[0] = 10, pal[1] = 20, pal[2] = 30;
    // These bytes lie in colours 1, 100 and 255, so the last byte of the palette is covered too.
    pal[3] = 200, pal[300] = 255, pal[767] = 0;
    const size_t at[3] = {3, 300, 767};
    struct Case {
        float factor;
        int black[3], white[3], white_zero[3];
    };
    // With 0.25 the step k is 64. Black turns 200 into 200 * 64 / 256 = 50, and white turns it
    // into (64 * -55 + 65280) / 256 = 241.25, cut to 241. Factors below 0 act as 0 and those above
    // 1 as 1, as the rows for -3 and 7 show.
    const Case cases[] = {
        {0.5f, {100, 127, 0}, {227, 255, 127}, {132, 137, 142}},
        {0.25f, {50, 63, 0}, {241, 255, 191}, {193, 196, 198}},
        {0.3f, {59, 75, 0}, {238, 255, 179}, {182, 185, 188}},
        {0.0f, {0, 0, 0}, {255, 255, 255}, {255, 255, 255}},
        {-3.0f, {0, 0, 0}, {255, 255, 255}, {255, 255, 255}},
        {1.0f, {200, 255, 0}, {200, 255, 0}, {10, 20, 30}},
        {7.0f, {200, 255, 0}, {200, 255, 0}, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        fall_fade_black(c.factor, pal.data());
        for (int i = 0; i < 3; i++) EXPECT_EQ(shown[at[i]], c.black[i]) << at[i];
        // A last argument of 1 fades colour 0 along with the rest; 0 leaves it at its palette
        // value.
        fall_fade_white(c.factor, pal.data(), 1);
        for (int i = 0; i < 3; i++) EXPECT_EQ(shown[at[i]], c.white[i]) << at[i];
        for (int i = 0; i < 3; i++) EXPECT_EQ(shown[size_t(i)], c.white_zero[i]) << i;
        fall_fade_white(c.factor, pal.data(), 0);
        for (int i = 0; i < 3; i++) EXPECT_EQ(shown[at[i]], c.white[i]) << at[i];
        for (int i = 0; i < 3; i++) EXPECT_EQ(shown[size_t(i)], pal[size_t(i)]) << "colour 0 kept";
    }
}

// The flare's sprite is placed only from a view position on some screen: a
// projection past the reach (a vast or infinite one, or no number) gives no
// sprite, and the integers of one that is placed are the truncation.
TEST(FallFlare, OnlyAPositionWithinReachGivesASprite) {
    const float NaN = std::nanf(""), INF = INFINITY;
    uint8_t pixels[4] = {1, 2, 3, 4};
    // No fall is started here, so slot 3 is lent a small local picture and gets its old one back
    // before the pixels go out of scope.
    const FallImage kept = fall_state.flare[3];
    fall_state.flare[3] = FallImage{2, 2, pixels};
    struct Case {
        float sx, sy;
        bool placed;
    } cases[] = {
        {300.7f, 180.2f, true}, {-32000.5f, 100, true}, {3e38f, 180, false}, {300, -3e38f, false},
        {NaN, 180, false},      {300, INF, false},      {-INF, 0, false},    {40000, 180, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << " " << c.sy);
        ScaledSprite s{};
        const ScreenVertex at{0, 0, 10, c.sx, c.sy, 0};
        ASSERT_EQ(fall_flare_sprite(at, &s), c.placed);
        // The casts are made only for placed sprites, because converting NaN or a value outside
        // the range of int is undefined. Truncation goes toward zero: 300.7 gives 300 and -32000.5
        // gives -32000.
        if (c.placed) {
            EXPECT_EQ(s.x, int(c.sx));
            EXPECT_EQ(s.y, int(c.sy));
        }
    }
    fall_state.flare[3] = kept;
    // The draw order's comparison is defined for any two depths.
    FallDrawItem near{}, far{};
    near.depth = -3e38f;
    far.depth = 3e38f;
    // The difference of these depths, 6e38, is beyond the range of a float, so only a result other
    // than zero is asked for.
    EXPECT_NE(compare_fall_depth(&near, &far), 0);
    near.depth = NaN;
    // With no number for a depth the comparison still returns one fixed value.
    EXPECT_EQ(compare_fall_depth(&near, &far), INT32_MIN);
    near.depth = 10.5f, far.depth = 2.0f;
    // The result is the first depth less the second, truncated: 10.5 - 2 = 8.5 gives 8.
    EXPECT_EQ(compare_fall_depth(&near, &far), 8);
}

TEST(FallDifficulty, TheTableBySkillAndLevel) {
    struct Case {
        int skill, level;
        FallDifficulty want;
    };
    // The speeds fit a base of 117.647 that grows with the level by a tenth at skill 0, a fifth at
    // skill 1 and a third at skill 2; skill 1 at level 3 gives 1 + 3 * 0.2 = 1.6 times the base. A
    // skill outside 0 to 2 gives all zeros.
    const Case cases[] = {
        {0, 0, {117.64706f, 7.5f, 2, 32, 63}},
        {0, 4, {117.64706f * 1.4f, 3.5f, 2, 28, 51}},
        {1, 3, {117.64706f * 1.6f, 3.5f, 3, 23, 42}},
        {2, 2, {117.64706f * (1.0f + 2.0f / 3.0f), 3.5f, 3, 22, 45}},
        {2, 4, {117.64706f * (1.0f + 4.0f / 3.0f), 1.5f, 4, 12, 27}},
        {3, 2, {0, 0, 0, 0, 0}},
        {-1, 0, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "skill " << c.skill << " level " << c.level);
        FallDifficulty d = fall_difficulty(c.skill, c.level);
        EXPECT_NEAR(d.radar_speed, c.want.radar_speed, 1e-3);
        EXPECT_FLOAT_EQ(d.missile_spread, c.want.missile_spread);
        EXPECT_EQ(d.missiles_per_sighting, c.want.missiles_per_sighting);
        EXPECT_EQ(d.missile_gap, c.want.missile_gap);
        EXPECT_EQ(d.radar_gap, c.want.radar_gap);
    }
}

TEST_F(Fall, TheColourTablesAreTheRemapTablesSlotBySlot) {
    start_fall();
    ASSERT_EQ(level_colour_table_count, FALL_COLOUR_TABLES);
    const uint8_t* pal = fall_state.fall_palette;
    // The tables are built here from the same palette that the expected ones are made from below.
    build_fall_colour_tables(pal);
    ColourTree tree;
    uint8_t bgr[256][4] = {};
    // The palette is stored red first and the tree is given blue first in four-byte entries, so
    // colour 1 takes its blue from byte 5. The fourth byte stays 0.
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) bgr[i][c] = pal[3 * i + 2 - c];
    build_colour_tree(&tree, &bgr[0][0]);
    struct Slot {
        int slot;
        uint8_t b, g, r;
        int weight;
    };
    const Slot slots[] = {{0, 0, 255, 0, 48},       {4, 0, 255, 0, 128},      {5, 255, 255, 255, 0},
                          {13, 255, 255, 255, 3},   {20, 255, 255, 255, 96},  {28, 255, 255, 255, 255},
                          {29, 255, 255, 255, 215}, {32, 159, 255, 255, 230}, {36, 31, 255, 255, 248}};
    for (const Slot& s : slots) {
        SCOPED_TRACE(s.slot);
        uint8_t want[256];
        const uint8_t target[3] = {s.b, s.g, s.r};
        make_remap_table(&tree, target, s.weight, want);
        EXPECT_EQ(memcmp(level_colour_tables + 256 * s.slot, want, 256), 0);
    }
    // The block past slot 36 is left as it was made.
    for (int i = 37 * 256; i < FALL_COLOUR_TABLE_BYTES; i++) ASSERT_EQ(level_colour_tables[i], 0) << i;
}

TEST_F(Fall, TheOpeningLastsItsTurnsThenTheFallProperStartsHigh) {
    start_fall();
    EXPECT_EQ(fall_state.start_countdown, FALL_START_TURNS);
    // One turn a frame, stopping one short, leaves the countdown at exactly 1, so the next frame
    // is the one that crosses over.
    for (int i = 0; i < FALL_START_TURNS - 1; i++) {
        set_frame(1);
        ASSERT_EQ(run_fall_frame(), 0);
    }
    EXPECT_EQ(fall_state.start_countdown, 1);
    ASSERT_NE(fall_state.objects, nullptr) << "the hero flies in during the opening";
    EXPECT_EQ(count_kind(FALL_BONES), 0);
    // The frame that takes the countdown to 0 also sets up the fall proper: the hero's height, the
    // zoom, the radar timer and Bones are all in place when it returns.
    set_frame(1);
    EXPECT_EQ(run_fall_frame(), 0);
    EXPECT_EQ(fall_state.start_countdown, 0);
    EXPECT_FLOAT_EQ(fall_state.objects->position.z, FALL_START_Z);
    EXPECT_EQ(fall_state.zoom_level, FALL_ZOOM_LEVEL_MAX);
    EXPECT_GE(fall_state.radar_timer, 7);
    EXPECT_EQ(count_kind(FALL_BONES), 1) << "level index 4 brings Bones";
}

TEST_F(Fall, TheFallEndsAfterItsSecondsAndADeathEndsItWithTheFade) {
    start_fall();
    run_opening();
    int frames = 0;
    for (;;) {
        set_frame(4);
        player_stats_record()->health = 100;  // missiles may hit; the clock is what is watched
        if (run_fall_frame()) break;
        ASSERT_LE(fall_state.fall_time, FALL_SECONDS);
        // A cap, so that a fall that never ends fails instead of hanging: 1000 frames of 4 turns
        // are about 133 seconds.
        ASSERT_LT(++frames, 1000);
    }
    EXPECT_GT(fall_state.fall_time, FALL_SECONDS);
    // The clock moves 4 / 30 = 0.133 seconds a frame, so the frame that passes the limit
    // overshoots by less than 0.2.
    EXPECT_LT(fall_state.fall_time, FALL_SECONDS + 0.2f);
    end_fall();

    start_fall();
    run_opening();
    // Health is topped up in each frame, so no missile can start the death before the test does.
    while (fall_state.fall_time < 20.0f) {
        set_frame(4);
        player_stats_record()->health = 100;
        ASSERT_EQ(run_fall_frame(), 0);
    }
    player_stats_record()->health = 0;
    fall_state.palette_factor = 3.0f;
    frames = 0;
    while (true) {
        set_frame(4);
        if (run_fall_frame()) break;
        ASSERT_LT(++frames, 100);
    }
    // The fall is over before FALL_FADE_TIME, so it was the death that ended it and not the clock.
    EXPECT_LT(fall_state.fall_time, FALL_FADE_TIME);
    EXPECT_FLOAT_EQ(fall_state.palette_factor, 0.0f);
    for (int i = 0; i < 768; i++) ASSERT_EQ(shown[size_t(i)], 0) << "the death fade ends black";
}

TEST_F(Fall, AFrameOfFourTurnsFiresEachTimerOnce) {
    start_fall();
    run_opening();
    FallState& f = fall_state;
    const int pickups = f.pickup_count;
    ASSERT_GT(pickups, 1);
    // All three timers run out within the four turns of one frame. Each must still make just one
    // object, with no second one for the turns left over.
    f.radar_timer = 3;
    f.pickup_timer = 2;
    f.missile_timer = 1;
    f.missiles_left = 5;
    f.palette_target = 1.0f;
    set_frame(4);
    ASSERT_EQ(run_fall_frame(), 0);
    EXPECT_EQ(count_kind(FALL_RADAR), 1);
    EXPECT_EQ(count_kind(FALL_PICKUP), 1);
    EXPECT_EQ(count_kind(FALL_MISSILE), 1);
    // The radar timer rests at 0 after firing, while the other two are already loaded again by the
    // end of the frame.
    EXPECT_EQ(f.radar_timer, 0);
    EXPECT_EQ(f.pickup_count, pickups - 1);
    EXPECT_GE(f.pickup_timer, 31);
    EXPECT_EQ(f.missiles_left, 4);
    EXPECT_GE(f.missile_timer, f.missile_gap);
    // The last entry of the list drops first.
    const char* last = reinterpret_cast<const char*>(f.pickup_list) + 12 * (pickups - 1);
    EXPECT_STREQ(first_of(FALL_PICKUP)->fall.pickup_name.get(), last);
}

TEST_F(Fall, OnlyTheFirstFallPostsItsHint) {
    for (int level : {0, 2}) {
        game_state.level_index = level;
        // The ring is emptied first, so unequal read and write positions can only come from
        // start_fall.
        clear_messages();
        start_fall();
        const bool posted = message_ring.write_pos != message_ring.read_pos;
        EXPECT_EQ(posted, level == 0) << level;
        if (posted) {
            EXPECT_FLOAT_EQ(message_ring.slots[message_ring.read_pos].duration, 3.0f);
        }
        EXPECT_EQ(fall_state.late_fall, 0);
        end_fall();
    }
}

TEST_F(Fall, TheRadarModelAndItsBeamRings) {
    start_fall();
    const EnemyType& t = EnemyTypeTable[FALL_TYPE_RADAR];
    EXPECT_STREQ(t.name, "RADAR");
    ASSERT_EQ(t.part_count, 1);
    const ModelPart* part = t.parts;
    EXPECT_STREQ(part->name, "RADAR");
    ASSERT_EQ(part->vertex_count, RADAR_VERTICES);
    ASSERT_EQ(part->triangle_count, RADAR_TRIANGLES);
    const Triangle* tris = part->triangles;
    int per_code[5] = {};
    for (int i = 0; i < RADAR_TRIANGLES; i++) {
        // These two bounds also keep the index into per_code within 0 to 4: code -1031 counts in
        // entry 2.
        ASSERT_LE(tris[i].color_code, -1029);
        ASSERT_GE(tris[i].color_code, -1033);
        per_code[-1029 - tris[i].color_code]++;
        for (int k = 0; k < 3; k++) ASSERT_LT(tris[i].vertex[k], RADAR_VERTICES);
    }
    // The 46 triangles fit a beam of one tip and four rings of six vertices: 6 from the tip to the
    // first ring, 12 for each of the three bands between rings, and 4 to close the last hexagon.
    EXPECT_EQ(std::vector<int>(per_code, per_code + 5), (std::vector<int>{6, 12, 12, 12, 4}));
    EXPECT_EQ(tris[0].vertex[0], 0);
    EXPECT_EQ(tris[45].vertex[2], 21);

    run_opening();
    fall_state.radar_timer = 1;
    set_frame(1);
    run_fall_frame();
    Alien* beam = first_of(FALL_RADAR);
    ASSERT_NE(beam, nullptr);
    beam->fall.timer = 0;
    beam->fall.aim = Vector{20, 10, 100};
    beam->start_position = Vector{20, 10, 0};
    set_frame(1);
    run_fall_frame();
    const Vector* v = static_cast<ModelPart*>(beam->type->parts)->vertices;
    // The vertices are relative to the beam's position, so x and y of the aim are taken less that
    // position. Everything is read after the frame, in case the frame moved the beam.
    const Vector end{beam->fall.aim.x - beam->position.x, beam->fall.aim.y - beam->position.y, beam->fall.aim.z};
    // Each ring but the last halves the distance left to the end; for an end at z 100 they lie at
    // 50, 75, 87.5 and 100.
    const float along[4] = {0.5f, 0.75f, 0.875f, 1.0f};
    for (int ring = 0; ring < 4; ring++) {
        float cx = 0, cy = 0;
        // The mean of the six vertices is the ring's centre, whatever its radius or turn.
        for (int k = 0; k < 6; k++) {
            cx += v[1 + 6 * ring + k].x / 6;
            cy += v[1 + 6 * ring + k].y / 6;
            EXPECT_NEAR(v[1 + 6 * ring + k].z, end.z * along[ring], 1e-2) << ring;
        }
        EXPECT_NEAR(cx, end.x * along[ring], 1e-2) << ring;
        EXPECT_NEAR(cy, end.y * along[ring], 1e-2) << ring;
    }
}

TEST_F(Fall, MissileDamageBySkillNeverTakesHealthBelowZero) {
    struct Case {
        int skill, health, low, high;
    };
    // Skill 0 takes exactly 4, skill 1 from 4 to 11 and skill 2 twice that range. With 3 health at
    // skill 2 even the least damage of 8 is too much, so only 3 are lost.
    for (const Case c : {Case{0, 50, 4, 4}, Case{1, 50, 4, 11}, Case{2, 50, 8, 22}, Case{2, 3, 3, 3}, Case{0, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "skill " << c.skill << " health " << c.health);
        config.Skill = c.skill;
        start_fall();
        run_opening();
        // Seeded after the opening, so random numbers drawn there do not change the missile or its
        // damage.
        zef_srand(77);
        player_stats_record()->health = c.health;
        fall_state.fall_time = 5.0f;
        launch_fall_missile();
        Alien* m = first_of(FALL_MISSILE);
        Alien* hero = fall_state.objects;
        ASSERT_NE(m, nullptr);
        // The missile is put just below the hero and sent up at him, so the next frame brings the
        // hit.
        m->position = Vector{hero->position.x, hero->position.y, hero->position.z - 20.0f};
        m->velocity = Vector{0, 0, 300};
        set_frame(4);
        run_fall_frame();
        const int lost = c.health - player_stats_record()->health;
        EXPECT_GE(lost, c.low);
        EXPECT_LE(lost, c.high);
        EXPECT_GE(player_stats_record()->health, 0);
        EXPECT_EQ(count_kind(FALL_EXPLOSION), 1) << "the explosion comes also at zero health";
        EXPECT_EQ(hero->anim.get(), fall_state.hit_anim);
        end_fall();
    }
}

TEST_F(Fall, MissilesPassThroughTheHeroAfterThirtySeconds) {
    start_fall();
    run_opening();
    // The missile is placed and aimed as in the damage test; only the time differs, 30.5 seconds
    // against 5. It must stay in the list and do no harm.
    fall_state.fall_time = 30.5f;
    launch_fall_missile();
    Alien* m = first_of(FALL_MISSILE);
    Alien* hero = fall_state.objects;
    m->position = Vector{hero->position.x, hero->position.y, hero->position.z - 20.0f};
    m->velocity = Vector{0, 0, 300};
    set_frame(4);
    run_fall_frame();
    EXPECT_EQ(player_stats_record()->health, 100);
    EXPECT_EQ(count_kind(FALL_EXPLOSION), 0);
    EXPECT_EQ(count_kind(FALL_MISSILE), 1);
}

TEST_F(Fall, APickUpIsCollectedOnlyOnceItsTimerHasRunOut) {
    start_fall();
    run_opening();
    PlayerStats* stats = player_stats_record();
    stats->health = 50;
    // The health expected at the end, 50 + 50 = 100, rests on this entry, so the name is checked
    // first.
    ASSERT_STREQ(list_name(0), "SW_H50");
    drop_fall_pickup(list_name(0));
    Alien* p = first_of(FALL_PICKUP);
    ASSERT_NE(p, nullptr);
    Alien* hero = fall_state.objects;
    // Run before each of the two frames, because the first one moves the pick-up.
    auto through_hero = [&] {
        p->position = Vector{hero->position.x, hero->position.y, hero->position.z + 3.0f};
        p->velocity = Vector{0, 0, -300};
    };
    p->fall.timer = 20;
    through_hero();
    set_frame(4);
    run_fall_frame();
    EXPECT_EQ(first_of(FALL_PICKUP), p) << "not collectable while its timer runs";
    EXPECT_EQ(stats->health, 50);
    // Four turns use up a timer of 1 but not one of 20. Once collected, the object leaves the
    // list.
    p->fall.timer = 1;
    through_hero();
    set_frame(4);
    run_fall_frame();
    EXPECT_EQ(first_of(FALL_PICKUP), nullptr);
    EXPECT_EQ(stats->health, 100);
}

TEST_F(Fall, AnEmptyPoolLogsAndAsksTheGameToQuit) {
    start_fall();
    run_opening();
    Alien* kept = alien_free_list;
    // Empties the pool by hand. The list is put back below, before the teardown frees the objects
    // that are still in use.
    alien_free_list = nullptr;
    EXPECT_EQ(alloc_fall_object(fall_state.objects), nullptr);
    // The launch has to cope with getting no object, and must add no missile.
    launch_fall_missile();
    alien_free_list = kept;
    EXPECT_EQ(game_state.quit_requested, 1);
    EXPECT_EQ(count_kind(FALL_MISSILE), 0);
    EXPECT_THAT(debug_log(), testing::HasSubstr("No free aliens"));
}

TEST_F(Fall, TheRadarPicksAmongTheHeroPickUpsAndThreeRandomPoints) {
    start_fall();
    run_opening();
    // The counts lie on both sides of eleven, the most pick-ups that fit beside the hero.
    for (int pickups : {0, 5, 11, 14}) {
        SCOPED_TRACE(pickups);
        while (Alien* p = first_of(FALL_PICKUP)) free_fall_object(p);
        for (int i = 0; i < pickups; i++) {
            drop_fall_pickup(list_name(0));
            // The one just dropped is found first, so pick-up i gets x = 100 + i. A y of 200 marks
            // a target as a pick-up, and an x of -100 marks the hero.
            first_of(FALL_PICKUP)->position = Vector{100.0f + i, 200.0f, 0};
        }
        Alien* hero = fall_state.objects;
        hero->position.x = -100.0f;
        Alien beam{};
        int hero_hits = 0, pickup_hits = 0, random_hits = 0;
        for (int n = 0; n < 400; n++) {
            choose_radar_target(&beam);
            const float x = beam.start_position.x, y = beam.start_position.y;
            if (x == -100.0f) {
                hero_hits++;
            } else if (y == 200.0f) {
                // With 14 dropped, x - 100 must be above 2, which leaves numbers 3 to 13, eleven
                // in all.
                pickup_hits++;
                // New objects go in behind the hero, so the eleven newest
                // pick-ups are the candidates: the list holds 12.
                ASSERT_GT(x - 100.0f, float(pickups - 12));
            } else {
                random_hits++;
                ASSERT_LE(std::fabs(x), FALL_X_BOUND);
                ASSERT_LE(std::fabs(y), FALL_Y_BOUND);
            }
        }
        // Hero and pick-ups fill up to 12 places, and at most three random points go into those
        // left. With 5 pick-ups 6 are held and 3 are random, so a third of the picks should be
        // random; with 11 or more none are.
        const int held = 1 + (pickups < 11 ? pickups : 11);
        const int randoms = held >= 12 ? 0 : (12 - held < 3 ? 12 - held : 3);
        EXPECT_GT(hero_hits, 0);
        EXPECT_EQ(random_hits > 0, randoms > 0);
        EXPECT_EQ(pickup_hits > 0, pickups > 0);
        // Over 400 even draws the share has a standard deviation of at most 0.025, so 0.12 leaves
        // ample room for chance.
        EXPECT_NEAR(double(random_hits) / 400, double(randoms) / (held + randoms), 0.12);
    }
}

TEST(FallObjects, OrientAlongVelocityGivesAnOrthonormalFrame) {
    const Vector vs[] = {{250, 0, 250}, {0, 3, 0}, {-1, 2, -7}, {0, 0, 5}};
    for (const Vector& v : vs) {
        // The matrix has three rows of four; 9, 8 and 7 stand in the last column, which the turn
        // must leave alone.
        Matrix m = {{1, 0, 0, 9, 0, 1, 0, 8, 0, 0, 1, 7}};
        const Vector up{0.3f, -0.2f, 1.0f};
        orient_along_velocity(&m, &v, &up);
        float col[3][3];
        for (int c = 0; c < 3; c++)
            for (int r = 0; r < 3; r++) col[c][r] = m.m[4 * r + c];
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++) {
                float dot = col[a][0] * col[b][0] + col[a][1] * col[b][1] + col[a][2] * col[b][2];
                EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5) << a << b;
            }
        const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // The second column is the direction of flight at unit length: (250, 0, 250) gives (0.707,
        // 0, 0.707).
        EXPECT_NEAR(col[1][0], v.x / len, 1e-5);
        EXPECT_NEAR(col[1][2], v.z / len, 1e-5);
        EXPECT_EQ(m.m[3], 9);
        EXPECT_EQ(m.m[11], 7);
    }
}

TEST_F(Fall, EndingTheFallLeavesNoBlockBehind) {
    const std::string before = services().data.dir + "/before.txt", after = services().data.dir + "/after.txt";
    // Heap dumps taken before and after are compared as text, so a block left behind shows up as a
    // difference.
    MemDumpToFile("before.txt");
    start_fall();
    end_fall();
    MemDumpToFile("after.txt");
    EXPECT_EQ(read_text_file(after), read_text_file(before));

    // The second round plays the whole fall, so objects made along the way have to be given back
    // as well.
    start_fall();
    for (int frames = 0; frames < 2000; frames++) {
        set_frame(4);
        player_stats_record()->health = 100;
        if (run_fall_frame()) break;
    }
    EXPECT_GT(fall_state.fall_time, FALL_SECONDS);
    end_fall();
    MemDumpToFile("after.txt");
    EXPECT_EQ(read_text_file(after), read_text_file(before));
}

// Bad fall data stops the game with the data error and the bundle's name.
TEST_F(Fall, BadFallDataIsADataError) {
    // Starts from a fresh sample bundle each time and replaces one item, so each case has a single
    // fault.
    auto with_item = [](const char* name, Bytes bytes) {
        std::vector<BniItem> items = sample_fall_bundle();
        for (BniItem& i : items)
            if (i.name == name) i.bytes = bytes;
        return make_bni(items);
    };
    auto image = [](int w, int h, uint8_t v) { return bni_image(uint16_t(w), uint16_t(h), Bytes(size_t(w) * h, v)); };
    Bytes list = fall_pickup_list({"SW_H25"});
    list.resize(list.size() - 12);  // no empty entry inside the bundle: FALLPU_5 is its last item
    Bytes wide_zoom = bni_item(0, sample_zoom_frame(0));
    wide_zoom[4 + 4] = 37;  // the first weight of the first row
    Bytes long_row = bni_item(0, Bytes(12, 0));
    long_row[4] = 151;  // 151 left groups in a row of 150
    struct Case {
        const char* what;
        Bytes bundle;
    };
    // Most cases miss their limit by just one: 359 rows for 360, pixel 35 over 34, weight 37 over
    // 36, 151 groups over 150.
    const Case cases[] = {
        {"SPACE not 600 x 360", with_item("SPACE", image(600, 359, 1))},
        {"a flare pixel above 34", with_item("FLARE4", image(4, 4, 35))},
        {"a zoom weight above 36", with_item("ZOOM0000", wide_zoom)},
        {"a zoom row of 151 groups", with_item("ZOOM0007", long_row)},
        {"an unended pick-up list", with_item("FALLPU_5", list)},
    };
    for (const Case& c : cases) {
        Swap s("FALL3D/FALL3D.BNI", c.bundle);
        // The death test runs in a child process, so the exit does not end the test program and no
        // fall is left started in this one.
        EXPECT_EXIT(
            {
                testing_close_after(2);
                start_fall();
            },
            testing::ExitedWithCode(EXIT_999), testing::HasSubstr("Error in data in FALL3D\\FALL3D.BNI"))
            << c.what;
    }
    // The landing frames are read before the pictures that follow the
    // earth: with both damaged, the material list is the one named.
    game_state.level_index = 0;
    // This bundle lacks PICK and the material file has a changed texture, so the name in the
    // message shows which was read first.
    std::vector<BniItem> no_pick = sample_fall_bundle();
    std::erase_if(no_pick, [](const BniItem& i) { return i.name == "PICK"; });
    std::vector<MtiMaterial> materials = sample_fall_materials(1);
    for (MtiMaterial& m : materials)
        if (m.name == "L1_C0003") m = mti_texture("L1_C0003", MTI_KEY, 64, 40, Bytes(64 * 40, 1));
    Swap b("FALL3D/FALL3D.BNI", make_bni(no_pick));
    Swap m("FALL3D/FALL3D_1.MTI", mti_file("FALL3D_1.MTI", materials));
    EXPECT_EXIT(
        {
            testing_close_after(2);
            start_fall();
        },
        testing::ExitedWithCode(EXIT_999), testing::HasSubstr("Error in data in FALL3D\\FALL3D_1.MTI"));
}

}  // namespace

namespace {

// The tunnel's backdrop at the start of the fall proper: the pod streak
// stamped from the landing site's row down to the planet's last row, the
// planet walked at one texel a pixel about column 512, the landing site in
// the middle of the view; later frames stamp at least 24 rows.
TEST_F(Fall, TheTunnelStampsThePodStreakAndWalksThePlanetAboutItsMiddle) {
    start_fall();
    run_opening();
    FallState& f = fall_state;
    f.fall_time = 0.0f;
    const Vector eye{0, 0, 5280.0f};
    set_fall_camera(&eye);
    FallTunnel t;
    prepare_fall_tunnel(&t);
    // The landing site's row is 824 less 80 / 256 of the landing height: a height of 64 gives 824
    // - 20 = 804.
    const int r = int(824.0f - float((80 * f.landing_height) >> 8));
    EXPECT_EQ(f.last_stamped_row, r);
    // Compares 2 * w bytes about the middle of both pictures, column 512 of the planet and column
    // 32 of the pod.
    auto streak_row = [&](int row, int w) {
        return memcmp(f.planet + row * FALL_PLANET_PITCH + 512 - w, f.pod + row * FALL_POD_PITCH + 32 - w, size_t(2 * w)) == 0;
    };
    EXPECT_TRUE(streak_row(r, 16));
    // The half width grows from 16 by two thirds of a pixel a row: 16 + 46 / 3 = 31.3, cut to 31,
    // at row 23. From row 24 on it is the full 32.
    EXPECT_TRUE(streak_row(r + 23, int(16.0f + 2.0f * 23 / 3.0f)));
    EXPECT_TRUE(streak_row(FALL_PLANET_ROWS - 1, 32));
    // Positions are 16.16 fixed point. The view is 600 by 360, so its corner lies 300 columns and
    // 180 rows from the landing site, at column 212 and row 644.
    EXPECT_EQ(t.x0, (512 - 300) << 16);
    EXPECT_EQ(t.y0, (824 - 180) << 16);
    EXPECT_EQ(t.step, 1 << 16);
    EXPECT_EQ(t.source, f.planet + (824 - 180) * FALL_PLANET_PITCH);
    EXPECT_EQ(t.sprite_x, 300);
    EXPECT_EQ(t.sprite_y, 180);
    EXPECT_EQ(t.sprite_scale, 192);
    EXPECT_EQ(t.table, f.translucency + FALL_ZOOM_LEVEL_MAX);

    // Ten rows further: the 24-row minimum.
    f.fall_time = 10.0f * FALL_SECONDS / 624.0f;
    // This byte lies in row 30 of the new stamp, inside the streak's full width. Changing it by
    // one, with wrap from 255 to 0, shows whether the stamp went past its 24 rows.
    uint8_t kept = f.planet[(r - 10 + 30) * FALL_PLANET_PITCH + 512 - 31];
    f.planet[(r - 10 + 30) * FALL_PLANET_PITCH + 512 - 31] = uint8_t(kept + 1);
    prepare_fall_tunnel(&t);
    EXPECT_EQ(f.last_stamped_row, r - 10);
    EXPECT_TRUE(streak_row(r - 10 + 23, int(16.0f + 2.0f * 23 / 3.0f)));
    EXPECT_EQ(f.planet[(r - 10 + 30) * FALL_PLANET_PITCH + 512 - 31], uint8_t(kept + 1)) << "row 24 on is left";
}

}  // namespace
