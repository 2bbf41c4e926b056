// Alien path records: a u32 point count, then 40-byte points (i32 time,
// position, incoming tangent, outgoing tangent).
#pragma once
#include <vector>
#include "tools/zefdata/bytes.h"

struct PathKey {
    int32_t time;
    float position[3];
    float tangent_in[3];
    float tangent_out[3];
};

Bytes path_record(const std::vector<PathKey>& points);
// The record as assembler data items (".u8 ..." lines), for a script's data area.
std::string bytes_as_data(const Bytes& b);
