// Writer of material lists (.MTI): a blob whose bytes are a 16-byte own name,
// a u32 record count, 24-byte records (name, flags, perspective depth and
// ratio or a palette colour, texture header offset) and the texture data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "tools/zefdata/bytes.h"

// File flags of a material record.
constexpr int32_t MTI_PLAIN = -1;            // plain palette colour
constexpr int32_t MTI_KEY = 0x01;            // colour 0 is transparent
constexpr int32_t MTI_WRAP = 0x02;           // texture coordinates wrap
constexpr int32_t MTI_STRIP = 0x10000;       // frames stored one after the other
constexpr int32_t MTI_DELTA = 0x20000;       // one frame and its frame patches

struct MtiMaterial {
    std::string name;  // at most 8 characters
    int32_t flags = 0;
    int32_t colour = 0;  // plain colour only
    float persp_depth = 0.0f;
    float persp_ratio = 0.0f;
    uint16_t width = 0, height = 0;
    uint16_t frames = 0;          // animated forms: the frame count
    Bytes texels;  // static: w x h; strip: frames x w x h; delta: the frame shown
    Bytes extra;   // delta: the animation control block (delta_anim_block)
};

// The blob without its length prefix. Texture headers follow the records in
// list order; a header is 4 bytes (width, height), or 8 for the animated
// forms (frame count, 0, width, height). The optional tail is appended as is.
Bytes mti_image(const char* own_name, const std::vector<MtiMaterial>& list);
// The whole file: u32 length, then the image.
Bytes mti_file(const char* own_name, const std::vector<MtiMaterial>& list);
// Writes the file under a host path, creating missing folders.
bool write_mti(const std::string& path, const char* own_name, const std::vector<MtiMaterial>& list);

// Constructors of the three record forms.
MtiMaterial mti_plain(const char* name, int colour);
MtiMaterial mti_texture(const char* name, int flags, int width, int height, Bytes texels,
                        float persp_depth = 40.0f, float persp_ratio = 0.5f);
MtiMaterial mti_strip(const char* name, int flags, int width, int height, int frames, Bytes texels);
// frames: frame count images of width x height bytes; the record shows frame
// first (position start) and patches walk the frames in a ring.
MtiMaterial mti_delta(const char* name, int flags, int width, int height,
                      const std::vector<Bytes>& frames, float start);

// The delta animation control block of frames (each w x h bytes, w x h a
// multiple of 4): f32 position, n patch offsets and n data offsets (both from
// the start of the patch offset table), the patch headers (u16 start word,
// u16 run count, runs of {copy words, skip words}) and the patch data. Patch
// i turns frame i into frame i + 1 (the last into frame 0).
Bytes delta_anim_block(const std::vector<Bytes>& frames, float position);

// Procedural pictures (palette indices).
Bytes checker_texels(int width, int height, int cell, uint8_t a, uint8_t b);
Bytes gradient_texels(int width, int height, uint8_t from, uint8_t to);
// A strip of frames of a disc (ring when ring is set) whose radius runs from
// r0 to r1 of the frame's half size; colour 0 around it.
Bytes disc_strip_texels(int width, int height, int frames, float r0, float r1, bool ring,
                                       uint8_t colour);

// The textures every level material list carries for the effect objects:
// WMIBTEX, TRAIL, SL_BIG, SL_MED, SL_SMA, SB_MED, SB_SMA, BUBB and BUBB_POP.
std::vector<MtiMaterial> mti_effect_textures();

// The material lists of the sample data directory: each level's
// "TRAVERSE\LEVELn\LEVELnS.MTI" (the effect textures and a few surfaces),
// "STREAM\STREAM.MTI" and
// "MISC\STATS.MTI". The modules that draw with more textures add theirs here.
// The level list's plain "SKIN" texture is SAMPLE_SKIN_SIZE texels square.
constexpr int SAMPLE_SKIN_SIZE = 32;
std::vector<MtiMaterial> sample_level_materials(int level);
std::vector<MtiMaterial> sample_sequence_materials();
bool write_sample_materials(const std::string& dir);
