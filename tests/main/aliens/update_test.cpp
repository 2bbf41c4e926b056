// The per-arena update in its order, arena changes, deaths and motion.
#include "main/aliens/death.h"
#include "main/aliens/motion.h"

#include <cmath>

#include "main/app/config.h"
#include "main/app/sound.h"
#include "main/level/weapons.h"
#include "main/level/pickups.h"
#include "tests/main/aliens/script_world.h"
#include "tests/main/render/room_fixture.h"
#include "tests/support/alarmed.h"
#include "tests/support/model_type.h"
#include "tools/zefdata/alanim.h"
#include "tools/zefdata/alpath.h"
#include "tools/zefdata/room.h"
#include "tools/zefdata/wav.h"

namespace {

struct Update : ScriptWorld {
    void SetUp() override {
        ScriptWorld::SetUp();
        game_timer.smoothed_factor = 1.0f;
        game_timer.seconds = 1.0f / 30;
    }
    // An alien of the shared record 1 (record 0 is the explosion strip,
    // which ends itself) that does not fall and does not collide.
    Alien* plain(const char* label, Vector at, int arena = 0) {
        Alien* a = alien_at(label, arena);
        a->type = &EnemyTypeTable[1];
        a->type_index = 1;
        a->position = at;
        a->last_position = at;
        a->anim_rate = 30.0f;
        a->scale = 1.0f;
        return a;
    }
};

TEST_F(Update, AScriptThatKillsItsAlienEndsItsFrameAndTheReapUnlinksIt) {
    load("dies:\nOP_SET_HIT_POINTS 0\nOP_STOP\nlives:\nOP_SET_FLAGS 0x100\nOP_STOP\n");
    Alien* d = plain("dies", {0, 0, 0});
    d->velocity = {30, 0, 0};
    Alien* l = plain("lives", {5, 0, 0});
    l->velocity = {30, 0, 0};
    update_arena_aliens(&arenas[0]);
    EXPECT_EQ(+l->in_use, 1);
    EXPECT_EQ(+d->in_use, 0) << "no death script: exploded at once";
    EXPECT_TRUE(l->flag_word & ALIEN_STANDABLE);
    EXPECT_FLOAT_EQ(+l->position.x, 6.0f) << "the other still moves";
    EXPECT_FLOAT_EQ(+l->measured_velocity.x, 1.0f);
    int live = 0, listed = 0;
    reap_dead_aliens(&arenas[0]);
    for (Alien* a = arenas[0].aliens; a; a = a->next, listed++) live += a->in_use;
    EXPECT_EQ(listed, live) << "the dead record is unlinked";
}

TEST_F(Update, AnArenaChangeSkipsTheRestAndADoorTurnsAbout) {
    load("moves:\nOP_SET_FLAGS 0x100\nOP_STOP\n");
    Alien* a = plain("moves", {0, 0, 0});
    a->velocity = {30, 0, 0};
    a->last_position = {-1, 0, 0};
    a->pending_arena = &arenas[1];
    a->flag_word |= ALIEN_DOOR;
    a->heading = 270.0f;
    update_arena_aliens(&arenas[0]);
    EXPECT_EQ(+a->arena.get(), &arenas[1]);
    EXPECT_EQ(arenas[1].aliens.get(), a);
    EXPECT_EQ(+a->door.other_arena.get(), &arenas[0]);
    EXPECT_FLOAT_EQ(+a->heading, 90.0f) << "270 + 180 wrapped";
    EXPECT_FALSE(a->flag_word & ALIEN_STANDABLE) << "no script call in the frame it moved";
    EXPECT_FLOAT_EQ(+a->position.x, 0.0f);
    EXPECT_FLOAT_EQ(+a->last_position.x, -1.0f) << "last_position keeps the previous frame's";

    a->pending_arena = &arenas[1];
    EXPECT_EQ(change_alien_arena(a), 0);
    EXPECT_EQ(+a->pending_arena.get(), nullptr);
    EXPECT_NE(log().find("Alien has NOT changed arenas"), std::string::npos);
}

TEST_F(Update, AliensMadeDuringTheWalkWaitAndAPlatformCarriesTheHero) {
    load("spawns:\nOP_SET_HIT_POINTS 0\nOP_STOP\n");
    Alien* platform = plain(nullptr, {0, 0, 0});
    platform->velocity = {30, 0, 0};
    platform->heading = 10.0f;
    platform->last_heading = 10.0f;
    hero->floor_object = platform;
    hero->position = {1, 1, 1};
    hero->heading = 20.0f;
    Alien* d = plain("spawns", {0, 0, 0});  // its explosion is made during the walk
    update_arena_aliens(&arenas[0]);
    EXPECT_FLOAT_EQ(+hero->position.x, 2.0f) << "moved by the platform's motion";
    bool sprite_seen = false;
    for (Alien* a = arenas[0].aliens; a; a = a->next)
        if (a->in_use && a != platform && a->type.get() == &EnemyTypeTable[0]) {
            sprite_seen = true;
            EXPECT_FLOAT_EQ(+a->anim_time, -1.0f) << "not stepped in the frame it was made";
        }
    EXPECT_TRUE(sprite_seen);
    EXPECT_EQ(+d->in_use, 0);
}

TEST_F(Update, HideAndShowRebuildTheCloneAndReplayThePose) {
    Alien* a = plain(nullptr, {0, 0, 0});
    a->type = nullptr;
    a->type_index = 0;  // an explosion sprite
    load_alien_resources(a);
    EXPECT_EQ(+a->type.get(), &EnemyTypeTable[0]) << "index 0 takes record 0";
    release_alien_resources(a);
    EXPECT_EQ(+a->type.get(), &EnemyTypeTable[0]) << "the shared record stays";
    Alien* thrown = plain(nullptr, {0, 0, 0});
    thrown->flag_word |= ALIEN_THROWN;
    thrown->thrown.item_kind = 1;
    hero->decoy_item = thrown;
    release_alien_resources(thrown);
    EXPECT_EQ(+thrown->in_use, 0) << "a thrown item is removed";
    EXPECT_EQ(+hero->decoy_item.get(), nullptr);
}

// A rebuilt clone replays the pose its saved time names, and no more of the
// record than that pose needs: a one-way record ends on its last frame, a
// looping one plays only the cycle it is in, however far ahead its time is.
TEST_F(Update, TheRebuiltTableCloneReplaysABoundedPose) {
    ModelType model(box_parts(1, {-1, -1, 0}, {1, 1, 2}), "XR");
    EnemyTypeTable[3] = *model.type;
    AnimRecord r;
    r.frames = 8;
    load("anim:\n" + bytes_as_data(anim_record(r)));
    const struct {
        uint32_t flags;
        float time;
        int frame;
    } cases[] = {
        {0, 5, 5},
        {0, 20, 7},
        {ALIEN_ANIM_LOOPS, 10.5f, 2},  // 11 frames from the start
        {ALIEN_ANIM_LOOPS, 2e9f, 7},   // 2e9 + 1 is 2e9 in f32: 2e9 frames from the start
        // Past the 32-bit range: whole cycles from the float itself.
        {0, 3e9f, 7},
        {ALIEN_ANIM_LOOPS, 3e9f, 7},
        {ALIEN_ANIM_LOOPS, 3e38f, 7},
        {0, -3e9f, -1},  // before the start: nothing to replay
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.time << " " << k.flags);
        Alien* a = plain(nullptr, {0, 0, 0});
        a->type = nullptr;
        a->type_index = 3;
        a->flag_word |= k.flags;
        a->anim = at("anim");
        a->anim_stop = -1;
        a->anim_time = k.time;
        ASSERT_RETURNS_WITHIN(2, load_alien_resources(a));
        ASSERT_NE(+a->type.get(), &EnemyTypeTable[0]) << "a clone";
        EXPECT_EQ(+a->anim_frame, k.frame);
        release_alien_resources(a);
        unlink_alien(a);
    }
    memset(static_cast<void*>(&EnemyTypeTable[3]), 0, sizeof(EnemyType));
}

