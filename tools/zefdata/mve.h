// MVE movie files: the header, chunks of opcodes, the data of every opcode in
// each version and a DPCM audio coder (the video coders are in mvecode.h).
#pragma once
#include <cstdint>
#include <vector>

#include "tools/zefdata/bytes.h"

// Opcode types.
enum : uint8_t {
    MVE_END_OF_MOVIE = 0,
    MVE_END_OF_CHUNK = 1,
    MVE_CREATE_TIMER = 2,
    MVE_AUDIO_BUFFERS = 3,
    MVE_START_AUDIO = 4,
    MVE_VIDEO_BUFFERS = 5,
    MVE_VIDEO_OLD = 6,
    MVE_SHOW_FRAME = 7,
    MVE_AUDIO_FRAME = 8,
    MVE_AUDIO_SILENCE = 9,
    MVE_VIDEO_MODE = 10,
    MVE_GRADIENT_PALETTE = 11,
    MVE_SET_PALETTE = 12,
    MVE_PACKED_PALETTE = 13,
    MVE_OLD_MAP = 14,
    MVE_DECODING_MAP = 15,
    MVE_VIDEO_OLD_MAPPED = 16,
    MVE_VIDEO_DATA = 17,
};

// Audio flags of MVE_AUDIO_BUFFERS.
constexpr uint16_t MVE_AUDIO_STEREO = 1, MVE_AUDIO_16BIT = 2, MVE_AUDIO_COMPRESSED = 4;

struct MveOp {
    uint8_t type;
    uint8_t version;
    Bytes data;
};

struct MveChunk {
    uint16_t kind;
    std::vector<MveOp> ops;
};

// The 26-byte file header.
Bytes mve_header();
// A chunk: {u16 body length, u16 kind}, then each opcode {u16 data length,
// u8 type, u8 version} and its data. The caller ends it with an
// end-of-chunk or end-of-movie opcode.
Bytes mve_chunk(const MveChunk& c);
// The header, the chunks and, when trailer is set, the zero chunk header a
// player reads with the last chunk.
Bytes mve_file(const std::vector<MveChunk>& chunks, bool trailer = true);

// Opcodes.
MveOp mve_op(uint8_t type, uint8_t version = 0, const Bytes& data = Bytes());
MveOp mve_create_timer(uint32_t rate, uint16_t subdivision);
// Version 0 has a 16-bit length and no compressed flag; version 1 a 32-bit length.
MveOp mve_audio_buffers(uint8_t version, uint16_t flags, uint16_t rate, uint32_t length);
MveOp mve_video_buffers(uint8_t version, uint16_t w, uint16_t h, uint16_t line_step = 1, uint16_t truecolour = 0);
// Opcode 6, 16 or 17: the video header (x, y, w, h in blocks, flags) and the
// coded picture.
MveOp mve_video(uint8_t type, uint8_t version, uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t flags,
                const Bytes& picture);
MveOp mve_show_frame(uint8_t version, uint16_t first, uint16_t count, uint16_t mode = 0);
// length counts the output bytes; samples are the frame's bytes as stored.
MveOp mve_audio_frame(uint16_t stream_mask, uint16_t length, const Bytes& samples);
MveOp mve_audio_silence(uint16_t stream_mask, uint16_t length);
MveOp mve_video_mode(uint16_t mode);
MveOp mve_gradient_palette(uint8_t a0, uint8_t ar, uint8_t ac, uint8_t b0, uint8_t br, uint8_t bc);
MveOp mve_set_palette(uint16_t first, uint16_t count, const uint8_t* rgb);
// The entries whose flag is set, from a 768-byte palette.
MveOp mve_packed_palette(const uint8_t* rgb768, const bool changed[256]);

// DPCM: the first sample in the clear, then for every next sample the delta
// byte whose table value brings the running predictor nearest to it.
Bytes mve_dpcm_mono(const int16_t* samples, size_t count);
// Interleaved left, right pairs.
Bytes mve_dpcm_stereo(const int16_t* samples, size_t pairs);
// The 16-bit value of a delta byte.
int16_t mve_dpcm_delta(uint8_t b);
