// The FLIC player. Every size, count and offset read from the file is held
// against the bytes actually there before it is followed: a damaged frame
// is refused with FLIC_BAD_FRAME, never read or written past its bounds.
#include "main/app/flic.h"

#include <cstddef>
#include <cstring>

#include "main/app/display.h"
#include "main/app/memblock.h"
#include "main/app/zeffopen.h"
#include "share/readbin.h"

constexpr uint32_t HEADER_BYTES = 128;
constexpr uint32_t FRAME_HEADER_BYTES = 16;
constexpr uint32_t CHUNK_HEADER_BYTES = 6;
constexpr uint16_t MAGIC_FLI = 0xAF11;
constexpr uint16_t MAGIC_FLC = 0xAF12;
constexpr uint16_t FRAME_MAGIC = 0xF1FA;

// The buffer of the last animation open_flic opened (preload image or frame
// buffer), reused by the next open_flic when it is large enough. A caller's
// own image is never taken as one: the next animation would overwrite it.
static uint8_t* flic_image;
static uint32_t flic_image_size;

// Reads through the chunk data, refusing to go past its end.
struct ChunkReader {
    const uint8_t* p;
    const uint8_t* end;
    bool has(uint32_t n) const { return uint32_t(end - p) >= n; }
};

static uint8_t* dest_row(FlicPlayer* f, int y) { return f->pixels + ptrdiff_t(y) * f->pitch; }

// ---- chunk handlers ----

// Type 4: packets {skip entries, count (0 = 256), count RGB triples}, then
// all 256 entries shown. Entries past 255 are read over, never stored.
static int flic_colour_256(FlicPlayer* f, const uint8_t* data, uint32_t size) {
    ChunkReader r{data, data + size};
    if (!r.has(2)) return FLIC_BAD_FRAME;
    uint32_t packets = blob_u16(r.p);
    r.p += 2;
    uint32_t entry = 0;
    for (uint32_t i = 0; i < packets; i++) {
        if (!r.has(2)) return FLIC_BAD_FRAME;
        entry += r.p[0];
        uint32_t count = r.p[1] ? r.p[1] : 256;
        r.p += 2;
        if (!r.has(3 * count)) return FLIC_BAD_FRAME;
        if (entry < 256) {
            uint32_t n = count < 256 - entry ? count : 256 - entry;
            memcpy(f->palette + 3 * entry, r.p, 3 * n);
        }
        entry += count;
        r.p += 3 * count;
    }
    set_palette(0, 256, f->palette);
    return FLIC_OK;
}

// Type 11, as this player reads it: a packet is a skip of entries and a
// count of component bytes (0 is none), stored unscaled; entries 0-63 are
// shown.
static int flic_colour_64(FlicPlayer* f, const uint8_t* data, uint32_t size) {
    ChunkReader r{data, data + size};
    if (!r.has(2)) return FLIC_BAD_FRAME;
    uint32_t packets = blob_u16(r.p);
    r.p += 2;
    uint32_t at = 0;  // byte position in the palette
    for (uint32_t i = 0; i < packets; i++) {
        if (!r.has(2)) return FLIC_BAD_FRAME;
        at += 3 * uint32_t(r.p[0]);
        uint32_t count = r.p[1];
        r.p += 2;
        if (!r.has(count)) return FLIC_BAD_FRAME;
        if (at < sizeof f->palette) {
            uint32_t n = count < sizeof f->palette - at ? count : uint32_t(sizeof f->palette) - at;
            memcpy(f->palette + at, r.p, n);
        }
        at += count;
        r.p += count;
    }
    set_palette(0, 64, f->palette);
    return FLIC_OK;
}

