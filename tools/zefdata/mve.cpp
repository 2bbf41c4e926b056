// MVE movie writer.
#include "tools/zefdata/mve.h"

#include <cstdlib>
#include <cstring>

Bytes mve_header() {
    Bytes b;
    put_bytes(b, "Fenwright MVE File", 18);
    put_u8(b, 0x1A);
    put_u8(b, 0x00);
    // The header states its own length: 18 + 1 + 1 and three 16-bit fields make 26, so this value
    // has to follow any change of the layout.
    put_u16(b, 26);
    put_u16(b, 0x0100);
    put_u16(b, 0x1133);
    return b;
}

Bytes mve_chunk(const MveChunk& c) {
    // The body is built first because its length goes in front. That length counts the 4-byte
    // opcode headers but not the chunk's own 4 bytes. It is stored in 16 bits, so a body must stay
    // under 65536 bytes.
    Bytes body;
    for (const MveOp& op : c.ops) {
        put_u16(body, uint16_t(op.data.size()));
        put_u8(body, op.type);
        put_u8(body, op.version);
        put_bytes(body, op.data);
    }
    Bytes b;
    put_u16(b, uint16_t(body.size()));
    put_u16(b, c.kind);
    put_bytes(b, body);
    return b;
}

Bytes mve_file(const std::vector<MveChunk>& chunks, bool trailer) {
    Bytes b = mve_header();
    for (const MveChunk& c : chunks) put_bytes(b, mve_chunk(c));
    if (trailer) put_zeros(b, 4);
    return b;
}

MveOp mve_op(uint8_t type, uint8_t version, const Bytes& data) { return MveOp{type, version, data}; }

MveOp mve_create_timer(uint32_t rate, uint16_t subdivision) {
    Bytes d;
    put_u32(d, rate);
    put_u16(d, subdivision);
    return mve_op(MVE_CREATE_TIMER, 0, d);
}

MveOp mve_audio_buffers(uint8_t version, uint16_t flags, uint16_t rate, uint32_t length) {
    Bytes d;
    put_u16(d, 0);
    put_u16(d, flags);
    put_u16(d, rate);
    // The version decides how wide the length field is; version 0 keeps the low 16 bits only.
    if (version == 0)
        put_u16(d, uint16_t(length));
    else
        put_u32(d, length);
    return mve_op(MVE_AUDIO_BUFFERS, version, d);
}

MveOp mve_video_buffers(uint8_t version, uint16_t w, uint16_t h, uint16_t line_step, uint16_t truecolour) {
    Bytes d;
    put_u16(d, w);
    put_u16(d, h);
    // Versions add fields at the end, so version 2 writes line_step as well. An argument the
    // version has no field for is dropped.
    if (version >= 1) put_u16(d, line_step);
    if (version >= 2) put_u16(d, truecolour);
    return mve_op(MVE_VIDEO_BUFFERS, version, d);
}

MveOp mve_video(uint8_t type, uint8_t version, uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t flags,
                const Bytes& picture) {
    Bytes d;
    put_u16(d, 0);
    put_u16(d, 0);
    put_u16(d, x);
    put_u16(d, y);
    put_u16(d, w);
    put_u16(d, h);
    put_u16(d, flags);
    put_bytes(d, picture);
    return mve_op(type, version, d);
}

MveOp mve_show_frame(uint8_t version, uint16_t first, uint16_t count, uint16_t mode) {
    Bytes d;
    put_u16(d, first);
    put_u16(d, count);
    if (version >= 1) put_u16(d, mode);
    return mve_op(MVE_SHOW_FRAME, version, d);
}

MveOp mve_audio_frame(uint16_t stream_mask, uint16_t length, const Bytes& samples) {
    Bytes d;
    put_u16(d, 0);
    put_u16(d, stream_mask);
    put_u16(d, length);
    put_bytes(d, samples);
    return mve_op(MVE_AUDIO_FRAME, 0, d);
}

MveOp mve_audio_silence(uint16_t stream_mask, uint16_t length) {
    Bytes d;
    put_u16(d, 0);
    put_u16(d, stream_mask);
    put_u16(d, length);
    return mve_op(MVE_AUDIO_SILENCE, 0, d);
}

MveOp mve_video_mode(uint16_t mode) {
    Bytes d;
    put_u16(d, 0);
    put_u16(d, 0);
    put_u16(d, mode);
    return mve_op(MVE_VIDEO_MODE, 0, d);
}

MveOp mve_gradient_palette(uint8_t a0, uint8_t ar, uint8_t ac, uint8_t b0, uint8_t br, uint8_t bc) {
    return mve_op(MVE_GRADIENT_PALETTE, 0, Bytes{a0, ar, ac, b0, br, bc});
}

