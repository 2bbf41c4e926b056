// Byte buffers for the data writers: little-endian values, fixed-size name
// fields, and files written under host paths.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

void put_u8(Bytes& b, uint8_t v);
void put_u16(Bytes& b, uint16_t v);
void put_u32(Bytes& b, uint32_t v);
void put_i16(Bytes& b, int16_t v);
void put_i32(Bytes& b, int32_t v);
void put_f32(Bytes& b, float v);
void put_bytes(Bytes& b, const void* p, size_t n);
void put_bytes(Bytes& b, const Bytes& more);
void put_zeros(Bytes& b, size_t n);
// A text in a field of n bytes, padded with zero bytes; a text of exactly n
// characters has no terminator. A longer text is a mistake of the caller and
// stops the tool.
void put_name(Bytes& b, const char* text, size_t n);
void set_u32(Bytes& b, size_t at, uint32_t v);
void pad_to_4(Bytes& b);

// A directory of named items as the bundles and the text table store it: a
// u32 count, one entry per item (its name in a field of name_field bytes and
// the u32 offset of its bytes), then the items, each on a 4-byte boundary.
struct NamedBytes {
    const char* name;
    const Bytes* bytes;
};
Bytes make_name_directory(const std::vector<NamedBytes>& items, size_t name_field);

// The host path of a game-relative name ("MISC\\X.BNI") under a folder.
std::string data_file_path(const std::string& dir, const char* name);
// Writes the bytes, creating missing folders; false on any failure.
bool write_file(const std::string& path, const Bytes& b);
bool write_text_file(const std::string& path, const std::string& text);
bool read_file(const std::string& path, Bytes* out);
