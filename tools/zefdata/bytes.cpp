/*
 * Appends little-endian values to byte buffers, reads and writes whole files, and lays out name
 * directories. The signed and float writers go through the unsigned ones, so put_u16 and put_u32
 * settle the byte order, and set_u32 must keep to the same order when it patches a value.
 */
#include "tools/zefdata/bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

void put_u8(Bytes& b, uint8_t v) { b.push_back(v); }

void put_u16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put_u32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}

void put_i16(Bytes& b, int16_t v) { put_u16(b, uint16_t(v)); }
void put_i32(Bytes& b, int32_t v) { put_u32(b, uint32_t(v)); }

void put_f32(Bytes& b, float v) {
    uint32_t u;
    // Copies the bit pattern; a cast would convert the value, turning 1.5 into 1.
    memcpy(&u, &v, 4);
    put_u32(b, u);
}

void put_bytes(Bytes& b, const void* p, size_t n) {
    const uint8_t* s = static_cast<const uint8_t*>(p);
    b.insert(b.end(), s, s + n);
}

void put_bytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

void put_zeros(Bytes& b, size_t n) { b.insert(b.end(), n, 0); }

void put_name(Bytes& b, const char* text, size_t n) {
    size_t len = strlen(text);
    // A name of exactly n bytes passes and gets no terminating zero.
    if (len > n) {
        fprintf(stderr, "zefdata: name \"%s\" does not fit in %zu bytes\n", text, n);
        abort();
    }
    put_bytes(b, text, len);
    put_zeros(b, n - len);
}

void set_u32(Bytes& b, size_t at, uint32_t v) {
    // Overwrites without growing the buffer; at() throws if the four bytes aren't there yet.
    for (int i = 0; i < 4; i++) b.at(at + i) = uint8_t(v >> (8 * i));
}

std::string data_file_path(const std::string& dir, const char* name) {
    std::string p = dir;
    if (!p.empty() && p.back() != '/') p += '/';
    for (const char* c = name; *c; c++) p += *c == '\\' ? '/' : *c;
    return p;
}

static bool make_parent(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    // The call also returns false when the directory already exists, so only the error code shows
    // a failure.
    return !ec;
}

bool write_file(const std::string& path, const Bytes& b) {
    if (!make_parent(path)) return false;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = b.empty() || fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose comes first so the file is closed even after a short write; buffered bytes may fail
    // only at this point.
    return fclose(f) == 0 && ok;
}

bool write_text_file(const std::string& path, const std::string& text) {
    return write_file(path, Bytes(text.begin(), text.end()));
}

bool read_file(const std::string& path, Bytes* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    // A failed open leaves out untouched, while a read error leaves the part read so far.
    out->clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

void pad_to_4(Bytes& b) {
    while (b.size() % 4) b.push_back(0);
}

Bytes make_name_directory(const std::vector<NamedBytes>& items, size_t name_field) {
    Bytes b;
    put_u32(b, uint32_t(items.size()));
    for (const NamedBytes& item : items) {
        put_name(b, item.name, name_field);
        put_u32(b, 0);  // offset, set below
    }
    for (size_t i = 0; i < items.size(); i++) {
        pad_to_4(b);
        // With a 12-byte name field and two items, data starts at 36; a 5-byte first item ends at
        // 41, so the second starts at 44, and that offset goes to byte 32.
        set_u32(b, 4 + i * (name_field + 4) + name_field, uint32_t(b.size()));
        put_bytes(b, *items[i].bytes);
    }
    return b;
}
