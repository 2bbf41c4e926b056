// raster16's bilinear affine kernels that draw stippled pixels, SSE2 build.
#include "platform/raster16_spans.h"

R16_KERNEL_UNIT_OUT(sse2_bilinear_stipple, TEX_BILINEAR, false, OUT_STIPPLE)