// The update makes the current heading and position the last ones before
// the arena is drawn; the placement still banks into the turn and pitches
// into the climb since the previous frame.
TEST_F(Update, ThePlacementAfterTheUpdateBanksAndPitches) {
    // A steady turn of 5 degrees a turn banks to the limit, straight flight
    // decays it by 5 % a frame.
    Alien* a = plain(nullptr, {0, 0, 0});
    for (int i = 0; i < 60; i++) {
        a->heading = a->heading + 5.0f;
        update_arena_aliens(&arenas[0]);
        transform_alien(a);
    }
    EXPECT_FLOAT_EQ(+a->spin, -10.0f);
    const float decayed[] = {-9.5f, -9.025f};
    for (float want : decayed) {
        update_arena_aliens(&arenas[0]);
        transform_alien(a);
        EXPECT_FLOAT_EQ(+a->spin, want);
    }
    transform_alien(a);
    EXPECT_FLOAT_EQ(+a->spin, -9.025f * 0.95f) << "a second placement in a frame sees no turn";
    unlink_alien(a);

    // A climbing left turn along a path.
    load("path:\n" + bytes_as_data(path_record({{0, {0, 0, 0}, {60, 0, 30}, {60, 0, 30}},
                                                {40, {40, 40, 30}, {0, 60, 30}, {0, 60, 30}}})));
    Alien* p = plain(nullptr, {0, 0, 0});
    p->path = at("path");
    p->path_speed = 1.0f;
    p->path_stop = -1;
    p->flag_word |= ALIEN_PATH_PITCH;
    for (int i = 0; i < 30; i++) {  // the path's time runs 0..30 of its 40
        update_arena_aliens(&arenas[0]);
        transform_alien(p);
    }
    EXPECT_GT(+p->heading, 45.0f) << "it turned";
    EXPECT_LT(+p->spin, -1.0f) << "banked into the turn";
    EXPECT_GT(+p->pitch, 5.0f) << "pitched up into the climb";
    EXPECT_LT(+p->pitch, 90.0f);
}

