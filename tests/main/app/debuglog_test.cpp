/*
 * Exercises the debug log, the error report and the fatal exits by looking at what reaches the log
 * file, the standard streams and the exit code. Messages are appended to debug.err only in
 * development mode, and debug_log_count rises with each line written, which later decides whether
 * the exit line is printed. That counter and game_state are shared by the whole process, so tests
 * compare against a starting count or set the value they need.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <string>

#include "main/app/debuglog.h"
#include "main/app/winmain.h"
#include "tests/main/app/applog.h"

namespace {

TEST(DebugLog, LinesAreAppendedInDevelopmentMode) {
    AppLogDir logdir("debuglog");
    int count = debug_log_count;
    log_debug_error("first");
    log_debug_errorf("second %d %s", 2, "x");
    EXPECT_EQ(logdir.log(), "first\nsecond 2 x\n");
    EXPECT_EQ(debug_log_count, count + 2);
    EXPECT_EQ(capture_fd(1, [] { report_debug_log(); }), "Debug error messages in debug.err file\n");
}

TEST(DebugLog, NothingOutsideDevelopmentMode) {
    AppLogDir logdir("debuglog");
    game_state.development_mode = 0;
    int count = debug_log_count;
    log_debug_error("lost");
    log_debug_errorf("lost %d", 1);
    EXPECT_NE(access((logdir.dir + "/debug.err").c_str(), F_OK), 0);
    EXPECT_EQ(debug_log_count, count);
}

TEST(DebugLog, ExitLineOnlyAfterSomethingWasLogged) {
    int saved = debug_log_count;
    // The counter carries over from earlier tests in the process, so the case without a log needs
    // it forced to zero.
    debug_log_count = 0;
    EXPECT_EQ(capture_fd(1, [] { report_debug_log(); }), "");
    debug_log_count = saved;
}

TEST(DebugLog, DeleteRemovesTheOldLogInAnyMode) {
    AppLogDir logdir("debuglog");
    log_debug_error("old run");
    ASSERT_EQ(logdir.log(), "old run\n");
    game_state.development_mode = 0;
    delete_debug_log();
    EXPECT_NE(access((logdir.dir + "/debug.err").c_str(), F_OK), 0);
    delete_debug_log();  // no file: nothing happens
}

TEST(DebugLog, FormattedLinesAreBounded) {
    AppLogDir logdir("debuglog");
    std::string big(2000, 'a');
    log_debug_errorf("%s", big.c_str());
    // 2000 characters are cut to 511, and the newline is added after the cut, so it survives.
    EXPECT_EQ(logdir.log(), std::string(511, 'a') + "\n");
}

TEST(DebugLog, AnUnwritableLogLosesTheMessage) {
    AppLogDir logdir("debuglog");
    ASSERT_EQ(mkdir((logdir.dir + "/debug.err").c_str(), 0755), 0);  // a folder in the file's place
    int count = debug_log_count;
    log_debug_error("lost");
    // The count follows lines written, not calls, so a log that cannot be opened leaves it alone.
    EXPECT_EQ(debug_log_count, count);
}

TEST(DebugLog, ReportErrorReachesStandardError) {
    AppLogDir logdir("debuglog");
    EXPECT_EQ(capture_fd(2, [] { report_error("Something broke"); }), "Something broke\n");
    EXPECT_EQ(logdir.log(), "") << "a report is shown, not logged";
}

TEST(DebugLog, FatalFamilyStopsWith999) {
    AppLogDir logdir("debuglog");
    struct Case {
        void (*call)();
        const char* text;
    } cases[] = {
        {[] { fatal_open_error("LEVELS\\LEVEL1.DTI"); }, "Error opening/accessing LEVELS.LEVEL1.DTI"},
        {[] { fatal_find_error("SND_PUSH"); }, "Error finding SND_PUSH"},
        {[] { fatal_data_error("MISC\\ZEFFONT.FTI"); }, "Error in data in MISC.ZEFFONT.FTI"},
        {[] { fatal_error("3 Cooridors not allowed for arena"); }, "3 Cooridors not allowed for arena"},
    };
    // Each call runs in a child process, since it ends the program. The expected text is a regular
    // expression, in which the dot after LEVELS or MISC matches the backslash.
    for (const Case& c : cases) EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(EXIT_999), c.text);
}

TEST(DebugLog, FatalMessagesAreCutAt512Bytes) {
    static std::string name(3000, 'n');
    // The prefix takes 17 characters, which leaves 494 for the name: 17 + 494 = 511. Standard
    // output is joined to standard error so that the anchored pattern would also catch a stray
    // exit line.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            debug_log_count = 0;
            fatal_data_error(name.c_str());
        },
        ::testing::ExitedWithCode(EXIT_999), "^Error in data in n{494}\n$");
}

TEST(DebugLog, FatalStopReportsTheLog) {
    AppLogDir logdir("debuglog");
    EXPECT_EXIT(
        {
            log_debug_error("before the stop");
            dup2(2, 1);  // the exit line goes to standard output
            fatal_error("stop");
        },
        ::testing::ExitedWithCode(EXIT_999), "stop\nDebug error messages in debug.err file\n");
    // The child's counter is lost with it, but its file remains for the parent to read.
    EXPECT_EQ(logdir.log(), "before the stop\n");
}

TEST(DebugLog, MatherrLogsOnlyInDebugModeAndAlwaysReturnsOne) {
    AppLogDir logdir("debuglog");
    MathException e{1, "sqrt", -4.0, 0.0, 0.0};
    int saved = game_state.debug_mode;
    game_state.debug_mode = 0;
    EXPECT_EQ(matherr(&e), 1);
    EXPECT_EQ(logdir.log(), "");
    game_state.debug_mode = 1;
    EXPECT_EQ(matherr(&e), 1);
    MathException big{3, "pow", 10.0, 400.0, 1.5e300};
    EXPECT_EQ(matherr(&big), 1);
    EXPECT_EQ(logdir.log(), "matherr: 1 sqrt(-4,0)->0\nmatherr: 3 pow(10,400)->1.5e+300\n");
    game_state.debug_mode = saved;
}

}  // namespace
