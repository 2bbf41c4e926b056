#include "main/aliens/update.h"

#include <cmath>

#include "main/aliens/alien.h"
#include "main/aliens/anim.h"
#include "main/aliens/motion.h"
#include "main/aliens/path.h"
#include "main/aliens/script.h"
#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/sound.h"
#include "main/level/arena.h"
#include "main/app/control.h"
#include "main/level/damp.h"
#include "main/level/weapons.h"
#include "share/allocenm.h"

namespace {

constexpr uint32_t LOOP_SOUND_MODE = 0x2000E;
constexpr int LOOP_SOUND_DISTANCE = 50;

bool shown(const Arena* arena) {
    const Damp* hero = hero_record();
    return arena && (arena == hero->current_arena.get() || arena == hero->secondary_arena.get());
}

bool own_clone(const Alien* alien) {
    const EnemyType* t = alien->type;
    return t && EnemyTypeTable && t != &EnemyTypeTable[0] && t != &EnemyTypeTable[1];
}

// Steps 6 to 19 of an alien's frame; false when it stopped being in use.
bool move_and_animate(Alien* alien) {
    if (alien->script_pos) run_alien_script(alien);
    if (!alien->in_use) return false;
    if (alien->path) follow_alien_path(alien);
    steer_alien(alien);
    if (!alien->in_use) return false;
    apply_alien_gravity(alien);
    apply_alien_motion(alien);
    if (!alien->in_use) return false;
    if (alien->flag_word & ALIEN_THROWN) {
        update_thrown_item(alien);
        if (!alien->in_use) return false;
    } else if (alien->flag_word & ALIEN_PICKUP) {
        update_pickup(alien);
    }
    step_alien_anim(alien);
    if (!alien->in_use) return false;
    const Vector p = alien->position, q = alien->last_position;
    const float turns = game_timer.smoothed_factor;
    const float k = turns != 0.0f ? 1.0f / turns : 0.0f;
    alien->measured_velocity = {(p.x - q.x) * k, (p.y - q.y) * k, (p.z - q.z) * k};
    if (alien->flag_word & ALIEN_ROLLS) roll_alien(alien);
    Damp* hero = hero_record();
    if (hero->floor_object.get() == alien) {
        const Vector h = hero->position;
        hero->position = {h.x + p.x - q.x, h.y + p.y - q.y, h.z + p.z - q.z};
        hero->heading += alien->heading - alien->last_heading;
    }
    keep_previous_motion(alien);
    alien->last_position = alien->position;
    alien->last_heading = alien->heading;
    return true;
}

void update_one(Alien* alien) {
    if (alien->lure_mode == 1) lure_alien = alien;
    if (alien->flag_word & ALIEN_DOOR) update_door(alien);
    if (alien->flag_word & ALIEN_SWINGS) update_swing(alien);
    if (alien->flag_word & ALIEN_FALLING_BOMB) {
        update_falling_bomb(alien);
        if (alien->hit_points == 0) return;
    }
    if (!alien->in_use) return;
    if (alien->pending_arena && change_alien_arena(alien)) return;
    move_and_animate(alien);
}

}  // namespace

void update_arena_aliens(Arena* arena) {
    if (!arena) return;
    for (Alien* a = arena->aliens; a;) {
        Alien* next = a->next;
        if (a->in_use) update_one(a);
        a = next;
    }
    for (int i = 0; bullets && i < MAX_BULLETS; i++)
        if (bullets[i].state) update_bullet(&bullets[i]);
}

int change_alien_arena(Alien* alien) {
    Arena* from = alien->arena;
    Arena* to = alien->pending_arena;
    if (to == from) {
        log_debug_error("Alien has NOT changed arenas");
        alien->pending_arena = nullptr;
        return 0;
    }
    ref32<Alien>* link = from ? &from->aliens : nullptr;
    while (link && link->get() && link->get() != alien) link = &link->get()->next;
    if (!link || !link->get()) {
        log_debug_error("Alien is not in linked list it should be in");
        alien->pending_arena = nullptr;
        return 0;
    }
    *link = alien->next;
    alien->next = to->aliens;
    to->aliens = alien;
    const bool door = alien->flag_word & ALIEN_DOOR;
    if (door) alien->door.other_arena = from;
    alien->arena = to;
    alien->pending_arena = nullptr;
    if (door) {
        alien->heading += 180.0f;
        if (alien->heading >= 360.0f) alien->heading -= 360.0f;
    }
    if (shown(to))
        load_alien_resources(alien);
    else
        release_alien_resources(alien);
    return 1;
}

