// Level drawing and the sniper scope. Without level play no scope picture is
// ever loaded or shown.
#include "main/level/leveldraw.h"

#include "main/app/control.h"
#include "main/app/display.h"
#include "main/app/sound.h"
#include "main/level/damp.h"

uint8_t* scope_picture;
int32_t scope_overlay;

uint8_t* get_scope_picture() { return nullptr; }

void restore_sniper_screen() {
    const Damp* hero = hero_record();
    if (!hero->sniper_mode || hero->scope_phase == 0 || !scope_picture) return;
    present_picture(scope_picture);
    if (SoundSample* breath = SOUND_Find("BREATH")) SOUND_PlayOnce(breath, 0);
}
