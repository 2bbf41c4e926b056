/*
 * Builds the sample sounds as WAV images in memory, computing every sample, then packs a tune and
 * a click into one set and writes it to disk.
 */
#include "tools/zefdata/sounds.h"

#include <cmath>

#include "tools/zefdata/soundset.h"
#include "tools/zefdata/wav.h"

Bytes sample_click_wav() {
    WavSpec spec{1, 8, 11025, 16, false, 1};
    Bytes pcm;
    const int frames = 11025 * 60 / 1000;
    for (int i = 0; i < frames; i++) {
        double t = double(i) / spec.rate;
        // The phase is hz * t, so the pitch heard falls twice as fast as hz: from 1800 to about
        // 360 Hz over 60 ms.
        double hz = 1800 - 12000 * t;          // falls as it fades
        double env = 1.0 - double(i) / frames;
        pcm.push_back(uint8_t(lround(128 + 100 * env * sin(2 * M_PI * hz * t))));
    }
    return write_wav(spec, pcm);
}

Bytes sample_song_wav(int seed) {
    static const double notes[] = {261.63, 329.63, 392.00, 523.25, 392.00, 329.63, 293.66, 349.23};
    WavSpec spec;
    Bytes pcm;
    const int note_frames = spec.rate / 4;  // a quarter of a second each
    for (int n = 0; n < 8; n++) {
        // The seed rotates the melody: 2 starts it at 392.00.
        double hz = notes[(n + seed) % 8];
        Bytes tone = make_tone_pcm(spec, hz, 0.4, note_frames);
        // Soft ends, so the notes and the loop join without clicks.
        for (int i = 0; i < note_frames; i++) {
            // Ramps over 200 frames at both ends; the first and last samples are exactly 0.
            double env = std::fmin(1.0, std::fmin(i, note_frames - 1 - i) / 200.0);
            int16_t v = int16_t(tone[2 * i] | (tone[2 * i + 1] << 8));
            put_i16(pcm, int16_t(lround(v * env)));
        }
    }
    return write_wav(spec, pcm);
}

bool write_sample_sounds(const std::string& dir) {
    std::vector<SoundSetItem> items = {
        {"OPTSONG", 3, 32767, sample_song_wav(0), 0},
        {"OPTBUTT", 0, 32767, sample_click_wav(), 0},
    };
    return write_file(data_file_path(dir, "MISC\\ZEFSOUND.SNI"), write_sni("ZEFSOUND.SNI", items));
}
