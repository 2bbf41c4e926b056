/*
 * Checks the layer that lets code written for Windows paths, file searches and millisecond time
 * run on a POSIX host. The file tests work from both sides: one side goes through the win_
 * functions with backslashes and arbitrary case, the other looks at the real folder with plain
 * host calls, so a wrong translation cannot hide itself. The clock tests share one process-wide
 * clock, so each sets its own start, and those that leave the virtual clock switch back to it at
 * the end.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "platform/testing.h"
#include "platform/win32.h"

// An ASSERT in a helper only leaves the helper, and needs it to return void; the test that called
// it goes on.
static void host_write(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Returns a marker for a file that cannot be opened, so that a missing file and an empty one
// compare differently.
static std::string host_read(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    std::string s;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

static std::string game_read(const char* game_path) {
    FILE* f = win_fopen(game_path, "rb");
    if (!f) return "<missing>";
    std::string s;
    // Has to be an int: stored in a char, the byte 0xFF could be taken for EOF and cut the file
    // short.
    int c;
    while ((c = fgetc(f)) != EOF) s.push_back(char(c));
    fclose(f);
    return s;
}

static bool game_write(const char* game_path, const char* mode, const std::string& bytes) {
    FILE* f = win_fopen(game_path, mode);
    if (!f) return false;
    fwrite(bytes.data(), 1, bytes.size(), f);
    // Buffered bytes may reach the disk only on closing, so the result of fclose is part of the
    // answer.
    return fclose(f) == 0;
}

static std::string mapped(const char* game_path) {
    char out[4096];
    return win_map_path(game_path, out, sizeof out) ? std::string(out) : "<too long>";
}

// Names in a host folder, sorted, to check that no second spelling appeared.
static std::vector<std::string> host_names(const std::string& dir) {
    std::vector<std::string> names;
    std::string pattern = dir + "/*";
    WinFindData fd;
    WinFind* h = win_find_first(pattern.c_str(), &fd);
    if (!h) return names;
    // win_find_first has already filled fd with the first entry, so it is used before asking for
    // the next one.
    do names.emplace_back(fd.name);
    while (win_find_next(h, &fd));
    win_find_close(h);
    return names;
}

// Gives each test an empty game folder and a separate configuration folder. Paths without a drive
// and those on D: lead to the first, paths on C: to the second.
class Win32Files : public ::testing::Test {
protected:
    std::string root, cfg;
    void SetUp() override {
        root = testing_temp_dir("files");
        cfg = testing_temp_dir("cfg");
        testing_use_dirs(root, cfg);
    }
    void TearDown() override { testing_use_default_config_dir(); }
};

TEST_F(Win32Files, MapsSeparatorsDrivesAndCase) {
    ASSERT_EQ(mkdir((root + "/DATA").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((root + "/DATA/Level1").c_str(), 0777), 0);
    host_write(root + "/DATA/Level1/level1.DTI", "x");
    host_write(cfg + "/zef.cfg", "y");
    // Expected results without a leading slash are relative to the game folder. Each existing part
    // takes the spelling found on disk, repeated separators shrink to one, and a trailing
    // separator is kept. An absolute host path stays absolute but still has its case corrected.
    struct Case {
        std::string game, host;
    } cases[] = {
        {"data\\LEVEL1\\LEVEL1.dti", "DATA/Level1/level1.DTI"},
        {"DATA/level1/", "DATA/Level1/"},
        {"data\\\\level1\\\\", "DATA/Level1/"},
        {"DATA\\NEW\\Level1\\x.txt", "DATA/NEW/Level1/x.txt"},   // missing parts keep their spelling
        {"D:\\data\\level1", "DATA/Level1"},
        {"D:\\", "."},
        {"C:\\ZEF.CFG", cfg + "/zef.cfg"},
        {"c:ZEF.CFG", cfg + "/zef.cfg"},
        {"C:\\SAVES\\", cfg + "/SAVES/"},
        {"C:", cfg},
        {root + "/data\\level1", root + "/DATA/Level1"},
        {".\\Data\\..\\data", "./DATA/../DATA"},
    };
    for (const Case& c : cases) EXPECT_EQ(mapped(c.game.c_str()), c.host) << c.game;

    // The mapped name has 22 characters and needs 23 bytes with its terminator, so the call must
    // fail and not return a shortened path.
    char small[8];
    EXPECT_FALSE(win_map_path("DATA\\LEVEL1\\LEVEL1.DTI", small, sizeof small));
    std::string huge(5000, 'a');
    EXPECT_EQ(win_fopen(huge.c_str(), "wb"), nullptr);
}

TEST_F(Win32Files, OpensWithoutCase) {
    ASSERT_EQ(mkdir((root + "/Scratch").c_str(), 0777), 0);
    // The length is given because the data contains a zero byte, at which the plain constructor
    // would stop.
    std::string bytes("MTO\0\r\n\x01\xff", 8);
    host_write(root + "/Scratch/TLEVEL.mto", bytes);
    EXPECT_EQ(game_read("SCRATCH\\tlevel.MTO"), bytes);
    EXPECT_EQ(game_read("scratch\\TLEVEL.MTO"), bytes);
    FILE* t = win_fopen("SCRATCH\\TLEVEL.MTO", "rt");   // text mode keeps the bytes; readers handle CR LF
    ASSERT_NE(t, nullptr);
    char buf[16];
    EXPECT_EQ(fread(buf, 1, sizeof buf, t), bytes.size());
    fclose(t);
    EXPECT_EQ(win_fopen("SCRATCH\\TLEVEL.MTX", "rb"), nullptr);
}

// On a host that tells case apart, opening the name as written would create a second file beside
// the first. Both calls must find TLEVEL.mto: "wb" empties it and writes "new", then "at" adds
// "+more".
TEST_F(Win32Files, CreateAndAppendReplaceTheFileInAnotherCase) {
    ASSERT_EQ(mkdir((root + "/SCRATCH").c_str(), 0777), 0);
    host_write(root + "/SCRATCH/TLEVEL.mto", "old bytes");
    ASSERT_TRUE(game_write("scratch\\TLEVEL.MTO", "wb", "new"));
    ASSERT_TRUE(game_write("Scratch\\tlevel.Mto", "at", "+more"));
    EXPECT_EQ(host_read(root + "/SCRATCH/TLEVEL.mto"), "new+more");
    EXPECT_EQ(host_names(root + "/SCRATCH"), std::vector<std::string>{"TLEVEL.mto"});
    EXPECT_EQ(host_names(root), std::vector<std::string>{"SCRATCH"});
}

TEST_F(Win32Files, WritingCreatesMissingFolders) {
    ASSERT_TRUE(game_write("SAVES\\SLOT1\\GAME1.SAV", "wb", "save"));
    EXPECT_EQ(host_read(root + "/SAVES/SLOT1/GAME1.SAV"), "save");
    // later names in another case find the folders made above
    ASSERT_TRUE(game_write("saves\\slot1\\game2.sav", "wb", "two"));
    EXPECT_EQ(host_names(root + "/SAVES/SLOT1"), (std::vector<std::string>{"GAME1.SAV", "game2.sav"}));

    // the configuration folder itself may not exist yet
    std::string fresh = cfg + "/not/yet";
    testing_use_dirs("", fresh);
    // Two folder levels are missing here, and opening for writing makes both.
    ASSERT_TRUE(game_write("C:\\ZEF.CFG", "wt", "hduse 2\r\n"));
    EXPECT_EQ(host_read(fresh + "/ZEF.CFG"), "hduse 2\r\n");

    EXPECT_EQ(win_fopen("NOPE\\X.DAT", "rb"), nullptr);
    // The failed read above must leave no trace, so the folder it named is looked up next.
    WinFileInfo info;
    EXPECT_FALSE(win_stat("NOPE", &info)) << "reading never creates folders";
}

TEST_F(Win32Files, MkdirRemoveAndRenameWithoutCase) {
    ASSERT_EQ(mkdir((root + "/SAVES").c_str(), 0777), 0);
    // Asking for a folder that already exists in another case counts as success and adds no second
    // spelling.
    EXPECT_TRUE(win_mkdir("Saves"));
    EXPECT_TRUE(win_mkdir("saves\\"));
    EXPECT_TRUE(win_mkdir("SCRATCH\\DEEP\\ER"));
    EXPECT_EQ(host_names(root), (std::vector<std::string>{"SAVES", "SCRATCH"}));
    EXPECT_EQ(host_names(root + "/SCRATCH/DEEP"), std::vector<std::string>{"ER"});
    host_write(root + "/SAVES/plain", "f");
    EXPECT_FALSE(win_mkdir("SAVES\\PLAIN")) << "a file is not a folder";

    host_write(root + "/SAVES/a.TMP", "fresh");
    host_write(root + "/SAVES/b.DAT", "stale");
    // Renaming onto an existing file replaces it. The target keeps its spelling on disk, b.DAT,
    // and takes the contents of the source.
    EXPECT_EQ(win_rename("saves\\A.tmp", "SAVES\\B.dat"), 0);
    EXPECT_EQ(host_names(root + "/SAVES"), (std::vector<std::string>{"b.DAT", "plain"}));
    EXPECT_EQ(host_read(root + "/SAVES/b.DAT"), "fresh");
    EXPECT_EQ(win_rename("SAVES\\B.DAT", "OTHER\\B.DAT"), 0) << "the target's folders are made";
    EXPECT_EQ(host_read(root + "/OTHER/B.DAT"), "fresh");

    EXPECT_EQ(win_remove("other\\b.dat"), 0);
    EXPECT_EQ(host_names(root + "/OTHER"), std::vector<std::string>{});
    EXPECT_NE(win_remove("other\\b.dat"), 0);
    EXPECT_NE(win_rename("SAVES\\GONE", "SAVES\\X"), 0);
}

TEST_F(Win32Files, StatAndFileTimesRoundTrip) {
    host_write(root + "/Copy.Bin", "12345");
    // The two times differ, so swapping them anywhere on the way would show. They are set after
    // the file is written, because a write changes the modification time.
    const int64_t atime = 1000000000, mtime = 946684800;
    ASSERT_TRUE(win_set_file_times("COPY.BIN", atime, mtime));
    WinFileInfo info;
    ASSERT_TRUE(win_stat("copy.bin", &info));
    EXPECT_TRUE(info.is_regular);
    EXPECT_FALSE(info.is_dir);
    EXPECT_FALSE(info.is_link);
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.mtime, mtime);
    EXPECT_EQ(info.atime, atime);
    struct stat st;
    ASSERT_EQ(stat((root + "/Copy.Bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, mtime) << "the real file carries the time";

    ASSERT_EQ(mkdir((root + "/Dir").c_str(), 0777), 0);
    ASSERT_TRUE(win_stat("DIR", &info));
    EXPECT_TRUE(info.is_dir);
    EXPECT_FALSE(info.is_regular);
    // The link is described itself, not the file it points to, so is_link is set and is_regular is
    // not, although its target is a regular file.
    ASSERT_EQ(symlink("Copy.Bin", (root + "/Link").c_str()), 0);
    ASSERT_TRUE(win_stat("link", &info));
    EXPECT_TRUE(info.is_link);
    EXPECT_FALSE(info.is_regular);

    EXPECT_FALSE(win_stat("missing.bin", &info));
    EXPECT_FALSE(win_set_file_times("missing.bin", atime, mtime));
}

TEST_F(Win32Files, ConfigurationFolderFollowsXdgConfigHome) {
    // Drops the folder set by the fixture, so that C: is worked out from the environment again.
    testing_use_default_config_dir();
    const char* old_xdg = getenv("XDG_CONFIG_HOME");
    const char* old_home = getenv("HOME");
    // Copied before the first setenv, which may invalidate the pointers from getenv. After this
    // the old pointers serve only to tell whether a variable was set.
    std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
    struct Case {
        const char* xdg;   // null: unset
        std::string expect;
    } cases[] = {
        {"/xdg/conf", "/xdg/conf/zef/ZEF.CFG"},
        {"/xdg/conf/", "/xdg/conf/zef/ZEF.CFG"},
        {nullptr, root + "/.config/zef/ZEF.CFG"},
        {"", root + "/.config/zef/ZEF.CFG"},
        {"relative/conf", root + "/.config/zef/ZEF.CFG"},   // only absolute values count
    };
    setenv("HOME", root.c_str(), 1);
    // The variables change between cases, so the folder must be worked out again for each mapping
    // and not remembered from the first.
    for (const Case& c : cases) {
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(mapped("C:\\ZEF.CFG"), c.expect) << (c.xdg ? c.xdg : "(unset)");
    }
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(game_write("C:\\SAVES\\GAME1.SAV", "wb", "s"));
    EXPECT_EQ(host_read(root + "/.config/zef/SAVES/GAME1.SAV"), "s");
    EXPECT_STREQ(win_getenv("HOME"), root.c_str());
    EXPECT_EQ(win_getenv("ZEF_SURELY_NOT_SET_ANYWHERE"), nullptr);

    // XDG_CONFIG_HOME is already unset at this point, so it needs restoring only if it had a
    // value. HOME was replaced and has to be either restored or removed.
    if (old_xdg) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    if (old_home)
        setenv("HOME", saved_home.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST(Win32Search, PatternsMatchWithoutCase) {
    // A question mark stands for exactly one character, so LEVEL?.DTI refuses both LEVEL.DTI and
    // LEVEL10.DTI. A pattern must cover the name to its end, which is why *.MTO refuses
    // tlevel.mto.bak. A final ".*" also accepts a name with no dot, as in TLEVEL.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "TLEVEL.MTO", true},
        {"*.*", "README", true},   // "*.*" takes names without an extension
        {"*.*", ".hidden", true},
        {"*", "anything.at.all", true},
        {"*.MTO", "tlevel.mto", true},
        {"*.MTO", "tlevel.mti", false},
        {"*.MTO", "tlevel.mto.bak", false},
        {"TLEVEL.*", "tlevel.dti", true},
        {"TLEVEL.*", "TLEVEL", true},
        {"TLEVEL.*", "TLEVEL2.DTI", false},
        {"LEVEL?.DTI", "level5.dti", true},
        {"LEVEL?.DTI", "LEVEL10.DTI", false},
        {"LEVEL?.DTI", "LEVEL.DTI", false},
        {"*S.SNI", "LEVEL1S.SNI", true},
        {"*S.SNI", "LEVEL1.SNI", false},
        {"A*B*C", "aXXbYYc", true},
        {"A*B*C", "aXXcYYb", false},
        {"GAME1.SAV", "game1.sav", true},
        {"GAME1.SAV", "game1.sa", false},
    };
    for (const Case& c : cases) EXPECT_EQ(win_pattern_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(Win32Files, SearchListsMatchingEntriesSorted) {
    ASSERT_EQ(mkdir((root + "/Scratch").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((root + "/Scratch/OLD").c_str(), 0777), 0);
    host_write(root + "/Scratch/tlevel.dti", "dti");
    host_write(root + "/Scratch/TLEVEL.MTI", "mti!");
    host_write(root + "/Scratch/README", "");
    // Names sort by character code, capitals before small letters, which puts TLEVEL.MTI before
    // tlevel.dti. The "." and ".." entries do not appear. A pattern that ends in a separator names
    // nothing to look for and finds nothing.
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"SCRATCH\\*.*", {"OLD", "README", "TLEVEL.MTI", "tlevel.dti"}},
        {"scratch/TLEVEL.*", {"TLEVEL.MTI", "tlevel.dti"}},
        {"D:\\SCRATCH\\*.DTI", {"tlevel.dti"}},
        {"*.*", {"Scratch"}},
        {"SCRATCH\\*.XYZ", {}},
        {"MISSING\\*.*", {}},
        {"SCRATCH\\", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        WinFindData fd;
        WinFind* h = win_find_first(c.pattern, &fd);
        if (h) {
            do got.emplace_back(fd.name);
            while (win_find_next(h, &fd));
            // Asking again after the end must go on giving false.
            EXPECT_FALSE(win_find_next(h, &fd));
            win_find_close(h);
        }
        EXPECT_EQ(got, c.names) << c.pattern;
    }

    WinFindData fd;
    WinFind* h = win_find_first("SCRATCH\\*.M*", &fd);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(fd.name, "TLEVEL.MTI");
    EXPECT_TRUE(fd.is_regular);
    EXPECT_FALSE(fd.is_dir);
    EXPECT_EQ(fd.size, 4u);
    win_find_close(h);
    // A pattern without wildcards works as a lookup of one name, and it finds folders as well as
    // files.
    h = win_find_first("SCRATCH\\old", &fd);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(fd.is_dir);
    win_find_close(h);

    // the scratch clean-up deletes what it finds while searching
    h = win_find_first("SCRATCH\\*.*", &fd);
    ASSERT_NE(h, nullptr);
    // Removing the current entry must not make the search skip or repeat others. The folder OLD is
    // passed over, so it alone remains.
    do {
        if (fd.is_regular) {
            EXPECT_EQ(win_remove((std::string("SCRATCH\\") + fd.name).c_str()), 0) << fd.name;
        }
    } while (win_find_next(h, &fd));
    win_find_close(h);
    EXPECT_EQ(host_names(root + "/Scratch"), std::vector<std::string>{"OLD"});
}

TEST(Win32Clock, VirtualClockCrossesTheWrapWithoutZero) {
    testing_set_clock(0xFFFFFFF0u);
    EXPECT_TRUE(platform_clock_is_virtual());
    uint32_t start = timeGetTime();
    EXPECT_EQ(start, 0xFFFFFFF0u);
    for (int i = 1; i <= 10; i++) {
        platform_wait(4);
        uint32_t now = timeGetTime();
        EXPECT_NE(now, 0u);
        // The fourth step lands exactly on 0, which is read as 1, so the difference is 17 and not
        // 16. The fifth step reads 4 and the difference is 20 again.
        if (now != 1) {
            EXPECT_EQ(uint32_t(now - start), uint32_t(4 * i)) << "differences wrap like 32-bit time";
        }
    }
    testing_set_clock(0xFFFFFFFFu);
    testing_advance_clock(1);
    EXPECT_EQ(timeGetTime(), 1u) << "0 means not started";
    // Only the reading is adjusted, not the clock behind it: that goes 0, 1, 2 while the readings
    // are 1, 1, 2.
    testing_advance_clock(1);
    EXPECT_EQ(timeGetTime(), 1u);
    testing_advance_clock(1);
    EXPECT_EQ(timeGetTime(), 2u);
    testing_set_clock(0);
    EXPECT_EQ(timeGetTime(), 1u);
}

TEST(Win32Clock, VirtualWaitsJumpAndFrameStepsMove) {
    testing_set_clock(5000);
    platform_wait(100);
    EXPECT_EQ(timeGetTime(), 5100u);
    platform_wait(0);
    EXPECT_EQ(timeGetTime(), 5101u) << "a wait of 0 still moves the clock";
    platform_frame_step();
    EXPECT_EQ(timeGetTime(), 5101u + VIRTUAL_FRAME_STEP_MS);

    // a typical busy wait ends at once and exactly on time
    testing_set_clock(0xFFFFFF00u);
    // The sum wraps: 0xFFFFFF00 + 500 is 244.
    uint32_t due = timeGetTime() + 500;
    int passes = 0;
    // The signed difference works across the wrap. A plain comparison of the start, 0xFFFFFF00,
    // with 244 would end the loop at once.
    while (int32_t(timeGetTime() - due) < 0) {
        // 31 waits of 16 cover 496 of the 500 milliseconds and a last one of 4 lands on the due
        // time, 32 passes in all. A wait of 0 cannot occur, because the loop ends when nothing is
        // left.
        platform_wait(due - timeGetTime() > 16 ? 16 : due - timeGetTime());
        passes++;
    }
    EXPECT_EQ(timeGetTime(), due);
    EXPECT_EQ(passes, 32);
}

TEST(Win32Clock, RealClockStartsWhereAskedAndSleeps) {
    // Starts at 0xFFFFFFFC, four milliseconds before the wrap, so the wait of 20 is sure to cross
    // it.
    testing_use_real_clock(0xFFFFFFFFu - 3);
    EXPECT_FALSE(platform_clock_is_virtual());
    uint32_t start = timeGetTime();
    platform_wait(20);
    uint32_t now = timeGetTime();
    EXPECT_NE(now, 0u);
    EXPECT_GE(uint32_t(now - start), 20u);
    // The limit is loose so that a slow machine passes; a difference spoiled by the wrap would be
    // far larger.
    EXPECT_LT(uint32_t(now - start), 100000u) << "crossing the wrap gives a small difference";
    platform_frame_step();   // nothing on the real clock
    testing_use_real_clock(0);
    EXPECT_NE(timeGetTime(), 0u);
    testing_set_clock(1000);   // back to the virtual clock the tests run on
}

// The environment is read at the first clock call, so each case runs in a
// freshly started copy of this program.
TEST(Win32ClockDeathTest, EnvironmentSelectsTheClockAndItsStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A start of 0 reads as 1, as elsewhere. 4294967000 is 296 milliseconds short of the wrap, so
    // a slow child may read a small number, and the unsigned difference still gives the true
    // distance.
    struct Case {
        const char* clock;
        const char* start;
        bool is_virtual;
        uint32_t first;   // expected first reading (real: within a second of it)
    } cases[] = {
        {"virtual", "123", true, 123},
        {"virtual", "0xFFFFFFFF", true, 0xFFFFFFFFu},
        {"virtual", "0", true, 1},
        {"real", "4294967000", false, 4294967000u},
        {nullptr, "77", false, 77},
    };
    for (const Case& c : cases) {
        if (c.clock)
            setenv("ZEF_CLOCK", c.clock, 1);
        else
            unsetenv("ZEF_CLOCK");
        // The fresh copy runs this test from the top, so it sets the variables again on its way to
        // the statement below, before its first clock call.
        setenv("ZEF_CLOCK_START", c.start, 1);
        // The child reports only through its exit code, 0 for a match; the case is named in the
        // message of the parent.
        EXPECT_EXIT(
            {
                uint32_t now = timeGetTime();
                bool ok = platform_clock_is_virtual() == c.is_virtual &&
                          (c.is_virtual ? now == c.first : uint32_t(now - c.first) < 1000 && now != 0);
                exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.clock << " " << c.start;
    }
    // Leaves the environment asking for the virtual clock, with no start value, for whatever runs
    // later in this process.
    setenv("ZEF_CLOCK", "virtual", 1);
    unsetenv("ZEF_CLOCK_START");
}
