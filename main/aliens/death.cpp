/*
 * Takes an alien from its fatal hit to the end of its record. kill_alien supplies a point and a
 * heading to start_alien_death, which switches the record to its death script or, without one,
 * calls explode_alien. That one releases chunks and voice, throws debris and removes the record,
 * then puts an explosion sprite there, so whatever the sprite needs is read before the removal.
 * The hero's record holds the shared state: the shake value and the list of cloned wreck types.
 * drop_fallen_alien handles aliens that fell out, and spawn_explosion makes the sprite and sound
 * alone.
 */
#include "main/aliens/death.h"

#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/app/sound.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/app/control.h"
#include "main/level/damp.h"
#include "main/level/loadlevel.h"
#include "main/render/chunks.h"
#include "share/setupob.h"

namespace {

constexpr uint32_t EXPLOSION_SOUND_MODE = 0x10006;
constexpr int EXPLOSION_SOUND_DISTANCE = 200;
constexpr int DEBRIS_CHUNKS = 16;
constexpr int SPLASH_CHUNKS = 32;

void play_explosion_sound(SoundSample* s, const Vector* point) {
    const float p[3] = {point->x, point->y, point->z};
    // A null sample plays nothing, so callers pass on what they found without a test.
    if (s) SOUND_Play(nullptr, s, EXPLOSION_SOUND_MODE, p, nullptr, nullptr, 0x7FFF, 1.0f, EXPLOSION_SOUND_DISTANCE);
}

void shake_by_distance(const Vector* point) {
    Damp* hero = hero_record();
    const Vector p = hero->position;
    const float dx = point->x - p.x, dy = point->y - p.y, dz = point->z - p.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Keeps the division below from a distance of 0; an explosion exactly at the hero's position
    // adds no shake.
    if (!(d > 0.0f)) return;
    // Adds 1000 / distance to the shake already there: 20 at 50 units, 100 at 10. From 80, an
    // explosion at 10 units would give 180 and is held at 150. The fraction is cut off, so one
    // beyond 1000 units adds nothing.
    float shake = std::fmin(std::fmax(float(hero->flash_a) + 1000.0f / d, 0.0f), ALIEN_SHAKE_MAX);
    hero->flash_a = int32_t(shake);
}

// Asks by name because the wreck's parts are numbered on their own. A name the alien's type lacks
// counts as showing, so that piece still flies. The comparison stops at the field's size, as a
// full field may have no ending zero.
bool part_hidden(const Alien* alien, const char* name) {
    const EnemyType* type = alien->type;
    for (int32_t i = 0; type && type->parts && i < type->part_count; i++)
        if (strncmp(type->parts[i].name, name, sizeof type->parts[i].name) == 0)
            return (alien->hidden_parts & part_bit(i)) != 0;
    return false;
}

// The destroyed variant, an overlay one cloned (and kept on the wreck list
// while its pieces fly).
EnemyType* wreck_of(Alien* alien) {
    EnemyType* type = alien->type;
    EnemyType* w = type ? type->wreck.get() : nullptr;
    // A wreck that is no overlay, or already has parts, is used as it is; only an overlay without
    // parts needs a clone.
    if (!w || !w->is_overlay || w->parts) return w;
    w = clone_enemy_type(w);
    if (!w) return nullptr;
    Damp* hero = hero_record();
    w->wreck_countdown = 255;
    // The clone's own wreck field serves as the link to the next entry of the hero's list, so the
    // new clone goes in front.
    w->wreck = hero->wreck_clones;
    hero->wreck_clones = w;
    return w;
}

void throw_debris(Alien* alien) {
    Arena* arena = alien->arena;
    if (!arena) return;
    Chunk* anchor = arena_chunks(arena);
    EnemyType* w = wreck_of(alien);
    const Vector at = alien->position;
    // Without a wreck, or when its clone failed, plain debris flies in place of pieces.
    if (!w) {
        for (int i = 0; i < DEBRIS_CHUNKS; i++) {
            Chunk* c = alloc_chunk(anchor, 20);
            if (!c) break;
            make_debris_chunk(c, &at, 1.0f, 48, 16);
        }
        return;
    }
    for (int32_t i = 0; w->parts && i < w->part_count; i++) {
        ModelPart* part = &w->parts[i];
        // Parts hidden on the living alien, such as ones already shot off, throw no piece.
        if (part_hidden(alien, part->name)) continue;
        Chunk* c = alloc_chunk(anchor, 30);
        if (!c) break;
        make_piece_chunk(c, alien, part, w->face_materials);
    }
    if (!full_effects()) return;
    const Matrix m = alien->world_matrix;
    const Vector mv = alien->measured_velocity;
    for (int i = 0; i < SPLASH_CHUNKS; i++) {
        const int r1 = zef_rand(), r2 = zef_rand(), r3 = zef_rand(), r4 = zef_rand();
        // Spreads the sprites around the alien's own velocity. In x and y a draw of 0 adds -1 and
        // 16384 adds 0; in z they add -0.125 and 0.875, so the spray leans upward.
        const Vector v = {mv.x + float(r1 - 16384) / 16384.0f, mv.y + float(r2 - 16384) / 16384.0f,
                          mv.z + float(r3 - 2048) / 16384.0f};
        if (!fling_sprite_chunk(&m, &v, anchor, float(r4) * 0.00005f + 5.0f)) break;
    }
}

// A fresh record-0 sprite at the point: frames from the start, no hit points.
Alien* explosion_sprite(Arena* arena, const Vector* point, float heading, float pitch) {
    Alien* e = alloc_alien(arena);
    if (!e) return nullptr;
    e->type = &EnemyTypeTable[0];
    e->type_index = 0;
    e->position = *point;
    e->start_position = *point;
    init_alien(e);
    if (!e->in_use) return nullptr;
    e->anim_frame = -1;
    e->anim_time = -1.0f;
    // init_alien gave the default 10 hit points, so this has to come after it.
    e->hit_points = 0;
    e->flag_word |= ALIEN_NOT_TARGET;
    e->heading = heading;
    e->last_heading = heading;
    e->pitch = pitch;
    return e;
}

// The angle by which the sprite tips towards the camera. With a lift of 5, an eye 5 higher and 10
// away on the flat gives 45 degrees. With the eye almost on the point the angle would swing
// wildly, so it stays 0, as it does without a camera.
float pitch_to_eye(const Vector* point, float lift) {
    if (!camera) return 0.0f;
    const Vector eye = camera->eye;
    const float dx = eye.x - point->x, dy = eye.y - point->y, dz = eye.z + lift - point->z;
    const float f = std::sqrt(dx * dx + dy * dy);
    return std::fabs(f) > 5.0f || std::fabs(dz) > 8.0f ? atan2_deg(dz, f) : 0.0f;
}

}  // namespace

