// The sniper weapons in a built room: firing and the three slots, the four
// flights, hits on the world and on aliens, the blast, the ray traces, the
// inset fills and the names of numbered parts.
#include "main/level/weapons.h"

#include <gtest/gtest.h>

#include "tests/main/level/enemy_types.h"

#include <cmath>

#include "main/aliens/alien.h"
#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/level/camera.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"
#include "main/render/bsp.h"
#include "main/render/maths.h"
#include "main/render/parts.h"
#include "main/render/vertex.h"
#include "share/allocenm.h"
#include "share/setupob.h"
#include "tests/main/aliens/script_world.h"
#include "tests/main/render/room_fixture.h"
#include "tests/support/farview.h"

namespace {

// A cube of half size h about the model origin, as one part.
struct CubeModel {
    Vector* vertices;
    Triangle* triangles;
    ModelPart* part;
    explicit CubeModel(float h, const char* name = "BODY") {
        vertices = static_cast<Vector*>(space_calloc(8 * sizeof(Vector)));
        triangles = static_cast<Triangle*>(space_calloc(12 * sizeof(Triangle)));
        part = static_cast<ModelPart*>(space_calloc(sizeof(ModelPart)));
        for (int i = 0; i < 8; i++) vertices[i] = Vector{i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h};
        const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (int f = 0; f < 6; f++) {
            triangles[2 * f] = Triangle{{faces[f][0], faces[f][1], faces[f][2]}, -1, {}, 0, 0, 0, 0};
            triangles[2 * f + 1] = Triangle{{faces[f][0], faces[f][2], faces[f][3]}, -1, {}, 0, 0, 0, 0};
        }
        memcpy(part->name, name, strlen(name));
        part->vertex_count = 8;
        part->triangle_count = 12;
        part->vertices = vertices;
        part->triangles = triangles;
        const float box[6] = {-h, -h, -h, h, h, h};
        memcpy(part->local_box, box, sizeof box);
    }
    ~CubeModel() {
        space_free(vertices);
        space_free(triangles);
        space_free(part);
    }
};

struct Weapons : ScriptWorld {
    BuiltRoom room{test_room()};
    CubeModel cube{2.0f};
    PlayerStats* stats = player_stats_record();

