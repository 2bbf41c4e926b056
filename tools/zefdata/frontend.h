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

// The run-length image of an IntroStill: a signed count byte n; n < 0 copies
// the next -n bytes, n > 0 repeats the next byte n times, 0 ends. Runs of
// three or more equal bytes become repeats, the rest literals.
Bytes encode_intro_still_image(const Bytes& pixels);
// "INTRO1A" and "INTRO2": palette A, palette B (768 RGB bytes each), then the
// image as given (encoded, its 0 included).
Bytes intro_still(const uint8_t* palette_a, const uint8_t* palette_b, const Bytes& image);
// The sample stills: variant 0 ("INTRO1A"), 1 ("INTRO2"), each with its own
// two palettes.
Bytes sample_intro_still_palette(int variant, int which);
Bytes sample_intro_still_pixels(int variant);
Bytes sample_intro_still(int variant);

// The "ZEFOPT" item of a palette and pixels.
Bytes front_end_still(const uint8_t* palette768, uint16_t width, uint16_t height, const Bytes& pixels);
// The sample backdrop: a dusk gradient with rings, in colours 64..255.
Bytes sample_front_end_still();
std::vector<BniItem> sample_front_end_items();
// "MISC\OPTIONS.BNI" under dir.
bool write_sample_front_end(const std::string& dir);
