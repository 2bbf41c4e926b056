// Writers of sound sets (.SNI) and level sound archives.
//
// A .SNI file is a u32 length and then the set. The set (offsets from its
// first byte): a 16-byte name field (the file's own base name and extension,
// NUL-padded), a u32 count, count entries of 24 bytes, then the items. An
// entry: a 12-byte NUL-terminated name, u16 flags (bit 15: a data item; else
// the sample flags, 1 loops, 2 music), u16 default volume 0..32767, u32
// offset of the item from the set start, u32 size of the item. A sound item
// is a WAV image; a data item has a 4-byte header before its data. A level
// sound archive has the same form; its items (large sounds and corridor
// models) are read piece by piece from the open file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "tools/zefdata/bytes.h"

constexpr uint16_t SOUNDSET_DATA_ITEM = 0x8000;

struct SoundSetItem {
    std::string name;   // at most 11 characters (12 fill the field without a terminator)
    uint16_t flags = 0;
    uint16_t volume = 32767;
    std::vector<uint8_t> bytes;
    uint32_t zero_size = 0;  // archive files only: an item of this many zero bytes when bytes is empty
};

// A data item's bytes: the 4-byte header (the u32 length of the data), then the data.
Bytes sound_set_data_item(const Bytes& data);

// The set (without the length in front); its name field holds the base name
// and extension of file_name, which may be a game path.
Bytes write_sound_set(const char* file_name, const std::vector<SoundSetItem>& items);
// The whole .SNI file.
Bytes write_sni(const char* file_name, const std::vector<SoundSetItem>& items);
// Writes an archive straight to a host file (making its folders); items given
// only by zero_size are left as holes, so archives of hundreds of megabytes
// cost no memory.
bool write_sound_archive_file(const std::string& host_path, const char* file_name,
                              const std::vector<SoundSetItem>& items);
