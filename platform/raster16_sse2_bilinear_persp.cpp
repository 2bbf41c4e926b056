// raster16's bilinear perspective kernels, SSE2 build.
#include "platform/raster16_spans.h"

R16_KERNEL_UNIT(sse2_bilinear_persp, TEX_BILINEAR, true)
