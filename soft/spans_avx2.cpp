// The span routines built for AVX2 (the build gives this file the flags).
#if defined(__AVX2__)
#define SPAN_VECTOR_SETS span_sets_avx2
#define SPAN_VECTOR_ROWS span_rows_avx2
#include "soft/spanvec.h"
#else
#include "soft/spanwalk.h"
const SpanRoutine* const span_sets_avx2 = nullptr;
const SpanRowsRoutine* const span_rows_avx2 = nullptr;
#endif
