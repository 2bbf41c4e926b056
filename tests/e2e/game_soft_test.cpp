// game_soft itself on the sample data: headless, on the virtual clock, ended
// by the window's close the platform posts after a number of pump passes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/programs.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/zefcfg.h"

namespace {

// Each test runs the real program on its own SampleDataCopy, after changing a data file, an option
// word or an environment variable, and judges it from outside by exit code, error text and the
// files it leaves. Where a test runs the program more than once, the runs share that copy, so
// files left or added earlier are still there and the order of the steps matters. The constant is
// what remains of exit code 999 when a parent process sees just its low eight bits: 999 - 3 * 256
// = 231.
constexpr int EXIT_999 = 999 & 0xFF;

TEST(GameSoft, StartsRunsAndEndsWhenTheWindowCloses) {
    SampleDataCopy data;
    ProgramRun r = run_program("game_soft", data, {}, 30);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    // With no development switch given, a normal run must leave no log behind, besides printing
    // nothing.
    EXPECT_FALSE(data.exists("debug.err"));
}

TEST(GameSoft, OptionWordsAndUnknownWordsDoNotStopIt) {
    SampleDataCopy data;
    ProgramRun r = run_program("game_soft", data, {"junk", "-nosound", "-nowait", "-nocheck", "-flagsL"}, 30);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(GameSoft, WithoutTheTextTableItStopsWithCode1) {
    SampleDataCopy data;
    std::filesystem::remove(data.path("MISC/ZEFFONT.FTI"));
    ProgramRun r = run_program("game_soft", data, {}, 30);
    EXPECT_EQ(r.exit_code, 1);
    // The whole error text is compared, so any further output on the error stream also fails the
    // test.
    EXPECT_EQ(r.err, "Error opening MISC\\ZEFFONT.FTI - check manual\n");
}

TEST(GameSoft, TheLanguageLetterNamesTheTextTable) {
    SampleDataCopy data;
    ProgramRun r = run_program("game_soft", data, {}, 30, {{"zef_language", "Q"}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Error opening MISC\\FONTQ.FTI - check manual\n");
    r = run_program("game_soft", data, {"-langG"}, 30);
    EXPECT_EQ(r.err, "Error opening MISC\\FONTG.FTI - check manual\n");
    // This copy has to come after the first run with Q, which relies on FONTQ.FTI being absent.
    // The same setting then succeeds, which shows that the file alone made the difference.
    std::filesystem::copy_file(data.path("MISC/ZEFFONT.FTI"), data.path("MISC/FONTQ.FTI"));
    r = run_program("game_soft", data, {}, 30, {{"zef_language", "Q"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Anything but a letter or a digit is no language letter.
    for (const char* lang : {"/etc/passwd", "..", "%s", "\\x"}) {
        r = run_program("game_soft", data, {}, 30, {{"zef_language", lang}});
        EXPECT_EQ(r.exit_code, 0) << lang << ": " << r.err;
    }
}

TEST(GameSoft, ADamagedDataFileStopsWithCode999AndItsMessage) {
    SampleDataCopy data;
    Bytes pack;
    ASSERT_TRUE(read_file(data.path("MISC/OPTIONS.BNI"), &pack));
    set_u32(pack, 4, 0x0FFFFFFF);  // the directory's count, far past the bytes
    ASSERT_TRUE(write_file(data.path("MISC/OPTIONS.BNI"), pack));
    ProgramRun r = run_program("game_soft", data, {}, 30);
    // Compared with 231, since the full 999 does not survive in the exit status.
    EXPECT_EQ(r.exit_code, EXIT_999);
    EXPECT_NE(r.err.find("Error in data in MISC\\OPTIONS.BNI"), std::string::npos) << r.err;
}

TEST(GameSoft, TheDebugLogIsWrittenOnlyInDevelopmentMode) {
    SampleDataCopy data;
    // A key binding out of range: logged, the game goes on.
    std::string cfg = read_host_file(data.path("ZEF.CFG")) + "KeyLeft = 999\n";
    ASSERT_TRUE(write_text_file(data.path("ZEF.CFG"), cfg));
    ProgramRun r = run_program("game_soft", data, {}, 30);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // This must be checked before the development run below, whose debug.err would stay in the
    // shared copy.
    EXPECT_FALSE(data.exists("debug.err"));
    r = run_program("game_soft", data, {}, 30, {{"zef_development", ""}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(data.exists("debug.err"));
    EXPECT_NE(read_host_file(data.path("debug.err")).find("KeyLeft"), std::string::npos);
    EXPECT_EQ(r.out, "Debug error messages in debug.err file\n");
    // The option word does the same, and each run starts a new log.
    r = run_program("game_soft", data, {"-develop"}, 30);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string log = read_host_file(data.path("debug.err"));
    // Equal first and last positions mean there is no second entry. A log carried over from the
    // run before would put its KeyLeft line ahead of this run's.
    EXPECT_EQ(log.find("KeyLeft"), log.rfind("KeyLeft")) << log;
}

TEST(GameSoft, TheContinueSaveIsDeletedAtExit) {
    SampleDataCopy data;
    ASSERT_TRUE(write_file(data.path("SAVES/LASTGAME.SAV"), Bytes(64, 7)));
    // The second save has the same bytes as the first, so its survival shows that the deletion
    // goes by file name and spares the rest of the folder.
    ASSERT_TRUE(write_file(data.path("SAVES/MINE.SAV"), Bytes(64, 7)));
    ProgramRun r = run_program("game_soft", data, {}, 30);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(data.exists("SAVES/LASTGAME.SAV"));
    EXPECT_TRUE(data.exists("SAVES/MINE.SAV"));
}

TEST(GameSoft, AnOldProcessorStillStarts) {
    SampleDataCopy data;
    for (const char* id : {"4", "0x10004", "0x0605", "0x0706", "0x20705"}) {
        ProgramRun r = run_program("game_soft", data, {}, 30, {{"ZEF_CPU_ID", id}});
        EXPECT_EQ(r.exit_code, 0) << id << ": " << r.err;
    }
    // The speed gate stops a title song that never started.
    ProgramRun r = run_program("game_soft", data, {"-nosound"}, 30, {{"ZEF_CPU_ID", "4"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
