// Packet files: named saves, the continue-save and demo recordings. A packet
// file is an 8-byte header (total length, byte sum of the rest) followed by
// packets of {u32 tag, u32 length} and a payload whose length the packet
// table fixes. After a save's SAVE packet every byte is scrambled with a
// running key. One packet file is open at a time.
#pragma once
#include <cstddef>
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
constexpr uint32_t TAG_SAVE = packet_tag("SAVE");
constexpr uint32_t TAG_SEND = packet_tag("SEND");
constexpr uint32_t TAG_GAME = packet_tag("GAME");
constexpr uint32_t TAG_THMB = packet_tag("THMB");
constexpr uint32_t TAG_MORE = packet_tag("MORE");
constexpr uint32_t TAG_PLAY = packet_tag("PLAY");
constexpr uint32_t TAG_DAMP = packet_tag("DAMP");
constexpr uint32_t TAG_CAME = packet_tag("CAME");
constexpr uint32_t TAG_AREN = packet_tag("AREN");
constexpr uint32_t TAG_ALIE = packet_tag("ALIE");
constexpr uint32_t TAG_FAND = packet_tag("FAND");
constexpr uint32_t TAG_BULL = packet_tag("BULL");

constexpr int32_t SAVE_MID_LEVEL = 1000;  // GAME word 0 of a mid-level save: 1000 + mode
constexpr int THUMB_WIDTH = 64;
constexpr int THUMB_HEIGHT = 45;
constexpr int MORE_WORDS = 13;
constexpr int GAME_WORDS = 6;

#pragma pack(push, 1)
struct Thumbnail {
    uint8_t palette[768];                        // as get_palette gives it
    uint8_t pixels[THUMB_WIDTH * THUMB_HEIGHT];  // row by row
};
#pragma pack(pop)
static_assert(sizeof(Thumbnail) == 3648);

// The payload length of a tag in the packet table; -1 for a tag not in it.
int32_t savegame_packet_length(uint32_t tag);

// ---- the stream ----
// Writing goes to a temporary file beside the target; savegame_close renames
// it over the target once every byte is written and synced, and false there
// means the target was left as it was. create and open refuse while a
// packet file is open.
bool savegame_create(const char* path);
void savegame_put_byte(uint8_t b);
void savegame_put_bytes(size_t n, const void* data);
bool savegame_close();
// Reading: opens by full path (or a demo through the data path) and checks
// the header's length and sum.
bool savegame_open(const char* path);
bool savegame_open_demo(const char* name);
bool savegame_check_header();
uint8_t savegame_get_byte();
void savegame_get_bytes(size_t n, void* buffer);
void savegame_skip_bytes(size_t n);
void savegame_close_read();

// The scramble bytes in force; the file position; a return to a position
// read before; whether the next read would be past the end; whether a read
// went past it.
void savegame_set_keys(uint8_t key, uint8_t step);
void savegame_get_keys(uint8_t* key, uint8_t* step);
long savegame_tell();
bool savegame_seek(long position);
bool savegame_read_failed();
// The error screen's messages of the save code, counted, so that a load
// that reported nothing of its own says "Cannot load game %s".
void savegame_report(const char* message);
extern int savegame_reports;

// One packet of the open file, its length from the packet table.
void savegame_write_packet(uint32_t tag, const void* payload);
// false when the next packet is not the tag with the table's length (the end
// of a demo recording among others); the buffer is then left alone.
bool savegame_read_packet(uint32_t tag, void* buffer);
// Any length up to *length; *length becomes the one found.
bool savegame_read_packet_upto(uint32_t tag, void* buffer, int32_t* length);
bool savegame_skip_packet(uint32_t tag);

// ---- saves ----
// level_start 1: SAVE, THMB, GAME, SEND; 0: the running level besides.
// A failure shows "SV_FAIL" with the path and leaves an old file untouched.
bool savegame_write(const char* path, const Thumbnail* thumbnail, int level_start);
// Loads a save and starts its game. It never enters the front end: a caller
// that gets false does. A mid-level save with a float that is not finite in
// the records it restores fails as any bad record does.
bool savegame_load(const char* path);
// Whether the file opens and passes the header check; quiet. What it holds
// is left to the load, which reports it.
bool savegame_exists(const char* path);
// The thumbnail and the GAME words as stored (no range checked: the load
// refuses what it cannot resume); quiet; each out may be null.
bool savegame_preview(const char* path, Thumbnail* thumbnail, int32_t* level, int32_t* health, int32_t* deaths,
                      int32_t* mode_code);
bool savegame_read_game();
void savegame_write_game();
// The palette and a 64 x 45 sample of the view.
void make_thumbnail(Thumbnail* thumbnail);

// ---- packing (mid-level saves) ----
struct Alien;
// The number of an alien in a save: per arena in table order its script
// alien, then its list, counting from 1; 0 for none.
int32_t savegame_object_number(const Alien* alien);
// The script alien or list alien of that number, or null.
Alien* savegame_find_object(int32_t number);
// A packed copy of the live record (out) and, reading, the packed record
// resolved in place; false when a reference does not resolve.
void savegame_pack_alien(const Alien* live, uint8_t* out);
bool savegame_unpack_alien(Alien* record);
// A restored mesh alien's animation checked as a record (dropped when it is
// none, and logged once a record in a load), before anything follows it.
void savegame_check_alien_anim(Alien* record);
// Arena references: byte offsets from the arena table; -1 none.
int32_t savegame_ptr_to_offset(const void* pointer, const void* base);
void* savegame_offset_to_ptr(int32_t offset, void* base);

// Suppresses the packet reader's messages (the walkers set it).
extern int savegame_quiet;

// Demo state read by the keyboard poll and the frame-rate governor: a
// recording is being played back, or one is being written.
extern int32_t demo_playing;
extern int32_t demo_recording;
// Ends playback or recording and closes the file (a recording played is
// closed without its header rewritten).
void savegame_end_demo();
// Opens "demo/<name>" through the data path and reads DEMO and the first
// KEYS and RATE; playback then drives input and timing. Refused while a
// recording plays; the failures are reported on the error screen.
bool savegame_start_demo(const char* name);
