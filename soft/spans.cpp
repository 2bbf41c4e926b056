// The span routines' tables: the plain path, the vector paths built for
// several instruction sets, and the live table filled from the path and the
// set chosen.
#include "platform/cpuid.h"
#include "soft/spanwalk.h"

SpanParams span_params;
AffineFill affine_fill;

namespace {

const SpanRoutine plain_sets[2 * SPAN_KINDS] = {
    SPAN_SET(span_persp_plain_entry, span_ends_plain_entry, fill_affine_plain, true),
    SPAN_SET(span_persp_plain_entry, span_ends_plain_entry, fill_affine_plain, false),
};

const SpanRoutine* path_sets(SpanPath path) {
    switch (path) {
    case SPAN_PATH_PLAIN: return plain_sets;
    case SPAN_PATH_SSE2: return span_sets_sse2;
    case SPAN_PATH_SSE41: return span_sets_sse41;
    case SPAN_PATH_AVX2: return span_sets_avx2;
    default: return nullptr;
    }
}

// A path's rows routines of groups 0..7, the Pentium set's eight first;
// null for none.
const SpanRowsRoutine* path_rows(SpanPath path) {
    switch (path) {
    case SPAN_PATH_SSE2: return span_rows_sse2;
    case SPAN_PATH_SSE41: return span_rows_sse41;
    case SPAN_PATH_AVX2: return span_rows_avx2;
    default: return nullptr;
    }
}

constexpr uint32_t EDX_SSE2 = 1u << 26;
constexpr uint32_t ECX_SSE41 = 1u << 19;

// Whether the processor (as the identification reports it) has the
// instructions of the path and the system keeps their registers.
bool processor_runs(SpanPath path) {
    if (path == SPAN_PATH_PLAIN)
        return true;
    if (!cpu_id_flag_toggles())
        return false;
    CpuidRegs leaf1;
    cpu_cpuid(1, &leaf1);
    if (!(leaf1.edx & EDX_SSE2))
        return false;
    if (path == SPAN_PATH_SSE2)
        return true;
    if (!(leaf1.ecx & ECX_SSE41))
        return false;
    if (path == SPAN_PATH_SSE41)
        return true;
    return cpu_runs_avx2();
}

SpanPath span_path = SPAN_PATH_PLAIN;
int span_family6 = 0;
// The set last copied into SpanTable and its rows routines.
const SpanRoutine* live_set = plain_sets;
const SpanRowsRoutine* live_rows = nullptr;

}  // namespace

const char* const span_path_names[SPAN_PATHS] = {"plain", "sse2", "sse4.1", "avx2"};

// Until start-up chooses, the plain path's set of every processor that is
// not family 6.
SpanRoutine SpanTable[SPAN_KINDS] = {SPAN_SET(span_persp_plain_entry, span_ends_plain_entry, fill_affine_plain, true)};

bool span_path_runs(SpanPath path) {
    return path_sets(path) && processor_runs(path);
}

SpanPath span_path_of_processor() {
    SpanPath best = SPAN_PATH_PLAIN;
    for (int p = SPAN_PATH_PLAIN + 1; p < SPAN_PATHS; p++)
        if (span_path_runs(SpanPath(p)))
            best = SpanPath(p);
    return best;
}

const SpanRoutine* span_set(SpanPath path, int family6) {
    const SpanRoutine* sets = path_sets(path);
    return sets ? sets + (family6 ? SPAN_KINDS : 0) : nullptr;
}

bool select_span_path(SpanPath path) {
    if (!span_path_runs(path))
        return false;
    span_path = path;
    select_span_set(span_family6);
    return true;
}

SpanPath selected_span_path() {
    return span_path;
}

void select_span_set(int family6) {
    span_family6 = family6 ? 1 : 0;
    live_set = span_set(span_path, span_family6);
    const SpanRowsRoutine* rows = path_rows(span_path);
    live_rows = rows ? rows + (span_family6 ? SPAN_GROUP_AFFINE : 0) : nullptr;
    memcpy(SpanTable, live_set, sizeof SpanTable);
}

SpanRowsRoutine span_rows_of(int kind) {
    return live_rows && SpanTable[kind] == live_set[kind] ? live_rows[kind] : nullptr;
}
