// Writer of FLIC animations after the published FLIC format: a 128-byte
// file header, then frames of a 16-byte header {u32 size, u16 0xF1FA, u16
// chunk count, 8 reserved bytes} followed by chunks {u32 size including the
// 6-byte chunk header, u16 type, data}. All values little-endian.
#pragma once
#include <cstdint>
#include <vector>
#include "tools/zefdata/bytes.h"

constexpr uint16_t FLIC_MAGIC_FLI = 0xAF11;  // speed in 1/70 s, frames from offset 128
constexpr uint16_t FLIC_MAGIC_FLC = 0xAF12;  // speed in ms, frame offsets in the header
constexpr uint16_t FLIC_FRAME_MAGIC = 0xF1FA;

// Chunk types.
constexpr uint16_t FLIC_COLOR_256 = 4;   // packets of {skip, count (0 = 256), count RGB 0..255}
constexpr uint16_t FLIC_DELTA_FLC = 7;   // word-oriented line delta
constexpr uint16_t FLIC_COLOR_64 = 11;   // packets as COLOR_256, components 0..63
constexpr uint16_t FLIC_DELTA_FLI = 12;  // byte-oriented line delta
constexpr uint16_t FLIC_BLACK = 13;      // no data: the picture becomes colour 0
constexpr uint16_t FLIC_BYTE_RUN = 15;   // run-length coded full picture
constexpr uint16_t FLIC_COPY = 16;       // the full picture uncoded
constexpr uint16_t FLIC_PSTAMP = 18;     // a thumbnail

// A chunk of any type: header and data; the size is padded to even.
Bytes flic_chunk(uint16_t type, const Bytes& data);

// One COLOR_256 packet run: entries first .. first + count - 1 of a 768-byte
// palette (count 1..256), preceded by a skip of first entries.
Bytes flic_color256_chunk(const uint8_t* palette, int first, int count);
// A colour chunk of either kind from explicit packets {skip, count byte,
// component bytes}; the component bytes are written as given.
struct FlicColourPacket {
    uint8_t skip;
    uint8_t count;
    Bytes rgb;
};
Bytes flic_colour_chunk(uint16_t type, const std::vector<FlicColourPacket>& packets);

// BYTE_RUN: each row starts with a packet count byte (0 when above 255);
// packets are a signed count n then n copies of one byte (n > 0) or -n
// literal bytes (n < 0).
Bytes flic_brun_chunk(const uint8_t* pixels, int width, int height);
// DELTA_FLC from the previous picture to the current one (width even): a
// u16 count of coded lines; each coded line may be preceded by a line-skip
// word (-lines, top bits 11) and has a packet-count word, then packets of
// a column-skip byte (pixels) and a signed count: n > 0 literal words, n < 0
// one word repeated -n times. Empty when the pictures are equal.
Bytes flic_delta_chunk(const uint8_t* previous, const uint8_t* current, int width, int height);
Bytes flic_copy_chunk(const uint8_t* pixels, int width, int height);
Bytes flic_black_chunk();

// A frame of the given chunks (none: an unchanged picture).
Bytes flic_frame(const std::vector<Bytes>& chunks);

struct FlicHeader {
    uint16_t magic = FLIC_MAGIC_FLC;
    uint16_t frames = 0;  // frames of the animation, without the ring frame
    uint16_t width = 0, height = 0;
    uint32_t speed = 0;   // ms (FLC) or 1/70 s (FLI)
};
// The file: header and frames. FLC headers carry the offsets of the first
// two frames (both the first when there is only one frame).
Bytes flic_file(const FlicHeader& h, const std::vector<Bytes>& frames);

// An FLC of n pictures (width x height bytes each, width even) with one
// palette: frame 1 sets the palette and codes the first picture in full,
// frames 2..n are deltas, and the ring frame n + 1 turns the last picture
// back into the first. The header counts n frames.
Bytes make_flc_animation(int width, int height, uint32_t speed_ms, const uint8_t* palette,
                         const std::vector<Bytes>& pictures);