MveOp mve_set_palette(uint16_t first, uint16_t count, const uint8_t* rgb) {
    Bytes d;
    put_u16(d, first);
    put_u16(d, count);
    // rgb points at the first triple to store, not at the start of a whole palette; first only
    // says where the triples belong.
    put_bytes(d, rgb, size_t(count) * 3);
    return mve_op(MVE_SET_PALETTE, 0, d);
}

MveOp mve_packed_palette(const uint8_t* rgb768, const bool changed[256]) {
    Bytes d;
    for (int g = 0; g < 32; g++) {
        // A group costs its flag byte even when nothing in it changed, so the data takes 32 to 32
        // + 768 = 800 bytes. Bit i stands for entry 8 * g + i: a change of entry 10 alone sets bit
        // 2 in group 1, and its three bytes follow that flag byte.
        uint8_t flags = 0;
        for (int i = 0; i < 8; i++)
            if (changed[8 * g + i]) flags |= uint8_t(1 << i);
        put_u8(d, flags);
        for (int i = 0; i < 8; i++)
            if (changed[8 * g + i]) put_bytes(d, rgb768 + 3 * (8 * g + i), 3);
    }
    return mve_op(MVE_PACKED_PALETTE, 0, d);
}

// ---- DPCM ----

// Bytes 44 to 127 of the delta table; 0..43 are their own value, 128 is 1
// and 129..255 are the negated values of 127..1.
static const int16_t DPCM_HIGH[84] = {
    47,    51,    56,    61,    66,    72,    79,    86,    94,    102,   112,    122,    133,    145,
    158,   173,   189,   206,   225,   245,   267,   292,   318,   348,   379,    414,    452,    493,
    538,   587,   640,   699,   763,   832,   908,   991,   1081,  1180,  1288,   1405,   1534,   1673,
    1826,  1993,  2175,  2373,  2590,  2826,  3084,  3365,  3672,  4008,  4373,   4772,   5208,   5683,
    6202,  6767,  7385,  8059,  8794,  9597,  10472, 11428, 12471, 13609, 14851,  16206,  17685,  19298,
    21060, 22981, 25078, 27367, 29864, 32589, -29973, -26728, -23186, -19322, -15105, -10503, -5481, -1};

int16_t mve_dpcm_delta(uint8_t b) {
    if (b < 44) return int16_t(b);
    if (b < 128) return DPCM_HIGH[b - 44];
    if (b == 128) return 1;
    // Bytes 129 to 255 mirror to 127 to 1, so the call goes one level deep: 212 becomes -47 by way
    // of 44. 128 would mirror to itself without end, which is why it is handled before.
    return int16_t(-mve_dpcm_delta(uint8_t(256 - b)));
}

// The delta byte that brings predictor p nearest to target (sums wrap at 16 bits).
static uint8_t nearest_delta(uint16_t p, int16_t target, uint16_t* out) {
    // Tries all 256 bytes and measures the error after the 16-bit wrap. From 100 to 150, byte 45
    // (+51) reaches 151 and beats byte 44 (+47) at 147. From 32000 to -32000, byte 84 (+1534)
    // wraps round to -32002. On a tie the lowest byte stays.
    int best = 0;
    int best_err = 1 << 30;
    for (int b = 0; b < 256; b++) {
        int16_t v = int16_t(uint16_t(p + uint16_t(mve_dpcm_delta(uint8_t(b)))));
        int err = abs(int(v) - int(target));
        if (err < best_err) {
            best_err = err;
            best = b;
        }
    }
    *out = uint16_t(p + uint16_t(mve_dpcm_delta(uint8_t(best))));
    return uint8_t(best);
}

static Bytes dpcm(const int16_t* samples, size_t pairs, int channels) {
    Bytes b;
    if (pairs == 0) return b;
    uint16_t p[2];
    for (int c = 0; c < channels; c++) {
        p[c] = uint16_t(samples[c]);
        put_i16(b, samples[c]);
    }
    // The predictor moves on by the coded delta, not to the true sample, so it stays equal to what
    // a decoder holds and errors do not add up. Each channel has its own; 100 stereo pairs give 4
    // + 198 = 202 bytes.
    for (size_t i = 1; i < pairs; i++)
        for (int c = 0; c < channels; c++) put_u8(b, nearest_delta(p[c], samples[i * channels + c], &p[c]));
    return b;
}

Bytes mve_dpcm_mono(const int16_t* samples, size_t count) { return dpcm(samples, count, 1); }
Bytes mve_dpcm_stereo(const int16_t* samples, size_t pairs) { return dpcm(samples, pairs, 2); }
