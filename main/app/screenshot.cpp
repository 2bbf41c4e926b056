// The GIF writer, its LZW compressor and the numbered screenshot files.
#include "main/app/screenshot.h"

#include <cstdlib>
#include <cstring>

#include "main/app/debuglog.h"
#include "main/app/viewbuf.h"
#include "platform/win32.h"

namespace {

constexpr int HASH_SIZE = 5003;   // prime, about 80% occupancy at 4096 codes
constexpr int HASH_SHIFT = 4;     // 8 minus the doublings that take 5003 to 65536
constexpr int CLEAR_CODE = 256;
constexpr int END_CODE = 257;
constexpr int FIRST_CODE = 258;
constexpr int MAX_CODES = 4096;
constexpr int BLOCK_BYTES = 254;
constexpr int NAME_BYTES = 512;

struct HashEntry {
    int32_t key;   // (pixel << 12) + prefix; -1 free
    int32_t code;
};

// Compressor state: one file at a time, kept out of the stack.
struct GifCompressor {
    FILE* file;
    bool ok;
    uint32_t bits;
    int bit_count;
    int width;       // 9..12
    int max_code;    // largest code of the width (4096 at width 12)
    int next_code;
    bool clearing;   // a clear code was just emitted: the width returns to 9
    int block_count;
    uint8_t block[BLOCK_BYTES];
    HashEntry hash[HASH_SIZE];
};
GifCompressor gz;

void put_bytes(const void* p, size_t n) {
    if (fwrite(p, 1, n, gz.file) != n) gz.ok = false;
}

void put_u16(int v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    put_bytes(b, 2);
}

void flush_block() {
    if (gz.block_count == 0) return;
    uint8_t n = uint8_t(gz.block_count);
    put_bytes(&n, 1);
    put_bytes(gz.block, size_t(gz.block_count));
    gz.block_count = 0;
}

void put_code_byte(uint8_t b) {
    gz.block[gz.block_count++] = b;
    if (gz.block_count == BLOCK_BYTES) flush_block();
}

void set_width(int width) {
    gz.width = width;
    gz.max_code = width == 12 ? MAX_CODES : (1 << width) - 1;
}

// Packs a code least significant bit first. The width is checked against
// the next free code before the entry of this emission is added, so a
// decoder, which makes its entries one code later, reads every code at the
// width it was written with.
void emit(int code) {
    gz.bits |= uint32_t(code) << gz.bit_count;
    gz.bit_count += gz.width;
    while (gz.bit_count >= 8) {
        put_code_byte(uint8_t(gz.bits));
        gz.bits >>= 8;
        gz.bit_count -= 8;
    }
    if (gz.clearing) {
        set_width(9);
        gz.clearing = false;
    } else if (gz.next_code > gz.max_code) {
        set_width(gz.width + 1);
    }
    if (code == END_CODE) {
        if (gz.bit_count > 0) put_code_byte(uint8_t(gz.bits));
        gz.bits = 0;
        gz.bit_count = 0;
        flush_block();
    }
}

void clear_hash() {
    for (HashEntry& e : gz.hash) e.key = -1;
}

// The hash index of the key, or of the free entry where it belongs.
int probe(int32_t key, int pixel, int prefix, bool* found) {
    int i = (pixel << HASH_SHIFT) ^ prefix;
    int step = i == 0 ? 1 : HASH_SIZE - i;
    while (gz.hash[i].key != -1) {
        if (gz.hash[i].key == key) {
            *found = true;
            return i;
        }
        i -= step;
        if (i < 0) i += HASH_SIZE;
    }
    *found = false;
    return i;
}

void compress_gif(const uint8_t* pixels, size_t count) {
    set_width(9);
    gz.next_code = FIRST_CODE;
    gz.clearing = false;
    gz.bits = 0;
    gz.bit_count = 0;
    gz.block_count = 0;
    clear_hash();
    emit(CLEAR_CODE);
    if (count == 0) {
        emit(END_CODE);
        return;
    }
    int prefix = pixels[0];
    for (size_t n = 1; n < count; n++) {
        int c = pixels[n];
        int32_t key = (c << 12) + prefix;
        bool found;
        int i = probe(key, c, prefix, &found);
        if (found) {
            prefix = gz.hash[i].code;
            continue;
        }
        emit(prefix);
        if (gz.next_code < MAX_CODES) {
            gz.hash[i] = {key, gz.next_code++};
        } else {
            clear_hash();
            gz.next_code = FIRST_CODE;
            gz.clearing = true;
            emit(CLEAR_CODE);
        }
        prefix = c;
    }
    emit(prefix);
    emit(END_CODE);
}

}  // namespace

bool write_gif(FILE* f, int width, int height, const uint8_t* palette, const uint8_t* pixels) {
    gz.file = f;
    gz.ok = true;
    put_bytes("GIF87a", 6);
    put_u16(width);
    put_u16(height);
    const uint8_t screen[3] = {0xE7, 0, 0};  // 256-entry global table, resolution 7
    put_bytes(screen, 3);
    put_bytes(palette, 768);
    put_bytes(",", 1);
    put_u16(0);
    put_u16(0);
    put_u16(width);
    put_u16(height);
    const uint8_t image[2] = {0, 8};  // no local table; minimum code size 8
    put_bytes(image, 2);
    compress_gif(pixels, size_t(width) * size_t(height));
    const uint8_t tail[2] = {0, 0x3B};  // data terminator, trailer
    put_bytes(tail, 2);
    gz.file = nullptr;
    return gz.ok;
}

// The highest number among the files prefix*.gif.
static int highest_number(const char* prefix) {
    char pattern[NAME_BYTES];
    int n = snprintf(pattern, sizeof pattern, "%s*.gif", prefix);
    if (n < 0 || n >= int(sizeof pattern)) return 0;
    size_t skip = strlen(prefix);
    int highest = 0;
    WinFindData d;
    WinFind* h = win_find_first(pattern, &d);
    if (!h) return 0;
    do {
        int n = atoi(d.name + (strlen(d.name) > skip ? skip : strlen(d.name)));
        if (n > highest) highest = n;
    } while (win_find_next(h, &d));
    win_find_close(h);
    return highest;
}

int save_numbered_gif(const char* prefix, int width, int height, const uint8_t* palette,
                      const uint8_t* pixels) {
    int digits = 8 - int(strlen(prefix));
    char name[NAME_BYTES];
    int n = snprintf(name, sizeof name, "%s%0*d.gif", prefix, digits > 0 ? digits : 0,
                     highest_number(prefix) + 1);
    FILE* f = n > 0 && n < int(sizeof name) ? win_fopen(name, "wb") : nullptr;
    if (!f) {
        log_debug_errorf("Cannot create %s", name);
        return 0;
    }
    bool ok = write_gif(f, width, height, palette, pixels);
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        log_debug_errorf("Error writing %s", name);
        win_remove(name);
        return 0;
    }
    return 1;
}

int save_screen_gif(const uint8_t* palette, uint8_t* scope_picture) {
    if (!scope_picture)
        return save_numbered_gif(SCREENSHOT_PREFIX, VIEW_WIDTH, VIEW_HEIGHT, palette, ViewBuffer);
    for (int y = 0; y < VIEW_HEIGHT; y++)
        memcpy(scope_picture + (60 + y) * 640 + 20, ViewBuffer + y * VIEW_PITCH, VIEW_WIDTH);
    return save_numbered_gif(SCREENSHOT_PREFIX, 640, 480, palette, scope_picture);
}
