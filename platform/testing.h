// Test interface of the platform layer: clock control and temporary folders.
// Tests drive the platform only through here, never through SDL.
#pragma once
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
