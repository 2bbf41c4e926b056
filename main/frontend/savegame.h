// Packet files: named saves, the continue-save and demo recordings. A packet
// file is an 8-byte header (total length, byte sum of the rest) followed by
// packets of {u32 tag, u32 length} and a payload whose length the packet
// table fixes. One packet file is open at a time.
#pragma once
#include <cstdint>

// A tag as its four letters in file order, read as a little-endian word.
constexpr uint32_t packet_tag(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}
constexpr uint32_t TAG_DEMO = packet_tag("DEMO");
constexpr uint32_t TAG_DEND = packet_tag("DEND");
constexpr uint32_t TAG_KEYS = packet_tag("KEYS");
constexpr uint32_t TAG_RATE = packet_tag("RATE");

// The payload length of a tag in the packet table; -1 for a tag not in it.
int32_t savegame_packet_length(uint32_t tag);

// Writing: the header is left zero until savegame_close fills it in.
bool savegame_create(const char* path);
void savegame_close();
// Reading: opens by full path and checks the header's length and sum.
bool savegame_open(const char* path);
void savegame_close_read();
// Whether the file opens and passes the header check; closed again.
bool savegame_exists(const char* path);
// Loads a save and enters its level; false when it could not (this form
// loads nothing).
bool savegame_load(const char* path);

// The bytes after the header go through the scrambler (when a key is set)
// and into the running sum.
void savegame_put_byte(uint8_t b);
void savegame_put_bytes(uint32_t n, const void* data);

// One packet of the open file, its length from the packet table.
void savegame_write_packet(uint32_t tag, const void* payload);
// false when the next packet is not the tag with the table's length (the end
// of a demo recording among others); the buffer is then left alone.
bool savegame_read_packet(uint32_t tag, void* buffer);

// THMB: the display palette (768 bytes), then 64 x 45 pixels of the view.
constexpr int THUMBNAIL_WIDTH = 64;
constexpr int THUMBNAIL_HEIGHT = 45;
constexpr int THUMBNAIL_BYTES = 768 + THUMBNAIL_WIDTH * THUMBNAIL_HEIGHT;
void make_thumbnail(uint8_t* buffer);

// A save: SAVE with the scramble key and step of two random draws, then,
// scrambled, THMB from the thumbnail, GAME and SEND; the random generator is
// re-seeded afterwards. This form writes the level-start form only.
// "SV_FAIL" with the path when the file cannot be made.
bool savegame_write(const char* path, const uint8_t* thumbnail, int level_start);
// GAME: mode code, level, 0, health (at least 100 at a level start), deaths
// and the PlayerStats word at 231.
void savegame_write_game();

// Demo state read by the keyboard poll and the frame-rate governor: a
// recording is being played back, or one is being written.
extern int32_t demo_playing;
extern int32_t demo_recording;
// Ends playback or recording and closes the file.
void savegame_end_demo();
