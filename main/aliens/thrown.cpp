// Thrown items: what the hero throws from the inventory, the air strike's
// bombs and a few scripted objects. In flight an item grows to full size,
// sweeps against the other aliens and counts down; when it hits something,
// lands or runs out it settles and starts the behaviour of its kind. Also
// the falling bomb (the cow of the pick-up) that arms itself on contact.
#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/angles.h"
#include "main/aliens/anim.h"
#include "main/aliens/behaviours.h"
#include "main/aliens/boxes.h"
#include "main/aliens/death.h"
#include "main/aliens/script.h"
#include "main/aliens/update.h"
#include "main/aliens/worldcmd.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/forcefb.h"
#include "main/app/sound.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/frontend/intermission.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/loadlevel.h"
#include "main/level/weapons.h"
#include "main/render/chunks.h"
#include "platform/space.h"
#include "share/allocenm.h"

namespace {

constexpr uint32_t ITEM_ACTIVE = ALIEN_HOLDS_LAST;       // flag byte 1 bit 0x40: it has settled
constexpr uint32_t ITEM_MOVES = ALIEN_FALLS | ALIEN_COLLIDES;
constexpr uint32_t FOLLOWS_CONNECTIONS = ALIEN_USES_CONNECTIONS;
// These contacts end a flight in settles(), and settle() clears the same bits so that an item
// starts its settled behaviour without them.
constexpr uint8_t SETTLES_ON = CONTACT_WALL | CONTACT_FLOOR | CONTACT_ALIEN;

enum ItemKind {
    KIND_DECOY = 1, KIND_REMOTE_BOMB = 2, KIND_TWISTER = 3, KIND_THUMPER = 4, KIND_HAND_BOMB = 5,
    KIND_INERT = 6, KIND_NUKE = 7, KIND_MARK = 8, KIND_MARK_9 = 9, KIND_BOMBER = 128, KIND_FALLING_TOOTH = 129,
};

constexpr float GROW_RATE = 3.0f;            // scale a second
constexpr float TOOTH_PITCH_RATE = 45.0f;    // degrees a second, down to -90
constexpr float MARK_SPIN_RATE = 30.0f;
constexpr uint32_t HIT_EXCLUDED = 0x810;
constexpr uint32_t TOOTH_HIT_EXCLUDED = 0x830;
constexpr uint32_t HIT_REQUIRED = 0x1000000;
constexpr uint32_t DECOY_HIT_REQUIRED = 0x1100000;
constexpr int HAND_BOMBS_FREE = 2;           // in flight in one frame without making the hero busy

// damage goes to aliens and arena parts and hero_damage to the hero; blast_from_item applies them
// in two separate passes with the same radius and kind.
struct Blast {
    int damage, hero_damage;
    float radius;
    int kind;
};
constexpr Blast HAND_BOMB_BLAST = {150, 75, 40.0f, -7};
constexpr Blast REMOTE_BOMB_BLAST = {450, 67, 80.0f, -9};
constexpr Blast NUKE_BLAST = {200, 19, 60.0f, -8};

constexpr int32_t DECOY_LIFE = 450;
constexpr float DECOY_SPEED = 5.0f;
constexpr int32_t REMOTE_BOMB_LIFE = 600;
constexpr float REMOTE_BOMB_SPIN = 235.0f;
constexpr int32_t TWISTER_LIFE = 60;
// A threshold for the turns left, not a delay: update_twister makes a trail chunk when the
// countdown drops below it, then lowers it by 15, so the chunks fall due below 45, 30 and 15.
constexpr int32_t TWISTER_FIRST_TRAIL = 45;
constexpr int32_t TWISTER_TRAIL_STEP = 15;
constexpr float TWISTER_TURN = 360.0f;
constexpr int32_t THUMPER_LIFE = 30;
constexpr int32_t NUKE_LIFE = 900;
constexpr int32_t NUKE_SHAKE = 255;
constexpr float NUKE_RAMP_START = 70.0f;
constexpr float NUKE_SWAY = 3.0f;
constexpr float NUKE_DOOR_REACH2 = 50.0f * 50.0f;
constexpr int NUKE_DEBRIS = 16;
constexpr int32_t MARK_COLLECTABLE = 600;
constexpr float MARK_SHRINK = 0.9f, MARK_GONE = 0.1f;
constexpr float FLY_TURN = 360.0f;
constexpr int32_t FLY_SHRINK_TURNS = 15;
constexpr float FLY_LIFT = 3.0f;

// Each thump: the turn of the animation it falls on.
constexpr int16_t THUMP_FRAMES[] = {28, 54, 64, 71, 77, 82, 87, 92, 97, 102, 107, 112, 117, 122, 127};
constexpr int THUMPS = int(sizeof THUMP_FRAMES / sizeof THUMP_FRAMES[0]);
constexpr int THUMPS_BEFORE_STUN = 3;
constexpr float THUMP_STUN = 5.0f;
constexpr int32_t THUMP_SHAKE = 5;
constexpr float THUMP_LIFT = 5.0f;
constexpr int32_t THUMP_DAMAGE = 4;
constexpr int8_t THUMP_HIT_KIND = -3;

constexpr int TOUCH_HERO = 0x01, TOUCH_ALIENS = 0x02;   // contact_damage targets
constexpr int FALLING_BOMB_ALIEN_DAMAGE = 1000;
constexpr int FALLING_BOMB_HERO_DAMAGE = 10;
constexpr float FALLING_BOMB_DRIFT = 50.0f;  // units a second on x and on y

// An item without an animation counts as finished, so behaviours that wait for the end still go on
// when there was nothing to play; -256 is also what op_end_anim stores.
bool anim_done(const Alien* a) { return !a->anim || a->anim_stop == -256; }

// The level is raised but not lowered here, so a weak thump in the same frame cannot cut short the
// stronger shake of a nuke.
void raise_shake_level(int32_t level) {
    Damp* hero = hero_record();
    if (hero->flash_a < level) hero->flash_a = level;
}

// The loop names live in the space so that a record can point at them.
const char* item_sound_name(const char* name) {
    static char* names = nullptr;
    static const char text[] = "DROP\0NUKE\0DUMMY";
    if (!names) {
        names = static_cast<char*>(space_calloc(sizeof text));
        memcpy(names, text, sizeof text);
    }
    // Steps over the terminators: the names start at offsets 0, 5 and 10, and the next step
    // reaches 16, the size of text, which ends the loop.
    for (const char* n = names; n < names + sizeof text; n += strlen(n) + 1)
        if (match_name(n, name)) return n;
    return nullptr;
}

void blast_at(const Alien* a, const Blast& b) { blast_from_item(a, b.damage, b.hero_damage, b.radius, b.kind); }

// The blast and the explosion read the item, so they come before remove_alien; callers must not
// use the item after this returns.
void explode_item(Alien* a, const Blast& b, float scale) {
    blast_at(a, b);
    const Vector at = a->position;
    spawn_explosion(a->arena, &at, scale);
    remove_alien(a);
}

void set_countdown(Alien* a, int32_t turns) { a->thrown.countdown = turns; }
// Takes off the turns of this frame. A long frame can carry the result below zero, so callers test
// for <= 0 and not for 0.
int32_t count_down(Alien* a) {
    const int32_t left = wrap_sub_i32(a->thrown.countdown, game_timer.turns);
    a->thrown.countdown = left;
    return left;
}

// ---- settling ----

void settle_decoy(Alien* a) {
    set_countdown(a, DECOY_LIFE);
    float s, c;
    sin_cos_deg(a->heading, &s, &c);
    a->velocity = {DECOY_SPEED * c, DECOY_SPEED * s, 0.0f};
    a->friction = 0.0f;
    a->flag_word |= ITEM_MOVES;
    a->anim_rate = 30.0f;
}

// Makes the first trail chunk at once; the later ones come from update_twister as the countdown
// passes the thresholds kept in item_counter.
void settle_twister(Alien* a) {
    const Vector at = a->position;
    make_trail_chunk(a->arena, &at);
    set_countdown(a, TWISTER_LIFE);
    a->thrown.item_counter = TWISTER_FIRST_TRAIL;
    if (LevelSamples[SAMPLE_TORNADO]) SOUND_PlayOnce(LevelSamples[SAMPLE_TORNADO], 0);
}

void settle_nuke(Alien* a) {
    const int type = find_enemy_type("SW_NUKE");
    if (type > 0) {
        // The item gets a clone of the nuke's type and drops the type it had. That one is freed
        // unless it is null or one of the first two table entries, which are shared and must stay.
        // If the type is not found or the clone fails, the item keeps its old type.
        EnemyType* clone = clone_enemy_type(&EnemyTypeTable[type]);
        if (clone) {
            EnemyType* old = a->type;
            if (old && old != &EnemyTypeTable[0] && old != &EnemyTypeTable[1]) free_enemy_clone(old);
            a->type = clone;
            a->type_index = uint16_t(type);
        }
    }
    play_level_anim(a, level_sprites.nuke_anim, 1.0f);
    set_countdown(a, NUKE_LIFE);
    a->flag_word &= ~ITEM_MOVES;
    // Looping must be off, because update_nuke waits for this animation to finish before it
    // explodes.
    a->flag_word &= ~ALIEN_ANIM_LOOPS;
    raise_shake_level(NUKE_SHAKE);
    start_loop_sound(a, "NUKE");
    if (program_kind == PROGRAM_D3D) ff_set_jolt(FF_JOLT_NUKE, FF_THROWN_JOLT);
}

// Hand bombs and falling teeth are gone when this returns, and so is a thumper without an
// animation. Kinds that fall to the default merely stay settled; the marks and the bomber do their
// work later, through run_active.
void settle_item(Alien* a, int kind) {
    switch (kind) {
    case KIND_DECOY: settle_decoy(a); break;
    case KIND_REMOTE_BOMB:
        play_level_anim(a, level_sprites.inter_anim, -1.0f);
        // Zero marks the waiting state: update_remote_bomb spins the bomb and counts down while it
        // holds, and a change to -1 starts the run to the explosion.
        a->anim_stop = 0;
        set_countdown(a, REMOTE_BOMB_LIFE);
        break;
    case KIND_TWISTER: settle_twister(a); break;
    case KIND_THUMPER:
        play_level_anim(a, level_sprites.thumper_anim, -1.0f);
        // The counter is the index into THUMP_FRAMES, so it must be zero before the first
        // update_thumper, which is called here in the settling frame itself.
        a->thrown.item_counter = 0;
        set_countdown(a, THUMPER_LIFE);
        update_thumper(a);
        break;
    case KIND_HAND_BOMB:
        if (program_kind == PROGRAM_D3D) ff_set_jolt(FF_JOLT_GRENADE, FF_THROWN_JOLT);
        explode_item(a, HAND_BOMB_BLAST, 2.0f);
        break;
    case KIND_FALLING_TOOTH: explode_item(a, HAND_BOMB_BLAST, 2.0f); break;
    case KIND_NUKE: settle_nuke(a); break;
    default: break;
    }
}

// A thumper waits for the floor, whatever its countdown or the walls and aliens it touches; the
// other kinds also settle in mid-air when their time runs out.
bool settles(const Alien* a, int kind) {
    if (kind == KIND_THUMPER) return a->contact & CONTACT_FLOOR;
    return (a->contact & SETTLES_ON) || a->thrown.countdown <= 0;
}

// Motion is stopped and the item marked settled before settle_item, so that the decoy can start
// moving again from a clean state. settle_item comes last because it may remove the item.
void settle(Alien* a, int kind) {
    a->velocity = {0.0f, 0.0f, 0.0f};
    a->flag_word = (a->flag_word & ~ITEM_MOVES) | ITEM_ACTIVE;
    a->contact = uint8_t(a->contact & ~SETTLES_ON);
    settle_item(a, kind);
}

// ---- flight ----

void fly(Alien* a, int kind) {
    Damp* hero = hero_record();
    if (kind == KIND_DECOY) hero->decoy_item = a;
    if (kind == KIND_HAND_BOMB) {
        hero->bombs_updated += 1;
        if (hero->bombs_updated > HAND_BOMBS_FREE) mark_item_busy();
    } else {
        mark_item_busy();
    }
    const float s = game_timer.seconds;
    // From nothing to full size takes a third of a second; fmin keeps the last step from going
    // past 1.
    if (a->scale < 1.0f) a->scale = std::fmin(1.0f, a->scale + GROW_RATE * s);
    // A tooth that starts level points straight down after two seconds and is held there.
    if (kind == KIND_FALLING_TOOTH) a->pitch = std::fmax(-90.0f, a->pitch - TOOTH_PITCH_RATE * s);
    if (kind == KIND_MARK) a->spin = a->spin + MARK_SPIN_RATE * s;
    if (kind != KIND_THUMPER) {
        const uint32_t excluded = kind == KIND_FALLING_TOOTH ? TOOTH_HIT_EXCLUDED : HIT_EXCLUDED;
        // Zero switches off the required-flag test in may_hit, so hand bombs and teeth hit aliens
        // that the other kinds fly through.
        const uint32_t required = kind == KIND_HAND_BOMB || kind == KIND_FALLING_TOOTH ? 0 : HIT_REQUIRED;
        hit_other_aliens(a, excluded, required, nullptr);
        // An alien does not set off the nuke: it loses its sideways speed and drops on. Clearing
        // the contact keeps settles() waiting for a wall, the floor or the end of the countdown.
        if (kind == KIND_NUKE && (a->contact & CONTACT_ALIEN)) {
            a->velocity = {0.0f, 0.0f, a->velocity.z};
            a->contact = uint8_t(a->contact & ~CONTACT_ALIEN);
        }
    }
    count_down(a);
    if (settles(a, kind)) settle(a, kind);
}

// The remote bomb, twister and thumper keep item use restricted for as long as they run; the decoy
// and the nuke stop doing so once they have settled.
void run_active(Alien* a, int kind) {
    switch (kind) {
    case KIND_DECOY: update_decoy(a); break;
    case KIND_REMOTE_BOMB: mark_item_busy(); update_remote_bomb(a); break;
    case KIND_TWISTER: mark_item_busy(); update_twister(a); break;
    case KIND_THUMPER: mark_item_busy(); update_thumper(a); break;
    case KIND_NUKE: update_nuke(a); break;
    case KIND_MARK: update_landing_mark(a); break;
    case KIND_MARK_9: update_landing_mark_9(a); break;
    case KIND_BOMBER: update_bomber(a); break;
    default: break;
    }
}

// ---- the sweep ----

// The item's box stretched by its last move toward the side it moved.
void moving_box(const Alien* a, float* box) {
    memcpy(box, a->world_box, 6 * sizeof(float));
    const Vector p = a->position, q = a->last_position;
    const float d[3] = {p.x - q.x, p.y - q.y, p.z - q.z};
    for (int k = 0; k < 3; k++) {
        if (d[k] < 0) box[k] += d[k];
        if (d[k] > 0) box[k + 3] += d[k];
    }
}

// A single excluded bit rules an alien out, and a single one of the required bits is enough to let
// it in; required == 0 asks for none. Aliens with no hit points left are passed over.
bool may_hit(const Alien* other, const Alien* item, uint32_t excluded, uint32_t required, const float* box) {
    if (other == item || !other->in_use || other->hit_points == 0) return false;
    const uint32_t f = other->flag_word;
    if ((f & excluded) || (required && !(f & required))) return false;
    float b[6];
    memcpy(b, other->world_box, sizeof b);
    return boxes_overlap(b, box);
}

// The move against one part's box grown by the item's half sizes; 1 when
// it hit, the item then put at the contact (or pushed out).
int hit_part(Alien* item, const ModelPart* part, const float* box) {
    float pb[6];
    memcpy(pb, part->world_box, sizeof pb);
    if (!boxes_overlap(pb, box)) return 0;
    float ib[6];
    memcpy(ib, item->world_box, sizeof ib);
    // Growing the part by half the item's size lets the item's path be tested as a line from
    // last_position to position. With an item 2 wide, a part from 4 to 6 becomes 3 to 7.
    for (int k = 0; k < 3; k++) {
        const float half = (ib[k + 3] - ib[k]) * 0.5f;
        pb[k] -= half;
        pb[k + 3] += half;
    }
    const Vector from = item->last_position, to = item->position;
    Vector point, slide;
    const int r = segment_hits_box_sides(&from, &to, pb, &point, &slide);
    if (r == 0) return 0;
    item->position = r == 2 ? slide : point;
    return 1;
}

// The first hit in list and part order wins. The walk must end there, since hit_part has already
// moved the item. Hidden parts are passed over, so an item flies through where they were.
Alien* sweep_arena(Alien* item, Arena* arena, uint32_t excluded, uint32_t required, const float* box) {
    for (Alien* o = arena->aliens; o; o = o->next) {
        if (!may_hit(o, item, excluded, required, box)) continue;
        const EnemyType* type = o->type;
        if (!type || !type->parts) continue;
        for (int32_t i = 0; i < type->part_count; i++) {
            if (o->hidden_parts & part_bit(i)) continue;
            if (hit_part(item, &type->parts[i], box)) return o;
        }
    }
    return nullptr;
}

// The thumped alien is lifted, hurt and perhaps killed.
void thump_alien(Alien* o, const Vector& hero) {
    // An alien already in the air gets no further lift, so repeated thumps do not add up while it
    // is off the floor.
    if (o->contact & CONTACT_FLOOR) o->velocity.z = o->velocity.z + THUMP_LIFT;
    const float b[6] = {o->world_box[0], o->world_box[1], o->world_box[2],
                        o->world_box[3], o->world_box[4], o->world_box[5]};
    const Vector centre = {(b[0] + b[3]) * 0.5f, (b[1] + b[4]) * 0.5f, (b[2] + b[5]) * 0.5f};
    // The direction runs from the hero to the middle of the alien's box, not from the thumper. An
    // alien straight along +y gives 90, and its death is started with 270, back toward the hero.
    const float heading = atan2_deg(centre.y - hero.y, centre.x - hero.x);
    o->hit_mark = 0xFF;
    o->hit_kind = THUMP_HIT_KIND;
    o->hit_pitch = 0.0f;
    o->hit_heading = heading;
    // Aliens at or above this mark are lifted and marked as hit but lose no hit points, so they
    // cannot die here.
    if (o->hit_points >= ALIEN_UNHURT_HP) return;
    o->hit_points = hit_points_less(o->hit_points, THUMP_DAMAGE);
    if (o->hit_points > 0) return;
    count_enemy_killed(o);
    start_alien_death(o, &centre, heading + 180.0f);
}

// Hidden aliens, non-targets and other thrown items are left alone, and so are the types named XE
// and XF. Without a usable type entry there is no name to check, and the alien counts as
// thumpable.
bool thumpable(const Alien* o, const Alien* thumper) {
    if (o == thumper || !o->in_use || (o->flag_word & (ALIEN_HIDDEN | ALIEN_NOT_TARGET | ALIEN_THROWN))) return false;
    if (!EnemyTypeTable || o->type_index >= MAX_ENEMY_TYPES) return true;
    const char* name = EnemyTypeTable[o->type_index].name;
    return !match_name(name, "XE") && !match_name(name, "XF");
}

void thump(Alien* a) {
    Damp* hero = hero_record();
    const int n = wrap_add_i32(a->thrown.item_counter, 1);
    // The count is stored before the arena test, so the thumper moves on to its next thump frame
    // even when it has no arena.
    a->thrown.item_counter = n;
    // The hero is stunned from the fourth thump on, and only while standing on a floor, so jumping
    // avoids it.
    if (n > THUMPS_BEFORE_STUN && hero->player_floor) hero->hit_stun = THUMP_STUN;
    raise_shake_level(THUMP_SHAKE);
    Arena* arena = a->arena;
    if (!arena) return;
    const Vector me = hero->position;
    for (Alien* o = arena->aliens; o; o = o->next)
        if (thumpable(o, a)) thump_alien(o, me);
}

void open_doors_near(Arena* arena, const Vector& at) {
    if (!arena) return;
    for (Alien* d = arena->aliens; d; d = d->next) {
        if (!d->in_use || !(d->flag_word & ALIEN_DOOR)) continue;
        const Vector p = d->position;
        const float dx = p.x - at.x, dy = p.y - at.y, dz = p.z - at.z;
        // Compares squared distances, which saves the root; a door exactly 50 units away is out of
        // reach.
        if (dx * dx + dy * dy + dz * dz >= NUKE_DOOR_REACH2) continue;
        const uint32_t f = d->door.link_flags;
        // Drops bits 0x20, 0x40 and 0x80 of the low byte before setting the blown-open state; the
        // low five bits and the upper bytes keep their values.
        d->door.link_flags = (f & ~0xFFu) | (f & 0x1Fu) | DOOR_BLOWN_OPEN;
    }
}

void throw_debris_at(Arena* arena, const Vector& at, int count) {
    if (!arena) return;
    Chunk* anchor = arena_chunks(arena);
    for (int i = 0; i < count; i++) {
        Chunk* c = alloc_chunk(anchor, 20);
        // When no chunk can be had the rest of the debris is dropped, so count is an upper limit.
        if (!c) break;
        make_debris_chunk(c, &at, 1.0f, 48, 16);
    }
}

// The landing marks: collectable from 600 turns before their end; a kind-8
// mark then shrinks away, a kind-9 mark stays.
bool mark_held_by_script(Alien* a) {
    if (!(a->script_flags & 1)) return false;
    a->scale = 1.0f;
    a->flag_word &= ~ALIEN_PICKUP;
    return true;
}

// Waits until no animation is set, then runs once: bit 1 of script_flags remembers it. The
// movement flags that settle() took away are given back, so the mark falls to the ground.
void land_mark(Alien* a) {
    if (a->anim || (a->script_flags & 2)) return;
    a->script_flags |= 2;
    a->spin = 0.0f;
    a->flag_word |= ITEM_MOVES;
    play_level_anim(a, find_overlay_anim("XMT_LAND"), -1.0f);
    a->flag_word &= ~ALIEN_ANIM_LOOPS;
}

// The hero's position or a live alien's, or none: the scripts may
// overwrite the bomb's kind data.
const Vector* fall_target_point(const Alien* b) {
    const ref32<Vector> t = b->bomb.fall_target;
    Damp* hero = hero_record();
    if (t.get() == &hero->position) return &hero->position;
    const uint32_t at = t.raw();
    // A raw value smaller than the offset of position cannot point into an alien record, and the
    // subtraction below would wrap round to a huge address.
    if (at < offsetof(Alien, position)) return nullptr;
    Alien* a = pool_record(ref32<Alien>::raw(at - uint32_t(offsetof(Alien, position))));
    return a ? reinterpret_cast<const Vector*>(reinterpret_cast<const uint8_t*>(a) + offsetof(Alien, position)) : nullptr;
}

}  // namespace

