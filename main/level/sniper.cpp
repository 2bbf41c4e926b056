// Sniper mode and the rides. Only the end of sniper mode is built here; the
// sniper step, the weapon keys, mounting, dismounting and the three riders
// do nothing yet.
#include "main/level/sniper.h"

#include "main/app/display.h"
#include "main/app/sound.h"
#include "main/app/viewbuf.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/app/control.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"
#include "main/level/loadlevel.h"
#include "main/level/player.h"

void leave_sniper_mode() {
    Damp* hero = hero_record();
    if (!hero->sniper_mode) return;
    hero->sniper_mode = 0;
    clear_screen();
    if (hero->scope_faded) {
        fade_palette_in(1, game_palette);
        hero->scope_faded = 0;
    }
    Arena* arena = hero->current_arena;
    if (camera) {
        if (arena) camera->pitch = arena->camera_pitch;
        camera->zoom = 2.4f;
    }
    scope_overlay = 0;
    hero->forward_speed = 0;
    hero->side_speed = 0;
    hero->turn_rate = 0;
    hero->zoom_speed = 0;
    SOUND_SetRangeMode();
    SOUND_StopSample(LevelSamples[SAMPLE_ZOOM]);
    SOUND_StopSample(LevelSamples[SAMPLE_BREATH]);
    hero->scope_phase = 0;
    hero->camera_height = 4.5f;
    hero->sprite_offset = -101;
    hero->look_offset = 0;
    hero->anim_priority = 0;
    hero->camera_distance = 8.0f;
    hero->anim_state = ST_STAND;
}

void update_sniper_mode() {}
void select_sniper_weapon() {}
void update_ride_vehicle() {}
void update_snowboard() {}
void update_bomb_ride() {}
void mount_alien(Alien*) {}
void dismount_alien() {}
