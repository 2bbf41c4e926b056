// The hardware programs' form of the IntroStill unpacker: at the view's
// top-left of the locked 16-bit screen, through the colour table.
#include "d3d/hw/screen16.h"
#include "d3d/hw/sprite16.h"
#include "main/app/debuglog.h"
#include "main/frontend/introstill.h"
#include "main/frontend/options.h"

void options_unpack_rle(const uint8_t* item) {
    uint32_t size;
    const uint8_t* image = intro_still_image(item, &size);
    int pixels;
    {
        LockedScreen s;
        if (!s.ok()) return;
        pixels = decode_intro_still_16(image, size, s.base, s.pitch, screen_colours);
    }
    if (pixels < 0) fatal_data_error(OPTIONS_PACK);
}
