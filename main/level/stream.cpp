/*
 * Runs the ride through the tube as a game mode: start_stream clears the state, loads the items
 * and hands over to start_stream_ride, run_stream_frame is then called once a frame until it
 * returns 1, and end_stream gives everything back. The global stream holds the shared state.
 * Actors hang in lists by segment slot, and their place along the tube is a float counted in
 * segments. The hero's own step drives the tube: when he has gone far enough it drops the tail
 * segment and has a new one made at the head. Health, the finish flag and the palette factor
 * together decide how and when the ride ends.
 */
#include "main/app/forcefb.h"
#include "main/level/stream.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "main/aliens/alien.h"
#include "main/aliens/anim.h"
#include "main/app/bundle.h"
#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/memblock.h"
#include "main/app/messages.h"
#include "main/app/sound.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/camera.h"
#include "main/level/hud.h"
#include "main/level/levelhelp.h"
#include "main/level/pickups.h"
#include "main/level/streamtube.h"
#include "main/render/clip.h"
#include "main/render/stereo.h"
#include "share/allocenm.h"
#include "share/bytes.h"
#include "share/loadmats.h"
#include "share/setupob.h"

StreamState stream;
int32_t stream_frame_counter;

namespace {

constexpr float HERO_SPEED = 6.0f;
constexpr float HERO_MIN_SPEED = 4.5f;
constexpr float PICKUP_SPEED = 5.48f;
constexpr float HERO_START = 0.75f;   // segments ahead of the tail
constexpr float GUNTA_START = 5.0f;
constexpr float PICKUP_START = 16.0f;
constexpr float ANIM_RATE = 30.0f;
constexpr float DRIFT = 100.0f;       // across and up offset per unit of the travel's sideways share
constexpr float RECENTRE = 6.25f;     // offset a second back to the centre line without control
constexpr float TURN_RETURN = 180.0f; // degrees a second back to straight
constexpr float TURN_PUSH = 25.0f;    // offset a second at full turn
constexpr float PICKUP_REACH = 5.0f;
constexpr int32_t PICKUP_HEALTH = 150;
constexpr int RESCUE_TAIL = 177;
constexpr int LATE_END_HEAD = 186;
constexpr int BONES_LAST_FRAME = 80;  // Bones' frame past which the rescue ends

enum StreamType { TYPE_VOSK = 1, TYPE_BONES = 2, TYPE_PROFSHIP = 3, TYPE_AHEAD = 4 };

// Ties a bundle item's name to the field of stream that receives the loaded sample.
struct SampleName {
    const char* name;
    SoundSample** slot;
    uint32_t flags;
};

float frame_seconds() { return game_timer.seconds; }
int32_t health() { return player_stats_record()->health; }
void set_health(int32_t h) { player_stats_record()->health = h; }

// Positions along the tube are kept in hover_height, so actor code goes through this pair and not
// through the field's usual meaning.
float segment_position(const Alien* a) { return a->hover_height; }
void set_segment_position(Alien* a, float s) { a->hover_height = s; }

void* level_alloc(uint32_t n) { return alloc_level_mem(n); }

// ---- resources ----

void load_picture(const char* name, StreamPicture* p) {
    get_bundle_image(name, &p->width, &p->height, &p->count, &p->pixels);
}

// Colours 0 to 63 stay those of the game palette, and the bundle's PAL supplies the other 192,
// read from byte 192 on. PAL must still be a full 768 bytes, since the copy runs to its end.
void load_palette() {
    const uint8_t* pal = get_bundle_item("PAL");
    if (bundle_item_room(pal) < 768) fatal_data_error(STREAM_BUNDLE);
    memcpy(stream.palette, game_palette, 64 * 3);
    memcpy(stream.palette + 64 * 3, pal + 64 * 3, 768 - 64 * 3);
}

void load_samples() {
    static const char* const HURT[7] = {"HURT1", "HURT2", "HURT3", "HURT4", "HURT5", "HURT6", "HURT7"};
    const SampleName samples[] = {
        {"WIND", &stream.wind, SAMPLE_LOOPS}, {"HITSIDE", &stream.hitside, 0}, {"RESCUE", &stream.rescue, 0},
        {"APPLE", &stream.apple, 0},          {HURT[0], &stream.hurt[0], 0},   {HURT[1], &stream.hurt[1], 0},
        {HURT[2], &stream.hurt[2], 0},        {HURT[3], &stream.hurt[3], 0},   {HURT[4], &stream.hurt[4], 0},
        {HURT[5], &stream.hurt[5], 0},        {HURT[6], &stream.hurt[6], 0},
    };
    for (const SampleName& s : samples) {
        const uint8_t* item = get_bundle_item(s.name);
        *s.slot = SOUND_Load(s.name, item, bundle_item_room(item), 32767, s.flags);
    }
    SOUND_SetRangeMode();
}

// Clears the pointers as well, so that nothing in stream still refers to a freed sample. A sample
// added to load_samples has to be listed here too.
void free_samples() {
    SoundSample** all[] = {&stream.wind,    &stream.hitside, &stream.rescue,  &stream.apple,   &stream.hurt[0],
                           &stream.hurt[1], &stream.hurt[2], &stream.hurt[3], &stream.hurt[4], &stream.hurt[5],
                           &stream.hurt[6]};
    for (SoundSample** s : all) {
        SOUND_Free(*s);
        *s = nullptr;
    }
}

void load_type(int slot, const char* name) {
    uint8_t* item = get_bundle_item(name);
    const uint32_t room = bundle_item_room(item);
    // The room is unsigned: without this test an item shorter than its 4 leading bytes would make
    // room - 4 wrap to a huge size and defeat the checks made with it.
    if (room < 4) fatal_data_error(STREAM_BUNDLE);
    EnemyType* type = &EnemyTypeTable[slot];
    snprintf(type->name, sizeof type->name, "%s", name);
    setup_object(item + 4, room - 4, 1, type, STREAM_BUNDLE);
    finish_enemy_type(type);
}

// An animation record 4 bytes into its item, checked against the types it
// drives; frames, when given, is the least frame count it must have.
uint8_t* load_anim(const char* name, std::initializer_list<int> types, int32_t frames = 1) {
    uint8_t* item = get_bundle_item(name);
    const uint32_t room = bundle_item_room(item);
    // Tested before the record is looked at, because room - 4 would wrap on a short item and the
    // frame count at byte 8 is read from the header.
    if (room < 4 + ANIM_HEADER_BYTES) fatal_data_error(STREAM_BUNDLE);
    uint8_t* record = item + 4;
    // First the record is checked on its own, then once against each type given. With an empty
    // list, as for FL_HVR and FL_WAVE, the first check is the only one.
    if (!check_anim_record(record, room - 4, nullptr)) fatal_data_error(STREAM_BUNDLE);
    for (int t : types)
        if (!check_anim_record(record, room - 4, &EnemyTypeTable[t])) fatal_data_error(STREAM_BUNDLE);
    if (blob_i32(record + 8) < frames) fatal_data_error(STREAM_BUNDLE);
    return record;
}

}  // namespace

