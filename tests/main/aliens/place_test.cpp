// Alien placement and drawing: the world box and screen rectangle against
// the view, rocking and banking, rolling bodies, reference points, the
// cross-hair pick, and the model, strip and sprite drawing into the view.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "main/aliens/angles.h"
#include "main/aliens/anim.h"
#include "main/aliens/boxes.h"
#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/camera.h"
#include "main/render/bsp.h"
#include "main/render/sortlist.h"
#include "main/render/vertex.h"
#include "share/loadmats.h"
#include "tests/main/aliens/script_world.h"
#include "tests/main/render/debug_boxes.h"
#include "tests/main/render/room_fixture.h"
#include "tests/support/farview.h"
#include "tests/support/model_type.h"

namespace {

// Gives each test a camera of its own, an empty view buffer and real models, so an alien can be
// placed by transform_alien and the pixels it draws counted. The camera and the material state are
// globals: the member initialisers save them when the fixture is built, before SetUp changes
// anything, and TearDown puts them back.
struct Placement : ScriptWorld {
    std::vector<std::unique_ptr<ModelType>> models;
    Camera* old_camera = camera;
    Camera* cam = static_cast<Camera*>(space_calloc(sizeof(Camera)));
    MaterialState old_materials = material_state;

    void SetUp() override {
        ScriptWorld::SetUp();
        // The memory block and the view buffer are made by the first test that needs them and kept
        // for later ones, hence the checks before each is set up.
        if (!memblock.base) {
            memblock.units = 64;
            init_memblock();
        }
        if (!ViewBuffer) alloc_view_buffer();
        init_vertex_pool();
        reset_vertex_pool();
        set_projection(0);
        camera = cam;
        cam->zoom = 2.4f;
        cam->view_width = 600;
        cam->view_height = 360;
        // The centre is the middle of a 600 by 360 view, so a point straight ahead of the eye
        // lands on pixel (300, 180).
        cam->centre_x = 300;
        cam->centre_y = 180;
        // The eye at the origin looking along +x.
        cam->view_matrix = look_view({0, 0, 0}, 0, 0);
        // A factor of 1 makes each placement count as one whole step, which the banking and
        // rocking numbers depend on.
        game_timer.smoothed_factor = 1.0f;
        game_state.render_switch_a = 0;
        // Pixels are counted over the whole buffer, so colours left by an earlier test must go.
        memset(ViewBuffer, 0, VIEW_BYTES);
    }
    void TearDown() override {
        // The global goes back to the old camera before the test's own is freed. The models go
        // before the base fixture is torn down.
        camera = old_camera;
        material_state = old_materials;
        models.clear();
        space_free(cam);
        ScriptWorld::TearDown();
    }
    // A live alien of a model of these parts at the point, facing +x.
    Alien* model(const ObjectDesc& d, Vector at) {
        // The models are held by pointer, so one added later does not move those whose type an
        // earlier alien uses.
        models.push_back(std::make_unique<ModelType>(d));
        Alien* a = alloc_alien(&arenas[0]);
        a->type = models.back()->type;
        a->type_index = 1;
        a->position = at;
        a->scale = 1;
        // Spin is off by default, so a test that turns an alien gets no banking unless it clears
        // this flag.
        a->flags[0] = ALIEN_NO_SPIN;
        return a;
    }
    Alien* cube(Vector at, float half = 1) { return model(box_parts(1, {-half, -half, -half}, {half, half, half}), at); }
    // Colours are compared exactly, so each part or frame under test needs a colour of its own.
    static int pixels(uint8_t colour) {
        int n = 0;
        for (int i = 0; i < VIEW_BYTES; i++) n += ViewBuffer[i] == colour;
        return n;
    }
};

TEST_F(Placement, TheWorldBoxAgainstTheView) {
    struct Case {
        const char* what;
        Vector at;
        float half;
        int visible;
    } cases[] = {
        {"ahead", {20, 0, 0}, 1, 1},
        {"behind the eye", {-20, 0, 0}, 1, 0},
        {"far to the left", {20, 40, 0}, 1, 0},
        {"straddling the near plane", {0.5f, 0, 0}, 1, 1},
    };
    for (const Case& k : cases) {
        Alien* a = cube(k.at, k.half);
        EXPECT_EQ(transform_alien(a), k.visible) << k.what;
        // The aliens are not turned and every case has half size 1, so the box is simply the
        // position less and plus 1.
        const float want[6] = {k.at.x - 1, k.at.y - 1, k.at.z - 1, k.at.x + 1, k.at.y + 1, k.at.z + 1};
        for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(+a->world_box[i], want[i]) << k.what << " " << i;
        EXPECT_FLOAT_EQ(+a->world_matrix.m[3], k.at.x) << k.what;
        if (!k.visible) continue;
        // The rectangle comes from the corners in front of the near plane.
        const Matrix view = cam->view_matrix;
        // The same large number stands in the rectangle when no corner has lowered it, which the
        // check against 999999 below rules out.
        int32_t left = 999999;
        for (int c = 0; c < 8; c++) {
            // The bits of c choose the corner: bit 0 the greater x, bit 1 the greater y, bit 2 the
            // greater z. So c = 5 is greatest x, least y, greatest z.
            const Vector corner{c & 1 ? want[3] : want[0], c & 2 ? want[4] : want[1], c & 4 ? want[5] : want[2]};
            ScreenVertex v;
            transform_vertex(&view, &corner, &v);
            // Corners at or behind the near plane have no usable screen position. The straddling
            // cube runs from x = -0.5 to 1.5, so only its four far corners count.
            if (v.z > 0.05f && int32_t(v.sx) < left) left = int32_t(v.sx);
        }
        EXPECT_EQ(+a->screen_rect[0], left) << k.what;
        EXPECT_LE(+a->screen_rect[0], +a->screen_rect[2]) << k.what;
        EXPECT_LT(+a->screen_rect[2], 999999) << k.what;
        // The eye is at the origin looking along +x, so depth equals x. The range is not cut at
        // the near plane: the straddling cube keeps -0.5 as its nearest depth.
        EXPECT_FLOAT_EQ(+a->depth_range[0], k.at.x - 1) << k.what;
        EXPECT_FLOAT_EQ(+a->depth_range[1], k.at.x + 1) << k.what;
    }
    // A hidden part leaves the box; the view matrix is the camera's times the world's.
    ObjectDesc two = box_parts(2, {-1, -1, -1}, {1, 1, 1});
    // The second part reaches x = 9 in the model, so at 20 it carries the alien's box out to 29;
    // without it the box ends at 21.
    two.parts[1] = box_part("FAR", {5, -1, -1}, {9, 1, 1}, -4);
    Alien* a = model(two, {20, 0, 0});
    transform_alien(a);
    EXPECT_FLOAT_EQ(+a->world_box[3], 29.0f);
    // Bit 1 of the mask hides part 1.
    a->hidden_parts = 2;
    transform_alien(a);
    EXPECT_FLOAT_EQ(+a->world_box[3], 21.0f);
    ModelPart far_part = a->type->parts[1];
    EXPECT_FLOAT_EQ(+far_part.world_box[3], 29.0f) << "a hidden part keeps its last world box";
    EXPECT_FLOAT_EQ(+a->view_matrix.m[11], 20.0f) << "depth of the alien's origin";
}

TEST_F(Placement, BankingRockingAndRolling) {
    Alien* a = cube({20, 0, 0});
    // Clears ALIEN_NO_SPIN, which model() sets and which would keep the alien from banking.
    a->flags[0] = 0;
    // A steady turn of 5 degrees a turn banks to the limit ...
    for (int i = 0; i < 60; i++) {
        // Sixty turns of 5 degrees are more than enough to reach the limit, where the spin stays.
        // A rising heading banks to the negative side.
        a->heading = wrap_deg(a->heading + 5);
        transform_alien(a);
    }
    EXPECT_FLOAT_EQ(+a->spin, -10.0f);
    // ... and straight flight decays it by 5 % a placement.
    transform_alien(a);
    // 0.95 of -10 is -9.5, and 0.95 of that is -9.025; the heading no longer changes between these
    // calls.
    EXPECT_FLOAT_EQ(+a->spin, -9.5f);
    transform_alien(a);
    EXPECT_FLOAT_EQ(+a->spin, -9.025f);

    // Rocking: steps of 2 to each limit and back.
    Alien* r = cube({20, 0, 0});
    r->flags[0] = ALIEN_TILT;
    int32_t up = 1;
    // With ALIEN_TILT the first four bytes of kind_data hold the direction of rocking as an
    // integer; starting at 1 makes the spin rise first.
    memcpy(r->kind_data, &up, 4);
    std::vector<float> seen;
    for (int i = 0; i < 12; i++) {
        transform_alien(r);
        seen.push_back(+r->spin);
    }
    // The limit of 10 is reached once and not repeated: the next placement already steps back to
    // 8.
    EXPECT_EQ(seen, (std::vector<float>{2, 4, 6, 8, 10, 8, 6, 4, 2, 0, -2, -4}));

    // A path follower that climbs pitches toward its climb a fifth at a time,
    // the climb from where it was before (placed alone: where it was first
    // placed; the update keeps the previous frame's).
    struct Climb {
        Vector from;
        float pitch, want;
    } climbs[] = {{{19, 0, -1}, 0, 9.0f}, {{19, 0, 1}, 10, 8.0f + 0.2f * -45.0f + 360.0f}};  // 315 taken as -45
    // Moving 1 forward and 1 up is a climb of 45 degrees, and a fifth of it is 9. Moving 1 down
    // from a pitch of 10 gives 0.8 * 10 + 0.2 * -45 = -1, which is wrapped to 359. Blending toward
    // 315 instead would turn the long way round.
    for (const Climb& c : climbs) {
        Alien* p = cube(c.from);
        // Only a path that is not null is wanted here. The alien is moved by hand and no step
        // along the path is made, so any address will do.
        p->path = ScriptBlob ? ScriptBlob : reinterpret_cast<uint8_t*>(p);
        p->flag_word = ALIEN_NO_SPIN | ALIEN_PATH_PITCH;
        transform_alien(p);
        // The first placement has no earlier position to climb from; it records the one that the
        // second placement measures against.
        EXPECT_EQ(+p->pitch, 0.0f) << "no climb yet";
        p->position = {20, 0, 0};
        p->pitch = c.pitch;
        transform_alien(p);
        EXPECT_NEAR(+p->pitch, c.want, 1e-3) << c.from.z;
    }

    // A rolling body is placed by its own orientation, scaled, and lifted.
    Alien* b = cube({20, 0, 0});
    b->flags[0] = ALIEN_ROLLS;
    b->scale = 2;
    b->hover_height = 3;
    AlienRoll roll = b->roll;
    // A quarter turn about z in rows of three, which takes the body's +x to +y.
    const float turned[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    memcpy(roll.orientation, turned, sizeof turned);
    b->roll = roll;
    transform_alien(b);
    // Each entry of the turn is doubled by the scale, and the hover height of 3 is added to z
    // alone. The box top is then 3 + 2 * 1 = 5.
    const float want[12] = {0, -2, 0, 20, 2, 0, 0, 0, 0, 0, 2, 3};
    for (int i = 0; i < 12; i++) EXPECT_FLOAT_EQ(+b->world_matrix.m[i], want[i]) << i;
    EXPECT_FLOAT_EQ(+b->world_box[5], 5.0f);
}

TEST_F(Placement, ReferencePointsAreTheTypesPlaced) {
    ObjectDesc d = box_parts(1, {-1, -1, -1}, {1, 1, 1});
    // At heading 90 the point one ahead goes to +y, from 5 to 6, and the point two to the left
    // goes to -x, from 20 to 18.
    d.ref_points = {{1, 0, 0}, {0, 2, 0}};
    Alien* a = model(d, {20, 5, 1});
    a->heading = 90;
    transform_alien(a);
    EXPECT_NEAR(+a->ref_points[0].x, 20, 1e-5);
    EXPECT_NEAR(+a->ref_points[0].y, 6, 1e-5) << "forward is +y at heading 90";
    EXPECT_NEAR(+a->ref_points[1].x, 18, 1e-5);
    EXPECT_NEAR(+a->ref_points[7].z, 1, 1e-5) << "unused points sit at the alien's origin";
}

TEST_F(Placement, TheCrossHairPicksTheNearestAlienUnderIt) {
    // The scope must be in use and fully up for a pick; the refused cases below change one of
    // these conditions at a time.
    hero->sniper_mode = 1;
    hero->scope_phase = 3;
    Alien* far = cube({40, 0, 0});
    Alien* near = cube({20, 0, 0});
    Alien* aside = cube({20, 15, 0});
    // Both orders are tried because the pick is made while aliens are placed: a nearer one must
    // replace a farther one, and a farther one must not replace a nearer one.
    for (Alien* first : {far, near}) {
        // A hit stays on the hero from one placement to the next, so it is cleared before each
        // round.
        hero->crosshair_hit = 0;
        hero->crosshair_alien = nullptr;
        transform_alien(first);
        transform_alien(first == far ? near : far);
        transform_alien(aside);
        EXPECT_EQ(+hero->crosshair_hit, 1);
        EXPECT_EQ(hero->crosshair_alien.get(), near) << "whatever the order";
    }
    struct Case {
        const char* what;
        int sniper, phase, insets;
        uint32_t flags;
        bool record0;
    } refused[] = {
        {"no scope", 0, 3, 0, 0, false},
        {"scope not up", 1, 0, 0, 0, false},
        {"drawing the inset views", 1, 3, 1, 0, false},
        {"hidden", 1, 3, 0, ALIEN_HIDDEN, false},
        {"not a target", 1, 3, 0, ALIEN_NOT_TARGET, false},
        {"the shared record 0", 1, 3, 0, 0, true},
    };
    for (const Case& k : refused) {
        hero->sniper_mode = k.sniper;
        hero->scope_phase = k.phase;
        hero->drawing_insets = k.insets;
        hero->crosshair_hit = 0;
        hero->crosshair_alien = nullptr;
        Alien* a = cube({20, 0, 0});
        a->flag_word |= k.flags;
        // Record 0 is shared by the whole table, so it is saved before the case overwrites it and
        // put back whether or not it was used.
        const EnemyType kept = EnemyTypeTable[0];
        if (k.record0) {
            EnemyTypeTable[0] = *a->type;
            // The type's contents are the same as before; what differs is that the alien now
            // points at record 0 itself.
            a->type = &EnemyTypeTable[0];
        }
        // The refusal touches the pick alone: the alien is still placed and reported as visible,
        // even with ALIEN_HIDDEN set.
        EXPECT_EQ(transform_alien(a), 1) << k.what;
        EXPECT_EQ(+hero->crosshair_hit, 0) << k.what;
        EnemyTypeTable[0] = kept;
    }
}

TEST_F(Placement, ModelAliensDrawTheirVisibleParts) {
    ObjectDesc d;
    // The last number of box_part sets the colour here: -7 paints pixels of colour 7 and -9 of
    // colour 9, so each part can be found by its own count.
    d.parts = {box_part("LEFT", {-1, 1, -1}, {1, 3, 1}, -7), box_part("RIGHT", {-1, -3, -1}, {1, -1, 1}, -9)};
    Alien* a = model(d, {20, 0, 0});
    ASSERT_EQ(transform_alien(a), 1);
    ViewObject o{};
    o.object = a;
    struct Case {
        const char* what;
        uint32_t hidden, entry_mask;
        bool left, right;
        int sort_list;
    } cases[] = {
        {"all", 0, 0, true, true, 0},
        {"part 0 hidden", 1, 0, false, true, 0},
        {"the entry's mask", 0, 1, true, false, 0},
        {"both", 2, 2, false, false, 0},
        {"into the shared sort list", 0, 0, false, false, 1},
    };
    // The two masks work in opposite ways. A set bit in hidden_parts removes a part, while a
    // part_mask other than 0 keeps only the parts whose bits are set and 0 keeps them all. In the
    // case "both", the entry asks for part 1 alone and the alien hides it, so nothing is drawn.
    for (const Case& k : cases) {
        memset(ViewBuffer, 0, VIEW_BYTES);
        clear_sort_list();
        a->hidden_parts = k.hidden;
        o.part_mask = k.entry_mask;
        // With the switch on, draw_alien only queues the faces. The view stays empty until
        // draw_sort_list paints them.
        game_state.render_switch_a = k.sort_list;
        draw_alien(&o);
        EXPECT_EQ(pixels(7) > 0, k.left) << k.what;
        EXPECT_EQ(pixels(9) > 0, k.right) << k.what;
        if (k.sort_list) {
            EXPECT_GT(sort_list_count(), 0) << k.what;
            draw_sort_list();
            EXPECT_GT(pixels(7), 0) << k.what;
        }
        reset_vertex_pool();
    }
    game_state.render_switch_a = 0;
    clear_sort_list();
    // The development boxes: each part's and the alien's.
    hero->dev_boxes = 1;
    // Collects the boxes in the order they are drawn: one for each part shown, then the alien's
    // own.
    WatchDebugBoxes watch;
    o.part_mask = 0;
    a->hidden_parts = 0;
    draw_alien(&o);
    ASSERT_EQ(watch.boxes().size(), 3u);
    EXPECT_FLOAT_EQ(watch.boxes()[0].min.y, 1.0f);
    // The third box covers both parts, so its least y is that of RIGHT, -3.
    EXPECT_FLOAT_EQ(watch.boxes()[2].min.y, -3.0f);
    o.part_mask = 2;
    watch.boxes().clear();
    draw_alien(&o);
    EXPECT_EQ(watch.boxes().size(), 2u) << "only the entry's parts, then the alien's";
}

// A texture strip of frames 8 x 8, frame f all colour 20 + f.
struct Strip {
    Material* m = static_cast<Material*>(space_calloc(sizeof(Material)));
    uint8_t* texels;
    Strip(const char* name, int frames) {
        // A frame is 8 * 8 = 64 texels, and the frames follow one another in a single block.
        texels = static_cast<uint8_t*>(space_calloc(size_t(64 * frames)));
        for (int f = 0; f < frames; f++) memset(texels + 64 * f, 20 + f, 64);
        m->log2_width = 3;
        m->width = m->height = 8;
        // A texel's offset in its frame has the column in its low three bits and the row in the
        // next three, which fits a width of 1 << 3.
        m->u_mask = 7;
        m->v_mask = 7 << 3;
        // The number of frames is kept in the upper 16 bits of the flags.
        m->flags = frames << 16;
        m->texels = texels;
        strncpy(m->name, name, sizeof m->name);
    }
    ~Strip() {
        space_free(texels);
        space_free(m);
    }
};

TEST_F(Placement, TheSharedRecordShowsOneFrameOfItsStrip) {
    Strip strip("BOOM", 3);
    ObjectDesc d;
    d.face_names = {"BOOM"};
    d.parts = {box_part("", {-1, -1, -1}, {1, 1, 1}, 0)};
    ModelType record0(d);
    ref32<Material>* faces = record0.type->face_materials;
    // The box's face code of 0 refers to the first face material, which is replaced by the test's
    // own strip.
    faces[0] = strip.m;
    // Record 0 only borrows the parts and faces of the local model, so the test clears it before
    // that model goes.
    EnemyTypeTable[0].parts = record0.type->parts;
    EnemyTypeTable[0].part_count = 1;
    EnemyTypeTable[0].face_materials = faces;
    Alien* a = alloc_alien(&arenas[0]);
    a->type = &EnemyTypeTable[0];
    a->position = {20, 0, 0};
    a->scale = 1;
    ViewObject o{};
    o.object = a;
    for (int frame : {-1, 0, 2, 7}) {
        memset(ViewBuffer, 0, VIEW_BYTES);
        a->anim_frame = int16_t(frame);
        transform_alien(a);
        draw_alien(&o);
        // A frame outside the strip is held at its nearest end: -1 shows frame 0 and 7 shows frame
        // 2.
        const int shown = frame < 0 ? 0 : frame > 2 ? 2 : frame;
        EXPECT_GT(pixels(uint8_t(20 + shown)), 0) << frame;
        for (int other = 0; other < 3; other++)
            if (other != shown) {
                // Another frame's colour would mean that the drawing ran past the 64 texels of the
                // chosen frame or began at the wrong one.
                EXPECT_EQ(pixels(uint8_t(20 + other)), 0) << frame;
            }
        // Drawing a frame moves the material's texel pointer along the strip. Left there, the next
        // draw would count its frame from the wrong start.
        EXPECT_EQ(strip.m->texels.get(), strip.texels) << "the strip's start comes back";
    }
    EnemyTypeTable[0] = EnemyType{};
}

// An alien restored far past any screen, or seen through a zoom of -0.0
// (the view's rows divided by it): its screen rectangle holds integers
// within the reach of a screen position (or none, when no corner is a
// number), so the sums on it (a pick-up's place in the bar) cannot overflow.
TEST_F(Placement, TheWorldBoxFarPastAnyScreenIsBoundedWithinReach) {
    const Matrix plain = cam->view_matrix;
    // Dividing by -0.0 gives infinities, or no number where the entry is 0, so the corners reach
    // the projection in a state no ordinary position produces.
    const Matrix zero_zoom = view_zoomed_to_negative_zero(plain, 2.4f);
    struct Case {
        const char* what;
        Vector at;
        Matrix view;
    } cases[] = {
        {"y at 3e38", {20, 3e38f, 0}, plain},        {"y at -3e38", {20, -3e38f, 0}, plain},
        {"z at 3e38", {20, 0, 3e38f}, plain},        {"x at 3e38, ahead", {3e38f, 0, 0}, plain},
        {"a zoom of -0.0", {20, 0, 0}, zero_zoom}, {"y infinite", {20, INFINITY, 0}, plain},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        cam->view_matrix = k.view;
        Alien* a = cube(k.at, 1);
        transform_alien(a);
        for (int i = 0; i < 4; i++) {
            const int32_t v = a->screen_rect[i];
            // These two values are the starting limits of the search for the rectangle and remain
            // when no corner could be used.
            if (v == 999999 || v == -999999) continue;
            EXPECT_GE(v, -32768) << i;
            EXPECT_LE(v, 32768) << i;
        }
    }
    cam->view_matrix = plain;
}

TEST_F(Placement, SpriteAliensShowTheirFrameScaledByDepth) {
    Strip strip("SPARK", 4);
    // Sprite aliens find their material by name in the level's list, so the strip is made its only
    // entry.
    material_state.level_list = strip.m;
    material_state.level_count = 1;
    Alien* a = alloc_alien(&arenas[0]);
    a->type_index = ALIEN_SPRITE_TYPE;
    a->position = {20, 0, 0};
    // The sprite data is copied out, changed and written back whole; changes to s do not reach the
    // alien until it is assigned again.
    AlienSprite s = a->sprite;
    s.width = s.height = 2;
    memcpy(s.material, "SPARK", 6);
    s.depth = 2;
    a->sprite = s;
    // Past the end of four frames the animation wraps round: 5 becomes 1 and 5.5 becomes 1.5,
    // keeping its fraction. Frame 1 has colour 21.
    a->anim_frame = 5;
    a->anim_time = 5.5f;
    ViewObject o{};
    o.object = a;
    draw_sprite_alien(&o);
    EXPECT_EQ(+a->anim_frame, 1) << "5 of 4 frames";
    EXPECT_FLOAT_EQ(+a->anim_time, 1.5f);
    // Two units wide at depth 20 through a 600-pixel view at zoom 2.4: 25 pixels.
    const int shown = pixels(21);
    // The size is 2 / 20 * 600 / 2.4 = 25. The allowance of 51 is what one more row and column
    // would add, since 26 * 26 - 25 * 25 = 51.
    EXPECT_NEAR(shown, 25 * 25, 2 * 25 + 1);
    // The sprite is centred on its position, so the middle pixel of the view is covered.
    EXPECT_EQ(ViewBuffer[180 * VIEW_PITCH + 300], 21);
    // Behind the eye, or without texels: nothing.
    memset(ViewBuffer, 0, VIEW_BYTES);
    a->position = {-20, 0, 0};
    draw_sprite_alien(&o);
    EXPECT_EQ(pixels(21), 0);
    a->position = {20, 0, 0};
    // The written zero and the literal's own make six bytes, enough to replace the whole of the
    // old name and its end.
    memcpy(s.material, "NONE\0", 6);
    a->sprite = s;
    draw_sprite_alien(&o);
    EXPECT_EQ(pixels(21), 0);
    EXPECT_NE(log().find("NONE"), std::string::npos) << "the missing name is logged";
}

// A sprite alien whose position projects beyond every screen (restored far
// off, or through a zoom of -0.0 dividing the view's rows) draws nothing.
TEST_F(Placement, ASpriteAlienBeyondEveryScreenDrawsNothing) {
    Strip strip("SPARK", 4);
    material_state.level_list = strip.m;
    material_state.level_count = 1;
    Alien* a = alloc_alien(&arenas[0]);
    a->type_index = ALIEN_SPRITE_TYPE;
    AlienSprite s = a->sprite;
    s.width = s.height = s.depth = 2;
    memcpy(s.material, "SPARK", 6);
    a->sprite = s;
    ViewObject o{};
    o.object = a;
    const Matrix plain = cam->view_matrix;
    const Matrix zero_zoom = view_zoomed_to_negative_zero(plain, 2.4f);
    struct Case {
        const char* what;
        Vector at;
        Matrix view;
        float zoom;
        bool drawn;
    } cases[] = {
        {"ahead", {20, 0, 0}, plain, 2.4f, true},        {"y at 3e38", {20, 3e38f, 0}, plain, 2.4f, false},
        {"z at -3e38", {20, 0, -3e38f}, plain, 2.4f, false}, {"a zoom of -0.0", {20, 0, 0}, zero_zoom, -0.0f, false},
        {"y no number", {20, NAN, 0}, plain, 2.4f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memset(ViewBuffer, 0, VIEW_BYTES);
        a->position = c.at;
        cam->view_matrix = c.view;
        // The zoom goes along with the matrix, since the sprite's size on the screen depends on it
        // as well as on the view.
        cam->zoom = c.zoom;
        draw_sprite_alien(&o);
        // The test does not set the animation frame, so any of the strip's four colours counts as
        // drawn.
        EXPECT_EQ(pixels(21) > 0 || pixels(20) > 0 || pixels(22) > 0 || pixels(23) > 0, c.drawn);
    }
    cam->view_matrix = plain;
    cam->zoom = 2.4f;
}

// A sprite alien of a missing material is stepped and drawn every frame: its
// name is logged once, and another missing name once more.
TEST_F(Placement, AMissingSpriteMaterialIsLoggedOncePerName) {
    Strip strip("SPARK", 4);
    material_state.level_list = strip.m;
    material_state.level_count = 1;
    ViewObject o[2] = {};
    const char* names[2] = {"NONE", "GONE"};
    for (int k = 0; k < 2; k++) {
        Alien* a = alloc_alien(&arenas[0]);
        a->type_index = ALIEN_SPRITE_TYPE;
        a->position = {20, 0, 0};
        // A rate other than 0 keeps the animation running, so stepping as well as drawing deals
        // with the missing material.
        a->anim_rate = 30.0f;
        AlienSprite s = a->sprite;
        s.width = s.height = s.depth = 2;
        memcpy(s.material, names[k], 5);
        a->sprite = s;
        o[k].object = a;
    }
    // The two names take turns within each frame. Remembering only the last missing name would log
    // both again every time.
    for (int frame = 0; frame < 10; frame++)
        for (ViewObject& v : o) {
            step_alien_anim(static_cast<Alien*>(v.object));
            draw_sprite_alien(&v);
        }
    EXPECT_EQ(pixels(21), 0);
    const std::string l = log();
    // The whole log is compared, so a repeat in any of the ten frames, from the step or the draw,
    // would show.
    EXPECT_EQ(l, "Texture NONE not in material list\nTexture GONE not in material list\n");
}

// Once the table of missing names is full, one line says more are missing
// and later names (or the first ones again) are not logged at each look-up.
TEST_F(Placement, MissingNamesPastTheTableAreSummedUpInOneLine) {
    Alien* a = alloc_alien(&arenas[0]);
    a->type_index = ALIEN_SPRITE_TYPE;
    auto look_up = [&](int k) {
        AlienSprite s = a->sprite;
        snprintf(s.material, sizeof s.material, "GONE%d", k);
        a->sprite = s;
        EXPECT_EQ(sprite_alien_material(a), nullptr);
    };
    // Forty names are more than the table holds. The first 32 get a line each, GONE32 brings the
    // summary line, and the other seven are silent, as are the second and third passes.
    for (int pass = 0; pass < 3; pass++)
        for (int k = 0; k < 40; k++) look_up(k);
    const std::string l = log();
    std::string expected;
    for (int k = 0; k < 32; k++) expected += "Texture GONE" + std::to_string(k) + " not in material list\n";
    expected += "More textures not in material list\n";
    EXPECT_EQ(l, expected);
    forget_missing_materials();
    // GONE39 came after the table was full and had no line of its own, so logging it now shows
    // that the table was emptied.
    look_up(39);
    // The log keeps growing, so only the text added after the earlier copy is compared.
    EXPECT_EQ(log().substr(l.size()), "Texture GONE39 not in material list\n") << "a new level logs again";
}

TEST_F(Placement, BoundPointsAndTheMargin) {
    const Vector pts[3] = {{1, 5, -2}, {-3, 2, 4}, {0, 9, 1}};
    float box[6] = {7, 7, 7, 7, 7, 7};
    bound_points(box, pts, 0);
    EXPECT_EQ(box[0], 7.0f) << "no points: unchanged";
    // The old sevens are replaced, not widened: the greatest x comes out as 1, which would be 7 if
    // the earlier box still counted.
    bound_points(box, pts, 3);
    const float want[6] = {-3, 2, -2, 1, 9, 4};
    for (int i = 0; i < 6; i++) EXPECT_EQ(box[i], want[i]) << i;
    struct Case {
        Vector from, to, margin;
        int hit;
    } cases[] = {
        {{-5, 5, 0}, {-4, 5, 0}, {0, 0, 0}, 0},
        {{-5, 5, 0}, {-4, 5, 0}, {1, 0, 0}, 1},  // grown to -4 on x
        {{-5, 5, 0}, {-4, 5, 0}, {0.5f, 9, 9}, 0},
        {{0, 12, 0}, {0, 11, 0}, {0, 2, 0}, 1},
        {{0, 12, 0}, {0, 11.5f, 0}, {0, 2, 0}, 0},
    };
    // The box spans -3 to 1, 2 to 9 and -2 to 4. A margin widens its own axis alone, so 9 on y and
    // z does not help a segment that ends at x = -4 when x grows only to -3.5. Touching counts as
    // a hit: the top grown by 2 is 11, which meets a segment ending at 11 and misses one ending at
    // 11.5.
    for (const Case& k : cases) EXPECT_EQ(segment_box_overlap_margin(&k.from, &k.to, want, &k.margin), k.hit);
}

}  // namespace
