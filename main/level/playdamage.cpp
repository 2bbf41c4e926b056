// Damage to the hero: scaled by the skill, blocked while he is invulnerable
// or down, sent to a ridden alien; the red flash and the hit stun.
#include "main/aliens/alien.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/forcefb.h"
#include "main/app/winmain.h"
#include "main/level/pickups.h"
#include "main/level/player.h"


namespace {

bool hero_dead() { return player_stats_record()->health == 0 && !game_state.no_die; }

// Taken whole: a script or a bomber's loss gives any word, and the doubled
// one is held at the word's ends.
int32_t scale_damage(int32_t damage) {
    switch (config.Skill) {
    case 0: {
        const int64_t d = 2 * int64_t(damage) / 3;
        return d < 1 ? 1 : int32_t(d);
    }
    case 2: return clamp_i32(2 * int64_t(damage));
    default: return damage;
    }
}

// From the flash's level, whatever word a save brought back; the sum is
// taken whole.
void raise_damage_flash(Damp* hero, int32_t damage) {
    if (damage <= 0) return;
    const int64_t flash = flash_level(hero->damage_flash) + 25 * int64_t(damage);
    hero->damage_flash = flash < 75 ? 75 : flash > 180 ? 180 : int32_t(flash);
}

void hurt_hero(Damp* hero, int32_t damage) {
    PlayerStats* stats = player_stats_record();
    stats->health = hit_points_less(stats->health, damage);
    if (stats->health < 0) stats->health = 0;
    hero->hit_stun += float(damage);
}

// Steps 1..6 of a hit; false when nothing was taken.
bool take_hit(int32_t damage) {
    Damp* hero = hero_record();
    if (hero_dead()) return false;
    const int32_t state = hero->anim_state;
    if (hero->invulnerable_time > 0 || state == ST_CRASH || state == ST_KNOCKED || state == ST_DYING ||
        hero->dying_countdown == 1) {
        hero->hit_stun = 0;
        return false;
    }
    const int32_t d = scale_damage(damage);
    raise_damage_flash(hero, d);
    Alien* ridden = hero->held_alien;
    if (ridden && (hero->ride_flags & 1)) {
        if (ridden->hit_points < ALIEN_UNHURT_HP) {
            ridden->hit_points = hit_points_less(ridden->hit_points, d);
            if (ridden->hit_points <= 0) kill_alien(ridden);
        }
        return true;
    }
    hurt_hero(hero, d);
    return true;
}

}  // namespace

void damage_player(int32_t damage, const Vector* source) {
    if (take_hit(damage) && program_kind == PROGRAM_D3D) ff_hit_from(damage, source);
}

void damage_player_at(int32_t damage, float angle) {
    if (take_hit(damage) && program_kind == PROGRAM_D3D) ff_set_hit(damage, angle);
}

int32_t damage_player_always(int32_t damage, const Vector* source) {
    if (hero_dead()) return damage;
    Damp* hero = hero_record();
    const int32_t d = scale_damage(damage);
    raise_damage_flash(hero, d);
    if (program_kind == PROGRAM_D3D) ff_hit_from(d, source);
    hurt_hero(hero, d);
    return d;
}
