// game_soft's forms of the level's program variants: no textures to build or
// free, the scope's palette fades out once and its colours are the scope
// tables.
#include "main/app/display.h"
#include "main/app/viewbuf.h"
#include "main/app/control.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"
#include "main/level/traverse.h"

void enter_level_display() {}
void leave_level_display() {}

void scope_fade_out() {
    Damp* hero = hero_record();
    if (hero->scope_faded) return;
    fade_palette_out(8, game_palette);
    hero->scope_faded = 1;
}

void scope_colours() { build_scope_tables(); }

void set_level_tints() {}

void raise_white_level(int) {}
