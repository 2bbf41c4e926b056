// The alien pool: one fixed table of records, a free list and the arenas'
// intrusive lists. Nothing here allocates.
#include "main/aliens/alien.h"

#include <cstring>

#include "main/aliens/anim.h"
#include "main/aliens/script.h"

#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/sound.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/render/chunks.h"
#include "platform/space.h"

// Hands out alien records from a fixed table and takes them back. A record moves from the free
// list to the head of an arena's list in alloc_alien and returns through unlink_alien, both lists
// using the same next field. Removal has two stages: remove_alien clears the record but leaves it
// linked, and reap_dead_aliens later unlinks what is no longer in use. A side table indexed like
// the pool keeps each alien's earlier position and heading. reset_alien_pool has to run before
// alloc_alien, since it builds both tables and the free list.
Alien* AlienPool;
EnemyType* EnemyTypeTable;
Alien* alien_free_list;
Alien* lure_alien;

namespace {

void wipe(Alien* a) { memset(static_cast<void*>(a), 0, sizeof(Alien)); }

bool shared_type(const EnemyType* t) { return t == &EnemyTypeTable[0] || t == &EnemyTypeTable[1]; }

// An alien of these table types may be taken from a hidden arena when the
// free list is empty.
bool recyclable(const Alien* a) {
    uint16_t index = a->type_index;
    // The upper bound keeps the name lookup below inside EnemyTypeTable.
    if (index == 0 || index == ALIEN_SPRITE_TYPE || index >= MAX_ENEMY_TYPES) return false;
    const char* name = EnemyTypeTable[index].name;
    if (match_name(name, "BOLT") || match_name(name, "BIGBOLT")) return true;
    if (!match_name(name, "XG") && !match_name(name, "XF")) return false;
    return !a->death_script && !(a->flags[0] & 0x20) && a->hit_points < ALIEN_UNHURT_HP;
}

// Skips both arenas the hero record points to and takes the first match elsewhere. remove_alien
// keeps the arena field, which unlink_alien needs to find the list. The walk must end there,
// because the record's next now leads into the free list.
bool recycle_one() {
    Damp* hero = hero_record();
    for (int32_t i = 0; i < arena_count; i++) {
        Arena* arena = &arena_table[i];
        if (arena == hero->current_arena.get() || arena == hero->secondary_arena.get()) continue;
        for (Alien* a = arena->aliens; a; a = a->next) {
            if (!recyclable(a)) continue;
            remove_alien(a);
            unlink_alien(a);
            return true;
        }
    }
    return false;
}

}  // namespace

namespace {

// Until an alien's first update its last values may be any (creation sets
// the position and heading alone): the current ones stand in for them.
enum KeptState : uint8_t { KEPT_NONE, KEPT_PLACED, KEPT_UPDATED };

struct KeptMotion {
    Vector position;
    float heading;
    KeptState state;
};

KeptMotion kept_motion[MAX_ALIENS];

KeptMotion* kept_of(const Alien* a) {
    if (!AlienPool || a < AlienPool || a >= AlienPool + MAX_ALIENS) return nullptr;
    return &kept_motion[a - AlienPool];
}

}  // namespace

void keep_previous_motion(const Alien* alien) {
    KeptMotion* k = kept_of(alien);
    if (!k) return;
    *k = k->state == KEPT_UPDATED ? KeptMotion{alien->last_position, alien->last_heading, KEPT_UPDATED}
                                  : KeptMotion{alien->position, alien->heading, KEPT_UPDATED};
}

void previous_motion(const Alien* alien, float* heading, Vector* position) {
    KeptMotion* k = kept_of(alien);
    if (!k) {
        *heading = alien->last_heading;
        *position = alien->last_position;
        return;
    }
    // Storing the values on this first read fixes the reference: if the heading is 90 now and 100
    // at a later read before any update, that read still gets 90.
    if (k->state == KEPT_NONE) *k = {alien->position, alien->heading, KEPT_PLACED};
    *heading = k->heading;
    *position = k->position;
}

void placed_heading(Alien* alien) {
    alien->last_heading = alien->heading;
    // The state stays as it is, so with KEPT_NONE the next previous_motion still replaces this
    // heading by the current one.
    if (KeptMotion* k = kept_of(alien)) k->heading = alien->heading;
}

void reset_alien_pool() {
    if (!AlienPool) AlienPool = static_cast<Alien*>(space_calloc(MAX_ALIENS * sizeof(Alien)));
    if (!EnemyTypeTable) EnemyTypeTable = static_cast<EnemyType*>(space_calloc(MAX_ENEMY_TYPES * sizeof(EnemyType)));
    memset(static_cast<void*>(EnemyTypeTable), 0, MAX_ENEMY_TYPES * sizeof(EnemyType));
    memset(static_cast<void*>(AlienPool), 0, MAX_ALIENS * sizeof(Alien));
    // The last record is left out; its next stays null from the memset and ends the list.
    for (int i = 0; i < MAX_ALIENS - 1; i++) AlienPool[i].next = &AlienPool[i + 1];
    alien_free_list = &AlienPool[0];
    lure_alien = nullptr;
    for (KeptMotion& k : kept_motion) k.state = KEPT_NONE;
    forget_missing_materials();
    reset_script_scratch();
}

