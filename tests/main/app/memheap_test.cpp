/*
 * Drives the checked heap through its allocate, free, verify and report calls and compares the
 * results with the exact log, stderr or dump text. The fixture resets the heap around each test,
 * and a test then picks its flags with MemInit before it allocates. Tests reach the header by
 * stepping back from the user pointer, and they damage headers and guard bands by hand to see what
 * the heap reports. The space below the heap serves as the second witness: it tells whether a
 * block is still live and how many bytes are in use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "main/app/memheap.h"
#include "platform/space.h"
#include "tests/main/app/applog.h"

namespace {

// With all bits set the guards are on too, so tests that use this flag value call header_of with
// true.
constexpr uint32_t ALL = 0xffffffffu;

// Log lines name a block by its offset in the space, in upper-case hex without padding, so the
// expected text is built from the same number and not from the real address.
std::string hex(const void* p) {
    char b[32];
    snprintf(b, sizeof b, "%X", space_offset_of(p));
    return b;
}

// The header is 40 bytes. With guards, a 16-byte band lies between it and the user area, which
// makes 56.
MemHeader* header_of(void* p, bool guards) {
    return reinterpret_cast<MemHeader*>(static_cast<uint8_t*>(p) - (guards ? 56 : 40));
}

// The second line of a damage message. The base name is fixed here, so it fits only blocks
// allocated with this source's __FILE__.
std::string from_line(int line) { return "  from memheap_test line " + std::to_string(line) + "\n"; }

class MemHeapTest : public ::testing::Test {
protected:
    AppLogDir logdir{"memheap"};
    // The heap accepts one MemInit and merely logs later ones, so without this reset the flags of
    // an earlier test would stay in force.
    void SetUp() override { MemTestReset(); }
    void TearDown() override { MemTestReset(); }
};

TEST_F(MemHeapTest, BlockLayoutWithAndWithoutGuards) {
    struct Case {
        uint32_t flags;
        // Tells header_of which distance to use. The third case has no guard bands but still has a
        // header, now 40 bytes in front of the user area.
        bool guards;
    } cases[] = {{ALL, true}, {MEM_FLAG_GUARDS, true}, {MEM_FLAG_STATS | MEM_FLAG_UNFREED, false}};
    for (const Case& c : cases) {
        MemTestReset();
        MemInit(c.flags);
        auto* p = static_cast<uint8_t*>(MemAlloc(10, "x.cpp", 1));
        auto* q = static_cast<uint8_t*>(MemAllocLevel(3, "x.cpp", 2));
        ASSERT_TRUE(p && q);
        MemHeader* h = header_of(p, c.guards);
        EXPECT_TRUE(space_is_live_block(h)) << "the header starts the space block";
        EXPECT_EQ(h->magic, MEM_MAGIC);
        EXPECT_EQ(header_of(q, c.guards)->magic, MEM_MAGIC_LEVEL);
        EXPECT_EQ(h->size, 10u);
        EXPECT_EQ(h->next.get(), header_of(q, c.guards)) << "new blocks go to the end of the list";
        if (c.guards) {
            EXPECT_EQ(memcmp(p - 16, "0123456789ABCDEF", 16), 0);
            // The end band starts right after the 10 requested bytes, with no rounding up, so an
            // overrun by a single byte already hits it.
            EXPECT_EQ(memcmp(p + 10, "0123456789ABCDEF", 16), 0);
        }
        MemFree(p, "x.cpp", 3);
        MemFree(q, "x.cpp", 4);
        EXPECT_FALSE(space_is_live_block(h));
    }
    EXPECT_EQ(logdir.log(), "");
}

// The stored name starts after the last slash, backslash or colon and ends before the last dot, so
// "a.b.c" gives "a.b" and the dot in "old.dir" does not count. It is cut to 19 characters, and the
// line keeps its low 16 bits: 70000 becomes 4464.
TEST_F(MemHeapTest, SourceBaseNameAndLine) {
    MemInit(ALL);
    struct Case {
        const char* path;
        int line;
        const char* file;
        uint32_t stored_line;
    } cases[] = {
        {"C:\\zef\\main\\app\\memblock.cpp", 17, "memblock", 17},
        {"main/app/memheap.cpp", 5, "memheap", 5},
        {"D:level.c", 1, "level", 1},
        {"noext", 2, "noext", 2},
        {"old.dir\\file", 3, "file", 3},
        {"a.b.c", 4, "a.b", 4},
        {"averyveryverylongsourcename.cpp", 6, "averyveryverylongso", 6},
        {"", 7, "", 7},
        {"x.cpp", 70000, "x", 70000 & 0xffff},
    };
    for (const Case& c : cases) {
        void* p = MemAlloc(8, c.path, c.line);
        ASSERT_NE(p, nullptr);
        MemHeader* h = header_of(p, true);
        // One byte longer than the header field, so the copy ends in a zero even if the field were
        // filled to its last byte.
        char file[21] = {};
        memcpy(file, h->file, 20);
        EXPECT_STREQ(file, c.file) << c.path;
        EXPECT_EQ(h->file[19], 0) << c.path;
        EXPECT_EQ(h->line, c.stored_line) << c.path;
        MemFree(p, __FILE__, __LINE__);
    }
}

TEST_F(MemHeapTest, StatisticsReport) {
    MemInit(ALL);
    EXPECT_EQ(MemAlloc(0, __FILE__, __LINE__), nullptr) << "0 bytes give null and count nothing";
    void* a = MemAlloc(100, __FILE__, __LINE__);
    // The line is kept in a variable because the report must name the block that is still live at
    // the end.
    int line_b = __LINE__ + 1;
    void* b = MemAllocLevel(50, __FILE__, line_b);
    void* c = MemAlloc(30, __FILE__, __LINE__);
    // Freeing a and c leaves the totals and maxima at 100 + 50 + 30 = 180 bytes in 3 blocks, while
    // the current figures fall to 50 bytes in 1 block.
    MemFree(a, __FILE__, __LINE__);
    MemFree(c, __FILE__, __LINE__);
    MemReportStats();
    EXPECT_EQ(logdir.log(),
              "  Total # of allocations  :        3\n"
              "  Max simultaneous allocs :        3\n"
              "  Total allocated bytes   :      180\n"
              "  Max simultaneous bytes  :      180\n"
              "  Largest allocation      :      100\n"
              "  Current allocated bytes :       50\n"
              "  Current allocs          :        1\n"
              "      50 from memheap_test line " +
                  std::to_string(line_b) + " : Level\n");
    MemFree(b, __FILE__, __LINE__);
}

TEST_F(MemHeapTest, DoubleFreeIsLoggedAndFreesNothing) {
    MemInit(ALL);
    // Keeps one block in the live list, so that the later MemVfyAll has something to walk.
    void* keep = MemAlloc(8, __FILE__, __LINE__);
    void* p = MemAlloc(24, __FILE__, __LINE__);
    MemFree(p, __FILE__, __LINE__);
    // Measured after the first free, so the second one must not change it.
    size_t in_use = space_bytes_in_use();
    MemFree(p, __FILE__, __LINE__);
    EXPECT_EQ(logdir.log(), "MemVfy: Bad magic " + hex(p) + "\n");
    EXPECT_EQ(space_bytes_in_use(), in_use);
    MemVfyAll();
    EXPECT_EQ(logdir.log(), "MemVfy: Bad magic " + hex(p) + "\n") << "the live list is intact";
    MemFree(keep, __FILE__, __LINE__);
}

TEST_F(MemHeapTest, ForeignPointersAreRefused) {
    MemInit(ALL);
    auto* block = static_cast<uint8_t*>(MemAlloc(64, __FILE__, __LINE__));
    void* raw = space_alloc(64);
    static char in_program[64];
    int on_stack = 0;
    // For block + 16 the supposed header would start 16 bytes into the real one, on its file name.
    // For space_base() + 8 it would start before the space itself.
    void* cases[] = {block + 8, block + 16, raw, in_program, &on_stack, space_base() + 8};
    for (void* p : cases) {
        MemFree(p, __FILE__, __LINE__);
        // The log grows through the loop, so this holds from the first case on; the line count
        // below is what proves one message for each pointer.
        EXPECT_NE(logdir.log().find("MemVfy: Bad magic "), std::string::npos);
    }
    EXPECT_TRUE(space_is_live_block(raw));
    EXPECT_TRUE(space_is_live_block(header_of(block, true)));
    std::string log = logdir.log();
    size_t lines = 0;
    for (char ch : log) lines += ch == '\n';
    EXPECT_EQ(lines, std::size(cases)) << log;
    space_free(raw);
    MemFree(block, __FILE__, __LINE__);
}

TEST_F(MemHeapTest, OverwrittenHeaderIsLoggedWithItsOrigin) {
    MemInit(ALL);
    // MemAlloc is given this number, and the origin line of each message must repeat it even
    // though the header is damaged.
    int line = __LINE__ + 1;
    auto* p = static_cast<uint8_t*>(MemAlloc(16, __FILE__, line));
    MemHeader* h = header_of(p, true);
    struct Damage {
        const char* what;
        void (*apply)(MemHeader*);
    } damages[] = {
        {"magic", [](MemHeader* x) { x->magic = 0; }},
        {"size beyond the block", [](MemHeader* x) { x->size = 0x100000; }},
        {"link", [](MemHeader* x) { x->next = ref32<MemHeader>::raw(0x1234); }},
    };
    for (const Damage& d : damages) {
        MemHeader saved;
        memcpy(&saved, h, sizeof saved);
        d.apply(h);
        // The log is never emptied between rounds, so only the text added after this point is
        // compared.
        std::string before = logdir.log();
        MemFree(p, __FILE__, __LINE__);
        EXPECT_EQ(logdir.log().substr(before.size()), "MemVfy: Bad magic " + hex(p) + "\n" + from_line(line))
            << d.what;
        EXPECT_TRUE(space_is_live_block(h)) << d.what << ": left alone";
        // The refused block is still live and linked, so putting its header back makes it usable
        // for the next case and for the final free.
        memcpy(h, &saved, sizeof saved);
    }
    MemFree(p, __FILE__, __LINE__);
    EXPECT_FALSE(space_is_live_block(h));
}

TEST_F(MemHeapTest, GuardBandDamageIsReportedRepairedAndFreed) {
    MemInit(ALL);
    struct Case {
        int front, back;  // bytes to damage before and after the user area
        // A case with one message leaves the second entry null, which the loop below skips. When
        // both bands are damaged, the front one is reported first.
        const char* messages[2];
    } cases[] = {
        {0, 1, {"Crpt end pkt sz/ad 10/"}},
        {1, 0, {"Crpt strt pkt sz/ad 10/"}},
        {16, 16, {"Crpt strt pkt sz/ad 10/", "Crpt end pkt sz/ad 10/"}},
    };
    for (const Case& c : cases) {
        int line = __LINE__ + 1;
        auto* p = static_cast<uint8_t*>(MemAlloc(10, __FILE__, line));
        // Damages the bytes nearest to the user area; a count of 0 leaves the band as it is.
        memset(p - c.front, 'x', size_t(c.front));
        memset(p + 10, 'x', size_t(c.back));
        std::string before = logdir.log();
        MemVfyAll();
        std::string want;
        for (const char* m : c.messages)
            if (m) want += m + hex(p) + "\n" + from_line(line);
        EXPECT_EQ(logdir.log().substr(before.size()), want);
        EXPECT_EQ(memcmp(p - 16, "0123456789ABCDEF", 16), 0) << "front band repaired";
        EXPECT_EQ(memcmp(p + 10, "0123456789ABCDEF", 16), 0) << "end band repaired";
        MemHeader* h = header_of(p, true);
        // MemVfyAll has just repaired the band, so it is damaged anew to show that MemFree frees
        // the block all the same.
        p[10] = 'y';
        MemFree(p, __FILE__, __LINE__);
        EXPECT_FALSE(space_is_live_block(h)) << "a block with damaged bands is still freed";
    }
}

TEST_F(MemHeapTest, VerifyAllStopsAtTheFirstBadBlock) {
    MemInit(ALL);
    auto* a = static_cast<uint8_t*>(MemAlloc(8, __FILE__, __LINE__));
    auto* b = static_cast<uint8_t*>(MemAlloc(8, __FILE__, __LINE__));
    // The block a comes first in the list, so its bad magic ends the walk before the damaged end
    // band of b is looked at.
    header_of(a, true)->magic = 0x1111;
    b[8] = 'x';
    MemVfyAll();
    std::string log = logdir.log();
    EXPECT_EQ(log.find("MemVfy: Bad magic " + hex(a)), 0u) << log;
    EXPECT_EQ(log.find("Crpt"), std::string::npos) << "the walk stops before b";
    // MemFree refuses a block with a bad magic, so a could not be released without this.
    header_of(a, true)->magic = MEM_MAGIC;
    MemFree(a, __FILE__, __LINE__);
    MemFree(b, __FILE__, __LINE__);
}

TEST_F(MemHeapTest, UnfreedReport) {
    MemInit(ALL);
    // This report goes to stderr, descriptor 2, and not to the log, hence the capture.
    EXPECT_EQ(capture_fd(2, [] { MemReportUnfreed(); }), "") << "nothing live, nothing said";
    int la = __LINE__ + 1;
    void* a = MemAlloc(24, "C:\\zef\\main\\app\\optsave.cpp", la);
    // The report says "from MemAlloc" for this block as well, although it came from MemAllocLevel.
    void* b = MemAllocLevel(7, "intro.cpp", 99);
    EXPECT_EQ(capture_fd(2, [] { MemReportUnfreed(); }),
              "Unfreed memory found...\n"
              "Memory block size 24 at " + hex(a) + "\n"
              "  from MemAlloc in optsave at line " + std::to_string(la) + "\n"
              "Memory block size 7 at " + hex(b) + "\n"
              "  from MemAlloc in intro at line 99\n");
    MemFree(a, __FILE__, __LINE__);
    MemFree(b, __FILE__, __LINE__);

    // Needed before the second MemInit, which would otherwise only log and leave the unfreed
    // report switched on.
    MemTestReset();
    MemInit(MEM_FLAG_GUARDS | MEM_FLAG_STATS);
    void* c = MemAlloc(5, __FILE__, __LINE__);
    EXPECT_EQ(capture_fd(2, [] { MemReportUnfreed(); }), "") << "flag 4 is off";
    MemFree(c, __FILE__, __LINE__);
}

TEST_F(MemHeapTest, PlainBlocksWithFlagsZero) {
    MemInit(0);
    void* p = MemAlloc(10, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(space_is_live_block(p)) << "no header in front";
    // With flags 0 there is no header to check, so MemVfy answers 1 for a pointer that is not a
    // header at all.
    EXPECT_EQ(MemVfy(reinterpret_cast<MemHeader*>(p)), 1);
    MemFree(p, __FILE__, __LINE__);
    EXPECT_FALSE(space_is_live_block(p));
    MemFree(p, __FILE__, __LINE__);  // refused by the space, nothing else happens
    EXPECT_EQ(logdir.log(), "");
}

// The first allocation settles the block format. If a later MemInit could switch headers on,
// freeing p would look for a header in front of a block that has none.
TEST_F(MemHeapTest, FirstUseInitialisesPlainAndLaterInitOnlyLogs) {
    void* p = MemAlloc(10, __FILE__, __LINE__);
    EXPECT_TRUE(space_is_live_block(p));
    MemInit(ALL);
    EXPECT_EQ(logdir.log(), "MemInit: Multiple calls to initialization\n");
    void* q = MemAlloc(10, __FILE__, __LINE__);
    EXPECT_TRUE(space_is_live_block(q)) << "still plain blocks";
    MemFree(p, __FILE__, __LINE__);
    MemFree(q, __FILE__, __LINE__);

    MemTestReset();
    MemFree(nullptr, __FILE__, __LINE__);
    MemInit(ALL);
    // The reset clears the heap's state but not the log, so the line from the first half is still
    // there and the second one follows it.
    EXPECT_EQ(logdir.log(), "MemInit: Multiple calls to initialization\n"
                            "MemInit: Multiple calls to initialization\n")
        << "a free before MemInit initialises the heap as well";
}

TEST_F(MemHeapTest, SizesThatCannotFitAreRefused) {
    MemInit(ALL);
    size_t in_use = space_bytes_in_use();
    // Header and bands add 72 bytes. SIZE_MAX - 40 plus 72 would wrap round to 31, and UINT32_MAX
    // - 60 plus 72 would come to 11 in 32 bits, so a careless sum would look small enough.
    // SPACE_SIZE does not wrap but leaves no room for the extra bytes.
    size_t sizes[] = {SIZE_MAX, SIZE_MAX - 40, size_t(UINT32_MAX), size_t(UINT32_MAX) - 60, size_t(SPACE_SIZE)};
    for (size_t s : sizes) {
        EXPECT_EQ(MemAlloc(s, __FILE__, __LINE__), nullptr) << s;
        EXPECT_EQ(MemAllocLevel(s, __FILE__, __LINE__), nullptr) << s;
    }
    EXPECT_EQ(space_bytes_in_use(), in_use);
    MemReportStats();
    // Refused requests do not count as allocations.
    EXPECT_NE(logdir.log().find("  Total # of allocations  :        0\n"), std::string::npos);
}

// MemAlloc returns null for 0 bytes, but the fatal calls promise a usable pointer, so they raise
// the size to 1.
TEST_F(MemHeapTest, FatalAllocationOfNothingGivesOneByte) {
    MemInit(ALL);
    void* p = MemAllocFatal(0, "tag", __FILE__, __LINE__);
    void* q = MemAllocLevelFatal(0, "tag", __FILE__, __LINE__);
    ASSERT_TRUE(p && q);
    EXPECT_EQ(header_of(p, true)->size, 1u);
    EXPECT_EQ(header_of(q, true)->magic, MEM_MAGIC_LEVEL);
    MemFree(p, __FILE__, __LINE__);
    MemFree(q, __FILE__, __LINE__);
    EXPECT_EQ(logdir.log(), "");
}

TEST_F(MemHeapTest, FatalAllocationFailureStopsWith999) {
    MemInit(ALL);
    // EXPECT_EXIT runs the call in a child process and matches its stderr as a regular expression,
    // hence the escaped brackets and the dots that stand for backslashes. The size 3 << 30 is
    // 3221225472.
    EXPECT_EXIT(MemAllocFatal(size_t(3) << 30, "cen", "main\\aliens\\alien.cpp", 321),
                ::testing::ExitedWithCode(EXIT_999), "No memory for cen \\(3221225472 bytes\\)\\(main.aliens.alien.cpp:321\\)");
    EXPECT_EXIT(MemAllocLevelFatal(SIZE_MAX, "cvt", "x.cpp", 5), ::testing::ExitedWithCode(EXIT_999),
                "No memory for cvt \\(-1 bytes\\)\\(x.cpp:5\\)");
    // The children wrote these lines and the parent reads them back. SIZE_MAX is printed as a
    // signed number, -1.
    EXPECT_EQ(logdir.log(),
              "No memory for cen (3221225472 bytes)(main\\aliens\\alien.cpp:321)\n"
              "No memory for cvt (-1 bytes)(x.cpp:5)\n");
}

TEST_F(MemHeapTest, DumpListsLiveBlocksByAddress) {
    MemInit(ALL);
    void* a = MemAlloc(200, "one.cpp", 1);
    void* b = MemAlloc(300, "two.cpp", 2);
    void* c = MemAllocLevel(40, "three.cpp", 3);
    MemFree(a, __FILE__, __LINE__);
    void* d = MemAlloc(16, "four.cpp", 4);  // may reuse a's place below b
    struct Line {
        void* p;
        const char* rest;
    } lines[] = {{b, "    300 : two:2 : Mem"}, {c, "     40 : three:3 : Level"}, {d, "     16 : four:4 : Mem"}};
    // The live list holds b, c, d in order of allocation, but the dump goes by address. Where d
    // lands depends on the space, so the expected order is worked out here.
    std::sort(std::begin(lines), std::end(lines), [](const Line& x, const Line& y) { return x.p < y.p; });
    std::string want;
    for (const Line& l : lines) {
        char addr[16];
        snprintf(addr, sizeof addr, "%8.8X : ", space_offset_of(l.p));
        want += addr + std::string(l.rest) + "\n";
    }
    MemDumpToFile("MEMDUMP.TXT");
    EXPECT_EQ(read_text_file(logdir.dir + "/MEMDUMP.TXT"), want);
    MemFree(b, __FILE__, __LINE__);
    MemFree(c, __FILE__, __LINE__);
    MemFree(d, __FILE__, __LINE__);
}

TEST_F(MemHeapTest, CheckPointer) {
    MemInit(ALL);
    int x = 0;
    MemCheckPointer(&x, "fine");
    EXPECT_EQ(logdir.log(), "");
    // A null pointer ends the program with code 1, unlike the fatal allocations, which use
    // EXIT_999.
    EXPECT_EXIT(MemCheckPointer(nullptr, "sample table"), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(logdir.log(), "No memory for sample table - exiting\n");
}

}  // namespace
