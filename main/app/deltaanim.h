// Delta texture animation: an animated material keeps one texture, the frame
// shown, and turns it into another frame of its animation in place by
// applying per-frame patches from the control block behind its texels:
//   f32 position (0 <= position < n), n i32 patch offsets and n i32 data
//   offsets (both from the start of the patch offset table);
//   patch header: u16 start word, u16 run count r, r x {copy words, skip
//   words}; patch data: the copied 32-bit words one after the other.
// Patch i turns frame i into frame i + 1 (the last into frame 0).
#pragma once
#include <cstdint>
#include "share/loadmats.h"

// With relative set the position is added to the current one. The result
// is wrapped into [0, n); patches are applied from the current frame on until
// the frame shown is the result's whole part; the result is stored and
// returned. A material without MATERIAL_DELTA_ANIM, a frame count of 0 or a
// target that is not finite changes nothing (the current position is
// returned). The hardware programs' texture is rebuilt after patching.
float step_delta_anim(Material* m, int relative, float position);

// Applies one patch to a pixel block of words 32-bit words: at the start
// word, each run copies its words from the data and then skips its skip
// count (the last run's skip is not applied). false, with the runs before it
// applied, at the first run that would leave the block.
bool apply_delta_patch(uint8_t* pixels, uint32_t words, const uint8_t* header, const uint8_t* data);
