// The environment every test program runs in. CTest hands the discovered
// tests only the first entry of a list-valued ENVIRONMENT property, so each
// program fills in what is missing itself before main; a value set from
// outside is kept.
#include <cstdlib>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        setenv("ZEF_HEADLESS", "1", 0);
        setenv("ZEF_CLOCK", "virtual", 0);
        setenv("ZEF_DATA_DIR", ZEF_TEST_DATA_DIR, 0);
        setenv("ZEF_BIN_DIR", ZEF_TEST_BIN_DIR, 0);
        setenv("ZEF_SOURCE_DIR", ZEF_TEST_SOURCE_DIR, 0);
    }
} test_environment;

}  // namespace
