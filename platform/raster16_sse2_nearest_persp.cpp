// raster16's nearest-filtered perspective kernels, SSE2 build.
#include "platform/raster16_spans.h"

R16_KERNEL_UNIT(sse2_nearest_persp, TEX_NEAREST, true)
