// raster16's untextured kernels, AVX2 build: start-up selects them only
// where the processor runs AVX2.
#include "platform/raster16_spans.h"

R16_KERNEL_UNIT(avx2_untextured, TEX_NONE, false)
