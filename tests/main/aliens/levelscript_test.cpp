// Lookups in the directories of script blobs written by zefdata, and the
// load check over them.
#include "main/aliens/levelscript.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/space.h"
#include "share/readbin.h"
#include "tests/main/aliens/script_world.h"
#include "tests/main/app/applog.h"
#include "tools/zefdata/cmi.h"

namespace {

struct Blob {
    uint8_t* p;
    uint32_t size;
    explicit Blob(const Bytes& b) : size(uint32_t(b.size())) {
        p = static_cast<uint8_t*>(space_calloc(b.size() + 1));
        memcpy(p, b.data(), b.size());
        ScriptBlob = p;
        script_blob_size = size;
        snprintf(script_blob_name, 32, "LEVEL1.CMI");
    }
    ~Blob() {
        ScriptBlob = nullptr;
        script_blob_size = 0;
        space_free(p);
    }
};

CmiFile two_arenas() {
    CmiFile f;
    f.hotspot_scripts = {"A$B_1", "A$B_2"};
    f.types = {{"T1", {}}, {"T2", {}}};
    f.entry_scripts = {"A$B"};
    f.arenas = {{"ROOM", {"SONG1", "SONG2"}, true, ""}, {"HALL", {"", "X"}, false, ""}, {"", {"E", ""}, true, ""}};
    return f;
}

}  // namespace

TEST(LevelScript, ArenaRecordsByKey) {
    Blob b(cmi_image("LEVEL1.CMI", two_arenas()));
    EXPECT_TRUE(check_script_blob(b.p, b.size));
    char first[SCRIPT_MUSIC_NAME], second[SCRIPT_MUSIC_NAME];
    get_arena_sounds("ROOM", first, second);
    EXPECT_STREQ(first, "SONG1");
    EXPECT_STREQ(second, "SONG2");
    uint8_t* script = find_arena_script("ROOM");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(*script, CMI_SCRIPT_END);
    // A record with script offset 0, and a missing key.
    EXPECT_EQ(find_arena_script("HALL"), nullptr);
    get_arena_sounds("HALL", first, second);
    EXPECT_STREQ(second, "X");
    get_arena_sounds("NOPE", first, second);
    EXPECT_STREQ(first, "");
    EXPECT_STREQ(second, "");
    EXPECT_EQ(find_arena_script("NOPE"), nullptr);
    // The empty name (L = 1) is matched only by the empty key.
    get_arena_sounds("", first, second);
    EXPECT_STREQ(first, "E");
    // Directory 2 follows the two entries of directory 1.
    uint8_t* types = get_enemy_type_dir();
    EXPECT_EQ(types, b.p + 16 + 4 + 2 * (1 + 6 + 4));
    EXPECT_EQ(types[0], 2);
}

// The receivers are copied whole into saved records: nothing of what they
// held before stays after a name's end.
TEST(LevelScript, ArenaMusicNamesAreZerosAfterTheirEnd) {
    Blob b(cmi_image("LEVEL1.CMI", two_arenas()));
    ASSERT_TRUE(check_script_blob(b.p, b.size));
    for (const char* key : {"ROOM", "HALL", "NOPE"}) {
        SCOPED_TRACE(key);
        char names[2][SCRIPT_MUSIC_NAME];
        memset(names, 0xAA, sizeof names);
        get_arena_sounds(key, names[0], names[1]);
        for (const char* name : names) {
            size_t n = strnlen(name, SCRIPT_MUSIC_NAME);
            ASSERT_LT(n, size_t(SCRIPT_MUSIC_NAME));
            for (size_t i = n; i < size_t(SCRIPT_MUSIC_NAME); i++) EXPECT_EQ(name[i], 0) << "byte " << i;
        }
    }
}

TEST(LevelScript, EmptyDirectoriesMissEveryKey) {
    Blob b(cmi_image("LEVEL1.CMI", CmiFile{}));
    EXPECT_TRUE(check_script_blob(b.p, b.size));
    EXPECT_EQ(b.size, 16u + 16u);
    EXPECT_EQ(find_arena_script("C"), nullptr);
    EXPECT_EQ(get_enemy_type_dir(), b.p + 20);
}

TEST(LevelScript, AnOverLongMusicNameIsCutAndLogged) {
    AppLogDir log("levelscript");
    CmiFile f;
    f.arenas = {{"ROOM", {"ABCDEFGHIJK", ""}, false, ""}};
    Bytes bytes = cmi_image("LEVEL1.CMI", f);
    // Lengthen the first name in place: "ABCDEFGHIJK" becomes 12 characters
    // by taking over its terminator; L then counts them without one.
    size_t at = bytes.size() - (1 + 12 + 1 + 1 + 4);
    ASSERT_EQ(bytes[at], 12);
    bytes[at + 12] = 'L';
    Blob b(bytes);
    char first[SCRIPT_MUSIC_NAME], second[SCRIPT_MUSIC_NAME];
    get_arena_sounds("ROOM", first, second);
    EXPECT_STREQ(first, "ABCDEFGHIJK");
    EXPECT_NE(log.log().find("Sound name ABCDEFGHIJKL cut to 11 characters"), std::string::npos) << log.log();
}

