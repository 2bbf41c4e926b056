// raster16's nearest-filtered affine kernels, SSE2 build.
#include "platform/raster16_spans.h"

R16_KERNEL_UNIT(sse2_nearest, TEX_NEAREST, false)