// The order matters: the models go into EnemyTypeTable before the animations are checked against
// them, and stream.late must already be set, since it picks which model and animation fill the
// shared TYPE_AHEAD slot.
void load_stream_items() {
    load_palette();
    load_picture("BG", &stream.bg);
    if (stream.bg.width != 600 || stream.bg.height != 360) fatal_data_error(STREAM_BUNDLE);
    load_picture("PLANET", &stream.planet);
    load_samples();
    load_picture("LIGHT", &stream.light);
    load_hud_images(HUD_SEQUENCE_IMAGES);
    load_type(TYPE_VOSK, "VOSK");
    load_type(TYPE_BONES, "BONES");
    load_type(TYPE_PROFSHIP, "PROFSHIP");
    load_type(TYPE_AHEAD, stream.late ? "GUNTA" : "SWH150");
    stream.anim_ahead = load_anim(stream.late ? "GUNTANIM" : "SWHANM", {TYPE_AHEAD});
    // The rescue ends when Bones' frame passes 80.
    stream.anim_bones = load_anim("BONESANIM", {TYPE_VOSK, TYPE_BONES}, BONES_LAST_FRAME + 2);
    stream.anim_vosk = load_anim("VOSKANIM", {TYPE_VOSK});
    stream.anim_hover = load_anim("FL_HVR", {});
    stream.anim_wave = load_anim("FL_WAVE", {});
}

