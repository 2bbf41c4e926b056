// The host's audio output: plays the sound mixer's stream (platform/dsound)
// through SDL's queued audio on the main thread. Headless (ZEF_HEADLESS=1)
// nothing is opened and the stream is only read back by tests.
#pragma once

// Opens the output device; true when sound can be made (always headless).
bool host_audio_open();
void host_audio_close();
// Called by the host's message pump once a pass: hands the stream mixed up to
// the clock to the device, keeping a short lead queued.
void host_audio_pump();
