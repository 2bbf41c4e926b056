#include "tools/zefdata/wav.h"

#include <cmath>
#include <cstring>

namespace {

// Writes little-endian fields into a buffer sized up front.
struct Out {
    uint8_t* p;
    void u16(uint32_t v) {
        *p++ = uint8_t(v);
        *p++ = uint8_t(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    }
    void tag(const char* t) {
        memcpy(p, t, 4);
        p += 4;
    }
};

}  // namespace

std::vector<uint8_t> write_wav(const WavSpec& spec, const std::vector<uint8_t>& pcm) {
    uint32_t align = uint32_t(spec.channels * spec.bits / 8);
    uint32_t data = uint32_t(pcm.size());
    size_t size = 12 + 8 + size_t(spec.fmt_size) + (spec.fact ? 12 : 0) + 8 + data + (data & 1);
    std::vector<uint8_t> b(size, 0);
    Out o{b.data()};
    o.tag("RIFF");
    o.u32(uint32_t(size - 8));
    o.tag("WAVE");
    o.tag("fmt ");
    o.u32(uint32_t(spec.fmt_size));
    o.u16(spec.format);
    o.u16(uint32_t(spec.channels));
    o.u32(spec.rate);
    o.u32(spec.rate * align);
    o.u16(align);
    o.u16(uint32_t(spec.bits));
    for (int i = 16; i < spec.fmt_size; i += 2) o.u16(0);  // extra size 0
    if (spec.fact) {
        o.tag("fact");
        o.u32(4);
        o.u32(align ? data / align : 0);
    }
    o.tag("data");
    o.u32(data);
    if (data) memcpy(o.p, pcm.data(), data);
    return b;  // an odd length keeps its zero pad byte
}

std::vector<uint8_t> make_tone_pcm(const WavSpec& spec, double hz, double peak, uint32_t frames) {
    std::vector<uint8_t> b;
    b.reserve(size_t(frames) * spec.channels * (spec.bits / 8));
    for (uint32_t i = 0; i < frames; i++) {
        double s = hz > 0 ? peak * sin(2 * M_PI * hz * i / spec.rate) : peak;
        for (int c = 0; c < spec.channels; c++) {
            if (spec.bits == 8)
                b.push_back(uint8_t(lround(128 + 127 * s)));
            else {
                uint16_t v = uint16_t(int16_t(lround(32767 * s)));
                b.push_back(uint8_t(v));
                b.push_back(uint8_t(v >> 8));
            }
        }
    }
    return b;
}

std::vector<uint8_t> write_tone_wav(const WavSpec& spec, double hz, double peak, uint32_t ms) {
    return write_wav(spec, make_tone_pcm(spec, hz, peak, uint32_t(uint64_t(spec.rate) * ms / 1000)));
}
