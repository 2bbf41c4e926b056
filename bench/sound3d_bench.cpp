// The mixer of the sound device with positional sound: a second of output
// with 63 3D buffers playing (the sound manager's voices), each a looping
// one-second 16-bit mono tone at its own place, Doppler from its own
// velocity, and a listener looking along +y. One iteration mixes one second.
//
// The figures are reported, never judged.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/dsound.h"
#include "platform/testing.h"

namespace {

constexpr int VOICES = 63;

struct Scene {
    DirectSound* ds = nullptr;
    DirectSoundBuffer* primary = nullptr;
    DirectSound3DListener* listener = nullptr;
    std::vector<DirectSoundBuffer*> buffers;
    std::vector<int16_t> out = std::vector<int16_t>(2 * DS_MIX_RATE);

    Scene() {
        setenv("ZEF_HEADLESS", "1", 1);  // the mixer alone, no device
        testing_set_clock(1000);
        if (DirectSoundCreate(&ds) != DS_OK) abort();
        DSBufferDesc pd{DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr};
        DirectSound_CreateSoundBuffer(ds, &pd, &primary);
        DSBuffer_QueryListener(primary, &listener);
        WaveFormat f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16};
        for (int i = 0; i < VOICES; i++) {
            DSBufferDesc d{DSBCAPS_STATIC | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY, 44100, &f};
            DirectSoundBuffer* b = nullptr;
            DirectSound_CreateSoundBuffer(ds, &d, &b);
            void *p1, *p2;
            uint32_t n1, n2;
            DSBuffer_Lock(b, 0, 44100, &p1, &n1, &p2, &n2, 0);
            int16_t* s = static_cast<int16_t*>(p1);
            for (uint32_t k = 0; k < n1 / 2; k++) s[k] = int16_t(8000.0 * std::sin(k * (200.0 + 10 * i) / 3510.0));
            DSBuffer_Unlock(b, p1, n1, p2, n2);
            DirectSound3DBuffer* b3 = nullptr;
            DSBuffer_Query3DBuffer(b, &b3);
            float a = float(i) * 0.1f;
            DS3DBuffer_SetPosition(b3, 30.0f * std::cos(a) * (1 + i % 5), 30.0f * std::sin(a) * (1 + i % 5), 0.0f,
                                   DS3D_DEFERRED);
            DS3DBuffer_SetVelocity(b3, float(i % 7) - 3.0f, 2.0f, 0.0f, DS3D_DEFERRED);
            DS3DBuffer_SetMinDistance(b3, 20.0f, DS3D_DEFERRED);
            DS3DBuffer_SetMaxDistance(b3, 400.0f, DS3D_DEFERRED);
            DSBuffer_Play(b, DSBPLAY_LOOPING);
            buffers.push_back(b);
        }
        DS3DListener_SetOrientation(listener, 0, 1, 0, 0, 0, -1, DS3D_DEFERRED);
        DS3DListener_SetDistanceFactor(listener, 0.3048f, DS3D_DEFERRED);
        DS3DListener_CommitDeferredSettings(listener);
        testing_sound_read(out.data(), DS_MIX_RATE);
    }
    ~Scene() { DirectSound_Release(ds); }
};

void BM_MixOneSecondOf63PositionalBuffers(benchmark::State& state) {
    Scene scene;
    size_t frames = 0;
    for (auto _ : state) {
        testing_advance_clock(1000);
        frames += testing_sound_read(scene.out.data(), DS_MIX_RATE);
        benchmark::DoNotOptimize(scene.out.data());
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
}
BENCHMARK(BM_MixOneSecondOf63PositionalBuffers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
