/*
 * Flattens path points into a byte record, and turns a byte buffer into decimal text lines.
 */
#include "tools/zefdata/alpath.h"

Bytes path_record(const std::vector<PathKey>& points) {
    Bytes b;
    put_u32(b, uint32_t(points.size()));
    for (const PathKey& p : points) {
        put_i32(b, p.time);
        for (float v : p.position) put_f32(b, v);
        for (float v : p.tangent_in) put_f32(b, v);
        for (float v : p.tangent_out) put_f32(b, v);
    }
    return b;
}

std::string bytes_as_data(const Bytes& b) {
    std::string s;
    // Sixteen values a line: 20 bytes give a line of 16 and one of 4.
    for (size_t i = 0; i < b.size(); i += 16) {
        s += ".u8";
        for (size_t j = i; j < b.size() && j < i + 16; j++) s += " " + std::to_string(unsigned(b[j]));
        s += "\n";
    }
    return s;
}
