// raster16's bilinear perspective kernels that draw stippled pixels, SSE2 build.
#include "platform/raster16_spans.h"

R16_KERNEL_UNIT_OUT(sse2_bilinear_persp_stipple, TEX_BILINEAR, true, OUT_STIPPLE)