// Type 15: each row a packet-count byte (not read: it overflows on wide
// pictures), then signed counts until the row is full: n > 0 the next byte
// n times, n < 0 -n literal bytes.
static int flic_byte_run(FlicPlayer* f, const uint8_t* data, uint32_t size) {
    ChunkReader r{data, data + size};
    for (int y = 0; y < f->height; y++) {
        uint8_t* row = dest_row(f, y);
        if (!r.has(1)) return FLIC_BAD_FRAME;
        r.p++;
        int x = 0;
        while (x < f->width) {
            if (!r.has(1)) return FLIC_BAD_FRAME;
            int n = int8_t(*r.p++);
            if (n > 0) {
                if (!r.has(1) || x + n > f->width) return FLIC_BAD_FRAME;
                memset(row + x, *r.p++, size_t(n));
                x += n;
            } else if (n < 0) {
                n = -n;
                if (!r.has(uint32_t(n)) || x + n > f->width) return FLIC_BAD_FRAME;
                memcpy(row + x, r.p, size_t(n));
                r.p += n;
                x += n;
            }
        }
    }
    return FLIC_OK;
}

// The packets of one line of a word delta.
static int delta_line(FlicPlayer* f, ChunkReader& r, uint8_t* row, uint32_t packets) {
    int x = 0;
    for (uint32_t i = 0; i < packets; i++) {
        if (!r.has(2)) return FLIC_BAD_FRAME;
        x += r.p[0];
        int n = int8_t(r.p[1]);
        r.p += 2;
        if (n > 0) {
            if (!r.has(2 * uint32_t(n)) || x + 2 * n > f->width) return FLIC_BAD_FRAME;
            memcpy(row + x, r.p, size_t(2 * n));
            r.p += 2 * n;
            x += 2 * n;
        } else {
            if (!r.has(2)) return FLIC_BAD_FRAME;
            if (n < 0) {
                if (x - 2 * n > f->width) return FLIC_BAD_FRAME;
                for (int k = 0; k < -n; k++) {
                    row[x++] = r.p[0];
                    row[x++] = r.p[1];
                }
            }
            r.p += 2;  // a count of 0 consumes one pair and writes nothing
        }
    }
    return FLIC_OK;
}

// Type 7: a line count; each line has words before its packets: top bits 11
// skip lines (the word's whole negation: its low byte alone would turn a skip
// of 256 lines or more into a shorter one and put every later line of a tall
// picture in the wrong row), top bits 10 carry nothing this player uses, else
// the word is the line's packet count.
static int flic_word_delta(FlicPlayer* f, const uint8_t* data, uint32_t size) {
    ChunkReader r{data, data + size};
    if (!r.has(2)) return FLIC_BAD_FRAME;
    int lines = int16_t(blob_u16(r.p));
    r.p += 2;
    // Skips of up to 16384 lines a word add up over a long damaged chunk.
    int64_t y = 0;
    for (int line = 0; line < lines; line++) {
        uint32_t packets = 0;
        for (;;) {
            if (!r.has(2)) return FLIC_BAD_FRAME;
            uint32_t w = blob_u16(r.p);
            r.p += 2;
            if ((w & 0xC000) == 0xC000) {
                y += 0x10000 - int(w);
            } else if ((w & 0xC000) != 0x8000) {
                packets = w;
                break;
            }
        }
        if (packets && (y < 0 || y >= f->height)) return FLIC_BAD_FRAME;
        int result = delta_line(f, r, packets ? dest_row(f, int(y)) : nullptr, packets);
        if (result != FLIC_OK) return result;
        y++;
    }
    return FLIC_OK;
}

// Type 16: the picture uncoded, rows of width bytes.
static int flic_copy(FlicPlayer* f, const uint8_t* data, uint32_t size) {
    if (uint64_t(size) < uint64_t(f->width) * uint32_t(f->height)) return FLIC_BAD_FRAME;
    for (int y = 0; y < f->height; y++)
        memcpy(dest_row(f, y), data + size_t(y) * f->width, size_t(f->width));
    return FLIC_OK;
}

