// The Direct3D programs' screen flash: the palette tint's colour drawn as a
// translucent rectangle over the whole view, last in the level's scene; the
// end of the level's white level is the same rectangle.
#include "d3d/device/device.h"
#include "d3d/device/execbuf.h"
#include "d3d/hw/prims.h"
#include "d3d/hw/screen16.h"
#include "main/app/config.h"
#include "main/app/viewbuf.h"
#include "main/level/leveldraw.h"
#include "main/render/vertex.h"

namespace {

constexpr int FLASH_ENTRY = 8;
constexpr int CODE_FLASH = -1037;   // translucent entry 8
constexpr float FLASH_DEPTH = 0.05f;

bool has_alpha(uint32_t colour) { return colour >> 24 != 0; }

}  // namespace

void draw_screen_flash() {
    if (!has_alpha(flash_colour) || !(D3DOptions & D3DOPT_FADES)) return;
    translucent_colours[FLASH_ENTRY] = flash_colour;
    if (!has_alpha(translucent_colours[FLASH_ENTRY])) return;
    const float w = VIEW_WIDTH, h = VIEW_HEIGHT;
    const ScreenVertex tl{0, 0, FLASH_DEPTH, 0, 0, 0}, tr{0, 0, FLASH_DEPTH, w, 0, 0};
    const ScreenVertex bl{0, 0, FLASH_DEPTH, 0, h, 0}, br{0, 0, FLASH_DEPTH, w, h, 0};
    const TexCoord t{0, 0};
    open_exec_buffer(&exec_buffer);
    draw_triangle(&tl, &tr, &bl, &t, &t, &t, CODE_FLASH);
    draw_triangle(&tr, &br, &bl, &t, &t, &t, CODE_FLASH);
    flush_exec_buffer(&exec_buffer);
}

// The white level is the flash turned white; over a coloured flash it starts
// from nothing.
void raise_white_level(int level) {
    const uint32_t alpha = uint32_t(level < 0 ? 0 : level > 255 ? 255 : level);
    const uint32_t now = (flash_colour & 0x00FFFFFF) == 0x00FFFFFF ? flash_colour >> 24 : 0;
    flash_colour = (alpha > now ? alpha : now) << 24 | 0x00FFFFFF;
}