    void SetUp() override {
        if (!memblock.base) {
            memblock.units = 64;
            init_memblock();
        }
        ScriptWorld::SetUp();
        if (!bullets) bullets = static_cast<Bullet*>(space_calloc(MAX_BULLETS * sizeof(Bullet)));
        memset(static_cast<void*>(bullets), 0, MAX_BULLETS * sizeof(Bullet));
        if (!ViewBuffer) alloc_view_buffer();
        if (!camera) alloc_camera();
        *camera = Camera{};
        Arena* a = &arenas[0];
        a->nodes = room.nodes();
        a->triangles = room.triangles();
        a->vertices = room.vertices();
        a->triangle_count = room.triangle_count();
        a->vertex_count = room.mesh.vertex_count;  // not the count a level loaded before left
        a->box_min = Vector{0, 0, 0};
        a->box_max = Vector{800, 600, 300};
        *stats = PlayerStats{};
        stats->rounds = 3;
        hero->position = Vector{400, 300, 0};
        camera->eye = Vector{400, 300, 50};
        for (int i = 1; i <= 4; i++) type(i, i == 1 ? "SHOT" : "SW_HOME");
        game_timer.turns = 1;
        game_timer.factor = 1.0f;
        game_timer.seconds = 1.0f / 30;
        draw_this_frame = 1;
    }
    void TearDown() override {
        clear_enemy_types();
        arenas[0].nodes = nullptr;
        ScriptWorld::TearDown();
    }
    EnemyType* type(int i, const char* name) { return name_enemy_type(i, name, cube.part); }
    // A live alien of the cube model at p.
    Alien* alien_at_point(Vector p, int32_t hp = 20) {
        Alien* a = alloc_alien(&arenas[0]);
        a->type = type(6, "XG");
        a->hit_points = hp;
        a->scale = 1.0f;
        a->blast_range = 1e9f;
        a->position = p;
        a->world_matrix = Matrix{{1, 0, 0, p.x, 0, 1, 0, p.y, 0, 0, 1, p.z}};
        const float box[6] = {p.x - 2, p.y - 2, p.z - 2, p.x + 2, p.y + 2, p.z + 2};
        memcpy(a->world_box, box, sizeof box);
        return a;
    }
    Bullet* fire(int weapon, float heading = 0, float pitch = 0) {
        stats->requested_weapon = int8_t(weapon);
        hero->heading = heading;
        camera->pitch = pitch;
        for (int i = 0; i < MAX_BULLETS; i++)
            if (bullets[i].state == BULLET_FREE) {
                fire_bullet();
                return &bullets[i];
            }
        fire_bullet();
        return nullptr;
    }
    // Frames until the slot leaves flight (at most n); the frames run.
    int fly(Bullet* b, int n) {
        for (int i = 1; i <= n; i++) {
            update_bullet(b);
            if (b->state != BULLET_FLYING) return i;
        }
        return n + 1;
    }
};

TEST_F(Weapons, ShotsTakeAFreeSlotRoundsAndAmmunition) {
    stats->ammo[1] = 2;
    Bullet* b = fire(1, 90, 10);
    ASSERT_EQ(b, &bullets[0]);
    EXPECT_EQ(+b->state, BULLET_FLYING);
    EXPECT_EQ(+b->flight_kind, 1);
    EXPECT_EQ(+b->life, 240);
    EXPECT_EQ(+b->speed, 400.0f);
    EXPECT_EQ(+b->heading, 90.0f);
    EXPECT_EQ(+b->pitch, 10.0f);
    EXPECT_EQ(+b->position.z, 50.0f);
    EXPECT_EQ(+b->inset_zoom, 2.0f);
    EXPECT_EQ(b->type.get(), &EnemyTypeTable[2]);
    EXPECT_EQ(+stats->ammo[1], 1);
    EXPECT_EQ(+stats->rounds, 2);
    EXPECT_EQ(+stats->switch_timer, 1.0f);
    EXPECT_EQ(+hero->level_stats[2], 1);
    // The plain shot uses no ammunition; the third round costs three seconds.
    fire(0);
    fire(0);
    EXPECT_EQ(+stats->rounds, 0);
    EXPECT_EQ(+stats->switch_timer, 5.0f);
    EXPECT_EQ(bullets[1].type.get(), &EnemyTypeTable[1]);
    // Three slots busy: nothing fires and nothing is used.
    stats->rounds = 3;
    EXPECT_EQ(fire(1), nullptr);
    EXPECT_EQ(+stats->ammo[1], 1);
    EXPECT_EQ(+stats->rounds, 3);
    EXPECT_EQ(+hero->level_stats[2], 3);
}

TEST_F(Weapons, HomingFliesStraightForSevenTurnsThenTurnsToItsTarget) {
    Alien* target = alien_at_point({600, 200, 50});  // ahead to the right
    hero->crosshair_hit = 1;
    hero->crosshair_alien = target;
    stats->ammo[1] = 1;
    Bullet* b = fire(1, 0);  // heading +x
    EXPECT_EQ(b->target.get(), target);
    for (int i = 0; i < 7; i++) {
        update_bullet(b);
        EXPECT_EQ(+b->heading, 0.0f) << i;
    }
    update_bullet(b);
    EXPECT_GT(+b->heading, 180.0f) << "turning right";
    EXPECT_LT(+b->turn_rate, 0.0f);
    int frames = fly(b, 200);
    EXPECT_LT(frames, 200);
    EXPECT_EQ(+b->state, BULLET_HIT) << "the cube took 8 of 20";
    EXPECT_EQ(+target->hit_points, 12);
    EXPECT_EQ(+target->hit_mark, 1) << "part + 1 while it lives";
    EXPECT_EQ(+b->linger, 45);
    EXPECT_EQ(+hero->level_stats[3], 1);
    // The aftermath runs out and frees the slot.
    for (int i = 0; i < 45; i++) update_bullet(b);
    EXPECT_EQ(+b->state, BULLET_FREE);
}

TEST_F(Weapons, TheLobbedGrenadeFallsToMinus220AfterSixPointNineSeconds) {
    hero->current_arena = nullptr;  // nothing to hit
    stats->ammo[4] = 1;
    Bullet* b = fire(4);
    b->speed = 0;
    b->vertical_speed = 0;
    b->arena = nullptr;
    // 6.875 s = 206.25 turns of 1/30 s.
    for (int i = 0; i < 206; i++) update_bullet(b);
    EXPECT_GT(+b->vertical_speed, -220.0f);
    update_bullet(b);
    EXPECT_EQ(+b->vertical_speed, -220.0f);
    update_bullet(b);
    EXPECT_EQ(+b->vertical_speed, -220.0f);
}

TEST_F(Weapons, TheGrenadeBouncesComesToRestAndExplodesFifteenTurnsLater) {
    stats->ammo[4] = 1;
    camera->eye = Vector{400, 300, 20};
    Bullet* b = fire(4, 0, 30);  // lobbed down onto the floor
    bool bounced = false;
    int rest = -1;
    for (int i = 0; i < 450 && b->state == BULLET_FLYING; i++) {
        float before = b->vertical_speed;
        update_bullet(b);
        if (before < 0 && b->vertical_speed > 0) bounced = true;
        if (rest < 0 && b->life <= 15) rest = i;
        EXPECT_GE(+b->position.z, 0.0f) << i;
    }
    EXPECT_TRUE(bounced);
    EXPECT_EQ(+b->state, BULLET_EXPLODED);
    ASSERT_GE(rest, 0);
    EXPECT_GT(+b->position.x, 400.0f);
}

TEST_F(Weapons, WallsEndShotsAndExplodeImpactGrenades) {
    Bullet* b = fire(0, 0);  // toward the wall at x 800
    EXPECT_LT(fly(b, 30), 30);
    EXPECT_EQ(+b->state, BULLET_ENDED);
    EXPECT_EQ(+b->linger, 30);
    EXPECT_EQ(+b->life, 0);
    stats->ammo[2] = 1;
    b = fire(2, 0);
    EXPECT_LT(fly(b, 30), 30);
    EXPECT_EQ(+b->state, BULLET_EXPLODED);
    EXPECT_NEAR(+b->position.x, 799.0f, 0.01f) << "one unit off the wall";
}

TEST_F(Weapons, APlainShotKillsWhatItEmpties) {
    alien_at_point({500, 300, 50}, 8);
    Bullet* b = fire(0, 0);
    fly(b, 10);
    EXPECT_EQ(+b->state, BULLET_KILLED);
    EXPECT_EQ(+hero->level_stats[3], 1) << "a direct hit";
    EXPECT_EQ(+b->inset_distance, 15.0f);
}

// Words a save brings back at the bottom of their range: a hit takes the
// hit points no further than the word's end (past it they would come back
// as a living alien's and the shot would not kill), and a flight's turns
// count on as a 32-bit word.
TEST_F(Weapons, AHitAndAFlightFromTheBottomOfTheWord) {
    Alien* target = alien_at_point({600, 200, 50}, INT32_MIN + 4);
    hero->crosshair_hit = 1;
    hero->crosshair_alien = target;
    stats->ammo[1] = 1;
    Bullet* b = fire(1, 0);
    fly(b, 200);
    EXPECT_EQ(+b->state, BULLET_KILLED);
    EXPECT_LE(+target->hit_points, 0);
    Bullet* shot = fire(0, 180);
    ASSERT_NE(shot, nullptr);
    shot->life = INT32_MIN;
    game_timer.turns = 1;
    update_bullet(shot);
    EXPECT_EQ(+shot->life, INT32_MAX);
}

TEST_F(Weapons, TheBlast) {
    // The hero takes half damage through apply_blast_damage's second call:
    // at 10 from a blast of radius 25, 75 gives truncate(5 / 25 x 75) = 15.
    hero->position = Vector{130, 80, 0};  // before the pillar at 100..160
    struct HeroCase {
        Vector point;
        int damage;
        float radius;
        int taken;
    } hero_cases[] = {
        {{140, 80, 1}, 75, 25, 15},    {{140, 80, 1}, 50, 25, 10}, {{140, 80, 1}, 150, 25, 15},
        {{143, 80, 1}, 75, 25, -1},    // 2 x 13 is beyond the radius
        {{130, 180, 1}, 75, 1000, -1}, // behind the pillar
    };
    for (const HeroCase& c : hero_cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y << " " << c.damage);
        EXPECT_EQ(blast_hero_damage(&c.point, c.damage, c.radius), c.taken);
    }
    // A box: its reach, a wall between, and the source alien in full.
    const float box[6] = {300, 300, 0, 302, 302, 2};
    Vector centre, point{311, 301, 1};
    float reach2;
    int d = compute_blast_damage(box, &centre, &point, 150, 25, &reach2);
    EXPECT_EQ(+centre.x, 301.0f);
    EXPECT_FLOAT_EQ(reach2, 100.0f - 3.0f);
    EXPECT_EQ(d, int((25 - std::sqrt(97.0f)) / 25 * 150));
    const float behind[6] = {128, 170, 0, 132, 174, 4};
    Vector front{130, 80, 2};
    EXPECT_EQ(compute_blast_damage(behind, &centre, &front, 150, 200, &reach2), 0) << "the pillar";
    Alien* source = alien_at_point({130, 172, 2}, 1000);
    Alien* other = alien_at_point({130, 90, 2}, 1000);
    apply_blast_damage(&front, 150, 200, 1, source, BLAST_ALIENS, -7);
    EXPECT_EQ(+source->hit_points, 850);
    EXPECT_LT(+other->hit_points, 1000);
    EXPECT_EQ(+other->hit_kind, -7);
}

