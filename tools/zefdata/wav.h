// Writer of RIFF WAVE images of PCM sound and synthesised tones.
//
// Layout (little-endian): "RIFF", u32 size of the rest, "WAVE"; the "fmt "
// chunk at 12 with its u32 size (16, or 18 with a u16 extra-size of 0 at its
// end): u16 format (1 = PCM), u16 channels, u32 sample rate, u32 bytes a
// second, u16 block alignment, u16 bits a sample; optionally a "fact" chunk
// (u32 size 4, u32 frame count); then "data", u32 length and the samples,
// padded to an even length.
#pragma once
#include <cstdint>
#include <vector>

struct WavSpec {
    int channels = 1;
    int bits = 16;
    uint32_t rate = 22050;
    int fmt_size = 16;   // 16 or 18
    bool fact = false;
    uint16_t format = 1; // 1 = PCM
};

std::vector<uint8_t> write_wav(const WavSpec& spec, const std::vector<uint8_t>& pcm);

// PCM samples of a sine tone: frames frames at hz, peak 0..1 of full scale,
// every channel alike. hz 0 gives a constant level of peak.
std::vector<uint8_t> make_tone_pcm(const WavSpec& spec, double hz, double peak, uint32_t frames);

// A WAV image of a tone lasting ms milliseconds.
std::vector<uint8_t> write_tone_wav(const WavSpec& spec, double hz, double peak, uint32_t ms);
