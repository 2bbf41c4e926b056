// GIF reader: the first image of a GIF87a or GIF89a file into a fresh 8-bit
// pixel block with its 256-entry palette. The decoder keeps no strings: a
// code's string is found where it first appeared in the picture itself.
#pragma once
#include <cstdint>
#include <cstdio>

// read_gif results.
constexpr int GIF_OK = 0;
constexpr int GIF_READ_ERROR = 1;   // a read error, truncated or inconsistent data
constexpr int GIF_NOT_GIF = 2;
constexpr int GIF_NO_MEMORY = 4;
constexpr int GIF_NO_IMAGE = -1;    // the trailer came before any image
constexpr int GIF_NO_FILE = -1;     // read_gif_file: the file does not open

constexpr int GIF_MAX_CODES = 4096;
// The largest picture read_gif takes; a larger image is a read error.
constexpr int GIF_MAX_WIDTH = 640;
constexpr int GIF_MAX_HEIGHT = 480;

// The variable-width code reader: the sub-block being read and the bits of
// it not yet taken.
struct GifCodeReader {
    uint32_t bits;       // pending bits, least significant first
    int32_t bit_count;
    int32_t position;    // next byte of the sub-block
    int32_t length;      // bytes in the sub-block
    int32_t status;      // GIF_CODES_*: why the last -1 came
    uint8_t block[255];
};
constexpr int32_t GIF_CODES_READING = 0;
constexpr int32_t GIF_CODES_END = 1;      // the zero-length sub-block that ends the data
constexpr int32_t GIF_CODES_FAILED = 2;   // the file ended or could not be read

// Starts a reader before the image's first sub-block.
void start_gif_codes(GifCodeReader* r);
// The next code of width bits (1..12), least significant bits first across
// sub-blocks; -1 at the data terminator or a read failure (see status).
int read_gif_code(int width, FILE* f, GifCodeReader* r);

// Decodes the first image at the file's position. On GIF_OK the palette (768
// bytes, entries the file does not give are 0) and the pixels (width x
// height, in the order stored: interlaced images are not reordered) are
// debug-heap blocks the caller frees with MemFree. On any other result
// nothing is left allocated and both outputs are null.
int read_gif(FILE* f, int* left, int* top, int* width, int* height, uint8_t** palette,
             uint8_t** pixels);
// The same for a file by its game path.
int read_gif_file(const char* path, int* left, int* top, int* width, int* height,
                  uint8_t** palette, uint8_t** pixels);
