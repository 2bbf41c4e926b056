// Writers of the run-length picture formats: the run-length sprite (a header
// of u16 width, u16 height, s16 hot-spot x and y, then the byte stream) and
// the full-screen run-length image (a stream of little-endian u16 words).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The sprite byte stream of width x height pixels (row after row, 0 is
// transparent). Each row stops after its last non-zero pixel and ends with
// 254; the sprite ends with 255. Runs of four or more equal pixels become run
// bytes (a run of 0 is a gap), everything else literals of up to 128 pixels.
std::vector<uint8_t> write_rle_sprite_stream(const uint8_t* pixels, int width, int height);

// The sprite record: the 8-byte header, then the stream.
std::vector<uint8_t> write_rle_sprite(const uint8_t* pixels, int width, int height, int hot_x,
                                      int hot_y);

// The full-screen image of count pixels written from the view's first pixel.
// Pixels equal to keep (0..255; -1 for none) leave the view unchanged (skip
// words); the others are copied in groups of four and a tail of one to three.
// Ends with the end word.
std::vector<uint8_t> write_rle_screen(const uint8_t* pixels, size_t count, int keep);

// A frame list (an animation or picture list in a bundle or sound set): i32
// count n, then n i32 offsets, each from the start of the list to one sprite
// record; the records follow in order.
std::vector<uint8_t> write_frame_list(const std::vector<std::vector<uint8_t>>& sprites);