// Handler set 0, the only one: slots colour 256, colour 64, word delta, byte
// run, copy.
static const FlicChunkHandler handler_set_0[FLIC_HANDLERS] = {
    flic_colour_256, flic_colour_64, flic_word_delta, flic_byte_run, flic_copy};

// The slot of a chunk type, -1 for a type that is passed over, -2 for one
// that is refused.
static int chunk_slot(uint32_t type) {
    switch (type) {
        case 4: return 0;
        case 11: return 1;
        case 7: return 2;
        case 15: return 3;
        case 16: return 4;
        case 12: case 13: case 18: return -1;
        default: return -2;
    }
}

// ---- opening ----

struct FlicHeaderFields {
    uint32_t magic, frames, width, height, speed, frame1, frame2;
};

static FlicHeaderFields header_fields(const uint8_t* h) {
    return {blob_u16(h + 4), blob_u16(h + 6), blob_u16(h + 8), blob_u16(h + 10),
            blob_u32(h + 16), blob_u32(h + 80), blob_u32(h + 84)};
}

// Fills the header fields into the player; false for another magic or FLC
// frame offsets outside the file.
static bool take_header(FlicPlayer* f, const uint8_t* h, uint32_t file_size) {
    FlicHeaderFields v = header_fields(h);
    if (v.magic != MAGIC_FLI && v.magic != MAGIC_FLC) return false;
    if (v.magic == MAGIC_FLC) {
        if (v.frame1 < HEADER_BYTES || v.frame1 > file_size || v.frame2 < HEADER_BYTES ||
            v.frame2 > file_size)
            return false;
        f->speed = int32_t(v.speed);
        f->frame1_offset = int32_t(v.frame1);
        f->frame2_offset = int32_t(v.frame2);
    } else {
        f->speed = int32_t(uint64_t(v.speed) * 1000 / 70);
        f->frame1_offset = f->frame2_offset = int32_t(HEADER_BYTES);
    }
    f->frames = int32_t(v.frames);
    f->width = int32_t(v.width);
    f->height = int32_t(v.height);
    f->speed_copy = f->speed;
    return true;
}

static void start_player(FlicPlayer* f, int32_t flags) {
    f->frame_counter = 0;
    f->pixels = nullptr;
    f->pitch = 0;
    f->flags = flags;
    memcpy(f->handlers, handler_set_0, sizeof f->handlers);
}

static int32_t file_length(FILE* file) {
    if (fseek(file, 0, SEEK_END) != 0) return -1;
    long n = ftell(file);
    if (fseek(file, 0, SEEK_SET) != 0 || n < 0 || n > 0x7FFFFFFF) return -1;
    return int32_t(n);
}

// The buffer for an animation of size bytes: the last one when it is large
// enough, else a preload image in the overlay area, else a frame buffer in
// level memory (the preload flag then cleared).
static uint8_t* take_buffer(uint32_t size, int32_t* flags) {
    uint32_t need = (*flags & FLIC_PRELOAD) ? size : FLIC_FRAME_BUFFER;
    if (flic_image && flic_image_size >= need) return flic_image;
    flic_image = nullptr;
    flic_image_size = 0;
    if (*flags & FLIC_PRELOAD) {
        flic_image = static_cast<uint8_t*>(reserve_mto_mem(size));
        flic_image_size = size;
    }
    if (!flic_image) {
        *flags &= ~FLIC_PRELOAD;
        flic_image = static_cast<uint8_t*>(alloc_level_mem(FLIC_FRAME_BUFFER));
        flic_image_size = flic_image ? FLIC_FRAME_BUFFER : 0;
    }
    return flic_image;
}

