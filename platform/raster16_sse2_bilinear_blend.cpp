// raster16's bilinear affine kernels that draw blended pixels, SSE2 build.
#include "platform/raster16_spans.h"

R16_KERNEL_UNIT_OUT(sse2_bilinear_blend, TEX_BILINEAR, false, OUT_BLEND)
