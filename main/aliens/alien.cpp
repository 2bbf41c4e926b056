// The alien pool and the enemy-type table. Creating, updating and removing
// aliens comes with the script interpreter; until then a level has no aliens.
#include "main/aliens/alien.h"

#include <cstring>

#include "platform/space.h"

Alien* AlienPool;
EnemyType* EnemyTypeTable;
Alien* free_aliens;

void clear_alien_pool() {
    if (!AlienPool) AlienPool = static_cast<Alien*>(space_calloc(MAX_ALIENS * sizeof(Alien)));
    if (!EnemyTypeTable) EnemyTypeTable = static_cast<EnemyType*>(space_calloc(MAX_ENEMY_TYPES * sizeof(EnemyType)));
    memset(static_cast<void*>(EnemyTypeTable), 0, MAX_ENEMY_TYPES * sizeof(EnemyType));
    memset(static_cast<void*>(AlienPool), 0, MAX_ALIENS * sizeof(Alien));
    for (int i = 0; i < MAX_ALIENS - 1; i++) AlienPool[i].next = &AlienPool[i + 1];
    free_aliens = &AlienPool[0];
}

void finish_enemy_type(EnemyType*) {}

void free_enemy_type_data(EnemyType* type) { free_object(type); }

void spawn_arena_aliens(Arena*) {}
void release_alien_resources(Alien*) {}
void remove_alien(Alien*) {}