void kill_alien(Alien* alien) {
    const Vector p = alien->position, hero = hero_record()->position;
    // The explosion sits 3 above the alien's position and its heading points at the hero.
    const Vector point = {p.x, p.y, p.z + 3.0f};
    start_alien_death(alien, &point, atan2_deg(hero.y - p.y, hero.x - p.x));
}

void start_alien_death(Alien* alien, const Vector* point, float heading) {
    if (!alien->death_script) {
        explode_alien(alien, point, heading);
        return;
    }
    // Movement and waiting are stopped so that neither carries on into the death script.
    alien->move_mode = 0;
    alien->hit_points = 0;
    alien->wait_time = 0.0f;
    alien->flag_word |= ALIEN_NOT_TARGET;
    alien->script_pos = alien->death_script;
    alien->wait_resume = alien->death_script;
    // Cleared once both script fields hold it. The death script thus starts once, and a further
    // call to start_alien_death makes the alien explode.
    alien->death_script = nullptr;
}

void explode_alien(Alien* alien, const Vector* point, float heading) {
    // The slots are emptied as their chunks are freed, so no pointer to a freed chunk remains.
    for (int i = 0; i < ALIEN_EFFECT_SLOTS; i++) {
        if (alien->effects[i]) free_chunk(alien->effects[i]);
        alien->effects[i] = nullptr;
    }
    if (alien->voice) SOUND_StopVoice(alien->voice);
    alien->voice = nullptr;
    alien->loop_sound = nullptr;
    // The alien's own death sound goes before the level's default explosion.
    const char* name = alien->death_sound;
    SoundSample* s = name && name[0] ? SOUND_Find(name) : LevelSamples[SAMPLE_EXPLODE];
    play_explosion_sound(s, point);
    shake_by_distance(point);
    throw_debris(alien);
    // Height and arena are read now because the record is given up two lines on.
    const float h = alien->world_box[5] - alien->world_box[2];
    Arena* arena = alien->arena;
    remove_alien(alien);
    if (!arena || !EnemyTypeTable) return;
    Alien* e = explosion_sprite(arena, point, heading, pitch_to_eye(point, 5.0f));
    if (!e) return;
    const EnemyType* r0 = &EnemyTypeTable[0];
    const float part_h = r0->parts && r0->part_count > 0 ? r0->parts[0].local_box[5] - r0->parts[0].local_box[2] : 0.0f;
    // A model that shows no part leaves its box empty (upside down): no
    // height to size by.
    const bool sized = part_h > 0.0f && h > 0.0f && std::isfinite(h);
    // Sizes the sprite to one and a half times the alien's height: an alien 12 high and a sprite
    // part 8 high give 2.25. Without usable heights the scale is plain 1.5.
    e->scale = sized ? h / part_h * 1.5f : 1.5f;
}

// Without a death script the alien goes quietly, with no explosion. With one, the record survives
// start_alien_death and can still be moved below.
void drop_fallen_alien(Alien* alien) {
    if (!alien->death_script) {
        remove_alien(alien);
        return;
    }
    const Vector p = alien->position;
    start_alien_death(alien, &p, alien->heading);
    Arena* arena = alien->arena;
    if (!arena) return;
    const float lowest = arena->box_min.z;
    // Keeps the death script from playing ever deeper. With the arena's lowest point at 0, an
    // alien below -200 is set to -150, and its fall is stopped, or it would sink again.
    if (lowest - 200.0f > alien->position.z) {
        Vector q = alien->position;
        q.z = lowest - 150.0f;
        alien->position = q;
        Vector v = alien->velocity;
        v.z = 0.0f;
        alien->velocity = v;
        alien->flag_word &= ~ALIEN_FALLS;
    }
}

void spawn_explosion(Arena* arena, const Vector* point, float scale) {
    if (!arena || !EnemyTypeTable) return;
    float h = 0.0f;
    // The heading turns the sprite to the camera, or stays 0 without one.
    if (camera) {
        const Vector eye = camera->eye;
        h = atan2_deg(eye.y - point->y, eye.x - point->x);
    }
    Alien* e = explosion_sprite(arena, point, h, pitch_to_eye(point, 3.0f));
    if (!e) return;
    e->scale = scale;
    play_explosion_sound(LevelSamples[SAMPLE_EXPLODE], point);
}

// The value is used as the explosion's scale.
void fire_alien_projectile(Arena* arena, const Vector* position, float value) { spawn_explosion(arena, position, value); }
