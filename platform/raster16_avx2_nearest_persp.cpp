// raster16's nearest-filtered perspective kernels, AVX2 build: start-up selects them only
// where the processor runs AVX2.
#include "platform/raster16_spans.h"

R16_KERNEL_UNIT(avx2_nearest_persp, TEX_NEAREST, true)