namespace {

// The bundle has to be the current one before load_stream_items runs, as the items are looked up
// by name alone.
void load_resources() {
    load_materials(STREAM_MATERIALS, level_alloc);
    load_bundle_scratch(STREAM_BUNDLE);
    load_stream_items();
}

// ---- actors ----

void start_anim(Alien* a, uint8_t* record, float running, int16_t stop, bool loop) {
    a->anim = record;
    a->anim_frame = -1;
    a->anim_time = running;
    a->anim_stop = stop;
    a->anim_rate = ANIM_RATE;
    if (loop)
        a->flag_word |= ALIEN_ANIM_LOOPS;
    else
        a->flag_word &= ~ALIEN_ANIM_LOOPS;
}

// Makes an actor with a model of its own: the clone belongs to the actor and is released by
// free_stream_actor or end_stream. Returns null when the pool is empty, and the callers store that
// null in stream, so later code tests the pointers.
Alien* add_model_actor(float s, int type, float heading, float speed, uint8_t* anim) {
    Alien* a = add_stream_actor(s, trunc_i32(s));
    if (!a) return nullptr;
    a->type = clone_enemy_type(&EnemyTypeTable[type]);
    a->heading = heading;
    a->pitch = 0.0f;
    a->spin = 0.0f;
    a->scale = 1.0f;
    a->move_speed = speed;
    // The direction of the first segment, whose matrix is the identity with its along axis on y.
    // The hero therefore starts with no sideways drift.
    a->velocity = {0.0f, 1.0f, 0.0f};
    start_anim(a, anim, -1.0f, -1, true);
    return a;
}

float fraction(float s) { return s - float(trunc_i32(s)); }

// Matrices are stored by rows, four values a row, so an axis is read down the rows. In a tube
// frame column 0 is across, 1 along and 2 up.
Vector column(const Matrix& m, int c) { return {m.m[c], m.m[4 + c], m.m[8 + c]}; }
float dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The world matrix of a model at its place in the frame and the position from it.
void compose_in_frame(Alien* a, const Matrix& frame) {
    const Vector o = a->start_position;
    Matrix local, world;
    make_matrix_zyx(a->spin, a->pitch, a->heading, a->scale, o.x, o.y, o.z, &local);
    compose_matrix(&frame, &local, &world);
    a->world_matrix = world;
    a->position = {world.m[3], world.m[7], world.m[11]};
}

// Stops exactly on the target instead of stepping past it, so later comparisons with the rest
// value can be exact.
float move_towards(float v, float target, float step) {
    if (v > target) return v - step > target ? v - step : target;
    return v + step < target ? v + step : target;
}

// Heading or pitch by the turn rate within the limits, else back to rest.
float steer(float angle, float rate, bool control, float rest, float low, float high) {
    const float dt = frame_seconds();
    if (control && rate < 0.0f) {
        angle += rate * dt;
        return angle < low ? low : angle;
    }
    if (control && rate > 0.0f) {
        angle += rate * dt;
        return angle > high ? high : angle;
    }
    return move_towards(angle, rest, TURN_RETURN * dt);
}

// A skill outside 0..2 costs nothing at the walls; only the tube's
// difficulty clamps it (a zero radius would collapse the tube).
int32_t wall_damage() {
    switch (config.Skill) {
    case 0: return 2;
    case 1: return random_below(2) + 2;
    case 2: return 2 * random_below(2) + 4;
    default: return 0;
    }
}

// Puts the hero back inside the wall and turns him towards the centre line; t is the share of the
// way to the centre that stream_wall_hit returned. The turn totals 45 degrees, split by his
// offset: at across 3 and up 4 the factor k is 9, which gives heading 117 and pitch -36. In
// update_stream_hero both then push the offset back towards zero.
void hit_wall(Alien* hero, const Matrix& frame, float t) {
    Vector o = hero->start_position;
    const float k = 45.0f / std::sqrt(o.x * o.x + o.z * o.z);
    const float heading = 90.0f + k * o.x, pitch = -k * o.z;
    o.x *= 1.0f - t;
    o.z *= 1.0f - t;
    hero->start_position = o;
    // Composed before the new angles are stored, so this frame shows the corrected place with the
    // old attitude. The turn shows from the next frame on.
    compose_in_frame(hero, frame);
    hero->heading = heading;
    hero->pitch = pitch;
    SOUND_PlayOnce(stream.hitside, 0);
    SOUND_PlayOnce(stream.hurt[random_below(7)], 1);
    if (program_kind == PROGRAM_D3D) ff_hit_from(3, nullptr);
    if (health() > 0) {
        set_health(health() - wall_damage());
        if (health() <= 0) {
            // Only the late stream can kill. There the factor of 2 starts a fade of two seconds,
            // the first reddening the picture and the second taking it to black. In the others the
            // hero is left with 1 point, which check_rescue takes as the signal to bring Bones at
            // once.
            if (stream.late) {
                set_health(0);
                stream.finish = 1;
                stream.palette_factor = 2.0f;
            } else {
                set_health(1);
            }
        }
    }
    // A hit takes a tenth of the speed but never goes below 4.5. From 6 he drops to 5.4, and
    // update_stream_hero gives that back in 0.6 seconds.
    float speed = hero->move_speed * 0.9f;
    hero->move_speed = speed < HERO_MIN_SPEED ? HERO_MIN_SPEED : speed;
}

// GUNTA's and the pick-up's step; false when it left the live segments.
bool move_ahead(Alien* a) {
    float s = segment_position(a) + a->move_speed * frame_seconds();
    set_segment_position(a, s);
    if (!move_stream_actor(a, trunc_i32(s))) {
        free_stream_actor(a);
        return false;
    }
    step_alien_anim(a);
    // The attitude comes from the frame along the centre line and the place from the segment's
    // matrix. The record's heading, pitch and scale have no part in this matrix.
    Matrix w = stream_frame_at(s, s + 1.0f);
    Vector o = a->start_position;
    // The whole part of s picks the segment and the fraction its depth in it: 16.5 is segment 16,
    // 5 units along. The stored offset gets its y set back to 0 afterwards.
    o.y = 10.0f * fraction(s);
    const Matrix seg = stream.segment_matrix[trunc_i32(s) & (STREAM_SEGMENTS - 1)];
    Vector p;
    transform_point(&seg, &o, &p);
    o.y = 0.0f;
    a->start_position = o;
    a->position = p;
    w.m[3] = p.x;
    w.m[7] = p.y;
    w.m[11] = p.z;
    a->world_matrix = w;
    return true;
}

// Roles are told apart by the pointers in stream, not by type. Bones is left out because
// update_actors steps him last; whatever matches no pointer is a light or the planet.
void update_actor(Alien* a) {
    if (a == stream.hero)
        update_stream_hero(a);
    else if (a == stream.gunta)
        update_stream_gunta(a);
    else if (a == stream.pickup)
        update_stream_pickup(a);
    else if (a != stream.bones)
        update_stream_light(a);
}

void update_actors() {
    // An actor may move into the list of a later segment during its own step and be met again
    // further on in the loop. The stamp of the current frame keeps it from moving twice.
    const uint16_t stamp = uint16_t(stream_frame_counter);
    for (int n = stream.tail; n < stream.head; n++) {
        for (Alien* a = stream.actors[n & (STREAM_SEGMENTS - 1)]; a;) {
            // Taken before the step, which may free the actor or link it into another list and so
            // change its next.
            Alien* next = a->next;
            if (uint16_t(a->settle_turns) != stamp) {
                a->settle_turns = int16_t(stamp);
                update_actor(a);
            }
            a = next;
        }
    }
    // Bones copies the hero's place and matrix, so he has to come after the hero's move or he
    // would trail by a frame.
    if (stream.bones) update_stream_bones(stream.bones);
}

// ---- the frame ----

void bring_bones() {
    Alien* hero = stream.hero;
    const float s = segment_position(hero);
    // The hero's slot number serves as the segment here, since add_stream_actor masks it to the
    // same slot.
    Alien* b = add_stream_actor(s, hero->type_index);
    if (!b) return;
    b->type = clone_enemy_type(&EnemyTypeTable[TYPE_BONES]);
    b->world_matrix = hero->world_matrix;
    b->position = hero->position;
    b->heading = hero->heading;
    b->pitch = hero->pitch;
    b->spin = hero->spin;
    b->scale = 1.0f;
    stream.bones = b;
    start_anim(hero, stream.anim_bones, 0.0f, -2, false);
    start_anim(b, stream.anim_bones, 0.0f, -2, false);
    SOUND_PlayOnce(stream.rescue, 0);
}

// Nothing here applies to a dead hero, whose end hit_wall has already set. Early streams bring
// Bones once the tail passes segment 177 or health is down to 1, and finish when his animation is
// through. The late one finishes as soon as the head reaches 186.
void check_rescue() {
    if (!(health() > 0 && (stream.tail > RESCUE_TAIL || health() == 1))) return;
    if (!stream.late && !stream.bones && stream.hero) bring_bones();
    if (stream.bones && stream.bones->anim_frame > BONES_LAST_FRAME) stream.finish = 1;
    if (stream.late && stream.head >= LATE_END_HEAD) stream.finish = 1;
}

// 1 when the closing fade has ended.
int step_palette() {
    // With the picture fully shown and no end due, the palette is left alone.
    if (stream.palette_factor == 1.0f && !stream.finish) return 0;
    const float dt = frame_seconds();
    // The factor moves by 1 a second: the opening runs from 0 to 1, a normal close from 1 to 0,
    // and a death from 2 to 0.
    if (stream.finish) {
        stream.palette_factor -= dt;
        if (stream.palette_factor < 0.0f) {
            stream.palette_factor = 0.0f;
            uint8_t end[768];
            // Black after the late stream or a death, otherwise white: the same colours that
            // make_stream_palette approaches as the factor nears 0, so the last step does not
            // jump.
            memset(end, stream.late || health() <= 0 ? 0 : 255, sizeof end);
            set_palette(0, 256, end);
            return 1;
        }
    } else {
        stream.palette_factor += dt;
        if (stream.palette_factor >= 1.0f) {
            stream.palette_factor = 1.0f;
            set_picture_palette(stream.palette);
            return 0;
        }
    }
    uint8_t shown[768];
    make_stream_palette(stream.palette_factor, shown);
    set_palette(0, 256, shown);
    return 0;
}

Vector camera_eye() {
    const float s = segment_position(stream.hero);
    const Vector a = stream_centre_point(s - 0.75f);
    const Vector b = stream_centre_point(s + 2.0f);
    const Vector h = stream.hero->position;
    const Vector b2 = {b.x + 1.375f * (h.x - b.x), b.y + 1.375f * (h.y - b.y), b.z + 1.375f * (h.z - b.z)};
    return {0.4f * a.x + 0.6f * b2.x, 0.4f * a.y + 0.6f * b2.y, 0.4f * a.z + 0.6f * b2.z};
}

void place_camera() {
    if (!stream.hero) return;
    const Vector eye = camera_eye();
    set_stream_camera(&eye, segment_position(stream.hero) + 2.0f);
}

void draw_frame() {
    if (!draw_this_frame) return;
    // Both eyes start from the same camera: the first shift is undone before the second is made.
    // The second needs no undoing, because place_camera sets the camera again before the next
    // drawing.
    if (game_state.stereo_view) {
        save_camera();
        shift_camera_eye(-1);
        draw_stream_frame();
        restore_camera();
        shift_camera_eye(1);
    }
    draw_stream_frame();
    present_view();
}

// Goes by the slot recorded in the actor and not by its position, as the two can differ: the hero
// is kept in the tail's list although he flies further on.
Alien** list_of(const Alien* a) { return &stream.actors[a->type_index & (STREAM_SEGMENTS - 1)]; }

// False when the actor is not in the list its type_index names. Its own next is left as it was, so
// the caller must set it.
bool unlink_from_list(Alien* a) {
    Alien** head = list_of(a);
    if (*head == a) {
        *head = a->next;
        return true;
    }
    for (Alien* x = *head; x; x = x->next)
        if (x->next.get() == a) {
            x->next = a->next;
            return true;
        }
    return false;
}

}  // namespace

