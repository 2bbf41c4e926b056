// The special steps at the head of an alien's update: doors between two
// arenas, aliens swinging on a rope, and pick-ups lying, falling under a
// parachute or running from the hero.
#include "main/aliens/behaviours.h"

#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/anim.h"
#include "main/aliens/angles.h"
#include "main/aliens/levelscript.h"
#include "main/aliens/update.h"
#include "main/app/clock.h"
#include "main/app/sound.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/app/control.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/loadlevel.h"
#include "share/allocenm.h"

namespace {

constexpr uint32_t DOOR_STATE = DOOR_OPEN | DOOR_OPENING | DOOR_CLOSING | DOOR_CLOSED;
// Kept when a door has opened: the hide-while-open, no-close and lock
// options and everything from 0x100 up; "blown open" goes.
constexpr uint32_t DOOR_KEPT_WHEN_OPEN = 0xFFFFFF70u;
constexpr uint32_t DOOR_NO_OPEN = DOOR_OPEN | DOOR_OPENING | DOOR_LOCKED;
constexpr uint32_t DOOR_NO_CLOSE = DOOR_CLOSING | DOOR_CLOSED | DOOR_STAYS_OPEN;
constexpr float DOOR_ANIM_RATE = 30.0f;

constexpr uint32_t POSITIONAL_ONCE_MODE = 0x10006;
constexpr int POSITIONAL_ONCE_DISTANCE = 200;

constexpr float SWING_TURN_RATE = 10.0f;   // degrees a second
constexpr float SWING_MAX_TURN = 15.0f;

constexpr uint32_t PICKUP_LANDED = 0x00020000;  // flag byte 2 bit 0x02
constexpr float PICKUP_MAX_FALL = -15.0f;
constexpr float PICKUP_HOVER = 1.5f;
constexpr float CHUTE_SMALLEST = 0.2f;
constexpr uint32_t CHUTE_FLAG_WORD = 0x820;
constexpr uint8_t CHUTE_MOVE_MODE = 74;          // follows its target
constexpr float RUNNER_NEAR2 = 400.0f;           // starts running within 20
constexpr float RUNNER_FAR2 = 1000.0f;           // idles again beyond
constexpr float RUNNER_PUSH = 40.0f;
constexpr float RUNNER_TURN = 270.0f;            // degrees a second
constexpr int RUNNER_IDLE_CHANCE = 72;           // in 32768 a turn
constexpr float PICKUP_TURN = 180.0f;            // degrees a second

float distance2(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

bool anim_done(const Alien* a) { return !a->anim || a->anim_stop == -256; }

// The door's animation from its start at 30 frames a second, not looping.
void start_door_anim(Alien* d, uint8_t* record) {
    start_alien_anim(d, record);
    d->anim_rate = DOOR_ANIM_RATE;
    d->flag_word &= ~ALIEN_ANIM_LOOPS;
}

// The door's other arena when it is one of the table's (the scripts may
// overwrite kind data, or make any alien a door), else none.
Arena* other_arena_of(const Alien* d) {
    Arena* other = d->door.other_arena;
    const int32_t i = arena_index(other);
    return i >= 0 && &arena_table[i] == other ? other : nullptr;
}

// The arena on the far side of the door from the hero comes into view.
void show_arena_behind(const Alien* d) {
    const Damp* hero = hero_record();
    Arena* current = hero->current_arena;
    Arena* secondary = hero->secondary_active ? hero->secondary_arena.get() : nullptr;
    Arena* other = other_arena_of(d);
    if (!other) return;
    if (other != current && (!secondary || other != secondary)) {
        show_arena(other);
        return;
    }
    Arena* own = d->arena;
    if (own != current && own != secondary) show_arena(own);
}

// A name the scripts gave: a text inside the script blob, else none.
const char* blob_text(const char* name) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(name);
    if (!p || !ScriptBlob || p < ScriptBlob || p >= ScriptBlob + script_blob_size) return nullptr;
    return memchr(p, 0, size_t(ScriptBlob + script_blob_size - p)) ? name : nullptr;
}

uint32_t set_door_state(uint32_t flags, uint32_t state) { return (flags & ~DOOR_STATE) | state; }

// Closed: the frame parts go and the lock shows while locked (unless told
// to stay hidden); otherwise the lock goes and the frame shows.
void show_door_parts(Alien* d, uint32_t flags) {
    const AlienDoor door = d->door;
    uint32_t hidden = d->hidden_parts;
    if (flags & DOOR_CLOSED) {
        hidden |= door.frame_parts;
        if ((flags & DOOR_LOCKED) && !(flags & DOOR_LOCK_HIDDEN))
            hidden &= ~door.lock_parts;
        else
            hidden |= door.lock_parts;
    } else {
        hidden |= door.lock_parts;
        hidden &= ~door.frame_parts;
    }
    d->hidden_parts = hidden;
}

// The name of the table type the alien was made from ("" for none).
const char* table_type_name(const Alien* a) {
    if (!EnemyTypeTable || a->type_index >= MAX_ENEMY_TYPES) return "";
    return EnemyTypeTable[a->type_index].name;
}

void start_pickup_anim(Alien* a, uint8_t* record, bool loops) {
    play_level_anim(a, record, 0.0f);
    set_alien_flag(a, ALIEN_ANIM_LOOPS, loops);
}

void open_parachute(Alien* p) {
    const int type = find_enemy_type("SW_CHUTE");
    if (type <= 0) return;
    const Vector at = p->position;
    Alien* chute = create_enemy(p->arena, at.x, at.y, at.z, 1, type, nullptr, 0);
    if (!chute) return;
    chute->flag_word = CHUTE_FLAG_WORD;
    chute->target_a = 0;
    chute->target_b = 0;
    chute->target = p;
    chute->move_mode = CHUTE_MOVE_MODE;
    transform_alien(chute);
    p->pickup.parachute = chute;
}

// A dropped pick-up falls at most 15 a second, under a parachute once it
// falls that fast, and settles a little above the floor.
void fall_pickup(Alien* p) {
    if (p->contact & CONTACT_FLOOR) {
        p->hover_height = PICKUP_HOVER;
        p->position.z = p->position.z + PICKUP_HOVER;
        p->flag_word |= PICKUP_LANDED;
        return;
    }
    if (!(p->velocity.z < PICKUP_MAX_FALL)) return;
    p->velocity.z = PICKUP_MAX_FALL;
    if (!p->pickup.parachute) open_parachute(p);
}

void fold_parachute(Alien* p) {
    Alien* chute = pool_record(p->pickup.parachute);
    if (!chute) {
        p->pickup.parachute = nullptr;
        return;
    }
    if (chute->scale > CHUTE_SMALLEST) chute->scale = chute->scale - game_timer.seconds;
    if (chute->scale > CHUTE_SMALLEST) return;
    remove_alien(chute);
    p->pickup.parachute = nullptr;
}

// The big health idles, and runs from the hero while he is near.
void update_runner(Alien* p) {
    p->hover_height = 0.0f;
    if (p->pickup.parachute) return;
    const Vector hero = hero_record()->position, at = p->position;
    if (anim_done(p) && zef_rand() < RUNNER_IDLE_CHANCE * game_timer.turns) {
        start_pickup_anim(p, level_sprites.idle_anim, false);
        return;
    }
    uint8_t* run = level_sprites.run_anim;
    if (!run || p->anim.get() != run) {
        if (!(distance2(hero, at) < RUNNER_NEAR2)) return;
        start_pickup_anim(p, run, true);
        if (LevelSamples[SAMPLE_RUNNER]) SOUND_PlayOnce(LevelSamples[SAMPLE_RUNNER], 0);
        return;
    }
    float s, c;
    sin_cos_deg(p->heading, &s, &c);
    const Vector push = p->push;
    p->push = {push.x + RUNNER_PUSH * c, push.y + RUNNER_PUSH * s, push.z};
    const float flee = atan2_deg(at.y - hero.y, at.x - hero.x);
    p->heading = approach_angle(wrap_deg(flee), p->heading, RUNNER_TURN * game_timer.seconds);
    p->flag_word |= ALIEN_FALLS;
    const float dx = at.x - hero.x, dy = at.y - hero.y;
    if (dx * dx + dy * dy > RUNNER_FAR2) start_pickup_anim(p, level_sprites.idle_anim, false);
}

}  // namespace

