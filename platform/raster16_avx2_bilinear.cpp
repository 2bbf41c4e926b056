// raster16's bilinear affine kernels, AVX2 build: start-up selects them only
// where the processor runs AVX2.
#include "platform/raster16_spans.h"

R16_KERNEL_UNIT(avx2_bilinear, TEX_BILINEAR, false)
