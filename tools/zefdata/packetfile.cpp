#include "tools/zefdata/packetfile.h"

static void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> write_packet_file(const std::vector<PacketSpec>& packets) {
    std::vector<uint8_t> body;
    for (const PacketSpec& p : packets) {
        for (int i = 0; i < 4; i++) body.push_back(i < int(p.tag.size()) ? uint8_t(p.tag[i]) : ' ');
        put_u32(body, uint32_t(p.payload.size()));
        body.insert(body.end(), p.payload.begin(), p.payload.end());
    }
    uint32_t sum = 0;
    for (uint8_t b : body) sum += b;
    std::vector<uint8_t> out;
    put_u32(out, uint32_t(body.size() + 8));
    put_u32(out, sum);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> packet_u32s(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words) put_u32(out, w);
    return out;
}

PacketSpec rate_packet(uint32_t ticks) { return {"RATE", packet_u32s({ticks})}; }

PacketSpec keys_packet(const std::vector<int>& held_codes) {
    std::vector<uint8_t> payload = packet_u32s({1});
    payload.resize(20, 0);
    for (int k : held_codes)
        if (k >= 0 && k < 128) payload[4 + k / 8] |= uint8_t(1u << (k % 8));
    return {"KEYS", payload};
}
