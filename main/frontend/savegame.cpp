// The packet stream of saves and demo recordings.
#include "main/frontend/savegame.h"

#include <cstdio>
#include <cstring>

#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/memheap.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/level/newgame.h"
#include "platform/win32.h"
#include "share/bytes.h"

// Runs one packet file at a time through a single static stream, which either writes through a
// small buffer to a temporary file or reads directly from an opened one. Creating reserves an
// 8-byte header, packets follow, and closing fills in the length and sum before the rename;
// opening checks both before a packet is read. Bytes of both directions pass through the same
// scrambler, so reader and writer must set equal keys at equal places. Packets are asked for by
// tag in file order, and read or write errors collect in one flag that is tested at the end of a
// step. Demo playback starts and ends on top of this stream.
struct PacketSlot {
    uint32_t tag;
    int32_t length;
};

// SavePacketSpec: 32 slots, the 16 used ones first.
static const PacketSlot packet_table[32] = {
    {TAG_DEMO, 0},    {TAG_DEND, 0},    {TAG_KEYS, 20},   {TAG_RATE, 4},
    {TAG_SAVE, 2},    {TAG_SEND, 0},    {TAG_GAME, 24},   {TAG_THMB, 3648},
    {TAG_MORE, 52},   {TAG_PLAY, 239},  {TAG_DAMP, 724},  {TAG_CAME, 200},
    {TAG_AREN, 1126}, {TAG_ALIE, 814},  {TAG_FAND, 72},   {TAG_BULL, 252},
};

constexpr int WRITE_BUFFER_BYTES = 512;
// Flushing at 128 bytes keeps the fill far below the 512 allocated, so savegame_put_byte needs no
// bounds check of its own.
constexpr int WRITE_FLUSH_BYTES = 128;
constexpr int PATH_BYTES = 260;
constexpr const char* TEMP_SUFFIX = ".TMP";

struct SaveStream {
    FILE* file;
    uint8_t* buffer;     // "sb", writing only
    int fill;
    uint32_t length;
    // Writing, the running sum of the bytes as stored; reading, the sum taken from the header.
    uint32_t sum;
    // Both zero means bytes pass unchanged.
    uint8_t key, step;
    bool writing;
    bool failed;         // a write, or a read past the end
    char target[PATH_BYTES];
    char temp[PATH_BYTES];
};

static SaveStream stream;
int savegame_quiet;

int32_t demo_playing;
int32_t demo_recording;

int32_t savegame_packet_length(uint32_t tag) {
    // The unused slots hold tag 0. Without the test on s.tag, a request for tag 0 would match one
    // of them and return 0 as a valid length instead of -1.
    for (const PacketSlot& s : packet_table)
        if (s.tag && s.tag == tag) return s.length;
    return -1;
}

// Low byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
static void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Letter i of a tag, with a question mark for bytes outside printable ASCII, so that a damaged tag
// can still go into a message.
static char printable(uint32_t tag, int i) {
    char c = char(tag >> (8 * i));
    return c >= 32 && c < 127 ? c : '?';
}

int savegame_reports;

void savegame_report(const char* message) {
    savegame_reports++;
    report_error(message);
}

// ---- the scrambler ----

static uint8_t scramble(uint8_t b) {
    // The key grows by step after each byte, modulo 256: key 250 with step 10 gives 250, 4, 14.
    // XOR undoes itself, so this one function serves reading and writing.
    if (stream.key || stream.step) {
        b ^= stream.key;
        stream.key = uint8_t(stream.key + stream.step);
    }
    return b;
}

// ---- writing ----

static void flush_buffer() {
    // After a failed write nothing more goes to the file, but the fill still returns to 0, so
    // callers can go on putting bytes without overrunning the buffer.
    if (stream.fill && !stream.failed && win_fwrite(stream.buffer, size_t(stream.fill), stream.file) != size_t(stream.fill))
        stream.failed = true;
    stream.fill = 0;
}

static void forget_stream() {
    // Freed before the reset, which wipes the one pointer to it.
    if (stream.buffer) MemFree(stream.buffer, __FILE__, __LINE__);
    stream = SaveStream{};
}

bool savegame_create(const char* path) {
    if (stream.file || !path) return false;
    size_t n = strlen(path);
    // Room for the suffix and the terminator: a path may have at most 255 characters. The same
    // test covers the plain copy into target.
    if (n + strlen(TEMP_SUFFIX) >= PATH_BYTES) return false;
    memcpy(stream.target, path, n + 1);
    snprintf(stream.temp, sizeof stream.temp, "%s%s", path, TEMP_SUFFIX);
    win_remove(stream.temp);  // a leftover of an earlier failure
    stream.file = win_fopen(stream.temp, "wb");
    if (!stream.file) {
        stream = SaveStream{};
        return false;
    }
    stream.buffer = static_cast<uint8_t*>(MemAllocFatal(WRITE_BUFFER_BYTES, "sb", __FILE__, __LINE__));
    stream.writing = true;
    // Holds the place of the real header, so packets start at offset 8. It bypasses
    // savegame_put_byte and so stays out of the sum. A failure here is not returned at once; it
    // makes savegame_close return false.
    uint8_t header[8] = {};
    if (win_fwrite(header, 8, stream.file) != 8) stream.failed = true;
    return true;
}