void release_alien_resources(Alien* alien) {
    if (alien == lure_alien) lure_alien = nullptr;
    if (alien->flag_word & (ALIEN_THROWN | 0x4000)) {
        Damp* hero = hero_record();
        if (alien->flag_word & ALIEN_THROWN) {
            if (alien->thrown.item_kind == 1) hero->decoy_item = nullptr;
            if (alien->thrown.item_kind == 2) hero->remote_bomb = nullptr;
        }
        remove_alien(alien);
        return;
    }
    if (alien->voice) {
        SOUND_StopVoice(alien->voice);
        alien->voice = nullptr;
    }
    if (!own_clone(alien)) return;
    free_enemy_clone(alien->type);
    alien->type = nullptr;
    alien->anim_frame = -1;
    if (alien->anim && alien->anim_stop == -256) alien->anim_stop = -1;
}

// The frames a rebuilt model replays to reach the pose of the integer part
// of `from` frames from the start, played no further than that pose needs (a
// saved time may be any float, past the 32-bit range too, so the count
// comes from the float). Frame 0 restores every delta pose, the other tracks
// set absolute poses and root motion is off, so a looping record's whole
// cycles end where they start; a stop frame inside the record is met in the
// first cycle; a one-way record ends on its last frame.
static int replay_frames(const Alien* alien, float from) {
    const int frames = anim_record_frames(alien->anim);
    if (frames < 1 || !(from > float(frames))) return trunc_i32(from);
    if (alien->anim_stop >= 0 && alien->anim_stop < frames) return frames;
    if (!(alien->flag_word & ALIEN_ANIM_LOOPS) || !std::isfinite(from)) return frames;
    // (n - 1) % F + 1 of the whole count n.
    const double cycle = std::fmod(std::trunc(double(from)), double(frames));
    return cycle == 0.0 ? frames : int(cycle);
}

// A fresh type: record 0, a box type from the sprite fields, or a clone.
static void rebuild_type(Alien* alien) {
    if (!EnemyTypeTable) return;
    if (alien->type_index == 0) {
        alien->type = &EnemyTypeTable[0];
        return;
    }
    if (alien->type_index == ALIEN_SPRITE_TYPE) {
        char name[sizeof alien->sprite.material + 1] = {};
        for (size_t i = 0; i < sizeof alien->sprite.material; i++) name[i] = alien->sprite.material[i];
        alien->type = make_box_enemy_type(name, alien->sprite.width, alien->sprite.depth, alien->sprite.height);
        return;
    }
    EnemyType* clone = alien->type_index < MAX_ENEMY_TYPES ? clone_enemy_type(&EnemyTypeTable[alien->type_index]) : nullptr;
    // A failed clone takes the shared record 0, as creation does.
    alien->type = clone ? clone : &EnemyTypeTable[0];
    if (!clone || !alien->anim) return;
    alien->anim_frame = -1;
    const int n = replay_frames(alien, alien->anim_time + 1.0f);
    alien->anim_time = -1.0f;
    const uint32_t flags = alien->flag_word;
    alien->flag_word = flags | ALIEN_REBUILDING;
    advance_alien_anim(alien, n, alien->anim);
    alien->flag_word = flags;
}

void load_alien_resources(Alien* alien) {
    if (!alien->type) rebuild_type(alien);
    const char* loop = alien->loop_sound;
    if (alien->voice || !loop || !loop[0]) return;
    SoundSample* s = SOUND_Find(loop);
    if (s)
        SOUND_Play(&alien->voice, s, LOOP_SOUND_MODE, nullptr, &alien->position, nullptr,
                   0x7FFF, 1.0f, LOOP_SOUND_DISTANCE);
}
