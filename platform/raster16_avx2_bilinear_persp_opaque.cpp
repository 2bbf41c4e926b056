// raster16's bilinear perspective kernels that draw opaque pixels, AVX2 build:
// start-up selects them only where the processor runs AVX2.
#include "platform/raster16_spans.h"

R16_KERNEL_UNIT_OUT(avx2_bilinear_persp_opaque, TEX_BILINEAR, true, OUT_OPAQUE)
