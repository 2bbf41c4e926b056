// Writer of the packet file (saves and demo recordings): an 8-byte header of
// u32 total length (header included) and u32 sum of every later byte, then
// packets of u32 tag (four letters in file order), u32 payload length and the
// payload. All numbers little-endian. A save's packets after its SAVE packet
// are scrambled: every byte XOR key, then key += step (mod 256).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PacketSpec {
    std::string tag;               // four letters, "RATE"
    std::vector<uint8_t> payload;  // its length goes into the packet header
};

std::vector<uint8_t> write_packet_file(const std::vector<PacketSpec>& packets);

// Payload helpers.
std::vector<uint8_t> packet_u32s(const std::vector<uint32_t>& words);
PacketSpec rate_packet(uint32_t ticks);
// KEYS: u32 1, then the 128-bit held-key map (bit k of byte k / 8 for key k).
PacketSpec keys_packet(const std::vector<int>& held_codes);

// A save file: SAVE {key, step} in clear, then the packets scrambled (their
// headers too); key = step = 0 leaves them in clear.
std::vector<uint8_t> write_save_file(uint8_t key, uint8_t step, const std::vector<PacketSpec>& packets);

// The inverse of write_save_file for a file the game wrote: checks the header
// (length and sum), takes key and step from the SAVE packet and unscrambles
// the packets after it. False when the bytes are no whole save file. Writing
// the packets back with write_save_file(key, step, packets) gives the same
// bytes, so a test can change one value inside a packet and keep the sum right.
bool read_save_file(const std::vector<uint8_t>& file, uint8_t* key, uint8_t* step, std::vector<PacketSpec>* packets);

// GAME: mode code (3, 6 at a level start; 1003 mid-level), level index, 0,
// health, deaths, the further counter.
PacketSpec game_packet(int32_t mode, int32_t level, int32_t health, int32_t deaths = 0, int32_t counter = 0);
// THMB: a palette of 256 RGB triples and 64 x 45 pixels.
PacketSpec thumbnail_packet(const std::vector<uint8_t>& palette768, const std::vector<uint8_t>& pixels);
// A packet of that tag and the payload bytes as given.
PacketSpec raw_packet(const std::string& tag, const std::vector<uint8_t>& payload);

// The level-start form: THMB, GAME, SEND.
std::vector<PacketSpec> level_start_packets(const PacketSpec& thumbnail, int32_t mode, int32_t level,
                                            int32_t health, int32_t deaths = 0);

// One arena of a mid-level save: its 1126-byte record (the words at byte
// offsets 12 and 16 are overwritten with the counts of aliens and fans), and
// the 814-byte aliens and 72-byte fans that follow it.
struct SavedArena {
    std::vector<uint8_t> arena;
    std::vector<std::vector<uint8_t>> aliens;
    std::vector<std::vector<uint8_t>> fans;
};
// The mid-level form after GAME: MORE (13 words), PLAY (239), DAMP (724),
// CAME (200, or 212 when given so), the arenas, three BULL (252 each), SEND.
std::vector<PacketSpec> mid_level_packets(const std::vector<uint32_t>& more, const std::vector<uint8_t>& play,
                                          const std::vector<uint8_t>& damp, const std::vector<uint8_t>& camera,
                                          const std::vector<SavedArena>& arenas,
                                          const std::vector<std::vector<uint8_t>>& bullets);
