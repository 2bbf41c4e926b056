// raster16's span routines built for AVX2 (this file alone is compiled for
// it); start-up selects them only where the processor runs AVX2.
#include "platform/raster16_spans.h"

r16_spans::Kernel r16_spans::avx2_kernel(const Ctx& cx, R16PixelFormat format) { return pick_kernel(cx, format); }