void mark_item_busy() { hero_record()->item_use_restricted = 1; }

// The name must be one of those in item_sound_name; another one leaves loop_sound null.
void start_loop_sound(Alien* a, const char* name) {
    a->loop_sound = const_cast<char*>(item_sound_name(name));
    load_alien_resources(a);
}

// Two passes because the hero takes a different amount: a hand bomb does 150 to aliens and arena
// parts, but 75 to the hero.
void blast_from_item(const Alien* a, int damage, int hero_damage, float radius, int kind) {
    const Vector at = a->position;
    apply_blast_damage(&at, damage, radius, 1, nullptr, BLAST_ALIENS | BLAST_ARENA_PARTS, kind);
    apply_blast_damage(&at, hero_damage, radius, 1, nullptr, BLAST_HERO, kind);
}

int hit_other_aliens(Alien* alien, uint32_t excluded, uint32_t required, Alien** hit) {
    float box[6];
    moving_box(alien, box);
    const Damp* hero = hero_record();
    // The arenas searched are the hero's, not the item's own. The secondary one is left out while
    // an overlay is streaming.
    Arena* arenas[2] = {hero->current_arena, hero->overlay_streaming ? nullptr : hero->secondary_arena.get()};
    for (Arena* arena : arenas) {
        if (!arena) continue;
        Alien* o = sweep_arena(alien, arena, excluded, required, box);
        if (!o) continue;
        alien->contact |= CONTACT_ALIEN;
        if (hit) *hit = o;
        // An item that hits an alien in another arena is noted for a move there; a hit in its own
        // arena clears the note.
        if (alien->flag_word & FOLLOWS_CONNECTIONS)
            alien->pending_arena = o->arena != alien->arena ? o->arena : ref32<Arena>();
        return 1;
    }
    return 0;
}

