// The span routines built for SSE4.1 (the build gives this file the flags).
#if defined(__SSE4_1__)
#define SPAN_VECTOR_SETS span_sets_sse41
#define SPAN_VECTOR_ROWS span_rows_sse41
#include "soft/spanvec.h"
#else
#include "soft/spanwalk.h"
const SpanRoutine* const span_sets_sse41 = nullptr;
const SpanRowsRoutine* const span_rows_sse41 = nullptr;
#endif
