/*
 * Checks how data files are located, opened and staged: paths built from a base folder and a name,
 * name comparison, the choice between CD, hard disk and scratch copy by install mode, and emptying
 * the scratch folder. Path tests set the global config and put ConfigDefaults back. File tests
 * build a DataDirs tree for one mode and fill it with blobs marked "cd", "hd" or "old", so the
 * bytes read tell which file was opened. Modification times and recorded progress calls show
 * whether a copy was kept or made again.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

#include "main/app/config.h"
#include "main/app/zeffopen.h"
#include "tests/main/app/applog.h"
#include "tests/support/datadirs.h"
#include "tools/zefdata/blob.h"

namespace {

// ---- path building ----

TEST(PathBuild, SeparatorOnlyAfterNameCharacters) {
    // A backslash is added after a letter, a digit, '$', '_' or '~'. After a separator, ':', '.',
    // '-' or an empty base the name follows directly, so "C:" gives the drive-relative
    // "C:SAVES\\GAME1".
    struct Case {
        const char* hddata;
        const char* want;
    } cases[] = {
        {"C:\\ZEF", "C:\\ZEF\\SAVES\\GAME1"},
        {"C:\\ZEF\\", "C:\\ZEF\\SAVES\\GAME1"},
        {"C:", "C:SAVES\\GAME1"},
        {"", "SAVES\\GAME1"},
        {"/home/p/zef/", "/home/p/zef/SAVES\\GAME1"},
        {"DATA9", "DATA9\\SAVES\\GAME1"},
        {"A$", "A$\\SAVES\\GAME1"},
        {"A_", "A_\\SAVES\\GAME1"},
        {"A~", "A~\\SAVES\\GAME1"},
        {"A.", "A.SAVES\\GAME1"},
        {"A-", "A-SAVES\\GAME1"},
    };
    for (const Case& c : cases) {
        config = ConfigDefaults;
        snprintf(config.hddata, sizeof config.hddata, "%s", c.hddata);
        char out[PATH_SIZE];
        EXPECT_TRUE(make_save_path("GAME1", out)) << c.hddata;
        EXPECT_STREQ(out, c.want) << c.hddata;
    }
    config = ConfigDefaults;
}

// For make_data_path the base follows the mode: the CD folder in mode 2, the hard disk folder in
// mode 6. The other three start from the hard disk folder even in mode 2, and the scratch and save
// builders add their own subfolder.
TEST(PathBuild, EachBuilderTakesItsBase) {
    config = ConfigDefaults;
    strcpy(config.cddata, "D:\\");
    strcpy(config.hddata, "C:\\ZEF");
    struct Case {
        int mode;
        bool (*build)(const char*, char*);
        const char* want;
    } cases[] = {
        {2, make_data_path, "D:\\MISC\\A.BNI"},
        {6, make_data_path, "C:\\ZEF\\MISC\\A.BNI"},
        {2, make_hd_path, "C:\\ZEF\\MISC\\A.BNI"},
        {2, make_scratch_path, "C:\\ZEF\\SCRATCH\\MISC\\A.BNI"},
        {2, make_save_path, "C:\\ZEF\\SAVES\\MISC\\A.BNI"},
    };
    for (const Case& c : cases) {
        config.hduse = c.mode;
        char out[PATH_SIZE];
        EXPECT_TRUE(c.build("MISC\\A.BNI", out));
        EXPECT_STREQ(out, c.want);
    }
    config = ConfigDefaults;
}

// A name is refused if it starts with a separator, carries a drive, or has a component that is
// exactly "..", whichever separator surrounds it. Dots inside a longer component, as in "..A" or
// "A..B.SAV", are ordinary characters. Wildcards and the empty name pass.
TEST(PathBuild, NamesThatWouldLeaveTheBaseAreRefused) {
    config = ConfigDefaults;
    strcpy(config.hddata, "/games/zef");
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"\\ETC\\PASSWD", false}, {"/etc/passwd", false}, {"C:\\ZEF.CFG", false},
        {"d:x", false},          {"..\\X.SAV", false},   {"A\\..\\..\\B", false},
        {"A/../B", false},       {"..", false},          {"A\\..", false},
        {"..A\\B", true},        {"A..B.SAV", true},     {"*.SAV", true},
        {"A\\.\\B", true},       {"", true},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so the empty string expected after a refusal must have been written
        // by the builder.
        char out[PATH_SIZE] = "junk";
        EXPECT_EQ(make_save_path(c.name, out), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_STREQ(out, "") << c.name;
        }
    }
    config = ConfigDefaults;
}

TEST(PathBuild, PathsThatDoNotFitAreRefused) {
    config = ConfigDefaults;
    // PATH_SIZE includes the terminator, so PATH_SIZE - 1 characters is the longest path. The
    // default hard disk folder adds nothing in front, which lets the name use the full length.
    std::string fits(PATH_SIZE - 1, 'x');
    std::string over(PATH_SIZE, 'x');
    char out[PATH_SIZE];
    EXPECT_TRUE(make_hd_path(fits.c_str(), out));
    EXPECT_EQ(strlen(out), size_t(PATH_SIZE - 1));
    EXPECT_FALSE(make_hd_path(over.c_str(), out));
    EXPECT_STREQ(out, "");
    strcpy(config.hddata, "C:\\ZEF");
    // The name alone would fit, but "C:\\ZEF\\SCRATCH\\" adds 15 characters, making PATH_SIZE + 5.
    // The limit applies to the finished path.
    EXPECT_FALSE(make_scratch_path(std::string(PATH_SIZE - 10, 'y').c_str(), out));
    config = ConfigDefaults;
}

// The extension begins at the first '.' of the name itself, dot included: in "A/B.C.D" that is
// offset 3, not 5. A dot in a folder is passed over. Without a dot it points at the last
// character, not at the end, so callers cannot take it for an empty string. With an empty name
// both pointers stand on the terminator.
TEST(PathBuild, SplitFileName) {
    struct Case {
        const char* path;
        int base, ext;  // offsets into path
    } cases[] = {
        {"MISC\\OPTIONS.BNI", 5, 12},
        {"A/B.C.D", 2, 3},
        {"DIR.X\\FILE", 6, 9},   // no '.' in the name: the last character
        {"NODOT", 0, 4},
        {"", 0, 0},
        {"FOLDER\\", 7, 7},
    };
    for (const Case& c : cases) {
        const char *base, *ext;
        split_file_name(c.path, &base, &ext);
        EXPECT_EQ(base - c.path, c.base) << c.path;
        EXPECT_EQ(ext - c.path, c.ext) << c.path;
    }
}

// ---- name comparison ----

TEST(MatchName, Table) {
    // The plain forms ignore n. In the counted forms an n of zero or less compares nothing and
    // matches, and a name that ends before n characters must end in both strings. A blank ends a
    // name only in the form without case; the exact form treats it as a character. The count of 8
    // in "LEVEL1O." stops the comparison just before the extension.
    enum Fn { EXACT, EXACT_N, NOCASE, NOCASE_N };
    struct Case {
        Fn fn;
        const char* a;
        const char* b;
        int n;
        int want;
    } cases[] = {
        {EXACT, "ABC", "ABC", 0, 1},
        {EXACT, "ABC", "ABD", 0, 0},
        {EXACT, "ABC", "ABCD", 0, 0},
        {EXACT, "abc", "ABC", 0, 0},
        {EXACT, "", "", 0, 1},
        {EXACT, "ABC D", "ABC", 0, 0},
        {EXACT_N, "ABCD", "ABCE", 3, 1},
        {EXACT_N, "AB", "ABC", 3, 0},     // a ends inside n: b must end there too
        {EXACT_N, "AB", "AB", 3, 1},
        {EXACT_N, "AB", "ABC", 2, 1},
        {EXACT_N, "X", "Y", 0, 1},
        {EXACT_N, "X", "Y", -5, 1},
        {NOCASE, "abc", "ABC", 0, 1},
        {NOCASE, "ABC D", "ABC", 0, 1},   // a blank counts as a terminator
        {NOCASE, "ABC", "ABC D", 0, 1},
        {NOCASE, "AB", "ABC", 0, 0},
        {NOCASE, "A[", "a{", 0, 1},       // bit 0x20 folds these too
        {NOCASE_N, "LEVEL1O.", "level1o.mto", 8, 1},
        {NOCASE_N, "LEVEL1O.", "LEVEL2O.MTO", 8, 0},
        {NOCASE_N, "ab", "ABC", 3, 0},
        {NOCASE_N, "ab", "ABC", 2, 1},
    };
    for (const Case& c : cases) {
        int got = c.fn == EXACT      ? match_name(c.a, c.b)
                  : c.fn == EXACT_N  ? match_name_n(c.a, c.b, c.n)
                  : c.fn == NOCASE   ? match_name_nocase(c.a, c.b)
                                     : match_name_nocase_n(c.a, c.b, c.n);
        EXPECT_EQ(got, c.want) << "fn " << c.fn << ": \"" << c.a << "\" \"" << c.b << "\" " << c.n;
    }
}

// ---- install modes ----

const char* const DATA = "FALL3D\\FALL3D.BNI";          // on both drives
// These two exist on both drives and differ only in their "cd" or "hd" mark, so reading one shows
// which drive was used.
const char* const FONT = "MISC\\FONT.FTI";              // on both drives
const char* const OVERLAY = "TRAVERSE\\LEVEL1\\LEVEL1O.MTO";  // on the CD only
const char* const LEVEL = "TRAVERSE\\LEVEL1\\LEVEL1.DTI";     // on the CD only
// A fixed time in the past: a copy that shows it has taken over its source's time instead of the
// time of copying.
constexpr int64_t SOURCE_TIME = 1000000000;

// A blob of at least 256 bytes that says where it lies.
Bytes source_blob(const char* name, const char* where, size_t pad = 300) {
    // The mark goes in without its terminator and is padded to a fixed length. Blobs of one name
    // thus have equal size whatever their mark, and size alone cannot tell a stale copy from its
    // source.
    Bytes rest(where, where + strlen(where));
    rest.resize(pad, 'x');
    return make_named_blob(name, rest);
}

// The overlay and level files are left off the hard disk on purpose: mode 6 and open_hd_file have
// to fall back to the CD for them.
void put_sources(DataDirs& w) {
    for (const char* n : {DATA, FONT, OVERLAY, LEVEL})
        DataDirs::put(DataDirs::at(w.cd, n), source_blob(n, "cd"), SOURCE_TIME);
    for (const char* n : {DATA, FONT})
        DataDirs::put(DataDirs::at(w.hd, n), source_blob(n, "hd"), SOURCE_TIME);
}

// Slot copies are made in modes 2 to 5, same-name copies and level file copies only in 4 and 5,
// and modes 1 and 6 read in place. Mode 6 looks on the hard disk first and goes to the CD for what
// is missing there.
TEST(InstallModes, OpenersByMode) {
    enum Opener { DATA_FILE, HD_FILE, SCRATCH_COPY, SLOT_COPY, LEVEL_FILE };
    struct Case {
        int mode;
        Opener opener;
        const char* from;   // "cd" or "hd"
        std::vector<std::string> copies;
    } cases[] = {
        {1, DATA_FILE, "cd", {}}, {1, HD_FILE, "hd", {}}, {1, SCRATCH_COPY, "cd", {}},
        {1, SLOT_COPY, "cd", {}}, {1, LEVEL_FILE, "cd", {}},
        {2, DATA_FILE, "cd", {}}, {2, HD_FILE, "hd", {}}, {2, SCRATCH_COPY, "cd", {}},
        {2, SLOT_COPY, "cd", {"TLEVEL.MTO"}}, {2, LEVEL_FILE, "cd", {}},
        {3, DATA_FILE, "cd", {}}, {3, SCRATCH_COPY, "cd", {}},
        {3, SLOT_COPY, "cd", {"TLEVEL.MTO"}}, {3, LEVEL_FILE, "cd", {}},
        {4, DATA_FILE, "cd", {}}, {4, HD_FILE, "hd", {}}, {4, SCRATCH_COPY, "cd", {"FALL3D.BNI"}},
        {4, SLOT_COPY, "cd", {"TLEVEL.MTO"}}, {4, LEVEL_FILE, "cd", {"TLEVEL.DTI"}},
        {5, SCRATCH_COPY, "cd", {"FALL3D.BNI"}}, {5, SLOT_COPY, "cd", {"TLEVEL.MTO"}},
        {5, LEVEL_FILE, "cd", {"TLEVEL.DTI"}},
        {6, DATA_FILE, "hd", {}}, {6, HD_FILE, "hd", {}}, {6, SCRATCH_COPY, "hd", {}},
        {6, SLOT_COPY, "cd", {}}, {6, LEVEL_FILE, "cd", {}},   // missing on hd: the CD
    };
    for (const Case& c : cases) {
        // A new tree for each case, so that a copy staged by one row is not found by the next.
        DataDirs w("modes", c.mode);
        put_sources(w);
        const char* name = c.opener == HD_FILE ? FONT
                         : c.opener == SLOT_COPY ? OVERLAY
                         : c.opener == LEVEL_FILE ? LEVEL : DATA;
        FILE* f = c.opener == DATA_FILE      ? open_data_file(name, "rb")
                  : c.opener == HD_FILE      ? open_hd_file(name, "rb")
                  : c.opener == SCRATCH_COPY ? open_scratch_copy(name, "rb")
                  : c.opener == SLOT_COPY    ? open_slot_copy(name, "TLEVEL.MTO", "rb")
                                             : open_level_file(name, "TLEVEL.DTI", "rb");
        std::string what = "mode " + std::to_string(c.mode) + " opener " + std::to_string(c.opener);
        ASSERT_NE(f, nullptr) << what;
        EXPECT_EQ(rest_of(f), source_blob(name, c.from)) << what;
        fclose(f);
        // The whole folder is listed, so an unexpected copy or a leftover temporary fails the case
        // too.
        EXPECT_EQ(DataDirs::names_in(w.hd + "/SCRATCH"), c.copies) << what;
        for (const std::string& copy : c.copies) {
            EXPECT_EQ(DataDirs::contents(w.scratch(copy.c_str())), source_blob(name, "cd")) << what;
            EXPECT_EQ(DataDirs::mtime_of(w.scratch(copy.c_str())), SOURCE_TIME) << what;
        }
    }
}

TEST(InstallModes, HardDiskFirstFallsBackToTheDataPath) {
    DataDirs w("hdfirst", 2);
    put_sources(w);
    // LEVEL is not on the hard disk, so in mode 2 the opener goes on to the data path, which is
    // the CD.
    FILE* f = open_hd_file(LEVEL, "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rest_of(f), source_blob(LEVEL, "cd"));
    fclose(f);
    EXPECT_EQ(open_data_file("MISC\\NOTHERE.BNI", "rb"), nullptr);
    // The font does lie on the CD, so the null comes from the ".." in the name and not from a
    // missing file.
    EXPECT_EQ(open_data_file("..\\cd\\MISC\\FONT.FTI", "rb"), nullptr) << "refused names open nothing";
}

TEST(InstallModes, FindDataFileWithTheHardDiskFallBack) {
    DataDirs w("find", 6);
    put_sources(w);
    char out[PATH_SIZE];
    // Mode 6 tries the hard disk first and then the CD. A file found on neither leaves an empty
    // string, which callers have to check for.
    find_data_file(DATA, out);
    EXPECT_EQ(std::string(out), w.hd + "\\" + DATA);
    find_data_file(LEVEL, out);
    EXPECT_EQ(std::string(out), w.cd + "\\" + LEVEL);
    find_data_file("MISC\\NOTHERE.BNI", out);
    EXPECT_STREQ(out, "");
}

// ---- accepting existing copies ----

constexpr int64_t OLD_TIME = 900000000;

TEST(ScratchCopies, SlotCopiesAcceptedAndRefused) {
    struct Case {
        const char* what;
        int dev;
        Bytes slot;          // what lies in the slot beforehand
        int64_t slot_time;
        bool kept;
    };
    // The "old" mark makes a kept copy recognisable: were it copied again, the bytes would read
    // "cd". It also shows that contents are not compared, since this copy is accepted on size and
    // time.
    Bytes same = source_blob(OVERLAY, "old");   // same name field and size, other bytes
    Bytes other = source_blob("TRAVERSE\\LEVEL2\\LEVEL2O.MTO", "cd");
    Bytes lower = source_blob("level1o.mto", "old");
    // Same beginning and same time as an acceptable copy, so only the size can refuse it; the
    // longer one tests the other direction by a single byte.
    Bytes shorter(same.begin(), same.begin() + 280);
    Bytes longer = same;
    longer.push_back(0);
    Case cases[] = {
        {"this level's copy, same size and time", 0, same, SOURCE_TIME, true},
        // The other level folder's file of the same name: size and name field
        // agree, only the time tells them apart.
        {"this level's copy, older", 0, same, OLD_TIME, false},
        {"name field in another case", 0, lower, SOURCE_TIME, true},
        {"another level's copy", 0, other, OLD_TIME, false},
        {"a copy cut short", 0, shorter, SOURCE_TIME, false},
        {"a copy longer than its source", 0, longer, SOURCE_TIME, false},
        {"development mode, source changed", 1, same, OLD_TIME, false},
        {"development mode, same size and time", 1, same, SOURCE_TIME, true},
    };
    for (const Case& c : cases) {
        DataDirs w("slots", 4);
        put_sources(w);
        game_state.development_mode = c.dev;
        DataDirs::put(w.scratch("TLEVEL.MTO"), c.slot, c.slot_time);
        FILE* f = open_slot_copy(OVERLAY, "TLEVEL.MTO", "rb");
        ASSERT_NE(f, nullptr) << c.what;
        // A kept slot must come back with its own bytes, a refused one with those of the CD.
        Bytes want = c.kept ? c.slot : source_blob(OVERLAY, "cd");
        // Looking into the copy to judge it must not leave the file position moved: the caller
        // expects to read from the first byte.
        EXPECT_EQ(rest_of(f), want) << c.what << ": read from the start";
        fclose(f);
        EXPECT_EQ(DataDirs::contents(w.scratch("TLEVEL.MTO")), want) << c.what;
        // A kept copy retains its time, and a new one gets the source's, so that the next open
        // accepts it.
        EXPECT_EQ(DataDirs::mtime_of(w.scratch("TLEVEL.MTO")), c.kept ? c.slot_time : SOURCE_TIME) << c.what;
    }
}

TEST(ScratchCopies, SlotCopiesShorterThanTheirHeadAreCopiedAgain) {
    DataDirs w("slothead", 2);
    // Source and copy hold identical bytes here. Only the time, moving from OLD_TIME to
    // SOURCE_TIME, shows that the copy was made again.
    Bytes small = source_blob(OVERLAY, "cd", 100);
    DataDirs::put(DataDirs::at(w.cd, OVERLAY), small, SOURCE_TIME);
    DataDirs::put(w.scratch("TLEVEL.MTO"), small, OLD_TIME);
    FILE* f = open_slot_copy(OVERLAY, "TLEVEL.MTO", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rest_of(f), small);
    fclose(f);
    EXPECT_EQ(DataDirs::mtime_of(w.scratch("TLEVEL.MTO")), SOURCE_TIME);
}

// Same-name copies follow the same rule as slot copies: equal size and equal time, with
// development mode on or off.
TEST(ScratchCopies, SameNameCopiesAcceptedAndRefused) {
    struct Case {
        const char* what;
        int dev;
        bool cut_short;
        int64_t copy_time;
        bool kept;
    } cases[] = {
        {"same size and time outside development mode", 0, false, SOURCE_TIME, true},
        {"older copy of equal size outside development mode", 0, false, OLD_TIME, false},
        {"a copy cut short", 0, true, SOURCE_TIME, false},
        {"development mode, source changed", 1, false, OLD_TIME, false},
        {"development mode, same size and time", 1, false, SOURCE_TIME, true},
    };
    for (const Case& c : cases) {
        DataDirs w("samename", 5);
        put_sources(w);
        game_state.development_mode = c.dev;
        Bytes copy = source_blob(DATA, "old");
        // Halved but given the source's time, so the size is the only ground for refusing it.
        if (c.cut_short) copy.resize(copy.size() / 2);
        DataDirs::put(w.scratch("FALL3D.BNI"), copy, c.copy_time);
        FILE* f = open_scratch_copy(DATA, "rb");
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_EQ(rest_of(f), c.kept ? copy : source_blob(DATA, "cd")) << c.what;
        fclose(f);
    }
}

// The callback is a plain function without a context argument, so it records into a global, which
// each test clears before it counts.
std::vector<std::pair<int32_t, int32_t>> progress_calls;
void record_progress(int32_t done, int32_t total) { progress_calls.push_back({done, total}); }

// The CD stays empty here. With nothing to compare against, an existing copy is taken as it is,
// even under FALL3D.BNI, where the blob carries another file's name. In development mode the
// missing source is fatal instead.
TEST(ScratchCopies, CopyWithoutItsSourceIsUsedOutsideDevelopmentMode) {
    DataDirs w("nosource", 4);
    Bytes copy = source_blob(OVERLAY, "old");
    DataDirs::put(w.scratch("TLEVEL.MTO"), copy, OLD_TIME);
    DataDirs::put(w.scratch("FALL3D.BNI"), copy, OLD_TIME);
    game_state.development_mode = 0;
    FILE* f = open_slot_copy(OVERLAY, "TLEVEL.MTO", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rest_of(f), copy);
    fclose(f);
    f = open_scratch_copy(DATA, "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rest_of(f), copy);
    fclose(f);
    // Staging accepts the existing copies as well: it returns instead of ending the program, and
    // takes a null progress function.
    stage_scratch_copy(DATA, nullptr);
    stage_slot_copy(OVERLAY, "TLEVEL.MTO", nullptr);
    game_state.development_mode = 1;
    EXPECT_EXIT(open_scratch_copy(DATA, "rb"), testing::ExitedWithCode(EXIT_999),
                "Error opening/accessing .*FALL3D.BNI");
}

// Packaged data is often a tree of links: a linked source is copied once, the
// copy gets the linked file's times, and the copy is taken from then on.
TEST(ScratchCopies, LinkedSourcesAreComparedByWhatTheyName) {
    // These are the modes that make slot copies.
    for (int mode : {2, 3, 4, 5}) {
        DataDirs w("linked", mode);
        std::string real = w.root + "/package.mto";
        DataDirs::put(real, source_blob(OVERLAY, "cd"), SOURCE_TIME);
        std::string source = DataDirs::at(w.cd, OVERLAY);
        // Written first so that its folders exist, then replaced by the link.
        DataDirs::put(source, {0});
        ASSERT_EQ(unlink(source.c_str()), 0);
        ASSERT_EQ(symlink(real.c_str(), source.c_str()), 0);
        for (int pass = 0; pass < 2; pass++) {
            progress_calls.clear();
            stage_slot_copy(OVERLAY, "TLEVEL.MTO", record_progress);
            // The first pass reports the check and then the copying, the second only the check. If
            // the link's own size and time were compared instead of its target's, they would not
            // match the copy and each pass would copy again.
            EXPECT_EQ(progress_calls.size(), pass == 0 ? 2u : 1u) << "mode " << mode << " pass " << pass;
        }
        FILE* f = open_slot_copy(OVERLAY, "TLEVEL.MTO", "rb");
        ASSERT_NE(f, nullptr);
        fclose(f);
        EXPECT_EQ(DataDirs::mtime_of(w.scratch("TLEVEL.MTO")), SOURCE_TIME) << "mode " << mode;
        EXPECT_TRUE(same_size_and_time(source.c_str(), w.scratch("TLEVEL.MTO").c_str()));
    }
}

// ---- staging and copying ----


TEST(ScratchCopies, CopyInPiecesWithProgressAndTimes) {
    DataDirs w("copy", 2);
    // More than two pieces of 65536 bytes: 131072 are done after two, leaving 18928 for the last.
    Bytes big(150000);
    for (size_t i = 0; i < big.size(); i++) big[i] = uint8_t(i * 7);
    std::string src = DataDirs::at(w.cd, "BIG.BIN");
    DataDirs::put(src, big, SOURCE_TIME);
    std::string dst = w.scratch("BIG.BIN");
    progress_calls.clear();
    copy_to_scratch(src.c_str(), dst.c_str(), record_progress);
    // Progress is reported before each piece with the bytes finished so far. The full total is
    // never reported, so a progress display must not wait for done to equal total.
    std::vector<std::pair<int32_t, int32_t>> want = {{0, 150000}, {65536, 150000}, {131072, 150000}};
    EXPECT_EQ(progress_calls, want);
    EXPECT_EQ(DataDirs::contents(dst), big);
    EXPECT_EQ(DataDirs::mtime_of(dst), SOURCE_TIME);
    EXPECT_TRUE(same_size_and_time(src.c_str(), dst.c_str()));
    EXPECT_EQ(DataDirs::names_in(w.hd + "/SCRATCH"), std::vector<std::string>{"BIG.BIN"})
        << "no temporary is left behind";
}

TEST(ScratchCopies, StagingReportsAndKeepsCurrentCopies) {
    DataDirs w("stage", 4);
    put_sources(w);
    progress_calls.clear();
    stage_slot_copy(OVERLAY, "TLEVEL.MTO", record_progress);
    stage_scratch_copy(DATA, record_progress);
    int32_t n = int32_t(source_blob(OVERLAY, "cd").size());
    // The {0, 1} comes from staging, before it is known whether a copy is needed; the {0, n} comes
    // from the copy, which fits in one piece.
    std::vector<std::pair<int32_t, int32_t>> want = {{0, 1}, {0, n}, {0, 1}, {0, n}};
    EXPECT_EQ(progress_calls, want);
    progress_calls.clear();
    stage_slot_copy(OVERLAY, "TLEVEL.MTO", record_progress);
    stage_scratch_copy(DATA, record_progress);
    // Only the two checks remain, so nothing was copied.
    want = {{0, 1}, {0, 1}};
    EXPECT_EQ(progress_calls, want) << "current copies are kept";
    // The overlay reader names the slot "TLEVEL.mto": the same file.
    FILE* f = open_slot_copy(OVERLAY, "TLEVEL.mto", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rest_of(f), source_blob(OVERLAY, "cd"));
    fclose(f);
    EXPECT_EQ(DataDirs::names_in(w.hd + "/SCRATCH"), (std::vector<std::string>{"FALL3D.BNI", "TLEVEL.MTO"}));
    // Both sources carry SOURCE_TIME, so the time alone cannot reveal that the slot holds a
    // different file.
    stage_slot_copy(LEVEL, "TLEVEL.MTO", nullptr);
    EXPECT_EQ(DataDirs::contents(w.scratch("TLEVEL.MTO")), source_blob(LEVEL, "cd"))
        << "a slot holding another file is replaced";
}

TEST(ScratchCopies, CopyNeverWritesThroughALinkAtItsTemporary) {
    DataDirs w("copylink", 2);
    std::string victim = w.root + "/victim.txt";
    DataDirs::put(victim, {'k', 'e', 'e', 'p'});
    std::string src = DataDirs::at(w.cd, "A.MTI");
    DataDirs::put(src, {1, 2, 3});
    // The folder is made by hand because the link has to be in place before the copy starts.
    mkdir((w.hd + "/SCRATCH").c_str(), 0755);
    // The temporary's name is the destination's with ".TMP" added. Opening it in the ordinary way
    // would follow the link and overwrite the victim, so the copy must get rid of the link or
    // refuse to follow it, and still produce its destination.
    ASSERT_EQ(symlink(victim.c_str(), w.scratch("A.MTI.TMP").c_str()), 0);
    std::string dst = w.scratch("A.MTI");
    copy_to_scratch(src.c_str(), dst.c_str(), nullptr);
    EXPECT_EQ(DataDirs::contents(dst), (Bytes{1, 2, 3}));
    EXPECT_EQ(DataDirs::contents(victim), (Bytes{'k', 'e', 'e', 'p'}));
}

TEST(ScratchCopiesDeath, CopyFailuresAreFatal) {
    DataDirs w("copyfail", 4);
    std::string missing = DataDirs::at(w.cd, "NONE.MTI");
    std::string dst = w.scratch("NONE.MTI");
    EXPECT_EXIT(copy_to_scratch(missing.c_str(), dst.c_str(), nullptr), testing::ExitedWithCode(EXIT_999),
                "Error opening/accessing .*NONE.MTI");
    // There is neither a source nor an earlier copy to fall back on, and the message names the
    // source.
    EXPECT_EXIT(open_slot_copy(OVERLAY, "TLEVEL.MTO", "rb"), testing::ExitedWithCode(EXIT_999),
                "Error opening/accessing .*LEVEL1O.MTO");
    // A plain file where the scratch folder should be: the copy cannot be made.
    DataDirs::put(w.hd + "/SCRATCH", {0});
    std::string src = DataDirs::at(w.cd, "A.MTI");
    DataDirs::put(src, {1});
    // The source is readable this time, so the failure comes from the destination side.
    EXPECT_EXIT(copy_to_scratch(src.c_str(), w.scratch("A.MTI").c_str(), nullptr),
                testing::ExitedWithCode(EXIT_999), "Error opening/accessing .*A.MTI");
}

// Only size and time count: a and b differ in content and are still equal, c differs in size, d in
// time. A file that does not exist compares as different.
TEST(ScratchCopies, SameSizeAndTime) {
    DataDirs w("sametime", 1);
    std::string a = w.root + "/a", b = w.root + "/b", c = w.root + "/c", d = w.root + "/d";
    DataDirs::put(a, {1, 2}, SOURCE_TIME);
    DataDirs::put(b, {3, 4}, SOURCE_TIME);
    DataDirs::put(c, {1, 2, 3}, SOURCE_TIME);
    DataDirs::put(d, {1, 2}, OLD_TIME);
    EXPECT_TRUE(same_size_and_time(a.c_str(), b.c_str()));
    EXPECT_FALSE(same_size_and_time(a.c_str(), c.c_str()));
    EXPECT_FALSE(same_size_and_time(a.c_str(), d.c_str()));
    EXPECT_FALSE(same_size_and_time(a.c_str(), (w.root + "/none").c_str()));
}

// ---- emptying the scratch folder ----

TEST(ScratchCopies, ClearDeletesOnlyStagedRegularFiles) {
    // Names are judged without case. TLEVEL with any extension listed here goes, and other names
    // go by their extension, such as BNI, MTI or SNI.
    const char* staged[] = {"TLEVEL.MTO", "TLEVEL.SNO", "tlevel.dti", "FALL3D.BNI",
                            "FALL3D_1.MTI", "TRAVERSE.SNI", "TLEVEL.MTO.TMP"};
    // TLEVELX.MTO shows that the slot name must match in full and that MTO alone is not enough.
    const char* kept[] = {"NOTES.TXT", "GAME1.SAV", "TLEVELX.MTO"};
    for (int mode = 1; mode <= 6; mode++) {
        DataDirs w("clear", mode);
        std::string outside = w.root + "/outside.bni";
        DataDirs::put(outside, {9});
        for (const char* n : staged) DataDirs::put(w.scratch(n), {1});
        for (const char* n : kept) DataDirs::put(w.scratch(n), {1});
        // The folder and the two links have names that would be deleted if they were regular
        // files, so the file type has to be checked along with the name.
        mkdir(w.scratch("TLEVEL.OLD").c_str(), 0755);
        ASSERT_EQ(symlink(outside.c_str(), w.scratch("LINK.BNI").c_str()), 0);
        ASSERT_EQ(symlink(outside.c_str(), w.scratch("TLEVEL.LNK").c_str()), 0);
        clear_scratch();
        // Modes 3 and 5 stage the same kinds of copies as 2 and 4 but do not keep them; in the
        // other modes the call leaves the folder alone.
        bool clears = mode == 3 || mode == 5;
        for (const char* n : staged) EXPECT_EQ(DataDirs::exists(w.scratch(n)), !clears) << mode << " " << n;
        for (const char* n : kept) EXPECT_TRUE(DataDirs::exists(w.scratch(n))) << mode << " " << n;
        EXPECT_TRUE(DataDirs::exists(w.scratch("TLEVEL.OLD"))) << mode;
        EXPECT_TRUE(DataDirs::exists(w.scratch("LINK.BNI"))) << mode;
        EXPECT_TRUE(DataDirs::exists(w.scratch("TLEVEL.LNK"))) << mode;
        // Passing over the links also leaves the file they point to untouched.
        EXPECT_EQ(DataDirs::contents(outside), Bytes{9}) << mode;
    }
}

}  // namespace
