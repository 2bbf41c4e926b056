// Test interface of the platform layer: clock control and temporary folders.
// Tests drive the platform only through here, never through SDL.
#pragma once
#include <cstdint>
#include <string>

// Switches to the virtual clock and sets it (never to 0).
void testing_set_clock(uint32_t ms);
void testing_advance_clock(uint32_t ms);
bool testing_clock_is_virtual();

// A fresh empty folder under the system's temporary directory, removed at exit.
std::string testing_temp_dir(const char* tag);
// Points the platform at folders: the current directory (data and debug.err),
// and the folder that "C:\" maps to. Empty strings leave a setting alone.
void testing_use_dirs(const std::string& cwd, const std::string& config_dir);
