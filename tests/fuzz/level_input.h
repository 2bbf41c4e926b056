// Shared by the level-file fuzz targets: an input whose first byte is odd is
// taken as patches (u16 offset, u8 value) to a sample file, so the fuzzer
// also reaches the checks past a valid header; the bytes then go into level
// memory as the loader puts them, with one zero byte after them. Also the
// test that byte ranges (models used in place) share no byte.
#pragma once
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "main/app/memblock.h"
#include "tools/zefdata/bytes.h"

inline uint8_t* level_input(const uint8_t* data, size_t size, const Bytes& sample, uint32_t* length) {
    Bytes input;
    if (size && (data[0] & 1)) {
        input = sample;
        for (size_t i = 1; i + 3 <= size; i += 3) input[(data[i] | data[i + 1] << 8) % input.size()] = data[i + 2];
    } else {
        input.assign(data, data + size);
    }
    clear_level_mem();
    uint8_t* blob = static_cast<uint8_t*>(alloc_level_mem(uint32_t(input.size()) + 1));
    // An empty vector's data() may be null, which memcpy never takes.
    if (!input.empty()) memcpy(blob, input.data(), input.size());
    blob[input.size()] = 0;
    *length = uint32_t(input.size());
    return blob;
}

// True when no two of the ranges [first, second) share a byte.
template <class T>
inline bool spans_apart(const std::vector<std::pair<T, T>>& spans) {
    for (size_t i = 0; i < spans.size(); i++)
        for (size_t k = i + 1; k < spans.size(); k++)
            if (spans[i].first < spans[k].second && spans[k].first < spans[i].second) return false;
    return true;
}
