// draw_arena end to end on a built room: painter's order, coverage and every
// visible triangle drawn from several eye points; and the view object list
// it builds (the hero, aliens and their lines, effect objects, the limit of
// MaxObjects, the hotspot boxes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/memblock.h"
#include "tests/main/render/alien_draws.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/player.h"
#include "main/render/arena.h"
#include "main/render/bsp.h"
#include "main/render/sortlist.h"
#include "main/render/vertex.h"
#include "share/allocenm.h"
#include "share/loadmats.h"
#include "tests/main/app/applog.h"
#include "tests/main/render/debug_boxes.h"
#include "tests/main/render/room_fixture.h"
#include "tests/support/model_type.h"
#include "tests/support/record.h"

// Filled by the two wraps during draw_arena and read by the tests after it returns. Entries pile
// up across draws, so a test that draws more than once clears the vector before each draw it wants
// to judge.
std::vector<AlienDraw> alien_draws;
// The linker finds the wraps by name: extern "C" keeps "__wrap_" plus the mangled name of the
// call-back exactly as spelt. A change to a call-back's name or parameters changes its mangled
// name, so this name has to change with it. The entry is stored by value, so the tests do not
// depend on how long the drawer keeps its own.
extern "C" void __wrap__Z10draw_alienP10ViewObject(ViewObject* o) { alien_draws.push_back({"alien", *o}); }
extern "C" void __wrap__Z17draw_sprite_alienP10ViewObject(ViewObject* o) { alien_draws.push_back({"sprite", *o}); }

namespace {

// Size of the painted view in pixels. The coverage check wants every one of the W * H pixels
// painted, so these must agree with the view that set_projection(0) gives.
constexpr int W = 600, H = 360;

// The view as the recorded flat fills paint it, by pixel centres, with the
// depth of each pixel's last paint: painting a farther surface over a nearer
// one is counted.
struct Paint {
    // Colour 0 means not painted yet; the triangles' colours start at 1, so the two cannot be
    // confused.
    std::vector<int> colour = std::vector<int>(W * H, 0);
    // Starts farther than anything in the room, so a pixel's first paint never counts as farther
    // over nearer.
    std::vector<double> depth = std::vector<double>(W * H, 1e30);
    int farther_over_nearer = 0;

    // Paints one recorded triangle by testing each pixel centre in its bounding box against
    // barycentric weights. The depth at a pixel comes from interpolating 1/z, which is linear
    // across the screen while z itself is not.
    void fill(const DrawCall& c) {
        double x[3], y[3], iz[3];
        for (int i = 0; i < 3; i++) x[i] = c.v[i].sx, y[i] = c.v[i].sy, iz[i] = 1.0 / c.v[i].z;
        // Twice the signed area. Dividing the weights by it makes them positive inside the
        // triangle for either winding; a triangle seen edge-on has no area and is left out before
        // that division.
        double area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
        if (area == 0) return;
        int x0 = std::max(0, int(std::floor(std::min({x[0], x[1], x[2]}))));
        int x1 = std::min(W - 1, int(std::ceil(std::max({x[0], x[1], x[2]}))));
        int y0 = std::max(0, int(std::floor(std::min({y[0], y[1], y[2]}))));
        int y1 = std::min(H - 1, int(std::ceil(std::max({y[0], y[1], y[2]}))));
        for (int py = y0; py <= y1; py++)
            for (int px = x0; px <= x1; px++) {
                double cx = px + 0.5, cy = py + 0.5, w[3];
                // Weight i belongs to corner i and is measured from the opposite edge. For corners
                // (0,0), (4,0), (0,4) the area is 16, and the centre (0.5,0.5) gets 12/16, 2/16
                // and 2/16, which add up to 1.
                for (int i = 0; i < 3; i++) {
                    int a = (i + 1) % 3, b = (i + 2) % 3;
                    w[i] = ((x[b] - x[a]) * (cy - y[a]) - (y[b] - y[a]) * (cx - x[a])) / area;
                }
                // The small negative margin lets a centre on a shared edge belong to both
                // triangles, so rounding leaves no false gap between neighbours.
                if (w[0] < -1e-9 || w[1] < -1e-9 || w[2] < -1e-9) continue;
                double z = 1.0 / (w[0] * iz[0] + w[1] * iz[1] + w[2] * iz[2]);
                int at = py * W + px;
                // The slack keeps surfaces that meet at an edge from counting as out of order:
                // over a pixel at depth 200, only a paint beyond about 200.021 is counted.
                if (z > depth[at] * (1 + 1e-4) + 1e-3) farther_over_nearer++;
                // The last paint wins even when it is farther, as it would on a real screen, so
                // later fills are compared with what is visible at that moment.
                depth[at] = z;
                colour[at] = c.value;
            }
    }
};

// Gives each test a zeroed arena holding the built room, a camera of its own and a cleared hero
// record. The members are set up before SetUp runs, so old_camera and old_mode hold the values
// from before the test.
struct DrawArenaTest : ::testing::Test {
    AppLogDir logdir{"arena"};
    BuiltRoom room{test_room()};
    Arena* arena = static_cast<Arena*>(space_calloc(sizeof(Arena)));
    Camera* cam = static_cast<Camera*>(space_calloc(sizeof(Camera)));
    Damp* hero = hero_record();
    Camera* old_camera = camera;
    int old_mode = game_state.development_mode;

