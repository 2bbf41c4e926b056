// The view buffer for tests that draw: it lives in a small memory block,
// made once per test program and kept by every test after it.
#pragma once
#include <cstddef>
#include <iterator>

#include "main/app/memblock.h"
#include "main/app/viewbuf.h"

inline void ensure_view_buffer() {
    if (ViewBuffer) return;
    if (!memblock.base) {
        memblock.units = 64;
        init_memblock();
    }
    alloc_view_buffer();
}

// Lets the run-length decoders read a test's own bytes, as if they were the
// current bundle; returns their start.
inline const uint8_t* rle_readable(const void* bytes, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    set_rle_source(RLE_IN_BUNDLE, p, uint32_t(n), "TEST.BNI");
    return p;
}
template <class Bytes>
const uint8_t* rle_readable(const Bytes& b) {
    return rle_readable(std::data(b), std::size(b) * sizeof *std::data(b));
}
