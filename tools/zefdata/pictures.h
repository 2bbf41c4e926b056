// The sample data's animations and pictures: the front end's backdrop
// "MISC\FLIC\ZEF12.FLC" and logos "MISC\FLIC\VANTO.FLC", "MISC\FLIC\NOL.FLC",
// the finale's "MISC\FLIC\ZEFEND.FLC" (long enough for its cues up to frame
// 260), and the splash pictures "MISC\ZEFS_%3.3d.GIF" (600 x 360), all of
// procedural frames.
#pragma once
#include <string>
#include <vector>
#include "tools/zefdata/bytes.h"

constexpr int SAMPLE_SPLASH_PICTURES = 3;
constexpr int SAMPLE_FINALE_FRAMES = 270;

// A 768-byte palette: the sample system colours in 0-63, a ramp of the
// variant's tint in 64-255.
Bytes sample_picture_palette(int variant);
// Frame k of an animation of the variant: a gradient with discs moving
// along their paths (600 x 360 unless given).
Bytes sample_animation_frame(int variant, int k, int width = 600, int height = 360);
std::vector<Bytes> sample_animation(int variant, int frames, int width = 600, int height = 360);

bool write_sample_pictures(const std::string& dir);
