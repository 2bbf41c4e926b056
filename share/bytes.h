// Little-endian fields read from file bytes or packed records, at any
// alignment: the data files and the game space's records are packed, so a
// plain pointer cast would be a misaligned load.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

inline uint32_t blob_u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t blob_u32(const uint8_t* p) { return blob_u16(p) | blob_u16(p + 2) << 16; }
inline int16_t blob_i16(const uint8_t* p) { return int16_t(blob_u16(p)); }
inline int32_t blob_i32(const uint8_t* p) { return int32_t(blob_u32(p)); }
inline float blob_f32(const uint8_t* p) {
    uint32_t bits = blob_u32(p);
    float v;
    memcpy(&v, &bits, 4);
    return v;
}
// n floats from p are finite: positions and headings from a file end in the
// view's float-to-integer conversions, where no number and infinity are
// undefined.
inline bool blob_floats_finite(const uint8_t* p, uint64_t n) {
    for (uint64_t i = 0; i < n; i++)
        if (!std::isfinite(blob_f32(p + 4 * i))) return false;
    return true;
}
