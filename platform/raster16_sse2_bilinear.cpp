// raster16's bilinear affine kernels, SSE2 build.
#include "platform/raster16_spans.h"

R16_KERNEL_UNIT(sse2_bilinear, TEX_BILINEAR, false)
