// Coders of MVE video: every block method of opcode-17 frames in 8-bit and
// 16-bit colour, a frame coder that picks for each block a method that gives
// it exactly, and the block words and change bits of the older codings.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/zefdata/bytes.h"

// Variants of the pattern methods.
// 7: 0 one bit per pixel, 1 2x2 cells.
// 8: 0 quadrants, 1 left and right halves, 2 top and bottom halves.
// 9: 0 one index per pixel, 1 2x2 cells, 2 2x1 cells, 3 1x2 cells.
// 10: 0 quadrants, 1 left and right halves, 2 top and bottom halves.
int mve_variants(int method);

// The bytes of method 7..15 (and variant for 7..10) that paint the 8x8 block
// px (line by line); false when that coding cannot give the block exactly.
bool mve_block8(int method, int variant, const uint8_t* px, Bytes* out);
// The same in 16-bit colour (methods 7..14; 5:5:5 words with bit 15 kept
// wherever a coding writes a colour as read).
bool mve_block16(int method, int variant, const uint16_t* px, Bytes* out);

// The byte of a copy method (2 near vector, 3 near vector negated, 4 small
// vector) for a vector in pixels (x right, y down); false when the method has
// no byte for it.
bool mve_vector_byte(int method, int dx, int dy, uint8_t* out);

// A frame of wb x hb blocks as opcode-17 data. cur and prev are what the
// decoder's current and previous buffers hold when the frame is decoded
// (null when not known); the frame is x = 0, y = 0, w = wb, h = hb.
// 8-bit: rows of wb x 8 bytes; with half, the target and buffers are of half
// height (4 lines a block) for the half-height decoder.
void mve_code_frame8(const uint8_t* next, const uint8_t* cur, const uint8_t* prev, int wb, int hb, bool half,
                     Bytes* map, Bytes* data);
// 16-bit: rows of wb x 8 words; the data starts with its vector stream's offset.
void mve_code_frame16(const uint16_t* next, const uint16_t* cur, const uint16_t* prev, int wb, int hb, Bytes* map,
                      Bytes* data);

// ---- the older codings ----

// A block word: a copy from the current buffer (offset -16383..16383 pixels)
// or from the previous one (-16384..16383); false out of range. A raw block's
// word is 0.
bool mve_block_word(bool from_prev, int offset, uint16_t* out);
// One change bit per block, packed 15 to a word with a stop mark under them.
Bytes mve_change_bits(const std::vector<bool>& bits);
// A frame of line_step interleaved fields of wb x hb blocks, pixel_bytes 1 or
// 2. Without mapped: words for every block (opcode 6: words, then pixels).
// With mapped: change bits, the changed blocks' words, the raw pixels
// (opcode 16: old map, decoding map, opcode data).
void mve_code_frame_old(const uint8_t* next, const uint8_t* cur, const uint8_t* prev, int wb, int hb, int line_step,
                        int pixel_bytes, bool mapped, Bytes* bits, Bytes* words, Bytes* pixels);
