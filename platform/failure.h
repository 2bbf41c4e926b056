// Failures that tests ask of a stand-in's calls: after `after` calls that go
// through, the next `times` calls (every call when negative) fail.
#pragma once
#include <cstdint>

struct TestingFailure {
    int32_t result;
    int times;
    int after;
};

// The result the call gives instead of working, or 0; `otherwise` when no
// result was given.
inline int32_t testing_failure_take(TestingFailure& f, int32_t otherwise) {
    if (f.times == 0) return 0;
    if (f.after > 0) {
        f.after--;
        return 0;
    }
    if (f.times > 0) f.times--;
    return f.result ? f.result : otherwise;
}
