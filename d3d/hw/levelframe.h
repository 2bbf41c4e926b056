// The level frame's hardware forms shared by the hardware programs.
#pragma once

// translucent_colours entries 4..7: red 200 at alpha 64, 96, 128 and 196;
// and the level's remap tables 4..7 toward the same red, as in game_soft.
// The Glide back-end keeps them as the base its tints rebuild them from.
void set_effect_colours();
// The sniper scope's mask: the lens advanced as game_soft's, then its bands
// drawn as translucent lines (codes -1034 and -1036) from the scope
// window's edges in to the opening.
void draw_effect_lines();
