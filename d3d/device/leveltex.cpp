// The Direct3D programs' view texture, made at level entry and released at
// its exit (d3d/hw/levelenter.cpp).
#include "d3d/device/leveltex.h"

#include <cstring>

#include "d3d/device/texture.h"
#include "d3d/hw/backend.h"
#include "main/app/viewbuf.h"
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
