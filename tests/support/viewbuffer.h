// The view buffer for tests that draw: it lives in a small memory block,
// made once per test program and kept by every test after it.
#pragma once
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