void update_thrown_item(Alien* a) {
    // Tested before the kind, so an item on its way back to the hero no longer runs its flight or
    // settled behaviour.
    if (a->flag_word & ALIEN_FLIES_TO_PLAYER) {
        update_fly_to_player(a);
        return;
    }
    const int kind = a->thrown.item_kind;
    if (a->flag_word & ITEM_ACTIVE)
        run_active(a, kind);
    else
        fly(a, kind);
}

void update_decoy(Alien* a) {
    Damp* hero = hero_record();
    hero->decoy_item = a;
    const int32_t left = count_down(a);
    // When the first animation ends, the looping movement one takes over.
    if (anim_done(a)) {
        if (LevelSamples[SAMPLE_DUMMY]) SOUND_PlayOnce(LevelSamples[SAMPLE_DUMMY], 1);
        play_level_anim(a, level_sprites.dummy_move_anim, -1.0f);
        a->flag_word |= ALIEN_ANIM_LOOPS;
    }
    // The result is not needed: the sweep itself puts the decoy back at the contact point when it
    // runs into an alien.
    hit_other_aliens(a, HIT_EXCLUDED, DECOY_HIT_REQUIRED, nullptr);
    if (left > 0) return;
    // The hero's pointer is cleared before the decoy is killed, so it is not left pointing at a
    // dead record; update_remote_bomb does the same.
    hero->decoy_item = nullptr;
    kill_alien(a);
}

