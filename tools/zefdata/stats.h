// The intermission's bundle MISC\STATS.BNI: its samples (WAV images), the
// pictures "L1_INTRM" and "L1_MAP".."L6_MAP" (a 768-byte palette, u16 width,
// u16 height, then the pixels), the palette "PAL" (768 bytes) and the head
// model "XGHEAD" (a model block: u32 form flag, then the object description).
#pragma once
#include <string>
#include <vector>
#include "tools/zefdata/bni.h"
#include "tools/zefdata/bytes.h"

// A picture item of the intermission's form.
Bytes stats_picture(uint16_t width, uint16_t height, int variant);
// A small head: a box with a nose, in flat palette colours.
Bytes sample_head_model();
std::vector<BniItem> sample_stats_items();
bool write_sample_stats(const std::string& dir);