TEST_F(Update, WithTwoArenasShownTheProjectilesStepTwiceAFrame) {
    Bullet* kept = bullets;
    bullets = static_cast<Bullet*>(space_calloc(MAX_BULLETS * sizeof(Bullet)));
    // Slots past their flight count their linger down by the frame's turns.
    bullets[0].state = BULLET_KILLED;
    bullets[0].linger = 10;
    bullets[2].linger = 10;  // a free slot is left alone
    game_timer.turns = 1;
    hero->secondary_arena = &arenas[1];
    hero->secondary_active = 1;
    update_arena_aliens(&arenas[0]);
    update_arena_aliens(&arenas[1]);
    EXPECT_EQ(+bullets[0].linger, 8);
    EXPECT_EQ(+bullets[2].linger, 10);
    space_free(bullets);
    bullets = kept;
}

TEST_F(Update, AHiddenAliensLoopingSoundStopsAndStartsAgainWhenShown) {
    static const Bytes tone = write_tone_wav(WavSpec{}, 300, 0.2, 40);
    SOUND_Init(1);
    ASSERT_NE(SOUND_Load("HUM", tone.data(), uint32_t(tone.size()), 20000, 0), nullptr);
    load("hum:\n.text \"HUM\" 4\n");
    Alien* a = plain(nullptr, {0, 0, 0});
    a->loop_sound = reinterpret_cast<char*>(at("hum"));
    load_alien_resources(a);
    SoundVoice* first = a->voice;
    ASSERT_NE(first, nullptr) << "started when its arena is shown";
    load_alien_resources(a);
    EXPECT_EQ(a->voice.get(), first) << "a running voice is kept";
    release_alien_resources(a);
    EXPECT_EQ(+a->voice.get(), nullptr);
    EXPECT_STREQ(a->loop_sound.get(), "HUM") << "the sound stays named";
    load_alien_resources(a);
    EXPECT_NE(+a->voice.get(), nullptr) << "started again";
    a->loop_sound = nullptr;
    release_alien_resources(a);
    SOUND_Shutdown();
}

TEST_F(Update, DeathScriptsShakeAndAFullPool) {
    load("death:\nOP_STOP\n");
    Alien* a = plain(nullptr, {0, 0, 0});
    a->death_script = at("death");
    a->hit_points = 5;
    kill_alien(a);
    EXPECT_EQ(+a->script_pos.get(), at("death"));
    EXPECT_EQ(+a->hit_points, 0);
    EXPECT_TRUE(a->flag_word & ALIEN_NOT_TARGET);
    EXPECT_EQ(+a->in_use, 1);
    kill_alien(a);
    EXPECT_EQ(+a->in_use, 0) << "the second kill explodes it";

    struct Case {
        float distance;
        int32_t before, after;
    } shakes[] = {{5, 0, 150}, {2000, 7, 7}, {100, 20, 30}};
    for (const Case& c : shakes) {
        hero->flash_a = c.before;
        hero->position = {c.distance, 0, 0};
        Alien* b = plain(nullptr, {0, 0, 0});
        const Vector at0 = {0, 0, 0};
        explode_alien(b, &at0, 0.0f);
        EXPECT_EQ(+hero->flash_a, c.after) << c.distance;
    }

    while (alloc_alien(&arenas[0])) {
    }
    Alien* last = &AlienPool[0];
    last->in_use = 1;
    hero->flash_a = 0;
    hero->position = {10, 0, 0};
    const Vector at0 = {0, 0, 0};
    explode_alien(last, &at0, 0.0f);
    EXPECT_EQ(+hero->flash_a, 100) << "the explosion still shakes";
    int free_records = 0;
    for (Alien* f = alien_free_list; f; f = f->next) free_records++;
    EXPECT_EQ(free_records, 0) << "its own record is still listed; no sprite could be made";
}

