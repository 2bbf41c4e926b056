// The stream's data: STREAM\STREAM.MTI (the sequence textures and the models'
// face textures) and STREAM\STREAM.BNI: the palette "PAL" (768 bytes, the
// entries from 64 on made for the tube's colour ramp), the pictures BG (600 x
// 360, a starfield), PLANET and LIGHT (64 x 64, a soft disc), the WAV images
// WIND, HITSIDE, HURT1..7, RESCUE and APPLE, the HUD's SC_STAT, SC_BSTAT and
// SNIP_TXT, the models VOSK, BONES, PROFSHIP, GUNTA and SWH150 (model blocks:
// u32 form flag 1, then the full object description) and the animations
// GUNTANIM, SWHANM, BONESANIM, VOSKANIM, FL_HVR and FL_WAVE (a 4-byte header
// word, then the animation record).
#pragma once
#include <string>
#include <vector>
#include "tools/zefdata/bni.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/mti.h"
#include "tools/zefdata/object.h"
#include "tools/zefdata/alanim.h"

constexpr int SAMPLE_STREAM_LIGHT_SIZE = 64;
constexpr int SAMPLE_STREAM_PLANET_SIZE = 96;
constexpr int SAMPLE_BONES_FRAMES = 100;

// Palette entries 64..127 are the tube's 64 ramp colours, 128..191 ramp
// colours over the dark blue haze, 192..223 the haze to pale blue, 224..255
// greys to white (stars and lights).
Bytes sample_stream_palette();
// The 600 x 360 starfield.
Bytes sample_stream_starfield();
// A model of a box body with a nose along +x, in the face texture of the name.
ObjectDesc sample_stream_model(const char* texture, float size);
// An animation item (its header word, then the record) of the frame count
// without tracks or motion.
Bytes stream_anim_item(const AnimRecord& a);
// STREAM.MTI's list (written with the other material lists).
std::vector<MtiMaterial> sample_stream_materials();
std::vector<BniItem> sample_stream_items();
// STREAM.BNI.
bool write_sample_stream(const std::string& dir);
