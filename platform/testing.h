// Test interface of the platform layer: clock control and temporary folders.
// Tests drive the platform only through here, never through SDL.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Switches to the virtual clock and sets it (never to 0).
void testing_set_clock(uint32_t ms);
void testing_advance_clock(uint32_t ms);
bool testing_clock_is_virtual();
// Switches to the real clock, reading ms now (and moving on from there).
void testing_use_real_clock(uint32_t ms);

// A fresh empty folder under the system's temporary directory ($TMPDIR or
// /tmp), removed at exit by the process that made it.
std::string testing_temp_dir(const char* tag);
// Points the platform at folders: the current directory (data and debug.err),
// and the folder that "C:\" maps to. Empty strings leave a setting alone.
// The process's current directory changes with the first.
void testing_use_dirs(const std::string& cwd, const std::string& config_dir);
// "C:\" maps to $XDG_CONFIG_HOME/zef (or ~/.config/zef) again.
void testing_use_default_config_dir();

// ---- sound (platform/dsound) ----
// Calls of the sound device that a test can make fail.
enum TestingSoundCall {
    SOUNDCALL_CREATE,       // DirectSoundCreate
    SOUNDCALL_COOPERATIVE,  // DirectSound_SetCooperativeLevel
    SOUNDCALL_CREATE_BUFFER,
    SOUNDCALL_DUPLICATE,
    SOUNDCALL_LOCK,
    SOUNDCALL_UNLOCK,
    SOUNDCALL_PLAY,
    SOUNDCALL_STOP,
    SOUNDCALL_STATUS,
    SOUNDCALL_POSITION,     // Set- and GetCurrentPosition
    SOUNDCALL_VOLUME,
    SOUNDCALL_PAN,
    SOUNDCALL_FREQUENCY,
    SOUNDCALL_COUNT
};
// Every later call of that kind fails with the result code and changes
// nothing; DS_OK (0) makes it work again.
void testing_sound_fail(TestingSoundCall call, int32_t result);
void testing_sound_fail_none();
// The mixed output up to the clock that was not read before: frames of
// interleaved left/right 16-bit samples at 22050 Hz; returns the frames read.
size_t testing_sound_read(int16_t* out, size_t max_frames);
// From now on also writes the mixed output to a WAV file at a host path;
// null closes the file.
bool testing_sound_record(const char* host_path);
// Sound buffers alive (masters and duplicates).
int testing_sound_buffer_count();
