// Lookups in the directories of script blobs written by zefdata.
#include "main/aliens/levelscript.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/space.h"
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
    f.arenas = {{"ROOM", {"SONG1", "SONG2"}, true}, {"HALL", {"", "X"}, false}, {"", {"E", ""}, true}};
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
    f.arenas = {{"ROOM", {"ABCDEFGHIJK", ""}, false}};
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
