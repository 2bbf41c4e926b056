// The sniper scope's full-screen picture as the menus, the save loader and
// the screenshot saver see it. Apart from the level drawing, so that those
// link without the level.
#include "main/app/control.h"
#include "main/app/display.h"
#include "main/app/sound.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"

uint8_t* scope_picture;
int32_t scope_overlay;

uint8_t* get_scope_picture() {
    const Damp* hero = hero_record();
    if (game_state.game_mode != MODE_LEVEL || hero->scope_phase == 0 || !scope_overlay) return nullptr;
    return scope_picture;
}

void restore_sniper_screen() {
    const Damp* hero = hero_record();
    if (!hero->sniper_mode || hero->scope_phase == 0 || !scope_picture) return;
    // A menu of the hardware programs may have left its own colours in the
    // colour table; the game palette holds the level's.
    if (program_kind != PROGRAM_SOFT) set_palette(0, 256, game_palette);
    present_picture(scope_picture);
    if (SoundSample* breath = SOUND_Find("BREATH")) SOUND_PlayOnce(breath, 0);
}