void update_remote_bomb(Alien* a) {
    Damp* hero = hero_record();
    hero->remote_bomb = a;
    if (a->anim_stop == 0) {
        a->spin = a->spin + REMOTE_BOMB_SPIN * game_timer.seconds;
        if (count_down(a) <= 0) a->anim_stop = -1;
        return;
    }
    if (!anim_done(a)) return;
    hero->remote_bomb = nullptr;
    explode_item(a, REMOTE_BOMB_BLAST, 3.0f);
}

// A bomb whose anim_stop is already negative is going off or finished, so a second call changes
// nothing. A null pointer or a free record is ignored.
void detonate_thrown_bomb(Alien* bomb) {
    if (bomb && bomb->in_use && bomb->anim_stop >= 0) bomb->anim_stop = -1;
}

void update_twister(Alien* a) {
    a->heading = wrap_deg(a->heading + TWISTER_TURN * game_timer.seconds);
    const int32_t left = count_down(a);
    // At most one chunk is made in an update. If a long frame passes two thresholds, the next
    // update makes up for the second while the twister still lives.
    if (left < a->thrown.item_counter) {
        a->thrown.item_counter = wrap_sub_i32(a->thrown.item_counter, TWISTER_TRAIL_STEP);
        const Vector at = a->position;
        Chunk* c = make_trail_chunk(a->arena, &at);
        if (c) c->spiral_angle = a->heading;
    }
    if (left <= 0) kill_alien(a);
}

