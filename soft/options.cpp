// game_soft's form of the IntroStill unpacker: into the 8-bit view.
#include "main/app/debuglog.h"
#include "main/app/viewbuf.h"
#include "main/frontend/introstill.h"
#include "main/frontend/options.h"

void options_unpack_rle(const uint8_t* item) {
    uint32_t size;
    const uint8_t* image = intro_still_image(item, &size);
    if (decode_intro_still(image, size, ViewBuffer) < 0) fatal_data_error(OPTIONS_PACK);
}
