// GIF encoder after the published GIF87a/GIF89a format: header, logical
// screen descriptor, optional global colour table, extension blocks, images
// (descriptor, optional local colour table, LZW data in sub-blocks) and the
// trailer. Its LZW coder uses a dictionary of (prefix code, byte) pairs and
// can write the variants a decoder must accept.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "tools/zefdata/bytes.h"

struct GifLzwOptions {
    int sub_block = 255;          // data bytes per sub-block, 1..255
    bool clear_first = true;      // start the data with a clear code
    bool clear_when_full = true;  // clear at 4096 codes; false keeps coding with the full table
    bool end_code = true;         // end with the end-of-information code
};

// The image data: the minimum code size byte, the sub-blocks and the
// zero-length terminator. Pixels must be below 2^min_code_size.
Bytes gif_lzw_data(const uint8_t* pixels, size_t count, int min_code_size,
                   const GifLzwOptions& options = {});

struct GifImage {
    uint16_t left = 0, top = 0, width = 0, height = 0;
    Bytes pixels;               // width x height indices, written as given
    Bytes local_palette;        // empty: none; else 3 x 2^k bytes (k 1..8)
    int min_code_size = 8;      // 2..8
    bool interlaced = false;    // the flag only
    GifLzwOptions lzw;
    Bytes raw_data;             // when not empty, written instead of coding the pixels
};

struct GifPicture {
    bool gif89a = true;
    uint16_t screen_width = 0, screen_height = 0;
    Bytes global_palette;       // empty: none; else 3 x 2^k bytes (k 1..8)
    std::vector<Bytes> blocks;  // extension blocks before the first image
    std::vector<GifImage> images;
};

Bytes gif_file(const GifPicture& p);

// Extension blocks: '!' label, sub-blocks of at most 255 bytes, terminator.
Bytes gif_extension(uint8_t label, const Bytes& data);
Bytes gif_graphic_control(uint16_t delay, int transparent);  // transparent -1: none
Bytes gif_comment(const std::string& text);
Bytes gif_application(const char* id11, const Bytes& data);

// A one-image picture of 256 colours (screen = image size).
GifPicture gif_picture(int width, int height, const Bytes& palette, const Bytes& pixels);
