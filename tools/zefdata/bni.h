// Image bundles (.BNI): a length-prefixed blob holding a directory of named
// items. The bundle, with offsets from its first byte: u32 count, count
// entries of a 12-byte zero-terminated name (at most 11 characters) and a u32
// offset to the item, then the items. Every item begins with a 4-byte header.
#pragma once
#include <string>
#include <vector>
#include "tools/zefdata/bytes.h"

constexpr size_t BNI_NAME_FIELD = 12;
constexpr size_t BNI_ENTRY_SIZE = 16;

struct BniItem {
    std::string name;
    Bytes bytes;  // the whole item, its 4-byte header included
};

// The bundle without the length prefix; entries in the given order, each item
// placed at the next multiple of 4.
Bytes make_bni_bundle(const std::vector<BniItem>& items);
// The whole file.
Bytes make_bni(const std::vector<BniItem>& items);

// An image item: u16 width, u16 height, then width x height pixels row by row.
Bytes bni_image(uint16_t width, uint16_t height, const Bytes& pixels);
// An item of any other kind: its 4-byte header word, then the payload.
Bytes bni_item(uint32_t header, const Bytes& payload);
