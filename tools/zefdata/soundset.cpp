#include "tools/zefdata/soundset.h"

#include <cstdio>
#include <cstring>

static void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

static uint32_t item_size(const SoundSetItem& it) {
    return it.bytes.empty() ? it.zero_size : uint32_t(it.bytes.size());
}

// The head of the set: name, count and directory; items follow in order.
static std::vector<uint8_t> set_head(const char* set_name, const std::vector<SoundSetItem>& items) {
    std::vector<uint8_t> h(20 + 24 * items.size(), 0);
    strncpy(reinterpret_cast<char*>(h.data()), set_name, 16);
    put32(&h[16], uint32_t(items.size()));
    uint32_t at = uint32_t(h.size());
    for (size_t i = 0; i < items.size(); i++) {
        uint8_t* e = &h[20 + 24 * i];
        memcpy(e, items[i].name.data(), items[i].name.size() < 12 ? items[i].name.size() : 12);
        e[12] = uint8_t(items[i].flags);
        e[13] = uint8_t(items[i].flags >> 8);
        e[14] = uint8_t(items[i].volume);
        e[15] = uint8_t(items[i].volume >> 8);
        put32(e + 16, at);
        put32(e + 20, item_size(items[i]));
        at += item_size(items[i]);
    }
    return h;
}

// The length goes in front of the bytes.
static std::vector<uint8_t> with_length(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b(4 + data.size());
    put32(b.data(), uint32_t(data.size()));
    if (!data.empty()) memcpy(b.data() + 4, data.data(), data.size());
    return b;
}

std::vector<uint8_t> sound_set_data_item(const std::vector<uint8_t>& data) { return with_length(data); }

std::vector<uint8_t> write_sound_set(const char* set_name, const std::vector<SoundSetItem>& items) {
    std::vector<uint8_t> b = set_head(set_name, items);
    for (const SoundSetItem& it : items) {
        if (it.bytes.empty())
            b.resize(b.size() + it.zero_size, 0);
        else
            b.insert(b.end(), it.bytes.begin(), it.bytes.end());
    }
    return b;
}

std::vector<uint8_t> write_sni(const char* set_name, const std::vector<SoundSetItem>& items) {
    return with_length(write_sound_set(set_name, items));
}

bool write_sound_archive_file(const std::string& host_path, const char* set_name,
                              const std::vector<SoundSetItem>& items) {
    std::vector<uint8_t> head = set_head(set_name, items);
    uint64_t total = head.size();
    for (const SoundSetItem& it : items) total += item_size(it);
    FILE* f = fopen(host_path.c_str(), "wb");
    if (!f) return false;
    uint8_t len[4];
    put32(len, uint32_t(total));
    bool ok = fwrite(len, 1, 4, f) == 4 && fwrite(head.data(), 1, head.size(), f) == head.size();
    for (const SoundSetItem& it : items) {
        if (!ok) break;
        if (it.bytes.empty())
            ok = fseek(f, long(it.zero_size), SEEK_CUR) == 0;
        else
            ok = fwrite(it.bytes.data(), 1, it.bytes.size(), f) == it.bytes.size();
    }
    // A hole at the very end still has to count in the file's length.
    if (ok && !items.empty() && items.back().bytes.empty() && items.back().zero_size) {
        ok = fseek(f, -1, SEEK_CUR) == 0 && fputc(0, f) == 0;
    }
    return fclose(f) == 0 && ok;
}
