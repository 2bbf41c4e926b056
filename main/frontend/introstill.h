// The walk of an IntroStill's run-length image, shared by the forms that
// write it into the 8-bit view and into the hardware programs' 16-bit
// screen: a signed count n; n < 0 copies the next -n bytes, n > 0 repeats
// the next byte n times, 0 ends. The walk stops at the 216,000th pixel.
//
// A sink has: void copy(int at, const uint8_t* bytes, int n) and
// void fill(int at, int n, uint8_t index), at counting pixels of rows of
// 600 from the view's top-left.
#pragma once
#include <cstdint>

#include "main/app/viewbuf.h"

// The pixels written, or -1 when a count runs past the size bytes.
template <class Sink>
int walk_intro_still(const uint8_t* stream, uint32_t size, Sink& sink) {
    uint32_t at = 0;
    int pixels = 0;
    while (pixels < VIEW_BYTES) {
        if (at >= size) return -1;
        int n = int8_t(stream[at++]);
        if (n == 0) break;
        int count = n < 0 ? -n : n;
        uint32_t takes = n < 0 ? uint32_t(count) : 1;
        if (size - at < takes) return -1;
        int room = VIEW_BYTES - pixels;
        int put = count < room ? count : room;
        if (n < 0)
            sink.copy(pixels, stream + at, put);
        else
            sink.fill(pixels, put, stream[at]);
        at += takes;
        pixels += put;
    }
    return pixels;
}

// The image of an IntroStill bundle item (after its two palettes) and its
// size up to the item's end; an item too short for the palettes is "Error
// in data in" the front end's pack.
const uint8_t* intro_still_image(const uint8_t* item, uint32_t* size);