void savegame_put_byte(uint8_t b) {
    if (!stream.file || !stream.writing) return;
    b = scramble(b);
    // Summed after scrambling, because savegame_check_header adds up the raw bytes of the file
    // without knowing any key.
    stream.sum += b;
    stream.buffer[stream.fill++] = b;
    if (stream.fill >= WRITE_FLUSH_BYTES) flush_buffer();
}

// Null data writes n zero bytes, scrambled like others, so a packet keeps its full length without
// a payload at hand.
void savegame_put_bytes(size_t n, const void* data) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; i++) savegame_put_byte(p ? p[i] : 0);
}

bool savegame_close() {
    if (!stream.file || !stream.writing) return false;
    // Must precede ftell, or the length would miss the bytes still in the buffer.
    flush_buffer();
    long length = ftell(stream.file);
    uint8_t header[8];
    put_u32(header, uint32_t(length));
    put_u32(header + 4, stream.sum);
    bool ok = !stream.failed && length >= 8 && fseek(stream.file, 0, SEEK_SET) == 0 &&
              win_fwrite(header, 8, stream.file) == 8 && win_fsync(stream.file);
    // The file is closed even after an earlier failure, and a failing close also prevents the
    // rename.
    if (fclose(stream.file) != 0) ok = false;
    ok = ok && win_rename(stream.temp, stream.target) == 0;
    if (!ok) win_remove(stream.temp);
    forget_stream();
    return ok;
}

// An unknown tag, or no file being written, writes nothing and gives no sign of it. The packet
// header is scrambled along with the payload.
void savegame_write_packet(uint32_t tag, const void* payload) {
    int32_t length = savegame_packet_length(tag);
    if (!stream.file || !stream.writing || length < 0) return;
    uint8_t header[8];
    put_u32(header, tag);
    put_u32(header + 4, uint32_t(length));
    savegame_put_bytes(8, header);
    savegame_put_bytes(size_t(length), payload);
}

// ---- reading ----

bool savegame_check_header() {
    // A file starts unscrambled, so keys left from before are dropped. The file must stand at its
    // beginning, as the header is read from the current position.
    stream.key = stream.step = 0;
    uint8_t header[8];
    if (fread(header, 1, 8, stream.file) != 8 || fseek(stream.file, 0, SEEK_END) != 0) return false;
    long size = ftell(stream.file);
    stream.length = blob_u32(header);
    // The stored length counts the header too, so the smallest valid file has 8 bytes.
    if (size < 8 || uint64_t(size) != stream.length || fseek(stream.file, 8, SEEK_SET) != 0) return false;
    uint32_t sum = 0;
    uint8_t block[256];
    size_t n;
    while ((n = fread(block, 1, sizeof block, stream.file)) > 0)
        for (size_t i = 0; i < n; i++) sum += block[i];
    stream.sum = blob_u32(header + 4);
    // Going back to offset 8 leaves the first packet as the next thing read.
    return sum == stream.sum && fseek(stream.file, 8, SEEK_SET) == 0;
}

// Takes over f and closes it when the check fails. Callers first make sure no file is open, since
// the reset here would lose it.
static bool open_checked(FILE* f) {
    if (!f) return false;
    stream = SaveStream{};
    stream.file = f;
    if (!savegame_check_header()) {
        fclose(f);
        stream = SaveStream{};
        return false;
    }
    return true;
}

bool savegame_open(const char* path) {
    if (stream.file || !path) return false;
    return open_checked(win_fopen(path, "rb"));
}

bool savegame_open_demo(const char* name) {
    if (stream.file || !name) return false;
    return open_checked(open_data_file(name, "rb"));
}

uint8_t savegame_get_byte() {
    if (!stream.file || stream.writing) return 0;
    int c = fgetc(stream.file);
    // Past the end the result is 0 and the flag stays set, so a caller can read a whole block and
    // test once afterwards.
    if (c == EOF) {
        stream.failed = true;
        return 0;
    }
    return scramble(uint8_t(c));
}

void savegame_get_bytes(size_t n, void* buffer) {
    uint8_t* p = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < n; i++) p[i] = savegame_get_byte();
}

// Reads the bytes rather than seeking past them, so that the scramble key advances exactly as if
// they had been used.
void savegame_skip_bytes(size_t n) {
    for (size_t i = 0; i < n; i++) savegame_get_byte();
}

void savegame_close_read() {
    if (stream.file && !stream.writing) {
        fclose(stream.file);
        stream = SaveStream{};
    }
}