// The explosion is as tall as the model shows, in record 0's part heights; a
// model that shows nothing has no height and takes the plain size.
TEST_F(Update, AnExplosionIsSizedByTheShownModel) {
    ModelType strip(box_parts(1, {-1, -1, 0}, {1, 1, 2}), "XT");
    ModelType body(box_parts(2, {-1, -1, 0}, {1, 1, 4}), "XB");
    EnemyTypeTable[0].parts = strip.type->parts;
    EnemyTypeTable[0].part_count = 1;
    const struct {
        uint32_t hidden;
        float scale;
    } cases[] = {{0, 4.0f / 2.0f * 1.5f}, {0xFFFFFFFFu, 1.5f}};
    // Through shared record 1: removing an alien frees any other type as its
    // own clone, and the model's type is the fixture's to free.
    EnemyTypeTable[1].parts = body.type->parts;
    EnemyTypeTable[1].part_count = body.type->part_count;
    for (const auto& k : cases) {
        Alien* a = plain(nullptr, {0, 0, 0});
        a->hidden_parts = k.hidden;
        transform_alien(a);
        const Vector at0 = {0, 0, 0};
        explode_alien(a, &at0, 0.0f);
        Alien* sprite = nullptr;
        for (Alien* e = arenas[0].aliens; e; e = e->next)
            if (e->in_use && e->type.get() == &EnemyTypeTable[0]) sprite = e;
        ASSERT_NE(sprite, nullptr) << k.hidden;
        EXPECT_FLOAT_EQ(+sprite->scale, k.scale) << k.hidden;
        remove_alien(sprite);
        reap_dead_aliens(&arenas[0]);
    }
    EnemyTypeTable[0].parts = nullptr;
    EnemyTypeTable[0].part_count = 0;
    EnemyTypeTable[1].parts = nullptr;
    EnemyTypeTable[1].part_count = 0;
}

struct Motion : Update {};

TEST_F(Motion, FallCapFrictionAndTheLimitBox) {
    Alien* a = plain(nullptr, {0, 0, 0});
    a->flag_word |= ALIEN_FALLS;
    a->gravity = 10000.0f;
    apply_alien_gravity(a);
    EXPECT_FLOAT_EQ(+a->velocity.z, -220.0f);

    Alien* f = plain(nullptr, {0, 0, 0});
    f->friction = 64.0f;
    f->velocity = {32, 0, 0};
    for (int i = 0; i < 15; i++) apply_alien_motion(f);
    EXPECT_NEAR(+f->velocity.x, 0.0f, 1e-4) << "stopped in half a second";
    apply_alien_motion(f);
    EXPECT_GE(+f->velocity.x, 0.0f) << "never reversed";

    Alien* l = plain(nullptr, {0, 0, 0});
    const float box[6] = {-5, -5, -5, 5, 5, 5};
    memcpy(l->limit_box, box, sizeof box);
    l->friction = 0;
    l->velocity = {300, 0, 0};
    for (int i = 0; i < 5; i++) apply_alien_motion(l);
    EXPECT_FLOAT_EQ(+l->position.x, 5.0f) << "no collision, but held inside the limit box";
}

TEST_F(Motion, AnAlienFarBelowItsArenaDropsOut) {
    load("dying:\nOP_STOP\n");
    arenas[0].box_min = {0, 0, 0};
    Alien* a = plain(nullptr, {0, 0, -250});
    a->friction = 0;
    apply_alien_motion(a);
    EXPECT_EQ(+a->in_use, 0) << "removed without a death script";

    Alien* s = plain(nullptr, {0, 0, -250});
    s->friction = 0;
    s->death_script = at("dying");
    s->flag_word |= ALIEN_FALLS;
    s->velocity = {0, 0, -20};
    apply_alien_motion(s);
    EXPECT_EQ(+s->in_use, 1);
    EXPECT_FLOAT_EQ(+s->position.z, -150.0f);
    EXPECT_FLOAT_EQ(+s->velocity.z, 0.0f);
    EXPECT_FALSE(s->flag_word & ALIEN_FALLS);
    EXPECT_EQ(+s->script_pos.get(), at("dying"));
}

