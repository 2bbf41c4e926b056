// Level entry and exit of the hardware programs' display: the texture
// palette and mode, the strip, view, explosion and background textures and
// the background's copy.
#include "d3d/hw/backdrop.h"
#include "d3d/hw/backend.h"
#include "d3d/hw/chunktex.h"
#include "main/app/winmain.h"
#include "main/level/loadlevel.h"
#include "main/level/traverse.h"

void enter_level_display() {
    if (program_kind == PROGRAM_D3D) load_level_hook();
    if (level_palette) set_texture_palette(level_palette, 3);
    // Every material of the lists loaded so far gets its texture now; the
    // overlays' get theirs as they are parsed.
    set_texture_mode(3);
    make_chunk_textures();
    make_view_texture();
    make_explosion_textures();
    make_bg_texture();
    make_bg_surfaces();
}

void leave_level_display() {
    free_bg_surfaces();
    free_bg_texture();
    free_explosion_textures();
    free_view_texture();
}
