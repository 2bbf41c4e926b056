// The front end's data: the pack "MISC\OPTIONS.BNI" (an image bundle).
//
// Items written here: "MAINSONG", the title song as a WAV image; "ZEFOPT",
// the backdrop still: a 768-byte RGB palette (0..255 a component; entries
// 64..255 are the still's own), u16 width, u16 height and the pixels.
#pragma once
#include <string>
#include "tools/zefdata/bni.h"
#include "tools/zefdata/bytes.h"

constexpr int FRONT_END_STILL_WIDTH = 600;
constexpr int FRONT_END_STILL_HEIGHT = 360;

// The "ZEFOPT" item of a palette and pixels.
Bytes front_end_still(const uint8_t* palette768, uint16_t width, uint16_t height, const Bytes& pixels);
// The sample backdrop: a dusk gradient with rings, in colours 64..255.
Bytes sample_front_end_still();
std::vector<BniItem> sample_front_end_items();
// "MISC\OPTIONS.BNI" under dir.
bool write_sample_front_end(const std::string& dir);
