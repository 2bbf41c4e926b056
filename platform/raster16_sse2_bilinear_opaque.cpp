// raster16's bilinear affine kernels that draw opaque pixels, SSE2 build.
#include "platform/raster16_spans.h"

R16_KERNEL_UNIT_OUT(sse2_bilinear_opaque, TEX_BILINEAR, false, OUT_OPAQUE)