    void SetUp() override {
        // The memory block and the view buffer are made once and stay for later tests in the same
        // process; only the vertex pool is reset each time.
        if (!memblock.base) {
            memblock.units = 64;
            init_memblock();
        }
        if (!ViewBuffer) alloc_view_buffer();
        init_vertex_pool();
        reset_vertex_pool();
        set_projection(0);
        draw_this_frame = 1;
        game_state.render_switch_a = game_state.render_switch_b = 1;
        game_state.development_mode = 0;
        // Every triangle its own flat colour: triangle i draws colour i + 1.
        for (int i = 0; i < room.triangle_count(); i++) room.triangles()[i].color_code = int16_t(-1 - i);
        // The codes set above are negative and show up in the draw record with the sign turned:
        // code -1 on triangle 0 is recorded as value 1.
        set_arena_mesh(arena, room.mesh);
        // The hero record is not allocated by the fixture, so it is wiped here to drop what an
        // earlier test left. With current_arena null he makes no entry until a test places him.
        memset(static_cast<void*>(hero), 0, sizeof(Damp));
        camera = cam;
        look(Vector{300, 300, 150}, 0, 0);
        clear_draw_record();
        alien_draws.clear();
    }
    void TearDown() override {
        // The global camera must stop pointing at cam before cam is freed below.
        camera = old_camera;
        game_state.development_mode = old_mode;
        show_hotspot_boxes = 0;
        space_free(arena);
        space_free(cam);
    }
    void look(Vector eye, float heading, float pitch) {
        // The eye and the view matrix are set together so that they describe the same viewpoint;
        // some tests later replace the matrix alone.
        cam->eye = eye;
        cam->view_matrix = look_view(eye, heading, pitch);
    }
};

TEST_F(DrawArenaTest, RoomFromInsideIsCoveredFarToNearWithEveryVisibleTriangle) {
    struct Eye {
        Vector at;
        float heading, pitch;
    } eyes[] = {
        {{300, 300, 150}, 0, 0},    {{300, 300, 150}, 90, -20}, {{300, 300, 150}, 200, 25},
        {{700, 100, 250}, 135, -30}, {{600, 450, 200}, 250, -60}, {{50, 550, 40}, 300, 5},
        {{420, 300, 20}, 60, 10},    {{200, 130, 100}, 180, 0},  {{440, 460, 100}, 0, -89},
    };
    for (const Eye& e : eyes) {
        SCOPED_TRACE(std::to_string(e.at.x) + ", " + std::to_string(e.at.y) + ", " + std::to_string(e.at.z) +
                     " heading " + std::to_string(e.heading));
        look(e.at, e.heading, e.pitch);
        clear_draw_record();
        draw_arena(arena);
        EXPECT_EQ(vertices_in_use(), 0);
        Paint paint;
        // Indexed by colour, so triangle i counts in fills[i + 1] and slot 0 stays unused. The
        // range assertions in the loop come before the indexing and keep it in bounds.
        std::vector<int> fills(room.triangle_count() + 1, 0);
        for (const DrawCall& c : draw_record) {
            ASSERT_EQ(c.kind, DrawKind::flat);
            ASSERT_GE(c.value, 1);
            ASSERT_LE(c.value, room.triangle_count());
            fills[c.value]++;
            paint.fill(c);
        }
        EXPECT_EQ(paint.farther_over_nearer, 0) << "far to near";
        int uncovered = 0;
        for (int c : paint.colour) uncovered += c == 0;
        EXPECT_EQ(uncovered, 0) << "the whole view";
        // Each triangle wholly in view is drawn once when it faces the eye
        // and never when it faces away.
        for (int i = 0; i < room.triangle_count(); i++) {
            Triangle t = room.triangles()[i];
            bool inside = true;
            // The outcodes are those the draw just made left in the arena, so this must run before
            // the next eye is drawn. Only triangles with all three corners in view are judged.
            for (uint16_t v : t.vertex) inside &= arena->screen_vertices[v].outcode == 0;
            if (!inside) continue;
            Vector a = room.vertices()[t.vertex[0]], b = room.vertices()[t.vertex[1]], c = room.vertices()[t.vertex[2]];
            Vector u{c.x - a.x, c.y - a.y, c.z - a.z}, w{b.x - a.x, b.y - a.y, b.z - a.z};
            // This is (c - a) x (b - a), the reverse of the usual order. With a at the origin, b =
            // (1,0,0) and c = (0,1,0) it gives (0,0,-1), so that face is seen from below.
            Vector n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
            // Positive when the eye is on the side the normal points to. Zero, the eye in the
            // triangle's own plane, counts as facing away.
            double facing = n.x * (e.at.x - a.x) + n.y * (e.at.y - a.y) + n.z * (e.at.z - a.z);
            EXPECT_EQ(fills[i + 1], facing > 0 ? 1 : 0) << "triangle " << i;
            // The faces drawn run clockwise on the screen, as front faces do.
            const ScreenVertex* sv = arena->screen_vertices;
            EXPECT_EQ(is_front_facing(&sv[t.vertex[0]], &sv[t.vertex[1]], &sv[t.vertex[2]]), facing > 0)
                << "winding of triangle " << i;
        }
    }
}

TEST_F(DrawArenaTest, HeroEntry) {
    Vector feet{300, 400, 0};
    struct Case {
        const char* what;
        bool in_arena;
        int sniper, phase;
        uint32_t ride;
        bool ridden;
        int gliding, lifted;
        bool drawn;
    } cases[] = {
        {"in its arena", true, 0, 0, 0, false, 0, 0, true},
        {"in another arena", false, 0, 0, 0, false, 0, 0, false},
        {"scope on and running", true, 1, 3, 0, false, 0, 0, false},
        {"scope on, fading in", true, 1, 2, 0, false, 0, 0, true},
        {"riding a vehicle", true, 0, 0, RIDE_VEHICLE, true, 0, 0, false},
        {"on the bomb ride", true, 0, 0, RIDE_BOMB, true, 0, 0, false},
        // The ride flags outlive the ride: let off, he is seen again.
        {"let off a vehicle", true, 0, 0, RIDE_VEHICLE, false, 0, 0, true},
        {"let off the bomb ride", true, 0, 0, RIDE_BOMB, false, 0, 0, true},
        {"on a snowboard", true, 0, 0, RIDE_SNOWBOARD, true, 0, 0, true},
        {"gliding", true, 0, 0, 0, false, 1, 0, true},
        {"lifted off by the tornado", true, 0, 0, 0, false, 0, 1, true},
    };
    // Stands in for whatever the hero rides. Only the cases marked ridden point held_alien at it,
    // which separates a ride in progress from ride flags left over.
    Alien* mount = static_cast<Alien*>(space_calloc(sizeof(Alien)));
    for (const Case& k : cases) {
        memset(static_cast<void*>(hero), 0, sizeof(Damp));
        hero->held_alien = k.ridden ? mount : nullptr;
        hero->position = feet;
        const float box[6] = {290, 390, 0, 310, 410, 30};
        for (int i = 0; i < 6; i++) hero->box[i] = box[i];
        hero->current_arena = k.in_arena ? arena : nullptr;
        hero->sniper_mode = k.sniper;
        hero->scope_phase = k.phase;
        hero->ride_flags = k.ride;
        hero->gliding = k.gliding;
        hero->lifted_off = k.lifted;
        // A marker value: a draw that places the sprite overwrites it, while the tornado case
        // expects it to survive.
        hero->sprite_x = hero->sprite_y = -5;
        // The hero's call-back shows itself: it takes the state over and
        // draws the entry's box with the development boxes on.
        hero->anim_state = 100;
        hero->dev_boxes = 1;
        hero_sprite_depth = -1;
        alien_draws.clear();
        WatchDebugBoxes watch;
        draw_arena(arena);
        // drawn_state is 0 after the wipe and becomes 100 only if the hero's call-back ran, so it
        // tells whether his entry was listed and drawn.
        ASSERT_EQ(hero->drawn_state, k.drawn ? 100 : 0) << k.what;
        if (!k.drawn) continue;
        ASSERT_EQ(watch.boxes().size(), 1u) << k.what;
        // Gliding raises the top of the entry's box by 8 units, from 30 to 38; the other cases
        // keep the box as given.
        EXPECT_EQ(watch.boxes()[0].max.z, k.gliding ? 38.0f : 30.0f) << k.what;
        EXPECT_EQ(watch.boxes()[0].min.x, 290.0f);
        ScreenVertex sv;
        Matrix v = cam->view_matrix;
        transform_vertex(&v, &feet, &sv);
        EXPECT_EQ(hero_sprite_depth, sv.z) << k.what;
        EXPECT_EQ(hero->screen.sx, sv.sx);
        EXPECT_EQ(hero->sprite_x, k.lifted ? -5 : int32_t(sv.sx)) << k.what;
        // A point one unit above the feet: the difference in screen y between the two, cut to an
        // integer, is the expected scale.
        Vector up{feet.x, feet.y, feet.z + 1};
        ScreenVertex su;
        transform_vertex(&v, &up, &su);
        EXPECT_EQ(hero->pixels_per_unit, int32_t(su.sy - sv.sy)) << k.what;
    }
    // The hero record outlives this test, so the pointer goes before the memory it points to.
    hero->held_alien = nullptr;
    space_free(mount);
}

// The view matrix a zoom gives: its x and y rows over the zoom, as the
// camera's scales are (a zoom of -0.0 gives infinite rows).
Matrix zoomed(Matrix m, float zoom) {
    // Elements 0 to 7 are the x and y rows with their translations; the z row is left alone, so
    // depth does not change. A zoom of 2 leaves the matrix as it was and a zoom of 4 halves both
    // rows.
    for (int k = 0; k < 8; k++) m.m[k] *= 2.0f / zoom;
    return m;
}

// A hero or a camera restored far past any screen, or at no number: the
// entry stays (the hero still animates) and the sprite's anchor and scale
// are integers that later sums cannot overflow; an anchor on the screen is
// the plain truncation.
TEST_F(DrawArenaTest, AHeroProjectedBeyondEveryScreenKeepsHisAnchorOffIt) {
    const float NaN = std::nanf(""), INF = INFINITY;
    const Matrix plain = look_view({300, 300, 150}, 0, 0);
    struct Case {
        const char* what;
        Vector feet;
        Matrix view;
    } cases[] = {
        {"on the screen", {400, 300, 100}, plain},
        {"y at 3e38", {400, 3e38f, 100}, plain},
        {"y at -3e38", {400, -3e38f, 100}, plain},
        {"z at 3e38", {400, 300, 3e38f}, plain},
        {"x at 3e38, straight ahead", {3e38f, 300, 100}, plain},
        {"x at -3e38, behind", {-3e38f, 300, 100}, plain},
        {"y no number", {400, NaN, 100}, plain},
        {"z infinite", {400, 300, -INF}, plain},
        {"the eye at 3e38", {400, 300, 100}, look_view({300, 300, 3e38f}, 0, 0)},
        {"a zoom of -0.0", {400, 300, 100}, zoomed(plain, -0.0f)},
        {"a zoom of 1e-38", {400, 310, 100}, zoomed(plain, 1e-38f)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        memset(static_cast<void*>(hero), 0, sizeof(Damp));
        hero->position = k.feet;
        // The box places the entry in the room whatever the position.
        const float box[6] = {390, 290, 90, 410, 310, 130};
        for (int i = 0; i < 6; i++) hero->box[i] = box[i];
        hero->current_arena = arena;
        hero->anim_state = 100;
        hero->pixels_per_unit = -7;
        cam->view_matrix = k.view;
        draw_arena(arena);
        // Proof that the call-back ran; without it the range checks below could pass on the values
        // set before the draw.
        EXPECT_EQ(hero->drawn_state, 100) << "the hero's entry was taken";
        EXPECT_GE(hero->sprite_x, -32768);
        EXPECT_LE(hero->sprite_x, 32768);
        EXPECT_GE(hero->sprite_y, -32768);
        EXPECT_LE(hero->sprite_y, 32768);
        // Twice the anchor's range, the most that two values within 32768 of zero can differ.
        EXPECT_GE(hero->pixels_per_unit, -65536);
        EXPECT_LE(hero->pixels_per_unit, 65536);
        ScreenVertex sv;
        transform_vertex(&k.view, &k.feet, &sv);
        // Comparisons with NaN are false, so this skips coordinates that are no number as well as
        // huge ones, for which the conversion to int32_t would be undefined. The limit lies inside
        // 32768, clear of the bound checked above.
        if (std::fabs(sv.sx) < 30000 && std::fabs(sv.sy) < 30000) {
            EXPECT_EQ(hero->sprite_x, int32_t(sv.sx));
            EXPECT_EQ(hero->sprite_y, int32_t(sv.sy));
        }
    }
}

// Effect objects drawn by a call-back of the test.
int chunk_draws;
// Only counts, so a test must set chunk_draws to 0 before the draw it measures.
void count_chunk(ViewObject*) { chunk_draws++; }

// Links count chunks into the arena's list as a ring closed by the arena's own list head. The
// destructor frees the chunks but does not touch the arena, so the tests clear first and last
// themselves.
struct ChunkRing {
    Chunk* chunks;
    int n;
    ChunkRing(Arena* a, int count, ChunkDrawFn draw, Vector at) : n(count) {
        chunks = static_cast<Chunk*>(space_calloc(size_t(count) * sizeof(Chunk)));
        // The list head is used as if it were a chunk: the last chunk's next and the first chunk's
        // prev lead back to it, which marks the end of a walk. With a count of 0, first and last
        // both point at the head itself.
        Chunk* sentinel = reinterpret_cast<Chunk*>(&a->chunks);
        for (int i = 0; i < count; i++) {
            Chunk& c = chunks[i];
            c.next = i + 1 < count ? &chunks[i + 1] : sentinel;
            c.prev = i ? &chunks[i - 1] : sentinel;
            c.section = a;
            c.draw = cb32<ChunkDrawFn>::of(draw);
            // An unrotated matrix with the position in its fourth column. Each chunk sits 0.1
            // further along x, so 200 of them run from 500 to 519.9.
            Matrix m = {{1, 0, 0, at.x + i * 0.1f, 0, 1, 0, at.y, 0, 0, 1, at.z}};
            c.matrix = m;
            c.box_min = {-1, -2, -3};
            c.box_max = {1, 2, 3};
        }
        a->chunks.first = count ? &chunks[0] : sentinel;
        a->chunks.last = count ? &chunks[count - 1] : sentinel;
        a->chunks.owner = a;
    }
    ~ChunkRing() { space_free(chunks); }
};

TEST_F(DrawArenaTest, EffectObjectsUpToMaxObjects) {
    // Nine more than the limit. The hero is in no arena and no aliens run, so all 191 places go to
    // chunks, and with development mode off the surplus is dropped quietly.
    ChunkRing ring(arena, 200, count_chunk, {500, 300, 150});
    chunk_draws = 0;
    draw_arena(arena);
    EXPECT_EQ(chunk_draws, MaxObjects) << "the first 191, the rest dropped";
    arena->chunks.first = arena->chunks.last = nullptr;
}

ViewObject last_chunk_entry;
// Keeps the entry by value so that it can be examined once draw_arena has returned.
void keep_chunk(ViewObject* o) {
    chunk_draws++;
    last_chunk_entry = *o;
}

TEST_F(DrawArenaTest, EffectObjectEntries) {
    ChunkRing ring(arena, 1, keep_chunk, {500, 320, 140});
    chunk_draws = 0;
    draw_arena(arena);
    ASSERT_EQ(chunk_draws, 1);
    const ViewObject& o = last_chunk_entry;
    EXPECT_EQ(o.flags, VO_SORT_ITEM);
    EXPECT_EQ(o.object, static_cast<void*>(&ring.chunks[0]));
    // The position (500,320,140) with the chunk's box of 1, 2 and 3 units to either side.
    const float box[6] = {499, 318, 137, 501, 322, 143};
    for (int k = 0; k < 6; k++) EXPECT_EQ(o.box[k], box[k]) << k;
    // The eye is at x = 300 looking along +x, so a chunk at x = 500 is 200 deep.
    EXPECT_NEAR(o.depth, 200, 1e-3) << "the camera z of its position";
    // Flying pieces are drawn by their parts, not as one sort item: one
    // without a part draws nothing and is passed over.
    ChunkRing pieces(arena, 1, draw_piece_chunk, {500, 320, 140});
    // The second ring has replaced the first as the arena's list; the first ring's chunk stays
    // allocated but is no longer reached.
    draw_arena(arena);
    EXPECT_EQ(vertices_in_use(), 0);
    arena->chunks.first = arena->chunks.last = nullptr;
}

TEST_F(DrawArenaTest, OverflowIsFatalInDevelopmentMode) {
    // One more than the 191 places, the smallest count that overflows.
    ChunkRing ring(arena, 192, count_chunk, {500, 300, 150});
    game_state.development_mode = 1;
    // The draw runs in a child process, which must exit with this code and message. The test
    // itself carries on with its own memory unchanged, so the list still has to be cleared.
    EXPECT_EXIT(draw_arena(arena), ::testing::ExitedWithCode(EXIT_999), "Overflowed MaxObjects in draw_arena");
    arena->chunks.first = arena->chunks.last = nullptr;
}

// Aliens of a type of five real box parts, each 10 units wide about the
// alien's position.
struct AlienSet {
    std::vector<Alien*> aliens;
    // Declared before type, which is read from it, and destroyed after the destructor body has
    // freed the aliens that point to that type.
    ModelType model{box_parts(5, {-5, -5, -5}, {5, 5, 5})};
    EnemyType* type = model.type;
    // Puts the alien at the head of the arena's list, so the list runs in reverse order of adding.
    // The set frees its aliens when it goes out of scope, and the tests empty arena->aliens for
    // that reason.
    Alien* add(Arena* a, Vector at) {
        Alien* x = static_cast<Alien*>(space_calloc(sizeof(Alien)));
        x->in_use = 1;
        x->type = type;
        // Neither 0 nor ALIEN_SPRITE_TYPE, the two type indexes that AlienEntries expects to
        // become single sort items.
        x->type_index = 3;
        x->scale = 1;
        x->flags[0] = ALIEN_NO_SPIN;
        x->position = at;
        x->next = a->aliens;
        a->aliens = x;
        aliens.push_back(x);
        return x;
    }
    ~AlienSet() {
        for (Alien* a : aliens) space_free(a);
    }
};

TEST_F(DrawArenaTest, AlienEntries) {
    hero->aliens_active = 1;
    AlienSet set;
    Alien* plain = set.add(arena, {500, 280, 150});
    // Five parts make the mask 0x1f; hiding part 1 leaves 0x1d. Bit 7 names no part of this model
    // and must change nothing.
    plain->hidden_parts = 1u << 1 | 1u << 7;
    Alien* whole = set.add(arena, {500, 300, 150});
    whole->flags[1] = 0x80;  // not split at planes
    Alien* sprite = set.add(arena, {500, 320, 150});
    sprite->type_index = ALIEN_SPRITE_TYPE;
    Alien* zero = set.add(arena, {500, 340, 150});
    zero->type_index = 0;
    Alien* hidden = set.add(arena, {500, 360, 150});
    hidden->flags[0] = ALIEN_HIDDEN;
    Alien* unused = set.add(arena, {500, 380, 150});
    unused->in_use = 0;
    Alien* board = set.add(arena, {500, 400, 150});
    // Unlike the other aliens, the board under the hero is expected with VO_HERO_LIST and all its
    // parts.
    hero->held_alien = board;
    hero->ride_flags = RIDE_SNOWBOARD;

    draw_arena(arena);
    struct Want {
        Alien* alien;
        const char* what;
        uint32_t flags, part_mask;
    } wants[] = {
        {plain, "alien", 0, 0x1d},  // parts 0..4 less the hidden part 1
        {whole, "alien", 0, 0},
        {sprite, "sprite", VO_SORT_ITEM, 0},
        {zero, "alien", VO_SORT_ITEM, 0},
        {board, "alien", VO_HERO_LIST, 0x1f},
    };
    // Seven aliens were added; the hidden one and the one not in use give no entry.
    ASSERT_EQ(int(alien_draws.size()), 5);
    for (const Want& w : wants) {
        bool found = false;
        for (int i = 0; i < int(alien_draws.size()); i++) {
            const ViewObject& o = alien_draws[i].copy;
            // Entries are matched by alien, not by position, so the order of drawing does not
            // matter here.
            if (o.object != w.alien) continue;
            found = true;
            EXPECT_STREQ(alien_draws[i].what, w.what);
            EXPECT_EQ(o.flags, w.flags) << w.what;
            EXPECT_EQ(o.part_mask, w.part_mask) << w.what;
            EXPECT_EQ(o.depth, (w.alien->depth_range[0] + w.alien->depth_range[1]) * 0.5f);
            EXPECT_EQ(o.box[0], w.alien->world_box[0]);
            // The test never fills world_box, so a left side of 495, which is 500 less the model's
            // 5, shows that draw_arena placed the alien first.
            EXPECT_EQ(o.box[0], w.alien->position.x - 5) << "placed before it is listed";
        }
        EXPECT_TRUE(found);
    }
    // Aliens not running: no entries.
    hero->aliens_active = 0;
    alien_draws.clear();
    draw_arena(arena);
    EXPECT_EQ(int(alien_draws.size()), 0);
    arena->aliens = nullptr;
}

TEST_F(DrawArenaTest, TheAlienTheHeroStandsOnIsSplitByTheStoodOnParts) {
    hero->aliens_active = 1;
    AlienSet set;
    Alien* lift = set.add(arena, {500, 300, 150});
    // Standing on the alien, not riding it: held_alien stays null, and floor_part_mask alone
    // decides the split.
    hero->floor_object = lift;
    struct Case {
        uint32_t stood;
        std::vector<std::pair<uint32_t, uint32_t>> entries;  // part mask, flags
    } cases[] = {
        {0x03, {{0x1c, 0}, {0x03, VO_HERO_LIST}}},
        {0x1f, {{0x1f, VO_HERO_LIST}}},
        {0x00, {{0x1f, VO_HERO_LIST}}},
        {0x40, {{0x1f, VO_HERO_LIST}}},  // none of its parts
    };
    for (const Case& k : cases) {
        // Stood-on parts go to the hero's list and the rest to an ordinary entry: 0x03 out of 0x1f
        // leaves 0x1c. When the mask covers all the parts, or none the alien has, it stays whole
        // in the hero's list.
        hero->floor_part_mask = k.stood;
        alien_draws.clear();
        draw_arena(arena);
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (int i = 0; i < int(alien_draws.size()); i++)
            got.push_back({alien_draws[i].copy.part_mask, alien_draws[i].copy.flags});
        // Both sides are sorted because the test fixes which entries exist, not the order they are
        // drawn in.
        std::sort(got.begin(), got.end());
        std::vector<std::pair<uint32_t, uint32_t>> want = k.entries;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << k.stood;
    }
    arena->aliens = nullptr;
}

// Pixels of the view that lines (colours 17 to 37) lit.
int lit_pixels() {
    int lit = 0;
    for (int i = 0; i < VIEW_BYTES; i++) lit += ViewBuffer[i] >= 17 && ViewBuffer[i] <= 37;
    return lit;
}

int lines_drawn(Arena* arena) {
    // The count covers the whole buffer, so lines from an earlier draw must be wiped first.
    memset(ViewBuffer, 0, VIEW_BYTES);
    draw_arena(arena);
    return lit_pixels();
}

TEST_F(DrawArenaTest, AlienLines) {
    hero->aliens_active = 1;
    AlienSet set;
    Alien* a = set.add(arena, {500, 300, 150});
    a->line_colour = 40;
    // Four lines from anchor points 0..3 to end points 4..7, side by side:
    // the type's reference points placed with the alien.
    a->line_mask = 0xff;
    // The points are relative to the alien at (500,300,150): the lines run from x = 400 to 450 and
    // from z = 100 to 200, at y = 250, 280, 310 and 340.
    for (int i = 0; i < 4; i++) {
        set.type->ref_points[i] = {-100, -50.0f + 30 * i, -50};
        set.type->ref_points[i + 4] = {-50, -50.0f + 30 * i, 50};
    }
    int four = lines_drawn(arena);
    EXPECT_GT(four, 0);
    EXPECT_EQ(+a->ref_points[5].y, 280.0f);
    set.type->ref_points[4 + 2] = {-500, -300, -150};  // an end at the origin is no line
    int three = lines_drawn(arena);
    EXPECT_GT(three, 0);
    EXPECT_LT(three, four);
    // The lines are alike but not equally long on the screen, so the count only has to come near
    // three quarters: 400 lit pixels would allow 250 to 350.
    EXPECT_NEAR(three, four * 3 / 4, four / 8);

    // The two-line form: bit j draws line j.
    a->line_mask = 0x02;
    const float line[6] = {400, 300, 100, 450, 310, 180};
    for (int k = 0; k < 6; k++) a->lines[1][k] = line[k];
    EXPECT_GT(lines_drawn(arena), 0) << "line 1";
    a->line_mask = 0x01;  // line 0 is all zeros: from the origin, behind the eye
    EXPECT_EQ(lines_drawn(arena), 0);
    // An alien that is only placed draws no lines either.
    a->line_mask = 0x02;
    a->flags[0] = ALIEN_HIDDEN;
    alien_draws.clear();
    EXPECT_EQ(lines_drawn(arena), 0);
    EXPECT_EQ(int(alien_draws.size()), 0);
    arena->aliens = nullptr;
}

TEST_F(DrawArenaTest, HotspotBoxesWhenAsked) {
    Hotspot* spots = static_cast<Hotspot*>(space_calloc(5 * sizeof(Hotspot)));
    spots[0].type = HOTSPOT_POINT;
    spots[0].position = {10, 20, 30};
    spots[1].type = HOTSPOT_NUMBERED;
    spots[1].position = {1, 2, 3};
    spots[2].type = HOTSPOT_SHOW;
    const float b[6] = {1, 2, 3, 4, 5, 6};
    for (int k = 0; k < 6; k++) spots[2].box[k] = b[k];
    spots[3].type = HOTSPOT_GEN;
    spots[4].type = HOTSPOT_CONNECT;
    arena->hotspots = spots;
    arena->hotspot_count = 5;
    WatchDebugBoxes watch;
    // A reference to the watched list, so it shows the boxes of both draws below without being
    // fetched again.
    const std::vector<DebugBox>& boxes = WatchDebugBoxes::boxes();
    draw_arena(arena);
    EXPECT_EQ(boxes.size(), 0u);
    show_hotspot_boxes = 1;
    draw_arena(arena);
    // Five hotspots but four boxes: one of the types used here has none.
    ASSERT_EQ(boxes.size(), 4u);
    // A point hotspot's box reaches half a unit to each side and one unit up: (10,20,30) gives a
    // least x of 9.5 and a top of 31.
    EXPECT_EQ(boxes[0].min.x, 9.5f);
    EXPECT_EQ(boxes[0].max.y, 20.5f);
    EXPECT_EQ(boxes[0].max.z, 31.0f);
    // The third box is the HOTSPOT_SHOW one, drawn with its own stored corners.
    EXPECT_EQ(boxes[2].max.z, 6.0f);
    show_hotspot_boxes = 0;
    arena->hotspot_count = 0;
    space_free(spots);
}

TEST_F(DrawArenaTest, NothingWhenTheVertexPoolIsExhausted) {
    int quit = game_state.quit_requested;
    // Leaves ten vertices in the pool, too few for the room.
    ScreenVertex* taken = alloc_vertices(VERTEX_POOL_SIZE - 10);
    ASSERT_NE(taken, nullptr);
    draw_arena(arena);
    EXPECT_TRUE(draw_record.empty());
    // The failed draw must neither keep vertices nor release those held by the test.
    EXPECT_EQ(vertices_in_use(), VERTEX_POOL_SIZE - 10);
    free_vertices(taken, VERTEX_POOL_SIZE - 10);
    // Put back so that whatever the failed draw does to the quit request does not reach later
    // tests.
    game_state.quit_requested = quit;
}

}  // namespace
