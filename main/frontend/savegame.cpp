// The packet stream of saves and demo recordings.
#include "main/frontend/savegame.h"
#include <cstdio>
#include <cstring>
#include "main/app/display.h"
#include "main/app/memheap.h"
#include "main/app/text.h"
#include "main/app/textfmt.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/newgame.h"
#include "main/level/pickups.h"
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

constexpr uint32_t SAVE_BUFFER_BYTES = 512;
constexpr uint32_t SAVE_FLUSH_BYTES = 128;

struct SaveStream {
    FILE* file;
    bool writing;
    uint32_t length;
    uint32_t sum;
    uint8_t* buffer;        // writing: bytes not yet written out
    uint32_t fill;
    uint8_t key, step;      // both 0: stored in clear
    int32_t level_start;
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
    if (stream.buffer) MemFree(stream.buffer, "savegame", __LINE__);
    const int32_t level_start = stream.level_start;
    stream = SaveStream{};
    stream.level_start = level_start;
}

bool savegame_create(const char* path) {
    close_stream();
    stream.file = win_fopen(path, "wb");
    if (!stream.file) return false;
    stream.writing = true;
    stream.buffer = static_cast<uint8_t*>(MemAlloc(SAVE_BUFFER_BYTES, "savegame", __LINE__));
    uint8_t header[8] = {};
    if (!stream.buffer || fwrite(header, 1, 8, stream.file) != 8) {
        close_stream();
        return false;
    }
    return true;
}

static void flush_buffer() {
    if (stream.fill) fwrite(stream.buffer, 1, stream.fill, stream.file);
    stream.fill = 0;
}

void savegame_put_byte(uint8_t b) {
    if (!stream.file || !stream.writing) return;
    if (stream.key || stream.step) {
        b ^= stream.key;
        stream.key = uint8_t(stream.key + stream.step);
    }
    stream.sum += b;
    stream.buffer[stream.fill++] = b;
    if (stream.fill >= SAVE_FLUSH_BYTES) flush_buffer();
}

void savegame_put_bytes(uint32_t n, const void* data) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < n; i++) savegame_put_byte(p[i]);
}

void savegame_close() {
    if (!stream.file || !stream.writing) return;
    flush_buffer();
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

void savegame_write_packet(uint32_t tag, const void* payload) {
    int32_t length = savegame_packet_length(tag);
    if (!stream.file || !stream.writing || length < 0) return;
    uint8_t header[8];
    put_u32(header, tag);
    put_u32(header + 4, uint32_t(length));
    savegame_put_bytes(8, header);
    if (length > 0) savegame_put_bytes(uint32_t(length), payload);
}

void savegame_write_game() {
    const PlayerStats* stats = player_stats_record();
    int32_t words[6];
    if (stream.level_start) {
        words[0] = game_state.game_mode == MODE_INTERMISSION ? MODE_INTERMISSION : MODE_LEVEL;
    } else {
        words[0] = 1000 + MODE_LEVEL;
    }
    words[1] = game_state.level_index;
    words[2] = 0;
    words[3] = stream.level_start && stats->health <= 100 ? 100 : stats->health;
    words[4] = stats->deaths;
    words[5] = stats->air_strike_called;
    uint8_t payload[24];
    for (int i = 0; i < 6; i++) put_u32(payload + 4 * i, uint32_t(words[i]));
    savegame_write_packet(packet_tag("GAME"), payload);
}

bool savegame_write(const char* path, const uint8_t* thumbnail, int level_start) {
    stream.level_start = level_start;
    if (!savegame_create(path)) {
        char message[512];
        const TextArg arg = text_arg_s(path);
        format_table_text(message, sizeof message, find_fti_entry("SV_FAIL"), &arg, 1);
        show_text_screen(message);
        return false;
    }
    const uint8_t key = uint8_t(zef_rand());
    const uint8_t step = uint8_t(zef_rand());
    const uint8_t scramble[2] = {key, step};
    savegame_write_packet(packet_tag("SAVE"), scramble);
    stream.key = key;
    stream.step = step;
    savegame_write_packet(packet_tag("THMB"), thumbnail);
    savegame_write_game();
    savegame_write_packet(packet_tag("SEND"), nullptr);
    savegame_close();
    zef_srand(GAME_RANDOM_SEED);
    return true;
}

void make_thumbnail(uint8_t* buffer) {
    get_palette(buffer);
    uint8_t* pixels = buffer + 768;
    for (int j = 0; j < THUMBNAIL_HEIGHT; j++)
        for (int i = 0; i < THUMBNAIL_WIDTH; i++)
            pixels[j * THUMBNAIL_WIDTH + i] = ViewBuffer ? ViewBuffer[8 * j * VIEW_PITCH + 44 + 8 * i] : 0;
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
