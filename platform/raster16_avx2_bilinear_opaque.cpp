// raster16's bilinear affine kernels that draw opaque pixels, AVX2 build:
// start-up selects them only where the processor runs AVX2.
#include "platform/raster16_spans.h"

R16_KERNEL_UNIT_OUT(avx2_bilinear_opaque, TEX_BILINEAR, false, OUT_OPAQUE)
