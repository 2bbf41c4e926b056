/*
 * Plays animation records on a model of one part and checks the pose, time and root motion that
 * come out. A record is built as a struct, written to bytes, loaded into the script blob and
 * started on an alien; each step then advances it by the seconds in the game timer. The pose lands
 * in the vertices of the type's part, which aliens of that type share, so a vertex has to be read
 * before another alien is stepped. Other tests hand the bytes straight to the record check, and
 * the last one plays the sprite of table record 0.
 */
#include "main/aliens/anim.h"

#include <cmath>
#include <cstdio>

#include "share/loadmats.h"
#include "share/setupob.h"
#include "tests/main/aliens/script_world.h"
#include "tools/zefdata/alanim.h"
#include "tools/zefdata/alpath.h"

namespace {

// A type of one part "BODY" with two vertices, as table record 2.
struct Anims : ScriptWorld {
    EnemyType* type = nullptr;
    // The base set-up runs first; the type is then filled in with its own part and vertex memory,
    // which TearDown gives back.
    void SetUp() override {
        ScriptWorld::SetUp();
        type = &EnemyTypeTable[2];
        memcpy(type->name, "XA", 3);
        ModelPart* parts = static_cast<ModelPart*>(space_calloc(sizeof(ModelPart)));
        memcpy(parts[0].name, "BODY", 5);
        parts[0].vertex_count = 2;
        parts[0].vertices = static_cast<Vector*>(space_calloc(2 * sizeof(Vector)));
        type->parts = parts;
        type->part_count = 1;
    }
    // The vertices go first because their address is stored in the part. The table outlives the
    // test, so the record is zeroed to leave no pointer to freed memory in it.
    void TearDown() override {
        space_free(type->parts[0].vertices.get());
        space_free(type->parts.get());
        memset(static_cast<void*>(type), 0, sizeof *type);
        ScriptWorld::TearDown();
    }
    // The record in the blob under the label "anim".
    uint8_t* blob_record(const AnimRecord& r) {
        load("anim:\n" + bytes_as_data(anim_record(r)));
        return at("anim");
    }
    // The flags are set before the start. The matrix leaves directions as they are, so root motion
    // along x shows up as a push along x. A refused record leaves the alien's anim null.
    Alien* animated(uint8_t* record, uint32_t flags = 0) {
        Alien* a = alien_at(nullptr);
        a->type = type;
        a->type_index = 2;
        // At 30 frames a second a timer of 1/30 second advances a record of speed 1 by one frame.
        a->anim_rate = 30.0f;
        a->flag_word |= flags;
        Matrix m{};
        m.m[0] = m.m[5] = m.m[10] = 1.0f;
        a->world_matrix = m;
        start_alien_anim(a, record);
        return a;
    }
    Vector vertex(int i) { return type->parts[0].vertices[i]; }
};

// The two vertices start at (0, 0, 0) and (1, 1, 1). A key holds a frame number and three values
// for each vertex, and the scale of 0.5 halves them: a stored 2 moves a vertex by 1.
AnimTrack delta_track(std::vector<AnimDeltaKey> keys) {
    AnimTrack t;
    t.part = "BODY";
    t.base = {0, 0, 0, 1, 1, 1};
    t.delta_scale = 0.5f;
    t.keys = std::move(keys);
    return t;
}

TEST_F(Anims, AMissingDeltaKeyHoldsThePoseAndTheNextAppliesOnTop) {
    AnimRecord r;
    r.frames = 8;
    // Frames 1 to 4 add 1 to x each, frame 5 has no key, and frame 6 adds 4 * 0.5 = 2 to y.
    r.tracks = {delta_track({{1, {2, 0, 0, 2, 0, 0}}, {2, {2, 0, 0, 2, 0, 0}}, {3, {2, 0, 0, 2, 0, 0}},
                             {4, {2, 0, 0, 2, 0, 0}}, {6, {0, 4, 0, 0, 4, 0}}})};
    Alien* a = animated(blob_record(r));
    ASSERT_NE(+a->anim.get(), nullptr);
    game_timer.seconds = 1.0f / 30;
    std::vector<float> xs, ys;
    // The first step after a start shows frame 0, the base pose, so seven steps are needed to
    // reach frame 6.
    for (int f = 0; f <= 6; f++) {
        step_alien_anim(a);
        EXPECT_EQ(+a->anim_frame, f);
        xs.push_back(vertex(0).x);
        ys.push_back(vertex(0).y);
    }
    EXPECT_EQ(xs, (std::vector<float>{0, 1, 2, 3, 4, 4, 4}));
    EXPECT_EQ(ys, (std::vector<float>{0, 0, 0, 0, 0, 0, 2})) << "frame 6 on the frame-4 pose";
    // Entry 3 is the largest x: the second vertex started at 1 and moved by 4.
    EXPECT_FLOAT_EQ(+type->parts[0].local_box[3], 5.0f) << "the box follows the vertices";
}

TEST_F(Anims, LoopingWrapsWithRootMotionAndAStopFramePins) {
    AnimRecord r;
    r.frames = 10;
    r.tracks = {delta_track({{9, {2, 0, 0, 2, 0, 0}}})};
    // Root motion takes three floats a frame, so the x of frame 9 is at index 27.
    r.root.assign(30, 0.0f);
    r.root[0] = 3.0f;   // frame 0 moves 3 along x
    r.root[27] = 1.0f;  // frame 9 moves 1
    uint8_t* rec = blob_record(r);
    Alien* a = animated(rec, ALIEN_ANIM_LOOPS);
    game_timer.seconds = 1.0f / 30;
    // Frame and time are set by hand so that a single step crosses the end of the record: it plays
    // frame 9, wraps, and plays frame 0.
    a->anim_frame = 8;
    a->anim_time = 10.5f - 1.0f;  // one frame's step brings it to 10.5
    step_alien_anim(a);
    EXPECT_EQ(+a->anim_frame, 0) << "9 then wrapped to 0";
    EXPECT_FLOAT_EQ(+a->anim_time, 0.5f);
    EXPECT_FLOAT_EQ(vertex(0).x, 0.0f) << "frame 0: the base pose";
    EXPECT_NEAR(+a->push.x, (1.0f + 3.0f) * 30.0f, 1e-3) << "root motion of frames 9 and 0, per second";

    // Without the loop flag and with a stop frame of 3, a step worth 30 frames must halt at 3, and
    // a second step must not move on.
    Alien* s = animated(rec);
    s->anim_stop = 3;
    game_timer.seconds = 1.0f;  // 30 frames in one step
    step_alien_anim(s);
    EXPECT_EQ(+s->anim_frame, 3);
    EXPECT_FLOAT_EQ(+s->anim_time, 3.0f);
    step_alien_anim(s);
    EXPECT_EQ(+s->anim_frame, 3) << "held";

    Alien* once = animated(rec);
    step_alien_anim(once);
    EXPECT_EQ(+once->anim_frame, 9) << "a long frame runs to the last frame of a record that does not loop";
    // The value -256 marks a record that has run out; OP_IF_ANIM_DONE reads it as ended.
    EXPECT_EQ(+once->anim_stop, -256);
}

// The speed factor is any f32 of the record: a large one keeps a looping
// record's time inside the record, a NaN one is refused as a bad record.
TEST_F(Anims, AFastLoopKeepsItsTimeInsideTheRecordAndANanSpeedIsRefused) {
    AnimRecord r;
    r.frames = 8;
    r.speed = 1e5f;
    r.tracks = {delta_track({{1, {2, 0, 0, 2, 0, 0}}})};
    Alien* a = animated(blob_record(r), ALIEN_ANIM_LOOPS);
    game_timer.seconds = 1.0f / 30;
    // The bounds start at opposite ends, so they show the times actually seen during the loop.
    float low = 8.0f, high = 0.0f;
    for (int i = 0; i < 100; i++) {
        step_alien_anim(a);
        low = std::fmin(low, a->anim_time);
        high = std::fmax(high, a->anim_time);
    }
    EXPECT_GE(low, 0.0f);
    EXPECT_LT(high, 8.0f);

    r.speed = std::nanf("");
    uint8_t* rec = blob_record(r);
    // The refusal is checked twice: by the record check itself, and by starting the record, which
    // must leave anim null.
    EXPECT_FALSE(check_anim_record(rec, anim_record_room(rec), type));
    Alien* nan = animated(rec, ALIEN_ANIM_LOOPS);
    EXPECT_EQ(+nan->anim.get(), nullptr);
    char line[64];
    snprintf(line, sizeof line, "Bad animation record %p\n", static_cast<void*>(rec));
    // The whole log is compared, so a second message or a stray line end would fail too.
    EXPECT_EQ(log(), line) << "one line, one line end";
}

// A finite time far ahead (a huge rate) plays at most one whole cycle, and
// a stop frame still pins it; a step whose time overflows to infinity starts
// the time again at 0 instead of leaving it NaN.
TEST_F(Anims, ATimeFarAheadPlaysAtMostACycleAndAnInfiniteOneStartsAgain) {
    // In the first case 3e38 / 30 is about 1e37 frames. Floats of that size are multiples of 8, so
    // the time left over is 0, while the one cycle played ends on frame 7. With stop frame 5 the
    // same step is pinned at 5. In the third case 3e38 * 30 exceeds the largest float, about
    // 3.4e38.
    const struct {
        const char* what;
        float speed, rate;
        int stop, frame;
        float time;
    } cases[] = {
        {"a rate of 3e38", 1.0f, 3e38f, -1, 7, 0.0f},
        {"a rate of 3e38 and stop frame 5", 1.0f, 3e38f, 5, 5, 5.0f},
        {"speed x rate past the f32 range", 3e38f, 30.0f, -1, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AnimRecord r;
        r.frames = 8;
        r.speed = c.speed;
        r.tracks = {delta_track({{1, {2, 0, 0, 2, 0, 0}}})};
        Alien* a = animated(blob_record(r), ALIEN_ANIM_LOOPS);
        a->anim_rate = c.rate;
        a->anim_stop = int16_t(c.stop);
        game_timer.seconds = 1.0f / 30;
        step_alien_anim(a);
        EXPECT_EQ(+a->anim_frame, c.frame);
        EXPECT_EQ(+a->anim_time, c.time);
        unlink_alien(a);
    }
}

// The twelve values are three rows, each with three rotation values followed by a translation. A
// value counts as raw * 2^shift / 32768: 16384 at shift 0 is 0.5, and 128 at shift 8 is 128 * 256
// / 32768 = 1.
TEST_F(Anims, MatrixShiftsScaleTheElements) {
    AnimRecord r;
    r.frames = 1;
    AnimTrack t;
    t.part = "BODY";
    t.base = {1, 2, 3, 0, 0, 0};
    t.rotation_shift = 0;
    t.translation_shift = 8;
    // Rotation -1 (shift 0: 32768 is 1), translation 128/128 = 1 step of 1/128 each.
    t.matrices = {{-32768, 0, 0, 128, 0, 16384, 0, 1, 0, 0, 32767, 0}};
    r.tracks = {t};
    Alien* a = animated(blob_record(r));
    step_alien_anim(a);
    EXPECT_FLOAT_EQ(vertex(0).x, -1.0f + 1.0f);
    EXPECT_FLOAT_EQ(vertex(0).y, 2.0f * 0.5f + 1.0f / 128.0f);
    EXPECT_NEAR(vertex(0).z, 3.0f * 32767.0f / 32768.0f, 1e-6);

    t.translation_shift = 16;
    r.tracks = {t};
    Alien* bad = animated(blob_record(r));
    EXPECT_EQ(+bad->anim.get(), nullptr) << "a shift above 15 is refused";
}

TEST_F(Anims, RecordsReachingPastTheirContainerPlayNothing) {
    AnimRecord r;
    r.frames = 4;
    r.tracks = {delta_track({{1, {1, 1, 1, 1, 1, 1}}})};
    Bytes b = anim_record(r);
    EXPECT_TRUE(check_anim_record(b.data(), b.size(), type));
    EXPECT_FALSE(check_anim_record(b.data(), b.size() - 1, type)) << "the end mark cut off";
    Bytes huge = b;
    // Bytes 8 and 9 hold the frame count, low byte first, so this makes it 65535.
    huge[8] = 0xFF;  // F
    huge[9] = 0xFF;
    EXPECT_FALSE(check_anim_record(huge.data(), huge.size(), type));
    Bytes no_end = b;
    // One byte less, as above, leaves half an end mark; two bytes less leave none.
    no_end.resize(b.size() - 2);
    EXPECT_FALSE(check_anim_record(no_end.data(), no_end.size(), type));
    Bytes zero_frames = b;
    // The count of 4 fits in the low byte, so clearing that byte alone makes it 0.
    zero_frames[8] = 0;
    EXPECT_FALSE(check_anim_record(zero_frames.data(), zero_frames.size(), type));
}

// The floats a record hands on (a part's base pose, the delta scale, the
// root motion, the reference points) become vertices, pushes and sound
// points: one that is no number makes the record bad; a vast finite one
// plays.
TEST_F(Anims, ARecordWithAFloatThatIsNotFiniteIsBad) {
    // The vast values of 3e38 lie just below the float limit and must still pass. The bad root
    // value sits in the second frame and the bad reference value at the end of its row, so a check
    // of first entries alone would miss them.
    const float INF = INFINITY, NaN = std::nanf("");
    const struct {
        const char* what;
        float base_x, scale, root_y, ref_z;
        bool good;
    } cases[] = {
        {"as written", 0, 0.5f, 1, 2, true},
        {"vast values", 3e38f, 3e38f, -3e38f, 3e38f, true},
        {"a base vertex", NaN, 0.5f, 1, 2, false},
        {"the delta scale", 0, INF, 1, 2, false},
        {"a root motion", 0, 0.5f, -INF, 2, false},
        {"a reference point", 0, 0.5f, 1, NaN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AnimRecord r;
        r.frames = 2;
        AnimTrack t = delta_track({{1, {1, 1, 1, 1, 1, 1}}});
        t.base[0] = c.base_x;
        t.delta_scale = c.scale;
        r.tracks = {t};
        r.root = {0, 0, 0, 0, c.root_y, 0};
        r.refs = {{0, 0, 0, 0, 0, c.ref_z}};
        Bytes b = anim_record(r);
        EXPECT_EQ(check_anim_record(b.data(), b.size(), type), c.good);
    }
}

TEST_F(Anims, ARecordZeroSpriteEndsWhenItsStripHasPlayed) {
    Material* m = static_cast<Material*>(space_calloc(sizeof(Material)));
    ref32<Material>* table = static_cast<ref32<Material>*>(space_calloc(sizeof(ref32<Material>)));
    table[0] = m;
    EnemyTypeTable[0].face_materials = table;
    // The upper half of the flags gives the number of frames in the texture strip, here 16. From
    // -1 the time gains 1 an update, so it reaches 16 in update 17.
    m->flags = 16 << 16;
    Alien* a = alien_at(nullptr);
    a->anim_time = -1.0f;
    game_timer.smoothed_factor = 1.0f;
    int updates = 0;
    // The limit of 40 ends the loop if the sprite is not removed.
    while (a->in_use && updates < 40) {
        step_alien_anim(a);
        updates++;
    }
    EXPECT_EQ(updates, 17) << "gone in the update in which the time reaches 16";

    m->flags = 0;  // a still texture counts as one frame
    Alien* still = alien_at(nullptr);
    // With this flag the sprite stays in use on its last frame, which is frame 0 for a strip of
    // one, although its time of 5 is past the end.
    still->flag_word |= ALIEN_HOLDS_LAST;
    still->anim_time = 5.0f;
    step_alien_anim(still);
    EXPECT_EQ(+still->anim_frame, 0);
    EXPECT_TRUE(still->in_use);
    // The pointer in the global table is cleared before the memory behind it is freed.
    EnemyTypeTable[0].face_materials = nullptr;
    space_free(table);
    space_free(m);
}

}  // namespace