// A thump due on the animation's last frame still comes before the end.
void update_thumper(Alien* a) {
    const int n = a->thrown.item_counter;
    // The counter picks the frame to wait for: thump 0 falls at frame 28, and thump() then raises
    // the counter so that the next waits for 54. Testing with >= catches frames the animation
    // skipped, and the bound stops the index after the last entry.
    if (a->anim && n >= 0 && n < THUMPS && a->anim_frame >= THUMP_FRAMES[n]) thump(a);
    if (anim_done(a)) kill_alien(a);
}

void update_nuke(Alien* a) {
    Damp* hero = hero_record();
    if (!anim_done(a)) {
        if (hero->shake < NUKE_SWAY) hero->shake = NUKE_SWAY;
        const int32_t frames = anim_record_frames(a->anim);
        // The shake climbs from 0 at frame 70 to 255 at the end. In an animation of 170 frames,
        // time 120 gives 50 * 255 / 100, cut to 127. The test on frames keeps the divisor above
        // zero.
        if (a->anim_time > NUKE_RAMP_START && frames > NUKE_RAMP_START)
            raise_shake_level(trunc_i32((a->anim_time - NUKE_RAMP_START) * float(NUKE_SHAKE) / (float(frames) - NUKE_RAMP_START)));
        return;
    }
    const Vector at = a->position;
    open_doors_near(hero->current_arena, at);
    if (hero->secondary_active) open_doors_near(hero->secondary_arena, at);
    blast_at(a, NUKE_BLAST);
    throw_debris_at(a->arena, at, NUKE_DEBRIS);
    play_sound_at(LevelSamples[SAMPLE_EXPLODE], &at);
    remove_alien(a);
}

