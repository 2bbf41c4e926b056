// The GIF reader. Every count and size read from the file bounds what is
// read or written next; a failure frees what was taken.
#include "share/gifread.h"

#include <cstring>

#include "main/app/memheap.h"
#include "platform/win32.h"

constexpr int GIF_PALETTE_BYTES = 768;
constexpr int MIN_CODE_SIZE_LOW = 2;
constexpr int MIN_CODE_SIZE_HIGH = 11;

void start_gif_codes(GifCodeReader* r) {
    r->bits = 0;
    r->bit_count = 0;
    r->position = 0;
    r->length = 0;
    r->status = GIF_CODES_READING;
}

// The next byte of the data, starting a new sub-block when one is used up.
static int next_code_byte(FILE* f, GifCodeReader* r) {
    if (r->position == r->length) {
        int n = fgetc(f);
        if (n == EOF) {
            r->status = GIF_CODES_FAILED;
            return -1;
        }
        if (n == 0) {
            r->status = GIF_CODES_END;
            return -1;
        }
        if (fread(r->block, 1, size_t(n), f) != size_t(n)) {
            r->status = GIF_CODES_FAILED;
            return -1;
        }
        r->position = 0;
        r->length = n;
    }
    return r->block[r->position++];
}

int read_gif_code(int width, FILE* f, GifCodeReader* r) {
    if (r->status != GIF_CODES_READING) return -1;
    while (r->bit_count < width) {
        int b = next_code_byte(f, r);
        if (b < 0) return -1;
        r->bits |= uint32_t(b) << r->bit_count;
        r->bit_count += 8;
    }
    int code = int(r->bits & ((1u << width) - 1));
    r->bits >>= width;
    r->bit_count -= width;
    return code;
}

namespace {

struct GifTables {
    int32_t* start;   // where each code's string first appeared in the output
    int32_t* length;
};

// Skips an extension's sub-blocks up to its terminator; false when the file
// ends first.
bool skip_sub_blocks(FILE* f) {
    for (;;) {
        int n = fgetc(f);
        if (n == EOF) return false;
        if (n == 0) return true;
        if (fseek(f, n, SEEK_CUR) != 0) return false;
    }
}

bool read_colour_table(FILE* f, int flags, uint8_t* palette) {
    size_t bytes = size_t(3) << ((flags & 7) + 1);
    memset(palette, 0, GIF_PALETTE_BYTES);
    return fread(palette, 1, bytes, f) == bytes;
}

// Decodes the image data into out (total bytes). GIF_OK when the data
// ended (end code, data terminator or a full picture), GIF_READ_ERROR when
// the file failed first.
int decode_image(FILE* f, int min_size, const GifTables& t, uint8_t* out, uint32_t total) {
    const int clear = 1 << min_size, end = clear + 1, first = clear + 2;
    int next = first, width = min_size + 1;
    uint32_t pos = 0;
    GifCodeReader r;
    start_gif_codes(&r);
    while (pos < total) {
        int code = read_gif_code(width, f, &r);
        if (code < 0) return r.status == GIF_CODES_END ? GIF_OK : GIF_READ_ERROR;
        if (code == clear) {
            next = first;
            width = min_size + 1;
            continue;
        }
        if (code == end) return GIF_OK;
        if (code >= next) continue;
        uint32_t len = code < clear ? 1 : uint32_t(t.length[code]);
        // The entry of the next free code is this string and the first byte
        // of the string after it, which lies just behind it in the output.
        if (next < GIF_MAX_CODES) {
            if (width < 12 && next >= (1 << width)) width++;
            t.start[next] = int32_t(pos);
            t.length[next] = int32_t(len + 1);
            next++;
        }
        if (len > total - pos) return GIF_OK;
        if (code < clear) {
            out[pos] = uint8_t(code);
        } else {
            // A forward byte copy: when the code names the entry made at the
            // previous code, its last byte is the first one written here.
            const uint8_t* s = out + t.start[code];
            for (uint32_t i = 0; i < len; i++) out[pos + i] = s[i];
        }
        pos += len;
    }
    return GIF_OK;
}

struct GifRead {
    int left, top, width, height;
    uint8_t* palette;
    uint8_t* pixels;
};

int read_image(FILE* f, const GifTables& t, GifRead* g) {
    uint8_t d[9];
    if (fread(d, 1, 9, f) != 9) return GIF_READ_ERROR;
    g->left = d[0] | d[1] << 8;
    g->top = d[2] | d[3] << 8;
    g->width = d[4] | d[5] << 8;
    g->height = d[6] | d[7] << 8;
    // The game shows nothing larger than the screen: a bigger claim is damage,
    // refused before any memory is taken for it.
    if (g->width > GIF_MAX_WIDTH || g->height > GIF_MAX_HEIGHT) return GIF_READ_ERROR;
    uint32_t total = uint32_t(g->width) * uint32_t(g->height);
    g->pixels = static_cast<uint8_t*>(MemAlloc(total ? total : 1, __FILE__, __LINE__));
    if (!g->pixels) return GIF_NO_MEMORY;
    memset(g->pixels, 0, total);
    if ((d[8] & 0x80) && !read_colour_table(f, d[8], g->palette)) return GIF_READ_ERROR;
    int min_size = fgetc(f);
    if (min_size == EOF || min_size < MIN_CODE_SIZE_LOW || min_size > MIN_CODE_SIZE_HIGH)
        return GIF_READ_ERROR;
    return decode_image(f, min_size, t, g->pixels, total);
}

int read_blocks(FILE* f, const GifTables& t, GifRead* g) {
    uint8_t screen[7];
    if (fread(screen, 1, 7, f) != 7) return GIF_READ_ERROR;
    memset(g->palette, 0, GIF_PALETTE_BYTES);
    if ((screen[4] & 0x80) && !read_colour_table(f, screen[4], g->palette)) return GIF_READ_ERROR;
    for (;;) {
        int c = fgetc(f);
        if (c == EOF) return GIF_READ_ERROR;
        if (c == 0x3B) return GIF_NO_IMAGE;
        if (c == 0x2C) return read_image(f, t, g);
        // Every extension, known or not, is a label and sub-blocks.
        if (c == 0x21 && (fgetc(f) == EOF || !skip_sub_blocks(f))) return GIF_READ_ERROR;
    }
}

}  // namespace

