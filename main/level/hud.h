// The HUD: what other modules call.
#pragma once

// Binds the HUD's images from the level's sprite bundle (level load).
void load_hud_images();
// The HUD over the view.
void draw_hud();
// leave_level's hook; nothing to do.
void exit_hud();
