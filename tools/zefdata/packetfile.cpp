/*
 * Builds packet files in memory and takes scrambled saves apart again. The helpers for single
 * packets give tag and payload pairs, lists of these are laid end to end into a body, and the
 * header is put on last because it needs the body's final length and byte sum. For a save,
 * scrambling comes between those two steps, so the sum covers the scrambled bytes; reading goes
 * the opposite way and checks the sum before it unscrambles.
 */
#include "tools/zefdata/packetfile.h"

#include <algorithm>

static void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

static void put_packet(std::vector<uint8_t>& body, const PacketSpec& p) {
    // The tag takes four bytes whatever its length: a shorter one is filled with spaces and a
    // longer one cut.
    for (int i = 0; i < 4; i++) body.push_back(i < int(p.tag.size()) ? uint8_t(p.tag[i]) : ' ');
    put_u32(body, uint32_t(p.payload.size()));
    body.insert(body.end(), p.payload.begin(), p.payload.end());
}

static std::vector<uint8_t> with_header(const std::vector<uint8_t>& body) {
    // The sum wraps modulo 2^32 and leaves out the eight header bytes themselves.
    uint32_t sum = 0;
    for (uint8_t b : body) sum += b;
    std::vector<uint8_t> out;
    put_u32(out, uint32_t(body.size() + 8));
    put_u32(out, sum);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> write_packet_file(const std::vector<PacketSpec>& packets) {
    std::vector<uint8_t> body;
    for (const PacketSpec& p : packets) put_packet(body, p);
    return with_header(body);
}

std::vector<uint8_t> write_save_file(uint8_t key, uint8_t step, const std::vector<PacketSpec>& packets) {
    std::vector<uint8_t> body;
    // Key and step are stored before the loop below changes key, so the packet holds the starting
    // value.
    put_packet(body, {"SAVE", {key, step}});
    // Scrambling starts here, at offset 10, past the SAVE packet's 8-byte head and 2-byte payload;
    // a reader needs those bytes in clear to learn the key.
    size_t clear = body.size();
    for (const PacketSpec& p : packets) put_packet(body, p);
    for (size_t i = clear; i < body.size(); i++) {
        body[i] ^= key;
        // The key runs on across packet borders without a restart: key 250 and step 10 give 250,
        // 4, 14.
        key = uint8_t(key + step);
    }
    return with_header(body);
}

// The caller must make sure that four bytes exist from at onward.
static uint32_t get_u32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

bool read_save_file(const std::vector<uint8_t>& file, uint8_t* key, uint8_t* step, std::vector<PacketSpec>* packets) {
    // The smallest save is the 8-byte header plus the 10-byte SAVE packet; this test also keeps
    // the fixed offsets below in range.
    if (file.size() < 8 + 10 || get_u32(file, 0) != file.size()) return false;
    uint32_t sum = 0;
    for (size_t i = 8; i < file.size(); i++) sum += file[i];
    if (sum != get_u32(file, 4)) return false;
    if (std::string(file.begin() + 8, file.begin() + 12) != "SAVE" || get_u32(file, 12) != 2) return false;
    *key = file[16];
    *step = file[17];
    std::vector<uint8_t> body(file.begin() + 18, file.end());
    uint8_t k = *key;
    for (uint8_t& b : body) {
        b ^= k;
        k = uint8_t(k + *step);
    }
    // From here a false return leaves key and step set and packets holding those read so far.
    packets->clear();
    for (size_t at = 0; at < body.size();) {
        // With eight bytes known to remain, the subtraction in the length test below cannot wrap.
        // Comparing with what is left, instead of adding length to at, avoids overflow too.
        if (body.size() - at < 8) return false;
        uint32_t length = get_u32(body, at + 4);
        if (length > body.size() - at - 8) return false;
        PacketSpec p;
        p.tag.assign(body.begin() + long(at), body.begin() + long(at) + 4);
        p.payload.assign(body.begin() + long(at) + 8, body.begin() + long(at) + 8 + long(length));
        packets->push_back(p);
        at += 8 + length;
    }
    return true;
}

PacketSpec game_packet(int32_t mode, int32_t level, int32_t health, int32_t deaths, int32_t counter) {
    return {"GAME", packet_u32s({uint32_t(mode), uint32_t(level), 0, uint32_t(health), uint32_t(deaths),
                                 uint32_t(counter)})};
}

PacketSpec thumbnail_packet(const std::vector<uint8_t>& palette768, const std::vector<uint8_t>& pixels) {
    // 768 + 2880 = 3648 bytes in any case: short input leaves zeros, and excess input is ignored.
    std::vector<uint8_t> payload(768 + 64 * 45, 0);
    for (size_t i = 0; i < palette768.size() && i < 768; i++) payload[i] = palette768[i];
    for (size_t i = 0; i < pixels.size() && i < 64 * 45; i++) payload[768 + i] = pixels[i];
    return {"THMB", payload};
}

PacketSpec raw_packet(const std::string& tag, const std::vector<uint8_t>& payload) { return {tag, payload}; }

std::vector<PacketSpec> level_start_packets(const PacketSpec& thumbnail, int32_t mode, int32_t level,
                                            int32_t health, int32_t deaths) {
    return {thumbnail, game_packet(mode, level, health, deaths), {"SEND", {}}};
}

// Gives a record its fixed size, cutting a longer one and filling a shorter one with zeros.
static std::vector<uint8_t> sized(const std::vector<uint8_t>& bytes, size_t n) {
    std::vector<uint8_t> out(bytes);
    out.resize(n, 0);
    return out;
}

std::vector<PacketSpec> mid_level_packets(const std::vector<uint32_t>& more, const std::vector<uint8_t>& play,
                                          const std::vector<uint8_t>& damp, const std::vector<uint8_t>& camera,
                                          const std::vector<SavedArena>& arenas,
                                          const std::vector<std::vector<uint8_t>>& bullets) {
    std::vector<uint32_t> words(more);
    words.resize(13, 0);
    std::vector<PacketSpec> out = {{"MORE", packet_u32s(words)},
                                   {"PLAY", sized(play, 239)},
                                   {"DAMP", sized(damp, 724)},
                                   {"CAME", sized(camera, camera.size() == 212 ? 212 : 200)}};
    // Each arena is followed by its own aliens, then its fans, so two aliens and one fan give
    // AREN, ALIE, ALIE, FAND.
    for (const SavedArena& a : arenas) {
        std::vector<uint8_t> record = sized(a.arena, 1126);
        std::vector<uint8_t> counts = packet_u32s({uint32_t(a.aliens.size()), uint32_t(a.fans.size())});
        // Replaces bytes 12 to 19, so the counts always match the packets that follow; the record
        // was sized first, which makes room even for an empty arena.
        std::copy(counts.begin(), counts.end(), record.begin() + 12);
        out.push_back({"AREN", record});
        for (const auto& alien : a.aliens) out.push_back({"ALIE", sized(alien, 814)});
        for (const auto& fan : a.fans) out.push_back({"FAND", sized(fan, 72)});
    }
    // Three packets go out regardless: missing ones are all zeros, and entries past the third are
    // dropped.
    for (size_t i = 0; i < 3; i++) out.push_back({"BULL", sized(i < bullets.size() ? bullets[i] : std::vector<uint8_t>{}, 252)});
    out.push_back({"SEND", {}});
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
    // Key 42 sets bit 2 of payload byte 9, that is 4 + 42 / 8. Codes outside 0..127 are skipped
    // and repeats change nothing.
    for (int k : held_codes)
        if (k >= 0 && k < 128) payload[4 + k / 8] |= uint8_t(1u << (k % 8));
    return {"KEYS", payload};
}
