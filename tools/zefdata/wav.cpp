/*
 * Generates sine tones as raw PCM and wraps PCM in a WAV image. write_tone_wav joins the two
 * steps, handing the same WavSpec to both so that the header describes the samples really
 * produced.
 */
#include "tools/zefdata/wav.h"

#include "tools/zefdata/bytes.h"

#include <cmath>

std::vector<uint8_t> write_wav(const WavSpec& spec, const std::vector<uint8_t>& pcm) {
    uint32_t align = uint32_t(spec.channels * spec.bits / 8);
    uint32_t data = uint32_t(pcm.size());
    // The trailing data & 1 counts the pad byte, which belongs to the RIFF size but not to the
    // data chunk's own length.
    uint32_t size = 12 + 8 + uint32_t(spec.fmt_size) + (spec.fact ? 12 : 0) + 8 + data + (data & 1);
    Bytes b;
    b.reserve(size);
    put_bytes(b, "RIFF", 4);
    put_u32(b, size - 8);
    put_bytes(b, "WAVEfmt ", 8);
    put_u32(b, uint32_t(spec.fmt_size));
    put_u16(b, spec.format);
    put_u16(b, uint16_t(spec.channels));
    put_u32(b, spec.rate);
    put_u32(b, spec.rate * align);
    put_u16(b, uint16_t(align));
    put_u16(b, uint16_t(spec.bits));
    // Needs fmt_size of at least 16, since a negative difference would become a huge size_t.
    put_zeros(b, size_t(spec.fmt_size - 16));  // extra size 0
    if (spec.fact) {
        put_bytes(b, "fact", 4);
        put_u32(b, 4);
        put_u32(b, align ? data / align : 0);
    }
    put_bytes(b, "data", 4);
    put_u32(b, data);
    put_bytes(b, pcm);
    put_zeros(b, data & 1);  // pad to an even length
    return b;
}

std::vector<uint8_t> make_tone_pcm(const WavSpec& spec, double hz, double peak, uint32_t frames) {
    std::vector<uint8_t> b;
    b.reserve(size_t(frames) * spec.channels * (spec.bits / 8));
    for (uint32_t i = 0; i < frames; i++) {
        double s = hz > 0 ? peak * sin(2 * M_PI * hz * i / spec.rate) : peak;
        for (int c = 0; c < spec.channels; c++) {
            if (spec.bits == 8)
                b.push_back(uint8_t(lround(128 + 127 * s)));
            else
                put_i16(b, int16_t(lround(32767 * s)));
        }
    }
    return b;
}

std::vector<uint8_t> write_tone_wav(const WavSpec& spec, double hz, double peak, uint32_t ms) {
    // The product is taken in 64 bits because at 22050 Hz it passes 32 bits beyond about 194
    // seconds. The division rounds down: 15 ms gives 330 frames.
    return write_wav(spec, make_tone_pcm(spec, hz, peak, uint32_t(uint64_t(spec.rate) * ms / 1000)));
}