void play_sound_at(SoundSample* sample, const Vector* point) {
    const float p[3] = {point->x, point->y, point->z};
    if (sample)
        SOUND_Play(nullptr, sample, POSITIONAL_ONCE_MODE, p, nullptr, nullptr, 0x7FFF, 1.0f, POSITIONAL_ONCE_DISTANCE);
}

void play_door_sound(Alien* alien, const char* name) {
    name = blob_text(name);
    if (!name || !name[0]) return;
    const Vector at = alien->position;
    play_sound_at(SOUND_Find(name), &at);
}

void play_level_anim(Alien* alien, uint8_t* record, float time) {
    start_alien_anim(alien, record);
    alien->anim_time = time;
    alien->anim_rate = DOOR_ANIM_RATE;
}

void update_door(Alien* d) {
    const Damp* hero = hero_record();
    Arena* current = hero->current_arena;
    const AlienDoor door = d->door;
    Arena* other = other_arena_of(d);
    if (other && current != d->arena.get() && current == other) d->pending_arena = other;

    uint32_t flags = door.link_flags;
    if ((flags & DOOR_OPENING) && anim_done(d)) {
        flags = set_door_state(flags & DOOR_KEPT_WHEN_OPEN, DOOR_OPEN);
        play_door_sound(d, door.sound_opened);
    } else if ((flags & DOOR_CLOSING) && anim_done(d)) {
        flags = set_door_state(flags, DOOR_CLOSED);
        show_arena(nullptr);
        play_door_sound(d, door.sound_closed);
    }

    const Vector at = d->position, me = hero->position;
    const bool near = door.open_radius * door.open_radius > distance2(at, me);
    if (near && !(flags & DOOR_NO_OPEN)) {
        start_door_anim(d, door.open_anim);
        flags = set_door_state(flags, DOOR_OPENING);
        show_arena_behind(d);
        play_door_sound(d, door.sound_opening);
    } else if (!near && !(flags & DOOR_NO_CLOSE)) {
        start_door_anim(d, door.close_anim);
        flags = set_door_state(flags, DOOR_CLOSING);
        play_door_sound(d, door.sound_closing);
    }

    show_door_parts(d, flags);
    if (flags & DOOR_HIDDEN_OPEN) set_alien_flag(d, ALIEN_HIDDEN, flags & DOOR_OPEN);
    d->door.link_flags = flags;
}