int read_gif(FILE* f, int* left, int* top, int* width, int* height, uint8_t** palette,
             uint8_t** pixels) {
    *palette = nullptr;
    *pixels = nullptr;
    char header[6];
    if (fread(header, 1, 6, f) != 6) return GIF_READ_ERROR;
    if (memcmp(header, "GIF", 3) != 0) return GIF_NOT_GIF;
    size_t table_bytes = GIF_MAX_CODES * sizeof(int32_t);
    GifTables t{static_cast<int32_t*>(MemAlloc(table_bytes, __FILE__, __LINE__)),
                static_cast<int32_t*>(MemAlloc(table_bytes, __FILE__, __LINE__))};
    GifRead g{};
    g.palette = static_cast<uint8_t*>(MemAlloc(GIF_PALETTE_BYTES, __FILE__, __LINE__));
    int result = t.start && t.length && g.palette ? read_blocks(f, t, &g) : GIF_NO_MEMORY;
    if (t.start) MemFree(t.start, __FILE__, __LINE__);
    if (t.length) MemFree(t.length, __FILE__, __LINE__);
    if (result != GIF_OK) {
        if (g.palette) MemFree(g.palette, __FILE__, __LINE__);
        if (g.pixels) MemFree(g.pixels, __FILE__, __LINE__);
        return result;
    }
    *left = g.left;
    *top = g.top;
    *width = g.width;
    *height = g.height;
    *palette = g.palette;
    *pixels = g.pixels;
    return GIF_OK;
}

int read_gif_file(const char* path, int* left, int* top, int* width, int* height,
                  uint8_t** palette, uint8_t** pixels) {
    *palette = nullptr;
    *pixels = nullptr;
    FILE* f = win_fopen(path, "rb");
    if (!f) return GIF_NO_FILE;
    int result = read_gif(f, left, top, width, height, palette, pixels);
    fclose(f);
    return result;
}
