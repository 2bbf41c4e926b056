// A step that may loop for ever must fail its test, not stop the suite: the
// statement runs first in a forked child under an alarm, and only once it has
// returned there does it run again in the test, which then checks what it did.
// The child ends with _Exit, so it removes the folders it made (a fresh run
// of the program sets its test up again) itself.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/testing.h"

#define ASSERT_RETURNS_WITHIN(seconds, statement)                                                     \
    do {                                                                                              \
        ASSERT_EXIT(                                                                                  \
            {                                                                                         \
                alarm(seconds);                                                                       \
                statement;                                                                            \
                testing_remove_temp_dirs();                                                           \
                std::_Exit(0);                                                                        \
            },                                                                                        \
            testing::ExitedWithCode(0), "")                                                           \
            << "still running after " << (seconds) << " s";                                          \
        statement;                                                                                    \
    } while (0)
