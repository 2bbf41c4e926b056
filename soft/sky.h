// Reads of game_soft's sky drawing from the level's sky picture block.
#pragma once
#include <cstdint>
#include <cstring>

#include "main/render/sky.h"

// n bytes from offset of the picture block into dst. Rows run on into the
// next picture row as the word copies always did; a read that would leave
// the block wraps back by a row, so every byte comes from the picture.
inline void copy_sky_bytes(const SkyPicture& sky, uint8_t* dst, uint32_t offset, int n) {
    uint32_t bytes = sky_picture_bytes(&sky);
    if (n <= 0 || bytes == 0)
        return;
    if (uint64_t(offset) + uint32_t(n) <= bytes) {
        memcpy(dst, sky.pixels + offset, size_t(n));
        return;
    }
    uint32_t row = uint32_t(sky.width) + 4;
    for (int i = 0; i < n; i++) {
        uint64_t o = uint64_t(offset) + uint32_t(i);
        if (o >= bytes)
            o = bytes - row + (o - bytes) % row;
        dst[i] = sky.pixels[o];
    }
}