int open_flic(const char* path, FlicPlayer* f, int /*handler_set*/, int32_t flags) {
    FILE* file = open_data_file(path, "rb");
    if (!file) return FLIC_NO_FILE;
    int32_t size = file_length(file);
    uint8_t header[HEADER_BYTES];
    if (size < int32_t(HEADER_BYTES) || fread(header, 1, HEADER_BYTES, file) != HEADER_BYTES) {
        fclose(file);
        return FLIC_BAD_MAGIC;
    }
    flags &= FLIC_LOOP | FLIC_PRELOAD;
    uint8_t* buffer = take_buffer(uint32_t(size), &flags);
    if (!buffer) {
        fclose(file);
        return FLIC_NO_MEMORY;
    }
    f->file = file;
    snprintf(f->name, sizeof f->name, "%s", path);
    f->file_size = size;
    if (!take_header(f, header, uint32_t(size))) {
        fclose(file);
        f->file = nullptr;
        return FLIC_BAD_MAGIC;
    }
    bool preload = (flags & FLIC_PRELOAD) != 0;
    f->image = buffer;
    f->image_end = buffer + (preload ? uint32_t(size) : FLIC_FRAME_BUFFER);
    if (preload) memcpy(buffer, header, HEADER_BYTES);
    uint32_t start = preload ? uint32_t(f->frame1_offset) : 0;
    f->load_ptr = f->frame_ptr = buffer + start;
    if (fseek(file, f->frame1_offset, SEEK_SET) != 0) {
        fclose(file);
        f->file = nullptr;
        return FLIC_BAD_MAGIC;
    }
    f->preload_left = 0;
    if (preload) {
        f->preload_left = size;
        flags |= FLIC_PRELOADING;
    }
    start_player(f, flags);
    return FLIC_OK;
}

int open_flic_image(uint8_t* image, uint32_t size, FlicPlayer* f, int /*handler_set*/) {
    if (size < HEADER_BYTES || size > 0x7FFFFFFF || !take_header(f, image, size))
        return FLIC_BAD_MAGIC;
    f->file = nullptr;
    f->name[0] = 0;
    f->file_size = int32_t(size);
    f->image = image;
    f->image_end = image + size;
    f->frame_ptr = f->load_ptr = image + f->frame1_offset;
    f->preload_left = 0;
    start_player(f, FLIC_PRELOAD);
    return FLIC_OK;
}

// ---- stepping ----

// One piece of the preload: the rest of the file goes into the image in
// pieces of FLIC_PRELOAD_PIECE bytes, one a step.
static void preload_piece(FlicPlayer* f) {
    uint32_t room = uint32_t(f->image_end - f->load_ptr);
    uint32_t n = room < FLIC_PRELOAD_PIECE ? room : FLIC_PRELOAD_PIECE;
    if (n) f->load_ptr += fread(f->load_ptr, 1, n, f->file);
    f->preload_left -= int32_t(FLIC_PRELOAD_PIECE);
    if (f->preload_left <= 0) f->flags &= ~FLIC_PRELOADING;
}

// The first preload step reads the first frame whole, so it plays at once.
static int preload_first_frame(FlicPlayer* f) {
    uint8_t* at = f->load_ptr;
    if (f->image_end - at < ptrdiff_t(FRAME_HEADER_BYTES) ||
        fread(at, 1, FRAME_HEADER_BYTES, f->file) != FRAME_HEADER_BYTES)
        return FLIC_BAD_FRAME;
    uint32_t size = blob_u32(at);
    if (blob_u16(at + 4) != FRAME_MAGIC || size < FRAME_HEADER_BYTES ||
        size > uint32_t(f->image_end - at))
        return FLIC_BAD_FRAME;
    uint32_t rest = size - FRAME_HEADER_BYTES;
    if (fread(at + FRAME_HEADER_BYTES, 1, rest, f->file) != rest) return FLIC_BAD_FRAME;
    f->load_ptr = at + size;
    f->preload_left -= int32_t(size);
    return FLIC_OK;
}

