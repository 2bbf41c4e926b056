#include "tools/zefdata/wav.h"

#include <cmath>
#include <cstring>

static void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

static void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

static void tag(std::vector<uint8_t>& b, const char* t) { b.insert(b.end(), t, t + 4); }

std::vector<uint8_t> write_wav(const WavSpec& spec, const std::vector<uint8_t>& pcm) {
    uint32_t align = uint32_t(spec.channels * spec.bits / 8);
    std::vector<uint8_t> b;
    tag(b, "RIFF");
    put32(b, 0);  // patched below
    tag(b, "WAVE");
    tag(b, "fmt ");
    put32(b, uint32_t(spec.fmt_size));
    put16(b, spec.format);
    put16(b, uint32_t(spec.channels));
    put32(b, spec.rate);
    put32(b, spec.rate * align);
    put16(b, align);
    put16(b, uint32_t(spec.bits));
    for (int i = 16; i < spec.fmt_size; i += 2) put16(b, 0);  // extra size 0
    if (spec.fact) {
        tag(b, "fact");
        put32(b, 4);
        put32(b, align ? uint32_t(pcm.size() / align) : 0);
    }
    tag(b, "data");
    put32(b, uint32_t(pcm.size()));
    b.insert(b.end(), pcm.begin(), pcm.end());
    if (pcm.size() & 1) b.push_back(0);
    uint32_t riff = uint32_t(b.size() - 8);
    memcpy(&b[4], &riff, 4);  // the machines are little-endian, as the format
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
                put16(b, uint16_t(int16_t(lround(32767 * s))));
        }
    }
    return b;
}

std::vector<uint8_t> write_tone_wav(const WavSpec& spec, double hz, double peak, uint32_t ms) {
    return write_wav(spec, make_tone_pcm(spec, hz, peak, uint32_t(uint64_t(spec.rate) * ms / 1000)));
}
