// Writer of the packet file (saves and demo recordings): an 8-byte header of
// u32 total length (header included) and u32 sum of every later byte, then
// packets of u32 tag (four letters in file order), u32 payload length and the
// payload. All numbers little-endian. Scrambled saves are not made here.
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
