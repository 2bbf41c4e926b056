// raster16's bilinear perspective kernels that draw blended pixels, SSE2 build.
#include "platform/raster16_spans.h"

R16_KERNEL_UNIT_OUT(sse2_bilinear_persp_blend, TEX_BILINEAR, true, OUT_BLEND)