// Higher levels and skills bend harder and narrow the tube. For level index 4 and skill 1, h is 2:
// bends up to 12 degrees, radius between 8 and 13.
StreamDifficulty stream_difficulty(int skill_value, int level) {
    const int h = level / 2;
    const int s = skill_value < 0 ? 0 : skill_value > 2 ? 2 : skill_value;
    static const int BEND[3] = {6, 8, 10};
    StreamDifficulty d;
    d.max_bend = float(level + BEND[s]);
    d.max_radius = float(s == 0 ? 17 - h : s == 1 ? 17 - level : 13 - h);
    d.min_radius = float(10 - h);
    return d;
}

// A living hero fades from white, or from black in the late stream: at factor 0.5 a value of 100
// shows as 177 or as 50. After death only every third byte, the red one, gains while the factor
// falls from 2 to 1; then red goes down from full and the others with it.
void make_stream_palette(float f, uint8_t* out) {
    const uint8_t* p = stream.palette;
    const bool dead = health() <= 0;
    for (int i = 0; i < 768; i++) {
        const float c = float(p[i]);
        int v;
        if (dead && f > 1.0f)
            v = i % 3 == 0 ? p[i] + trunc_i32((2.0f - f) * 255.0f) : p[i];
        else if (dead)
            v = i % 3 == 0 ? trunc_i32(256.0f * f) : trunc_i32(c * f);
        else if (stream.late)
            v = trunc_i32(c * f);
        else
            v = trunc_i32(c * f + 255.0f * (1.0f - f));
        // The clamp is needed, as the death fade adds up to 255 to a red that may be high already
        // and 256 * f reaches 256.
        out[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

Alien* add_stream_actor(float s, int segment) {
    Alien* a = alien_free_list;
    if (!a) {
        log_debug_error("No Aliens available in stream!");
        game_state.quit_requested = 1;
        return nullptr;
    }
    // The free list is moved on before the record is cleared, because the clearing wipes the link
    // to the next free one.
    alien_free_list = a->next;
    memset(static_cast<void*>(a), 0, sizeof(Alien));
    a->in_use = 1;
    // Live segments number fewer than the 32 slots, so no two of them share a list.
    const int slot = segment & (STREAM_SEGMENTS - 1);
    a->type_index = uint16_t(slot);
    a->next = stream.actors[slot];
    stream.actors[slot] = a;
    set_segment_position(a, s);
    a->position = stream_centre_point(s);
    return a;
}

void free_stream_actor(Alien* a) {
    if (!unlink_from_list(a)) {
        log_debug_error("Alien not in list to be freed");
        return;
    }
    // Lights and the planet have no model and so no clone to free.
    if (a->type) free_enemy_clone(a->type);
    a->type = nullptr;
    a->in_use = 0;
    // This overwrites the link to the segment list, so a loop over that list has to fetch next
    // before it calls here.
    a->next = alien_free_list;
    alien_free_list = a;
    // The stream's own references go with it: the record is taken again by
    // the next actor made.
    for (Alien** known : {&stream.hero, &stream.gunta, &stream.pickup, &stream.bones, &stream.planet_actor})
        if (*known == a) *known = nullptr;
}

// An actor that stays within its slot is left where it is in the list, which makes it cheap to
// call each frame.
int move_stream_actor(Alien* a, int segment) {
    if (segment < stream.tail || segment >= stream.head) return 0;
    const int slot = segment & (STREAM_SEGMENTS - 1);
    if (a->type_index == slot) return 1;
    if (!unlink_from_list(a)) return 0;
    a->type_index = uint16_t(slot);
    a->next = stream.actors[slot];
    stream.actors[slot] = a;
    return 1;
}

// One frame of the hero: speed and place along the tube, the tube's own advance, then the offset
// across and up, and last the wall test. With Bones there or no health left he is on his own:
// offset and angles return to rest and the walls are not tested.
void update_stream_hero(Alien* hero) {
    const bool control = !stream.bones && health() > 0;
    const float dt = frame_seconds();
    read_stream_steering();
    if (hero->move_speed < HERO_SPEED) {
        float v = hero->move_speed + dt;
        hero->move_speed = v > HERO_SPEED ? HERO_SPEED : v;
    }
    const float s = segment_position(hero) + hero->move_speed * dt;
    set_segment_position(hero, s);
    // The camera looks from about 0.75 segments behind the hero, so the tail is dropped only once
    // that point has passed the following segment. At most one segment goes in a frame.
    if (float(stream.tail + 1) < s - 0.75f) {
        // Hero and Bones move on to the list of the new tail first. Left behind, they would be
        // freed when add_stream_segment takes their slot again at the following advance.
        move_stream_actor(hero, stream.tail + 1);
        if (stream.bones) move_stream_actor(stream.bones, stream.tail + 1);
        stream.tail += 1;
        add_stream_segment();
    }
    step_alien_anim(hero);
    const Matrix frame = stream_frame_at(s, s + 1.0f);
    Vector o = hero->start_position;
    if (control) {
        // The direction of travel follows the tube with a lag, three parts old to one part new. In
        // a bend some of it points sideways in the new frame and carries him to the outside: a
        // sideways share of 0.02 makes 2 units a second. On a straight stretch the lag dies out
        // and so does the drift.
        const Vector v = hero->velocity;
        const Vector along = column(frame, 1);
        Vector nv = {0.75f * v.x + 0.25f * along.x, 0.75f * v.y + 0.25f * along.y, 0.75f * v.z + 0.25f * along.z};
        normalize_vector(&nv);
        hero->velocity = nv;
        o.x += dot(nv, column(frame, 0)) * DRIFT * dt;
        o.z += dot(nv, column(frame, 2)) * DRIFT * dt;
    } else {
        o.x = move_towards(o.x, 0.0f, RECENTRE * dt);
        o.z = move_towards(o.z, 0.0f, RECENTRE * dt);
    }
    hero->heading = steer(hero->heading, controls.stream_heading_rate, control, 90.0f, 45.0f, 135.0f);
    hero->pitch = steer(hero->pitch, controls.stream_pitch_rate, control, 0.0f, -45.0f, 45.0f);
    // At 45 degrees off straight this is about 17.7 units a second. The exact test makes sure that
    // resting angles add nothing, whatever rounding the cosine of 90 has.
    if (hero->heading != 90.0f) o.x += cos_deg(hero->heading) * TURN_PUSH * dt;
    if (hero->pitch != 0.0f) o.z += sin_deg(hero->pitch) * TURN_PUSH * dt;
    hero->start_position = o;
    // Has to come before compose_in_frame, which overwrites the position.
    hero->last_position = hero->position;
    compose_in_frame(hero, frame);
    if (!control) return;
    const Vector p = hero->position;
    const float t = stream_wall_hit(&p, s);
    if (t >= 0.0f) hit_wall(hero, frame, t);
}

void update_stream_bones(Alien* bones) {
    bones->position = stream.hero ? stream.hero->position : bones->position;
    if (stream.hero) bones->world_matrix = stream.hero->world_matrix;
    step_alien_anim(bones);
}

void update_stream_gunta(Alien* a) { move_ahead(a); }

// Sets health to 150 whatever it was before. At full speed the hero gains 0.52 segments a second
// on the pick-up, so the first gap of 15.25 takes about 28 seconds to shrink to the reach of half
// a segment.
void update_stream_pickup(Alien* a) {
    if (!move_ahead(a) || !stream.hero) return;
    const Vector p = a->position, h = stream.hero->position;
    const float pa[3] = {p.x, p.y, p.z}, ha[3] = {h.x, h.y, h.z};
    if (get_distance(pa, ha) < PICKUP_REACH) {
        set_health(PICKUP_HEALTH);
        SOUND_PlayOnce(stream.apple, 1);
        free_stream_actor(a);
    }
}

// Lights have a negative speed, so they come towards the hero and are freed once they fall behind
// the tail. The planet has speed 0 and keeps its segment.
void update_stream_light(Alien* a) {
    float s = segment_position(a);
    if (a->move_speed != 0.0f) {
        s += a->move_speed * frame_seconds();
        set_segment_position(a, s);
        if (!move_stream_actor(a, trunc_i32(s))) {
            free_stream_actor(a);
            return;
        }
    }
    const Matrix seg = stream.segment_matrix[trunc_i32(s) & (STREAM_SEGMENTS - 1)];
    Vector o = a->start_position;
    o.y = 10.0f * fraction(s);
    Vector p;
    transform_point(&seg, &o, &p);
    a->position = p;
    // Only the translation changes; the axes stay those given when the sprite was placed.
    Matrix w = a->world_matrix;
    w.m[3] = p.x;
    w.m[7] = p.y;
    w.m[11] = p.z;
    a->world_matrix = w;
}

void draw_stream_frame() {
    draw_stream_background();
    draw_stream_tube();
    update_messages(1);
    draw_hud();
}

void start_stream() {
    clear_level_mem();
    if (game_state.stereo_view) set_eye_separation(3);
    clear_messages();
    clear_screen();
    clear_view_16();
    present_view();
    clear_view_16();

    // The late flag must be set after this clearing and before load_resources, which chooses the
    // models by it. Factor 0 makes the ride open with the fade.
    memset(static_cast<void*>(&stream), 0, sizeof stream);
    reset_alien_pool();
    stream.late = game_state.level_index >= 4;
    stream.palette_factor = 0.0f;
    load_resources();
    enter_stream_display();
    start_stream_ride();
}

void start_stream_ride() {
    game_state.game_mode = MODE_STREAM;
    const StreamDifficulty d = stream_difficulty(config.Skill, game_state.level_index);
    stream.max_bend = d.max_bend;
    stream.min_radius = d.min_radius;
    stream.max_radius = d.max_radius;

    // With head equal to tail add_stream_segment takes the first segment as it finds it, so its
    // matrix is supplied here. The 31 calls then leave the head at 31 and one slot of the ring
    // spare.
    stream.tail = stream.head = 0;
    stream.segment_matrix[0] = Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    stream.radius = 10.0f;
    stream.colour_from = zef_rand() & 63;
    stream.colour_to = zef_rand() & 63;
    for (int i = 0; i < STREAM_LIVE_SEGMENTS; i++) add_stream_segment();

    reset_frame_timer(&game_timer);
    uint8_t* tables = static_cast<uint8_t*>(alloc_level_mem(STREAM_COLOUR_BYTES));
    build_stream_colour_tables(stream.palette, tables);
    level_colour_tables = tables;
    level_colour_table_count = STREAM_BANKS * STREAM_RAMP_COLOURS;
    camera->eye = {0.0f, 0.0f, 0.0f};
    camera->axes = Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    set_projection(0);

    const float tail = float(stream.tail);
    // The actors come after the tube, since their positions are taken from its centre line. GUNTA
    // has the hero's full speed and so stays ahead, while the pick-up is slower and is caught up.
    stream.hero = add_model_actor(tail + HERO_START, TYPE_VOSK, 90.0f, HERO_SPEED, stream.anim_vosk);
    if (stream.late)
        stream.gunta = add_model_actor(tail + GUNTA_START, TYPE_AHEAD, 90.0f, HERO_SPEED, stream.anim_ahead);
    else
        stream.pickup = add_model_actor(tail + PICKUP_START, TYPE_AHEAD, 0.0f, PICKUP_SPEED, stream.anim_ahead);

    stream.wind_voice = SOUND_PlayFlat(stream.wind);
    present_view();
    // The first frame's frames along the tube take the camera's down axis.
    place_camera();
}

// The counter goes up first because update_actors uses it as its stamp. The camera follows the
// moved hero, and the sound takes its listener from the camera, so both come after the actors.
// When the closing fade ends nothing more is moved or drawn.
int run_stream_frame() {
    stream_frame_counter += 1;
    check_rescue();
    if (step_palette()) return 1;
    update_actors();
    place_camera();
    SoundListener listener;
    memcpy(listener.m, camera->axes.m, sizeof listener.m);
    SOUND_Update(&listener);
    if (program_kind == PROGRAM_D3D) ff_update();
    draw_frame();
    sync_frame();
    return 0;
}

void end_stream() {
    leave_stream_display();
    exit_hud();
    clear_materials();
    forget_bundle();
    if (EnemyTypeTable)
        for (int i = 0; i < MAX_ENEMY_TYPES; i++)
            if (EnemyTypeTable[i].name[0]) free_enemy_type_data(&EnemyTypeTable[i]);
    for (Alien*& head : stream.actors) {
        // Only the model clones are freed here. The records are not put back on the free list one
        // by one; start_stream resets the whole pool.
        for (Alien* a = head; a; a = a->next)
            if (a->type) {
                free_enemy_clone(a->type);
                a->type = nullptr;
            }
        head = nullptr;
    }
    stream.hero = stream.gunta = stream.pickup = stream.bones = stream.planet_actor = nullptr;
    // The wind loops, so its voice is stopped before free_samples takes the sample away.
    SOUND_StopVoice(stream.wind_voice);
    stream.wind_voice = nullptr;
    free_samples();
    // The tables lie in level memory, so the shared pointer is cleared before that memory goes.
    level_colour_tables = nullptr;
    level_colour_table_count = 0;
    clear_level_mem();
}