// Once time is up the scale is multiplied by 0.9 in each update, not by elapsed time: from 1 it
// falls below 0.1 on the 22nd update, and the mark is killed.
void update_landing_mark(Alien* a) {
    if (mark_held_by_script(a)) return;
    if (a->thrown.countdown <= MARK_COLLECTABLE) a->flag_word |= ALIEN_PICKUP;
    if (count_down(a) <= 0) {
        a->scale = a->scale * MARK_SHRINK;
        if (a->scale < MARK_GONE) kill_alien(a);
        return;
    }
    land_mark(a);
}

void update_landing_mark_9(Alien* a) {
    if (mark_held_by_script(a)) return;
    // Counting stops at the collectable mark, so this kind does not run out. The second test reads
    // the new value, and the mark can be picked up in the same update.
    if (a->thrown.countdown > MARK_COLLECTABLE) count_down(a);
    if (a->thrown.countdown <= MARK_COLLECTABLE) a->flag_word |= ALIEN_PICKUP;
    land_mark(a);
}

void update_fly_to_player(Alien* a) {
    a->heading = wrap_deg(a->heading - FLY_TURN * game_timer.seconds);
    const int32_t left = a->thrown.countdown;
    // The shrinking also drives the path: the item turns in place until 15 turns are left. With 3
    // left the scale is 0.2 and the item is 80 percent of the way to a point above the hero's
    // present position.
    a->scale = left < FLY_SHRINK_TURNS ? float(left) / float(FLY_SHRINK_TURNS) : 1.0f;
    const float f = 1.0f - a->scale;
    const Vector from = a->start_position, hero = hero_record()->position;
    const Vector to = {hero.x, hero.y, hero.z + FLY_LIFT};
    a->position = {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, from.z + (to.z - from.z) * f};
    if (count_down(a) <= 0) remove_alien(a);
}

