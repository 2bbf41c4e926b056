// The span routines built for SSE2 (the build gives this file the flags).
#if defined(__SSE2__)
#define SPAN_VECTOR_SETS span_sets_sse2
#define SPAN_VECTOR_ROWS span_rows_sse2
#include "soft/spanvec.h"
#else
#include "soft/spanwalk.h"
const SpanRoutine* const span_sets_sse2 = nullptr;
const SpanRowsRoutine* const span_rows_sse2 = nullptr;
#endif