// The next frame's header and bytes: in memory, or read from the file into
// the frame buffer. Sets *data and *size to the frame's chunks.
static int fetch_frame(FlicPlayer* f, const uint8_t** data, uint32_t* size, uint32_t* chunks) {
    const uint8_t* h;
    uint8_t header[FRAME_HEADER_BYTES];
    bool in_memory = (f->flags & FLIC_PRELOAD) != 0;
    if (in_memory) {
        if (f->image_end - f->frame_ptr < ptrdiff_t(FRAME_HEADER_BYTES)) return FLIC_BAD_FRAME;
        h = f->frame_ptr;
        f->frame_ptr += FRAME_HEADER_BYTES;
    } else {
        if (fread(header, 1, FRAME_HEADER_BYTES, f->file) != FRAME_HEADER_BYTES)
            return FLIC_BAD_FRAME;
        h = header;
    }
    uint32_t frame_size = blob_u32(h);
    if (blob_u16(h + 4) != FRAME_MAGIC) return FLIC_BAD_FRAME;
    if (!in_memory && frame_size > FLIC_FRAME_BUFFER) {
        fseek(f->file, -long(FRAME_HEADER_BYTES), SEEK_CUR);
        return FLIC_FRAME_TOO_BIG;
    }
    if (frame_size < FRAME_HEADER_BYTES) return FLIC_BAD_FRAME;
    *size = frame_size - FRAME_HEADER_BYTES;
    *chunks = blob_u16(h + 6);
    if (in_memory) {
        if (*size > uint32_t(f->image_end - f->frame_ptr)) return FLIC_BAD_FRAME;
        *data = f->frame_ptr;
        f->frame_ptr += *size;
    } else {
        if (fread(f->image, 1, *size, f->file) != *size) return FLIC_BAD_FRAME;
        *data = f->image;
    }
    return FLIC_OK;
}

static int decode_chunks(FlicPlayer* f, const uint8_t* data, uint32_t size, uint32_t chunks) {
    ChunkReader r{data, data + size};
    for (uint32_t i = 0; i < chunks; i++) {
        if (!r.has(CHUNK_HEADER_BYTES)) return FLIC_BAD_FRAME;
        uint32_t chunk_size = blob_u32(r.p);
        if (chunk_size < CHUNK_HEADER_BYTES || !r.has(chunk_size)) return FLIC_BAD_FRAME;
        int slot = chunk_slot(blob_u16(r.p + 4));
        if (slot == -2) return FLIC_BAD_CHUNK;
        if (slot >= 0) {
            int result = f->handlers[slot](f, r.p + CHUNK_HEADER_BYTES,
                                           chunk_size - CHUNK_HEADER_BYTES);
            if (result != FLIC_OK) return result;
        }
        r.p += chunk_size;
    }
    return FLIC_OK;
}

int step_flic(FlicPlayer* f) {
    if (f->flags & FLIC_PRELOADING) {
        if (f->preload_left != f->file_size) {
            preload_piece(f);
            return FLIC_OK;
        }
        int result = preload_first_frame(f);
        if (result != FLIC_OK) return result;
    }
    if (f->flags & FLIC_LOOP) {
        if (f->frame_counter > f->frames) {
            if (f->flags & FLIC_PRELOAD)
                f->frame_ptr = f->image + f->frame2_offset;
            else
                fseek(f->file, f->frame2_offset, SEEK_SET);
            f->frame_counter = 1;
        }
    } else if (f->frame_counter == f->frames) {
        return FLIC_OK;
    }
    const uint8_t* data;
    uint32_t size, chunks;
    int result = fetch_frame(f, &data, &size, &chunks);
    if (result != FLIC_OK) return result;
    f->frame_counter++;
    return decode_chunks(f, data, size, chunks);
}

int is_flic_done(const FlicPlayer* f) { return f->frame_counter == f->frames; }

void close_flic(FlicPlayer* f) {
    if (f->file) fclose(f->file);
    f->file = nullptr;
}

void forget_flic_preload() {
    flic_image = nullptr;
    flic_image_size = 0;
}
