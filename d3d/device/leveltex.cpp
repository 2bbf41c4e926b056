// Level entry and exit of the Direct3D programs' display: the texture
// palette and mode, the strip, view, explosion and background textures and
// the background surfaces.
#include "d3d/device/leveltex.h"

#include <cstring>

#include "d3d/device/background.h"
#include "d3d/device/display.h"
#include "d3d/device/texture.h"
#include "d3d/hw/chunktex.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/loadlevel.h"
#include "main/level/traverse.h"
#include "platform/space.h"

uint8_t* view_picture;
Material* view_texture;

void make_view_texture() {
    // Made once and kept: level memory has no room for it beside the
    // overlay area.
    if (!view_texture) view_texture = static_cast<Material*>(space_calloc(sizeof(Material)));
    if (!view_picture) view_picture = static_cast<uint8_t*>(space_calloc(VIEW_WIDTH * VIEW_HEIGHT));
    Material& m = *view_texture;
    m = Material{};
    m.width = VIEW_WIDTH;
    m.height = VIEW_HEIGHT;
    m.flags = MATERIAL_MASKED;
    m.texels = view_picture;
    memcpy(m.name, "VIEW", 4);
    make_texture_pitched(&m, VIEW_WIDTH);
}

void free_view_texture() {
    if (!view_texture) return;
    free_texture(view_texture);
}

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