TEST_F(Weapons, RaysMeetFloorsAndAliens) {
    Vector from{400, 300, 50}, down{0, 0, -1}, out;
    Alien* alien = nullptr;
    const Triangle* polygon = nullptr;
    EXPECT_EQ(trace_ray(&from, &down, 100, &out, &alien, &polygon, TRACE_RAY_WORLD, 0, 0), 1);
    EXPECT_NEAR(+out.z, 0.0f, 1e-3);
    EXPECT_NE(polygon, nullptr);
    EXPECT_EQ(trace_ray(&from, &down, 10, &out, &alien, &polygon, TRACE_RAY_WORLD, 0, 0), 0);
    EXPECT_EQ(+out.z, 40.0f) << "the end";
    Vector slow{0, 0, -2};
    EXPECT_EQ(trace_ray(&from, &slow, 40, &out, &alien, &polygon, TRACE_RAY_WORLD | TRACE_RAY_UNIT_LENGTH, 0, 0), 0);
    EXPECT_EQ(+out.z, 10.0f) << "the length in units";
    Alien* box = alien_at_point({400, 300, 30});
    EXPECT_EQ(trace_ray(&from, &down, 100, &out, &alien, &polygon, TRACE_RAY_ALIENS, 0, 0), 1);
    EXPECT_EQ(alien, box);
    box->flags[0] |= 0x20;
    EXPECT_EQ(trace_ray(&from, &down, 100, &out, &alien, &polygon, TRACE_RAY_ALIENS, 0x30, 0), 0);
    box->flags[0] = 0;
    // The world wins over an alien.
    EXPECT_EQ(trace_ray(&from, &down, 100, &out, &alien, &polygon, TRACE_RAY_ALIENS | TRACE_RAY_WORLD, 0, 0), 1);
    EXPECT_EQ(alien, nullptr);
    // The aim point needs open sky: the room's ceiling is above.
    camera->view_matrix = Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0}};  // looking straight down
    Vector aim;
    EXPECT_EQ(trace_aim_point(&aim), 0);
    // Under open sky: a floor slab alone. The point is one unit back toward
    // the eye.
    Room open;
    room_block(open, {0, 0, -10}, {800, 600, 0}, {-10}, {-11});
    BuiltRoom slab(open);
    arenas[0].nodes = slab.nodes();
    arenas[0].triangles = slab.triangles();
    arenas[0].vertices = slab.vertices();
    ASSERT_EQ(trace_aim_point(&aim), 1);
    EXPECT_NEAR(aim.z, 1.0f, 1e-3);
    hero->item_use_restricted = 1;
    EXPECT_EQ(trace_aim_point(&aim), 0);
    arenas[0].nodes = room.nodes();
    arenas[0].triangles = room.triangles();
    arenas[0].vertices = room.vertices();
}

