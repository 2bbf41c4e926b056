// The packet stream of saves and demo recordings.
#include "main/frontend/savegame.h"
#include <cstdio>
#include <cstring>
#include "platform/win32.h"

struct PacketSlot {
    uint32_t tag;
    int32_t length;
};

static const PacketSlot packet_table[] = {
    {TAG_DEMO, 0},
    {TAG_DEND, 0},
    {TAG_KEYS, 20},
    {TAG_RATE, 4},
    {packet_tag("SAVE"), 2},
    {packet_tag("SEND"), 0},
    {packet_tag("GAME"), 24},
    {packet_tag("THMB"), 3648},
    {packet_tag("MORE"), 52},
    {packet_tag("PLAY"), 239},
    {packet_tag("DAMP"), 724},
    {packet_tag("CAME"), 200},
    {packet_tag("AREN"), 1126},
    {packet_tag("ALIE"), 814},
    {packet_tag("FAND"), 72},
    {packet_tag("BULL"), 252},
};

struct SaveStream {
    FILE* file;
    bool writing;
    uint32_t length;
    uint32_t sum;
};

static SaveStream stream;

int32_t demo_playing;
int32_t demo_recording;

int32_t savegame_packet_length(uint32_t tag) {
    for (const PacketSlot& s : packet_table)
        if (s.tag == tag) return s.length;
    return -1;
}

static void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

static uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

static void close_stream() {
    if (stream.file) fclose(stream.file);
    stream = SaveStream{};
}

bool savegame_create(const char* path) {
    close_stream();
    stream.file = win_fopen(path, "wb");
    if (!stream.file) return false;
    stream.writing = true;
    uint8_t header[8] = {};
    if (fwrite(header, 1, 8, stream.file) != 8) {
        close_stream();
        return false;
    }
    return true;
}

void savegame_close() {
    if (!stream.file || !stream.writing) return;
    long length = ftell(stream.file);
    uint8_t header[8];
    put_u32(header, uint32_t(length));
    put_u32(header + 4, stream.sum);
    if (length >= 8 && fseek(stream.file, 0, SEEK_SET) == 0) fwrite(header, 1, 8, stream.file);
    close_stream();
}

static bool check_header() {
    uint8_t header[8];
    if (fread(header, 1, 8, stream.file) != 8) return false;
    if (fseek(stream.file, 0, SEEK_END) != 0) return false;
    long size = ftell(stream.file);
    if (size < 8 || uint32_t(size) != get_u32(header)) return false;
    if (fseek(stream.file, 8, SEEK_SET) != 0) return false;
    uint32_t sum = 0;
    uint8_t block[256];
    size_t n;
    while ((n = fread(block, 1, sizeof block, stream.file)) > 0)
        for (size_t i = 0; i < n; i++) sum += block[i];
    return sum == get_u32(header + 4) && fseek(stream.file, 8, SEEK_SET) == 0;
}

bool savegame_open(const char* path) {
    close_stream();
    stream.file = win_fopen(path, "rb");
    if (!stream.file) return false;
    if (!check_header()) {
        close_stream();
        return false;
    }
    return true;
}

void savegame_close_read() {
    if (stream.file && !stream.writing) close_stream();
}

bool savegame_exists(const char* path) {
    bool passed = savegame_open(path);
    savegame_close_read();
    return passed;
}

bool savegame_load(const char*) { return false; }

static void put_bytes(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; i++) stream.sum += p[i];
    fwrite(p, 1, n, stream.file);
}

void savegame_write_packet(uint32_t tag, const void* payload) {
    int32_t length = savegame_packet_length(tag);
    if (!stream.file || !stream.writing || length < 0) return;
    uint8_t header[8];
    put_u32(header, tag);
    put_u32(header + 4, uint32_t(length));
    put_bytes(header, 8);
    if (length > 0) put_bytes(payload, size_t(length));
}

bool savegame_read_packet(uint32_t tag, void* buffer) {
    int32_t length = savegame_packet_length(tag);
    if (!stream.file || stream.writing || length < 0) return false;
    uint8_t header[8];
    if (fread(header, 1, 8, stream.file) != 8) return false;
    if (get_u32(header) != tag || get_u32(header + 4) != uint32_t(length)) return false;
    static uint8_t payload[4096];  // the longest packet of the table fits
    if (fread(payload, 1, size_t(length), stream.file) != size_t(length)) return false;
    if (length > 0) memcpy(buffer, payload, size_t(length));
    return true;
}

void savegame_end_demo() {
    if (demo_playing) savegame_close_read();
    if (demo_recording) savegame_close();
    demo_playing = 0;
    demo_recording = 0;
}
