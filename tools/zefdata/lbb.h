// .LBB loading pictures: a 768-byte palette (256 R, G, B triples), u16
// width, u16 height, then width x height 8-bit pixels row by row. No length
// prefix.
#pragma once
#include <string>
#include "tools/zefdata/bytes.h"

struct LbbPicture {
    uint8_t palette[768];
    uint16_t width, height;
    Bytes pixels;  // width x height
};

Bytes make_lbb(const LbbPicture& p);
// A procedural picture: a gradient ramp in palette entries 64..255 with a
// checkerboard whose phase depends on the variant.
LbbPicture sample_lbb(uint16_t width, uint16_t height, int variant);
// The loading pictures of the sample data: "MISC\LOAD_%d.LBB" for 1..6.
bool write_sample_loading_pictures(const std::string& dir);