// An ended shot shows the grenade animation (none in this level) from its
// frame counter, which a save brings back as any word.
TEST_F(Weapons, InsetFillsByState) {
    struct Case {
        int32_t state, life;
        int colour;  // -1: nothing drawn
        int32_t anim_counter;
    } cases[] = {{BULLET_FREE, 0, 0, 0}, {BULLET_HIT, 0, 60, 0}, {BULLET_KILLED, 0, 244, 0}, {BULLET_EXPLODED, 0, 244, 0},
                 {BULLET_HIT, 5, -1, 0}, {BULLET_ENDED, 0, -1, INT32_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        memset(ViewBuffer, 7, VIEW_BYTES);
        for (int i = 0; i < MAX_BULLETS; i++) bullets[i] = Bullet{};
        bullets[1].state = c.state;
        bullets[1].life = c.life;
        bullets[1].linger = 10;
        bullets[1].anim_counter = c.anim_counter;
        draw_inset_views(1);
        EXPECT_EQ(ViewBuffer[0 * VIEW_PITCH + 228], c.colour < 0 ? 7 : c.colour);
        EXPECT_EQ(ViewBuffer[69 * VIEW_PITCH + 367], c.colour < 0 ? 7 : c.colour);
        EXPECT_EQ(ViewBuffer[70 * VIEW_PITCH + 367], 7);
        EXPECT_EQ(ViewBuffer[10 * VIEW_PITCH + 72], 0) << "slot 0 is free";
    }
}

// A camera at (400, 300, 50) looking along +x: camera x is -y, y is -z,
// z the distance ahead.
void look_along_x() {
    camera->view_matrix = Matrix{{0, -1, 0, 300, 0, 0, -1, 50, 1, 0, 0, -400}};
}

// A live inset view (a projectile still flying) is drawn in the first pass:
// the arena seen from the projectile's eye fills the slot's window and
// nothing outside it; the main camera comes back as it was.
TEST_F(Weapons, ALiveInsetDrawsTheArenaInItsWindow) {
    for (int i = 0; i < MAX_BULLETS; i++) bullets[i] = Bullet{};
    Bullet* b = &bullets[2];
    b->state = BULLET_FLYING;
    b->life = 20;
    b->heading = 0;
    b->inset_eye = Vector{400, 300, 50};
    b->inset_zoom = 2.0f;
    b->position = Vector{410, 300, 50};
    look_along_x();
    const Camera before = *camera;
    memset(ViewBuffer, 7, VIEW_BYTES);
    draw_inset_views(1);
    EXPECT_EQ(ViewBuffer[40 * VIEW_PITCH + 450], 7) << "a live view waits for the first pass";
    EXPECT_EQ(ViewBuffer[40 * VIEW_PITCH + 141], 0) << "the free slots' windows are filled then";
    memset(ViewBuffer, 7, VIEW_BYTES);
    draw_inset_views(0);
    int inside = 0, outside = 0;
    for (int y = 0; y < VIEW_HEIGHT; y++)
        for (int x = 0; x < VIEW_WIDTH; x++) {
            const bool in = x >= 384 && x <= 523 && y >= 10 && y <= 79;
            (in ? inside : outside) += ViewBuffer[y * VIEW_PITCH + x] != 7;
        }
    EXPECT_GT(inside, 140 * 70 / 2) << "the window is drawn";
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(memcmp(camera, &before, sizeof before), 0) << "the main camera is back";
    EXPECT_EQ(hero->current_arena.get(), &arenas[0]);
    EXPECT_EQ(current_projection(), 0);
}

// The flying projectile's place on the screen: its world box from its
// type's parts at full size for the plain shot, half size otherwise, the
// screen rectangle of the box and its depth range; drawn only when that
// rectangle meets the view.
TEST_F(Weapons, AFlyingProjectileIsPlacedAndDrawnInTheView) {
    set_projection(0);
    look_along_x();
    struct Case {
        int kind;
        float half;  // of the box
    } cases[] = {{0, 2.0f}, {1, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Bullet* b = &bullets[0];
        *b = Bullet{};
        b->state = BULLET_FLYING;
        b->flight_kind = c.kind;
        b->type = type(1, "SHOT");
        b->position = Vector{450, 300, 50};
        prepare_bullet_draw(b);
        EXPECT_NEAR(b->world_box[0], 450 - c.half, 1e-4);
        EXPECT_NEAR(b->world_box[4], 300 + c.half, 1e-4);
        EXPECT_NEAR(b->world_box[5], 50 + c.half, 1e-4);
        EXPECT_NEAR(b->depth_range[0], 50 - c.half, 1e-4);
        EXPECT_NEAR(b->depth_range[1], 50 + c.half, 1e-4);
        // Straight ahead: the rectangle about the view's centre.
        EXPECT_LT(b->screen_rect[0], 300);
        EXPECT_GT(b->screen_rect[2], 300);
        EXPECT_LT(b->screen_rect[1], 180);
        EXPECT_GT(b->screen_rect[3], 180);
        EXPECT_LT(b->screen_rect[2] - b->screen_rect[0], 60);
    }
    // Drawn: a piece of the cube lands on the view's centre.
    const int32_t sort = game_state.render_switch_a;
    game_state.render_switch_a = 0;
    memset(ViewBuffer, 7, VIEW_BYTES);
    ViewObject o{};
    o.number = 0;
    draw_bullet(&o);
    EXPECT_NE(ViewBuffer[180 * VIEW_PITCH + 300], 7);
    // Behind the eye it is left out.
    memset(ViewBuffer, 7, VIEW_BYTES);
    bullets[0].position = Vector{300, 300, 50};
    prepare_bullet_draw(&bullets[0]);
    draw_bullet(&o);
    for (int y = 0; y < VIEW_HEIGHT; y += 4)
        for (int x = 0; x < VIEW_WIDTH; x += 4) ASSERT_EQ(ViewBuffer[y * VIEW_PITCH + x], 7) << x << "," << y;
    game_state.render_switch_a = sort;
}

// A projectile or camera restored far past any screen, or at no number: the
// screen bounds hold integers within the reach of a screen position (or
// none, when no corner is a number), so the test against the view cannot
// overflow and nothing off the view is drawn.
TEST_F(Weapons, AProjectileProjectedBeyondEveryScreenIsBoundedWithinReach) {
    set_projection(0);
    const float NaN = std::nanf(""), INF = INFINITY;
    const Matrix along_x = {{0, -1, 0, 300, 0, 0, -1, 50, 1, 0, 0, -400}};
    Matrix far_eye = along_x;
    far_eye.m[3] = 3e38f;  // the camera's distance restored at -3e38
    const Matrix zoom_zero = view_zoomed_to_negative_zero(along_x, 2.0f);
    struct Case {
        const char* what;
        Vector at;
        Matrix view;
    } cases[] = {
        {"y at 3e38", {450, 3e38f, 50}, along_x},  {"y at -3e38", {450, -3e38f, 50}, along_x},
        {"z at 3e38", {450, 300, 3e38f}, along_x}, {"y no number", {450, NaN, 50}, along_x},
        {"x infinite", {INF, 300, 50}, along_x},   {"the eye at 3e38", {450, 300, 50}, far_eye},
        {"a zoom of -0.0", {450, 300, 50}, zoom_zero},
    };
    const int32_t sort = game_state.render_switch_a;
    game_state.render_switch_a = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera->view_matrix = c.view;
        Bullet* b = &bullets[0];
        *b = Bullet{};
        b->state = BULLET_FLYING;
        b->type = type(1, "SHOT");
        b->position = c.at;
        prepare_bullet_draw(b);
        for (int k = 0; k < 4; k++) {
            const int32_t v = b->screen_rect[k];
            if (v == 999999 || v == -999999) continue;
            EXPECT_GE(v, -32768) << k;
            EXPECT_LE(v, 32768) << k;
        }
        memset(ViewBuffer, 7, VIEW_BYTES);
        ViewObject o{};
        draw_bullet(&o);
        EXPECT_EQ(vertices_in_use(), 0);
    }
    game_state.render_switch_a = sort;
}

TEST_F(Weapons, NumberedNamesAndFlightCodes) {
    struct Case {
        const char* name;
        const char* prefix;
        int pos, match;
    } cases[] = {{"XG1_ARM3", "XG1_ARM", 7, 1}, {"XG1_ARM", "XG1_ARM", 7, 0}, {"XG1_LEGX", "XG1_", 7, 0},
                 {"XG2_ARM3", "XG1_", 7, 0},   {"A1", "", 1, 1},            {"A1", "A", -1, 0}};
    for (const Case& c : cases) EXPECT_EQ(match_numbered_name(c.name, c.prefix, c.pos), c.match) << c.name;
    for (int code = 0; code < 4; code++) EXPECT_EQ(get_bullet_callback_code(get_bullet_callback(code)), code);
    EXPECT_EQ(get_bullet_callback_code(nullptr), 0);
    EXPECT_EQ(get_bullet_callback(9), get_bullet_callback(0));
    // Types come back by flight kind.
    Bullet b{};
    b.state = BULLET_FLYING;
    b.flight_kind = 3;
    type(7, "SW_HGREN");
    rebind_bullet_type(&b);
    EXPECT_EQ(b.type.get(), &EnemyTypeTable[7]);
    b.flight_kind = 0;
    rebind_bullet_type(&b);
    EXPECT_EQ(b.type.get(), &EnemyTypeTable[1]);
}

}  // namespace
