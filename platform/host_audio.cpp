// SDL audio for the mixer. The device is fed from the main thread: each pump
// queues what the mixer made since the last one. The queue is kept near a
// short lead: silence fills it up when the device ran dry, and when it holds
// far more than the lead (the device plays slower than the clock runs) the
// new stretch is dropped instead of growing the delay.
#include "platform/host_audio.h"

#include <SDL.h>
#include <cstdlib>
#include <cstring>

#include "platform/dsound.h"

namespace {

constexpr uint32_t FRAME_BYTES = 4;                      // 16-bit stereo
constexpr uint32_t LEAD_FRAMES = DS_MIX_RATE * 60 / 1000;  // 60 ms
constexpr uint32_t PIECE_FRAMES = 1024;

SDL_AudioDeviceID g_dev;
bool g_open;
int16_t g_piece[PIECE_FRAMES * 2];

bool headless() {
    const char* h = getenv("ZEF_HEADLESS");
    return h && h[0] && strcmp(h, "0") != 0;
}

}  // namespace

bool host_audio_open() {
    if (g_open) return true;
    if (headless()) {
        g_open = true;
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = DS_MIX_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = DS_MIX_CHANNELS;
    want.samples = 512;
    g_dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to the device's format
    if (!g_dev) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(g_dev, 0);
    g_open = true;
    return true;
}

void host_audio_close() {
    if (!g_open) return;
    if (g_dev) {
        SDL_CloseAudioDevice(g_dev);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_dev = 0;
    }
    g_open = false;
}

void host_audio_pump() {
    if (!g_dev) return;
    uint32_t queued = SDL_GetQueuedAudioSize(g_dev) / FRAME_BYTES;
    if (queued < LEAD_FRAMES / 2) {
        memset(g_piece, 0, sizeof g_piece);
        uint32_t fill = LEAD_FRAMES - queued;
        while (fill) {
            uint32_t n = fill < PIECE_FRAMES ? fill : PIECE_FRAMES;
            SDL_QueueAudio(g_dev, g_piece, n * FRAME_BYTES);
            fill -= n;
            queued += n;
        }
    }
    bool drop = queued > 4 * LEAD_FRAMES;
    while (size_t n = dsound_mix(g_piece, PIECE_FRAMES))
        if (!drop) SDL_QueueAudio(g_dev, g_piece, uint32_t(n * FRAME_BYTES));
}
