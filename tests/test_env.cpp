// The environment every test program runs in. CTest hands the discovered
// tests only the first entry of a list-valued ENVIRONMENT property, so each
// program fills in what is missing itself before main; a value set from
// outside is kept.
#include <gtest/gtest.h>

#include <cstdio>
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

// Death tests run their child in a fresh run of the program ("threadsafe"),
// so a child starts from the state a test run alone has, not from whatever
// the tests before it in a whole run left behind (an open view buffer and
// text table make a fatal error wait on its error screen). Set from a global
// environment: gtest, linked statically, sets its flags after this file's
// statics, so a static initializer's value would be overwritten.
struct DeathTestStyle : testing::Environment {
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // A child has the runner's first line still in its buffer; a test
        // that points standard output at standard error would read it as
        // what the dying statement printed.
        fflush(stdout);
    }
};
testing::Environment* const death_test_style = testing::AddGlobalTestEnvironment(new DeathTestStyle);

}  // namespace
