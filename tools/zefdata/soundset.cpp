/*
 * Lays out a sound set as a head with a directory, followed by the item data in the same order.
 * The set is either built in memory, optionally wrapped as a blob, or streamed to disk behind a
 * length word. Both routes share the head and item sizes, so directory offsets match the data only
 * while items are written in list order without padding.
 */
#include "tools/zefdata/soundset.h"

#include <cstdio>

#include "tools/zefdata/blob.h"

static uint32_t item_size(const SoundSetItem& it) {
    // zero_size counts only when bytes is empty; the item is then that many zeros.
    return it.bytes.empty() ? it.zero_size : uint32_t(it.bytes.size());
}


// The head of the set: name field, count and directory; the items follow in
// their order.
static Bytes set_head(const char* file_name, const std::vector<SoundSetItem>& items) {
    Bytes h;
    put_name(h, blob_base_name(file_name), BLOB_NAME_FIELD);
    put_u32(h, uint32_t(items.size()));
    // Offsets count from the set's start, and an entry takes 12 + 2 + 2 + 4 + 4 = 24 bytes. With
    // two items the first lies at BLOB_NAME_FIELD + 52.
    uint32_t at = uint32_t(BLOB_NAME_FIELD + 4 + 24 * items.size());
    for (const SoundSetItem& it : items) {
        if (it.name.size() == 12)
            put_bytes(h, it.name.data(), 12);  // a full field, no terminator
        else
            put_name(h, it.name.c_str(), 12);
        put_u16(h, it.flags);
        put_u16(h, it.volume);
        put_u32(h, at);
        put_u32(h, item_size(it));
        at += item_size(it);
    }
    return h;
}

Bytes sound_set_data_item(const Bytes& data) { return make_blob(data); }

Bytes write_sound_set(const char* file_name, const std::vector<SoundSetItem>& items) {
    Bytes b = set_head(file_name, items);
    for (const SoundSetItem& it : items) {
        if (it.bytes.empty())
            put_zeros(b, it.zero_size);
        else
            put_bytes(b, it.bytes);
    }
    return b;
}

Bytes write_sni(const char* file_name, const std::vector<SoundSetItem>& items) {
    return make_blob(write_sound_set(file_name, items));
}

bool write_sound_archive_file(const std::string& host_path, const char* file_name,
                              const std::vector<SoundSetItem>& items) {
    Bytes head = set_head(file_name, items);
    uint64_t total = head.size();
    for (const SoundSetItem& it : items) total += item_size(it);
    Bytes len;
    // Directory offsets don't include this leading length word.
    put_u32(len, uint32_t(total));
    if (!write_file(host_path, len)) return false;  // makes the folders
    FILE* f = fopen(host_path.c_str(), "ab");
    if (!f) return false;
    bool ok = fwrite(head.data(), 1, head.size(), f) == head.size();
    fclose(f);
    // Append mode would put every write at the end whatever the seek, losing the holes, so the
    // items need r+b.
    f = ok ? fopen(host_path.c_str(), "r+b") : nullptr;
    if (!f) return false;
    ok = fseek(f, 0, SEEK_END) == 0;
    for (const SoundSetItem& it : items) {
        if (!ok) break;
        if (it.bytes.empty())
            ok = fseek(f, long(it.zero_size), SEEK_CUR) == 0;
        else
            ok = fwrite(it.bytes.data(), 1, it.bytes.size(), f) == it.bytes.size();
    }
    // A hole at the very end still has to count in the file's length.
    if (ok && !items.empty() && items.back().bytes.empty() && items.back().zero_size)
        ok = fseek(f, -1, SEEK_CUR) == 0 && fputc(0, f) == 0;
    return fclose(f) == 0 && ok;
}