// Looks the tag up, reads the next packet header and checks it; the payload
// length found is returned through found. max < 0: the table length exactly.
static bool read_packet_header(uint32_t tag, int32_t max, int32_t* found) {
    int32_t length = savegame_packet_length(tag);
    char text[128];
    if (length < 0) {
        snprintf(text, sizeof text, "SAVE CORRUPT: packet %d (%c%c%c%c) does not exist", int32_t(tag),
                 printable(tag, 0), printable(tag, 1), printable(tag, 2), printable(tag, 3));
        savegame_report(text);
        if (!savegame_quiet) {
            snprintf(text, sizeof text, "SAVE CORRUPT: packet %d not found", int32_t(tag));
            savegame_report(text);
        }
        return false;
    }
    if (!stream.file || stream.writing) return false;
    uint8_t header[8];
    savegame_get_bytes(8, header);
    uint32_t found_tag = blob_u32(header);
    int32_t found_length = int32_t(blob_u32(header + 4));
    // With max 724 a length of 500 passes and 725 does not. A length word with its top bit set
    // turns negative here and is refused in both modes.
    bool fits = max < 0 ? found_length == length : found_length >= 0 && found_length <= max;
    if (stream.failed || found_tag != tag || !fits) {
        // DEND in place of the wanted packet is where a recording ends, so it returns false
        // without a message.
        if (!savegame_quiet && found_tag != TAG_DEND) {
            snprintf(text, sizeof text, "SAVE CORRUPT: want %c%c%c%c:%d, found %c%c%c%c:%d", printable(tag, 0),
                     printable(tag, 1), printable(tag, 2), printable(tag, 3), length, printable(found_tag, 0),
                     printable(found_tag, 1), printable(found_tag, 2), printable(found_tag, 3), found_length);
            savegame_report(text);
        }
        // The eight header bytes are consumed and the key has moved on. To try another tag, a
        // caller has to restore both the position and the keys it noted before.
        return false;
    }
    *found = found_length;
    return true;
}

// When the payload is cut short, the rest of the buffer has been filled with zeros or unscrambled
// nothing, and the result is false.
bool savegame_read_packet(uint32_t tag, void* buffer) {
    int32_t length;
    if (!read_packet_header(tag, -1, &length)) return false;
    savegame_get_bytes(size_t(length), buffer);
    return !stream.failed;
}

// The incoming *length must not be negative, as that would ask read_packet_header for the table's
// length exactly.
bool savegame_read_packet_upto(uint32_t tag, void* buffer, int32_t* length) {
    int32_t found;
    if (!read_packet_header(tag, *length, &found)) return false;
    savegame_get_bytes(size_t(found), buffer);
    *length = found;
    return !stream.failed;
}

bool savegame_skip_packet(uint32_t tag) {
    int32_t length;
    if (!read_packet_header(tag, -1, &length)) return false;
    savegame_skip_bytes(size_t(length));
    return !stream.failed;
}

bool savegame_start_demo(const char* name) {
    if (demo_playing) return false;
    playback_game_ticks = playback_real_ticks = 0;
    playback_skips = 0;
    char path[PATH_BYTES], text[PATH_BYTES + 80];
    snprintf(path, sizeof path, "demo/%s", name);
    if (!savegame_open_demo(path)) {
        snprintf(text, sizeof text, "Cannot open demo file %s", path);
        report_error(text);
        return false;
    }
    // Set before the packets are read, because savegame_end_demo closes the file only while this
    // is set, and the failure path below relies on it.
    demo_playing = 1;
    reset_frame_timer(&game_timer);
    uint32_t keys[5], ticks;
    savegame_quiet = 1;  // one message says what is wrong
    // DEMO has length 0 in the table, so the null buffer is not written to.
    bool ok = savegame_read_packet(TAG_DEMO, nullptr) && savegame_read_packet(TAG_KEYS, keys) &&
              savegame_read_packet(TAG_RATE, &ticks);
    savegame_quiet = 0;
    if (!ok) {
        snprintf(text, sizeof text, "SAVE CORRUPT: demo file %s does not have the correct header", path);
        report_error(text);
        savegame_end_demo();
        return false;
    }
    game_timer.ticks = recorded_rate_ticks(ticks);
    // A fixed seed gives each playback the same start of the random sequence.
    zef_srand(GAME_RANDOM_SEED);
    return true;
}

// The flags choose which close is needed, so they are cleared last. With neither set, the stream
// is left alone.
void savegame_end_demo() {
    if (demo_playing) savegame_close_read();
    if (demo_recording) savegame_close();
    demo_playing = 0;
    demo_recording = 0;
}

void savegame_set_keys(uint8_t key, uint8_t step) {
    stream.key = key;
    stream.step = step;
}

// Gives the key as it has advanced so far, which is what savegame_set_keys needs when returning to
// this position.
void savegame_get_keys(uint8_t* key, uint8_t* step) {
    *key = stream.key;
    *step = stream.step;
}

long savegame_tell() { return stream.file ? ftell(stream.file) : -1; }

// Back to a place read before: the read failure is forgotten.
bool savegame_seek(long position) {
    // Moves the file position but not the keys; in a scrambled part the caller must also set those
    // noted at that position.
    stream.failed = false;
    return stream.file && fseek(stream.file, position, SEEK_SET) == 0;
}


bool savegame_read_failed() { return stream.failed; }