void update_falling_bomb(Alien* b) {
    // ALIEN_NOT_TARGET doubles as the mark that the bomb has struck. Both contact tests run before
    // it is set, so an alien and the hero can be hurt in the same update, but not again in later
    // ones.
    if (!(b->flag_word & ALIEN_NOT_TARGET)) {
        const int aliens = contact_damage(b, TOUCH_ALIENS, FALLING_BOMB_ALIEN_DAMAGE, 0);
        const int hero = contact_damage(b, TOUCH_HERO, FALLING_BOMB_HERO_DAMAGE, 0);
        if (aliens || hero) b->flag_word |= ALIEN_NOT_TARGET;
    }
    if (b->contact & CONTACT_FLOOR) {
        // On the floor the fuse burns in seconds, and the flag is set even if nothing was struck,
        // so a bomb that has landed hurts nobody who touches it afterwards.
        b->bomb.fuse = b->bomb.fuse - game_timer.seconds;
        b->flag_word |= ALIEN_NOT_TARGET;
        if (b->bomb.fuse < 0.0f) kill_alien(b);
        return;
    }
    const Vector* target = fall_target_point(b);
    if ((b->flag_word & ALIEN_NOT_TARGET) || !target) return;
    const Vector to = *target, at = b->position;
    const float step = FALLING_BOMB_DRIFT * game_timer.seconds;
    // Moves by at most one step and stops at the goal: a step of 5 takes 12 to 15 when the goal is
    // 15. Height is left to the fall itself.
    auto toward = [step](float v, float goal) { return v < goal ? std::fmin(v + step, goal) : std::fmax(v - step, goal); };
    b->position = {toward(at.x, to.x), toward(at.y, to.y), at.z};
}
