// The program's start-up services as game_d3d brings them up, on a copy of
// the sample data; once per test program.
#pragma once
#include "tests/support/programs.h"
#include "tests/support/services.h"

struct Services3d {
    SampleDataCopy data;
    Services3d() {
        testing_use_dirs(data.dir, data.config);
        if (!start_services()) abort();
    }
};

inline Services3d& services3d() {
    static Services3d* s = new Services3d();
    return *s;
}
