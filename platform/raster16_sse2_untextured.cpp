// raster16's untextured kernels, SSE2 build.
#include "platform/raster16_spans.h"

R16_KERNEL_UNIT(sse2_untextured, TEX_NONE, false)
