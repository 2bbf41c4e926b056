// GIF writer and screenshots: GIF87a files of one image with a full
// 256-colour table, compressed by the classic hashing LZW compressor, and
// the numbered screenshot files ("zefs_001.gif", ...) in the working
// directory.
#pragma once
#include <cstdint>
#include <cstdio>

// Writes the whole file at the stream's position; false when a write failed.
bool write_gif(FILE* f, int width, int height, const uint8_t* palette, const uint8_t* pixels);

// Creates the next numbered file after the highest number among the files
// matching prefix "*.gif" (the characters after the prefix read as a decimal
// number), named with 8 - strlen(prefix) digits, and writes the picture.
// 1 when written; 0 when the file cannot be created or a write failed (both
// logged; a file cut short is removed).
int save_numbered_gif(const char* prefix, int width, int height, const uint8_t* palette,
                      const uint8_t* pixels);

constexpr const char* SCREENSHOT_PREFIX = "zefs_";

// Saves the 600 x 360 view with the palette; with a scope picture (640 x
// 480) the view is first copied into it at (20, 60) and the whole screen is
// saved. Returns what save_numbered_gif returns.
int save_screen_gif(const uint8_t* palette, uint8_t* scope_picture);
// The screenshot key: the display palette, the view or the scope screen
// (save_screen_gif), then a white flash of 10/30 s. A failed write is
// logged and the game goes on.
void save_screenshot();
