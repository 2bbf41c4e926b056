// The arena traces this test program made (all of them pass through the
// counter of goto_test.cpp), and a switch that makes every trace a hit.
#pragma once
#include <vector>
#include "main/render/maths.h"

struct TraceCount {
    int calls = 0;
    bool refuse_all = false;
    std::vector<Vector> ends;
};
extern TraceCount trace_count;