TEST(LevelScriptDeathTest, DirectoriesLeavingTheBlobAreDataErrors) {
    Bytes bytes = cmi_image("LEVEL1.CMI", two_arenas());
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"directory 1 counts too many entries", 16, 50},
        {"an arena record beyond the blob", bytes.size() - 1, 0},
    };
    for (const Case& c : cases) {
        Bytes broken = bytes;
        if (c.value) {
            set_u32(broken, c.at, c.value);
        } else {
            // Directory 4's first entry points past the end.
            Blob probe(bytes);
            uint8_t* d2 = get_enemy_type_dir();
            size_t d4 = size_t(d2 - probe.p) + 4 + 2 * (1 + 3 + 4) + 4 + (1 + 4 + 4);
            set_u32(broken, d4 + 4 + 1 + 5, uint32_t(bytes.size() + 10));
        }
        Blob b(broken);
        EXPECT_FALSE(check_script_blob(b.p, b.size)) << c.what;
        char first[SCRIPT_MUSIC_NAME], second[SCRIPT_MUSIC_NAME];
        EXPECT_EXIT(get_arena_sounds("ROOM", first, second), testing::ExitedWithCode(EXIT_999),
                    testing::HasSubstr("Error in data in LEVEL1.CMI"))
            << c.what;
    }
}

namespace {

struct ScriptFile : ScriptWorld {
    // The sample form: a hotspot script, a model, an entry script and arenas.
    CmiFile file() {
        CmiFile f;
        f.hotspot_scripts = {{"ROOM1$XG_1", "main"}, {"", "empty"}};
        f.types = {{"XG", Bytes{0, 0, 0, 0}}, {"OV", {}}};
        f.entry_scripts = {{"ROOM1$XG", "entry"}};
        f.arenas = {{"ROOM1", {"HALLM1", ""}, false, "arena"}, {"ROOM2", {"", ""}, false, ""}, {"C", {"A", "B"}, false, ""}};
        return f;
    }
    // long: an arena record whose first name has 12 characters.
    const char* source = "main: .end\nempty: .end\nentry: .end\narena: .end\n"
                         "long: .u8 13\n .text \"ABCDEFGHIJKL\" 13\n .u8 1 0\n .u32 0";
    // The offset field of the directory-4 entry keyed name.
    uint8_t* arena_entry(const char* name) {
        size_t n = strlen(name);
        for (uint8_t* p = ScriptBlob + 16; p + n + 5 < ScriptBlob + script_blob_size; p++)
            if (p[0] == n + 1 && memcmp(p + 1, name, n + 1) == 0) return p + 1 + p[0];
        return nullptr;
    }
};

}  // namespace

TEST_F(ScriptFile, LookupsByKey) {
    load(source, file());
    EXPECT_TRUE(check_script_blob(ScriptBlob, script_blob_size));
    EXPECT_EQ(find_script_entry(1, "ROOM1$XG_1"), at("main"));
    EXPECT_EQ(find_script_entry(1, ""), at("empty"));  // L = 1: only the empty key
    EXPECT_EQ(find_script_entry(1, "ROOM1$XG_2"), nullptr);
    EXPECT_EQ(find_script_entry(3, "ROOM1$XG"), at("entry"));
    EXPECT_EQ(find_script_entry(3, "ROOM1$XG_1"), nullptr);
    EXPECT_EQ(find_arena_script("ROOM1"), at("arena"));
    EXPECT_EQ(find_arena_script("ROOM2"), nullptr);  // the key is there, the offset 0
    EXPECT_EQ(find_arena_script("ROOM9"), nullptr);
    char a[SCRIPT_MUSIC_NAME], b[SCRIPT_MUSIC_NAME];
    get_arena_sounds("C", a, b);
    EXPECT_STREQ(a, "A");
    EXPECT_STREQ(b, "B");
    get_arena_sounds("NONE", a, b);
    EXPECT_STREQ(a, "");
    EXPECT_EQ(blob_u32(get_enemy_type_dir()), 2u);
    // Count 0 directories are four bytes and miss every key.
    load("");
    EXPECT_TRUE(check_script_blob(ScriptBlob, script_blob_size));
    EXPECT_EQ(script_blob_size, 32u);
    EXPECT_EQ(find_script_entry(3, ""), nullptr);
    EXPECT_EQ(find_arena_script("C"), nullptr);
}

TEST_F(ScriptFile, TheLoadCheckRefusesMalformedFiles) {
    // Directory 1 starts at 16; its first entry "ROOM1$XG_1" has L = 11.
    struct Case {
        const char* what;
        std::function<void(uint8_t*, uint32_t&)> spoil;
    };
    const Case cases[] = {
        {"shorter than its head", [](uint8_t*, uint32_t& n) { n = 12; }},
        {"a directory cut short", [](uint8_t*, uint32_t& n) { n = 30; }},
        {"a count past the end", [](uint8_t* b, uint32_t&) { b[16] = 200; }},
        {"L of 0", [](uint8_t* b, uint32_t&) { b[20] = 0; }},
        {"a name without its zero", [](uint8_t* b, uint32_t&) { b[20 + 11] = 'x'; }},
        {"an offset past the end", [](uint8_t* b, uint32_t&) { b[20 + 12 + 3] = 0x7F; }},
        {"a model block past the end", [](uint8_t* b, uint32_t& n) {
             uint32_t dir2 = 20 + 16 + 6;  // after both entries of directory 1
             uint32_t off = n - 2;
             memcpy(b + dir2 + 4 + 4, &off, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(source, file());
        uint32_t n = script_blob_size;
        c.spoil(ScriptBlob, n);
        EXPECT_FALSE(check_script_blob(ScriptBlob, n));
    }
    // A music name of 12 characters does not fit its receiver.
    load(source, file());
    uint8_t* entry = arena_entry("ROOM2");
    ASSERT_NE(entry, nullptr);
    uint32_t rec = off("long");
    memcpy(entry, &rec, 4);
    EXPECT_FALSE(check_script_blob(ScriptBlob, script_blob_size));
}