void update_swing(Alien* a) {
    AlienSwing sw = a->swing;
    const float t = game_timer.smoothed_factor;
    float s, c;
    sin_cos_deg(a->pitch, &s, &c);
    const float old_speed = sw.swing_speed;
    sw.swing_speed = old_speed - s * sw.swing_gain * t;
    a->pitch = a->pitch + sw.swing_speed * sw.swing_gain * t;

    const Vector pivot = a->start_position;
    float sh, ch;
    sin_cos_deg(a->heading, &sh, &ch);
    const float l = sw.rope_length;
    a->position = {pivot.x + ch * s * l, pivot.y + sh * s * l, pivot.z - c * l};

    if (sw.swing_speed * old_speed <= 0.0f) {
        a->heading = wrap_deg(a->heading);
        const Vector hero = hero_record()->position;
        float d = atan2_deg(hero.y - pivot.y, hero.x - pivot.x) - a->heading;
        while (d > 180.0f) d -= 360.0f;
        while (d < -180.0f) d += 360.0f;
        if (d < -90.0f) d += 180.0f;
        else if (d > 90.0f) d -= 180.0f;
        d = std::fmax(-SWING_MAX_TURN, std::fmin(SWING_MAX_TURN, d));
        sw.heading_target = a->heading + d;
    }

    const float step = SWING_TURN_RATE * game_timer.seconds, h = a->heading;
    if (h < sw.heading_target)
        a->heading = std::fmin(h + step, sw.heading_target);
    else
        a->heading = std::fmax(h - step, sw.heading_target);
    a->swing = sw;

    const Vector p = a->position;
    const float rope[6] = {p.x, p.y, p.z, pivot.x, pivot.y, pivot.z};
    memcpy(a->lines[0], rope, sizeof rope);
    a->line_colour = 1;
    a->line_mask = 1;
}

void update_pickup(Alien* p) {
    if ((p->flag_word & ALIEN_FALLS) && !(p->flag_word & PICKUP_LANDED)) {
        fall_pickup(p);
        return;
    }
    fold_parachute(p);
    const char* name = table_type_name(p);
    if (match_name(name, "SW_H150")) {
        update_runner(p);
        return;
    }
    if (match_name(name, "SW_SEAL") || match_name(name, "SW_SBONE")) return;
    p->heading = wrap_deg(p->heading + PICKUP_TURN * game_timer.seconds);
}