TEST_F(Motion, ARollingBallTurnsByTheDistanceItRolled) {
    Alien* a = plain(nullptr, {0, 0, 0});
    a->flag_word |= ALIEN_ROLLS;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    memcpy(a->roll.orientation, identity, sizeof identity);
    a->roll.roll_radius = 0;  // counts as 1
    a->last_position = {0, 0, 0};
    a->position = {3.14159265f, 0, 0};  // half the circumference along +x
    roll_alien(a);
    float o[9];
    memcpy(o, a->roll.orientation, sizeof o);
    EXPECT_NEAR(o[0], 1.0f, 1e-4);
    EXPECT_NEAR(o[4], -1.0f, 1e-4) << "half a turn about x";
    EXPECT_NEAR(o[8], -1.0f, 1e-4);
    // Ratios a rounding past 1 stay a number.
    a->last_position = {0.1f, 0.3f, 0};
    a->position = {0.1f, 0.3f + 1.0e-7f, 0};
    roll_alien(a);
    memcpy(o, a->roll.orientation, sizeof o);
    for (float v : o) EXPECT_TRUE(std::isfinite(v));
}

// A box room 400 x 200 x 100 built with the data tools.
struct RoomMotion : Update {
    BuiltRoom* room = nullptr;
    void SetUp() override {
        Update::SetUp();
        Room r;
        room_box(r, {0, 0, 0}, {400, 200, 100}, {{-10}});
        room = new BuiltRoom(r);
        arenas[0].nodes = room->nodes();
        arenas[0].triangles = room->triangles();
        arenas[0].vertices = room->vertices();
        arenas[0].triangle_count = room->triangle_count();
        arenas[0].box_min = {0, 0, 0};
    }
    void TearDown() override {
        arenas[0].nodes = nullptr;
        arenas[0].triangles = nullptr;
        arenas[0].vertices = nullptr;
        delete room;
        Update::TearDown();
    }
    // A colliding alien with a box 10 wide and 5 high standing at its position.
    Alien* body(Vector at, Vector velocity, uint32_t flags) {
        Alien* a = plain(nullptr, at);
        a->flag_word |= ALIEN_COLLIDES | flags;
        a->friction = 0;
        a->velocity = velocity;
        const float box[6] = {at.x - 5, at.y - 5, at.z, at.x + 5, at.y + 5, at.z + 5};
        memcpy(a->world_box, box, sizeof box);
        return a;
    }
};

// A step that is no number (a velocity or push from a script's infinite
// target) is not taken, with or without collisions: the alien stays where
// it was instead of being left nowhere.
TEST_F(RoomMotion, AStepThatIsNoNumberIsNotTaken) {
    const float INF = INFINITY, NaN = std::nanf("");
    const Vector steps[] = {{NaN, 0, 0}, {0, INF, 0}, {0, 0, -INF}};
    for (uint32_t flags : {0u, ALIEN_COLLIDES}) {
        for (const Vector& v : steps) {
            Alien* a = body({200, 100, 20}, v, 0);
            a->flag_word = (a->flag_word & ~ALIEN_COLLIDES) | flags;
            apply_alien_motion(a);
            EXPECT_EQ(+a->position.x, 200.0f) << flags;
            EXPECT_EQ(+a->position.y, 100.0f) << flags;
            EXPECT_EQ(+a->position.z, 20.0f) << flags;
        }
    }
}

TEST_F(RoomMotion, ABallBouncesOffTheFloorAtFourFifthsAndWallsStopWalkers) {
    Alien* ball = body({200, 100, 2}, {0, 0, -90}, ALIEN_BOUNCES);
    apply_alien_motion(ball);
    EXPECT_TRUE(ball->contact & CONTACT_FLOOR);
    EXPECT_NEAR(+ball->velocity.z, 0.8f * 90.0f, 1e-3) << "straight on: 0.8 of its speed, upward";
    EXPECT_GE(+ball->position.z, -0.01f) << "not through the floor";

    Alien* lands = body({100, 100, 2}, {0, 0, -90}, 0);
    apply_alien_motion(lands);
    EXPECT_TRUE(lands->contact & CONTACT_FLOOR);
    EXPECT_FLOAT_EQ(+lands->velocity.z, 0.0f);
    EXPECT_NE(+lands->floor.get(), nullptr);

    Alien* walker = body({390, 100, 1}, {300, 0, 0}, 0);
    apply_alien_motion(walker);
    EXPECT_TRUE(walker->contact & CONTACT_WALL);
    EXPECT_LT(+walker->position.x, 400.0f - 2.0f) << "held off the wall by its radius";

    Alien* ghost = body({390, 100, 1}, {300, 0, 0}, 0);
    ghost->flag_word &= ~ALIEN_COLLIDES;
    apply_alien_motion(ghost);
    EXPECT_FLOAT_EQ(+ghost->position.x, 400.0f) << "without collision it passes through walls";
}

}  // namespace