Alien* alloc_alien(Arena* arena) {
    // The result is not needed, as the test below looks at the free list again.
    if (!alien_free_list) recycle_one();
    if (!alien_free_list) {
        log_debug_error("No Aliens available!");
        return nullptr;
    }
    Alien* a = alien_free_list;
    // Must come before the wipe, which clears next.
    alien_free_list = a->next;
    wipe(a);
    // The side table goes by index, so the slot may still hold the motion of the record's previous
    // user.
    kept_of(a)->state = KEPT_NONE;
    a->in_use = 1;
    a->next = arena->aliens;
    arena->aliens = a;
    a->arena = arena;
    return a;
}

void unlink_alien(Alien* alien) {
    Arena* arena = alien->arena;
    // Walking the links rather than the records lets the head and later entries be cut out by the
    // same assignment.
    ref32<Alien>* link = arena ? &arena->aliens : nullptr;
    while (link && link->get() && link->get() != alien) link = &link->get()->next;
    if (!link || !link->get()) {
        log_debug_error("Cannot delete alien from chain because its not in it!!");
        game_state.quit_requested = 1;
        return;
    }
    *link = alien->next;
    wipe(alien);
    alien->next = alien_free_list;
    alien_free_list = alien;
}

void remove_alien(Alien* alien) {
    for (int i = 0; i < ALIEN_EFFECT_SLOTS; i++) {
        if (alien->effects[i]) free_chunk(alien->effects[i]);
        alien->effects[i] = nullptr;
    }
    if (alien->voice) {
        SOUND_StopVoice(alien->voice);
        alien->voice = nullptr;
        alien->loop_sound = nullptr;
    }
    if (alien == lure_alien) lure_alien = nullptr;
    if (alien->move_mode == 15) hero_record()->remove_countdown = 10;
    EnemyType* type = alien->type;
    // Table records 0 and 1 are used directly by many aliens and must not be freed as clones.
    if (type && !shared_type(type)) free_enemy_clone(type);
    // Both survive the wipe so that a loop walking the arena's list can go on and unlink_alien can
    // still find that list.
    ref32<Alien> next = alien->next;
    ref32<Arena> arena = alien->arena;
    wipe(alien);
    alien->next = next;
    alien->arena = arena;
    // Only the address is compared, so the cleared record still serves here.
    forget_alien(alien);
}

void forget_alien(Alien* alien) {
    for (int i = 0; AlienPool && i < MAX_ALIENS; i++) {
        Alien* a = &AlienPool[i];
        if (a->leader.get() == alien) a->leader = nullptr;
        if (a->target.get() == alien) a->target = nullptr;
        if (a->parent.get() == alien) a->parent = nullptr;
    }
    Damp* hero = hero_record();
    if (hero->held_alien.get() == alien) {
        // Cleared before the damage, so damage_player no longer finds the removed alien as held.
        hero->held_alien = nullptr;
        damage_player(50, nullptr);
    }
    if (hero->touched_alien.get() == alien) hero->touched_alien = nullptr;
}

void reap_dead_aliens(Arena* arena) {
    Damp* hero = hero_record();
    if (arena == hero->current_arena.get()) {
        ref32<EnemyType>* link = &hero->wreck_clones;
        while (EnemyType* t = link->get()) {
            // A countdown of 3 becomes 2, then 1, and the clone is freed on the third call. A
            // countdown of 0 wraps to 255 and stays listed.
            t->wreck_countdown = uint8_t(t->wreck_countdown - 1);
            if (t->wreck_countdown != 0) {
                link = &t->wreck;
                continue;
            }
            *link = t->wreck;
            free_enemy_clone(t);
        }
    }
    for (Alien* a = arena->aliens; a;) {
        // Read first, because unlink_alien points next at the free list.
        Alien* next = a->next;
        if (!a->in_use) unlink_alien(a);
        a = next;
    }
}

void free_wreck_clones() {
    Damp* hero = hero_record();
    while (EnemyType* t = hero->wreck_clones.get()) {
        // The head moves on before the free, while the clone's own link can still be read.
        hero->wreck_clones = t->wreck;
        free_enemy_clone(t);
    }
}


Alien* pool_record(ref32<Alien> ref) {
    const uint32_t raw = ref.raw();
    if (!AlienPool || !raw) return nullptr;
    const uint32_t first = ref32<Alien>(AlienPool).raw();
    // Accepts only the exact start of a record. With 814-byte records, an offset of 1628 gives
    // index 2, while 1629 leaves a remainder of 1 and gives null. The first test keeps the
    // unsigned subtraction from wrapping.
    if (raw < first || (raw - first) % sizeof(Alien) != 0 || (raw - first) / sizeof(Alien) >= MAX_ALIENS) return nullptr;
    Alien* a = &AlienPool[(raw - first) / sizeof(Alien)];
    return a->in_use ? a : nullptr;
}
