// The overlay archive on files written by zefdata: directory, reservation,
// streaming in pieces, the checked block and its sections, and the errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "main/app/config.h"
#include "main/app/memblock.h"
#include "main/app/sound.h"
#include "main/render/bsp.h"
#include "main/render/mesh.h"
#include "main/render/overlay.h"
#include "platform/testing.h"
#include "tests/main/app/applog.h"
#include "tests/support/datadirs.h"
#include "tools/zefdata/mesh.h"
#include "tools/zefdata/mto.h"
#include "tools/zefdata/room.h"
#include "tools/zefdata/wav.h"

namespace {

// The death tests match each backslash of this path with a dot, since a backslash is special in
// their expressions.
constexpr const char* MTO = "L\\LEVEL1\\LEVEL1O.MTO";

Bytes room_mesh() {
    Room r;
    // No face names are given, so the box uses a negative code, which needs none.
    room_box(r, {0, 0, 0}, {200, 200, 100}, {{-3}});
    return mesh_block(build_room_mesh(r));
}

// A block of exactly `size` bytes (an animation item fills it up).
MtoBlock block_of_size(const char* arena, uint32_t size, uint8_t seed) {
    MtoBlock b;
    b.arena = arena;
    b.palette = {1, 2, 3, 4, 5, 6};
    b.mesh = room_mesh();
    b.anims = {{"FILL", {}}};
    // The block is built once with an empty item, which then takes up the difference byte for
    // byte. size must be at least bare, or the unsigned subtraction wraps to a huge length.
    uint32_t bare = uint32_t(mto_block(b).size());
    b.anims[0].bytes.resize(size - bare);
    // The seed makes the filler differ between blocks, so a block read from the wrong place fails
    // the comparison; seed 1 starts with 1, 32, 63.
    for (size_t i = 0; i < b.anims[0].bytes.size(); i++) b.anims[0].bytes[i] = uint8_t(i * 31 + seed);
    return b;
}

// Gives each test its own directories and memory pools. The usual order is to write an archive,
// open it, reserve the area, select a block by name and stream it until the call returns 0; then
// its mesh, palette, sounds and entries can be fetched.
struct OverlayTest : ::testing::Test {
    DataDirs dirs{"overlay"};
    // Copied when the fixture is built, before SetUp replaces the pools, and put back in TearDown.
    MemBlockPools outer = memblock;
    void SetUp() override {
        game_state.development_mode = 1;
        memblock = MemBlockPools{};
        memblock.units = 256;
        init_memblock();
    }
    void TearDown() override {
        // Closed before the pools are freed, because the overlay data lies in the area that
        // memblock holds.
        close_overlay();
        free_memblock();
        memblock = outer;
    }
    void write(const std::vector<MtoBlock>& blocks) { DataDirs::put(DataDirs::at(dirs.cd, MTO), mto_file(MTO, blocks)); }
    void write_bytes(const Bytes& b) { DataDirs::put(DataDirs::at(dirs.cd, MTO), b); }
    std::string log() const { return read_text_file(dirs.cwd + "/debug.err"); }
    void open_and_reserve() {
        open_overlay(MTO, "TLEVEL.mto");
        // Comes after opening, as one area serves all the blocks and takes the size of the largest
        // in the archive.
        reserve_overlay_area();
    }
    // Streams the selected block to its end; the number of calls.
    int stream_all() {
        // The call that returns 0 is counted too, so a block of 70000 bytes gives 3.
        int calls = 1;
        while (stream_overlay()) calls++;
        return calls;
    }
};

TEST_F(OverlayTest, BlocksStreamInPiecesOfAtMost32768Bytes) {
    MtoBlock a = block_of_size("ROOM_A", 32768, 1), b = block_of_size("ROOM_B", 32769, 2);
    MtoBlock c = block_of_size("ROOM_C", 70000, 3);
    write({a, b, c});
    open_and_reserve();
    EXPECT_EQ(get_overlay_data(), memblock.overlay_base);
    EXPECT_EQ(memblock.overlay_size, 70000);

    struct Case {
        const char* name;
        uint32_t size;
        // 1 while bytes remain and 0 with the last piece: 70000 is 32768 + 32768 + 4464, hence 1,
        // 1, 0.
        std::vector<int> results;
        const MtoBlock* block;
    } cases[] = {
        {"ROOM_A", 32768, {0}, &a},
        {"ROOM_B", 32769, {1, 0}, &b},
        {"ROOM_C", 70000, {1, 1, 0}, &c},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(select_overlay(k.name), k.size);
        EXPECT_EQ(overlay_bytes_left(), k.size);
        for (size_t i = 0; i < k.results.size(); i++) {
            EXPECT_EQ(overlay_block_size(), 0u) << "no block until the last piece";
            EXPECT_EQ(stream_overlay(), k.results[i]) << i;
        }
        EXPECT_EQ(overlay_bytes_left(), 0u);
        EXPECT_EQ(overlay_block_size(), k.size);
        // The area still equals the file's bytes here; unpacking the mesh would replace its list
        // offsets with references.
        Bytes want = mto_block(*k.block);
        EXPECT_EQ(memcmp(get_overlay_data(), want.data(), want.size()), 0);
        EXPECT_EQ(stream_overlay(), 0) << "nothing more to read";
    }
}

TEST_F(OverlayTest, NothingSelectedReadsNothing) {
    write({block_of_size("ROOM_A", 2000, 1)});
    open_and_reserve();
    // 0 also comes back when nothing was selected, so overlay_block_size is what tells whether a
    // block is present.
    EXPECT_EQ(stream_overlay(), 0);
    EXPECT_EQ(overlay_block_size(), 0u);
    MeshInfo m;
    EXPECT_FALSE(unpack_overlay_mesh(&m));
}

TEST_F(OverlayTest, FailedSelectionLeavesNoBlockToBind) {
    write({block_of_size("ROOM_A", 2000, 1)});
    open_and_reserve();
    select_overlay("ROOM_A");
    stream_all();
    MeshInfo m;
    ASSERT_TRUE(unpack_overlay_mesh(&m));

    // An unknown name returns 0 and logs a line rather than ending the program, and the block
    // streamed before is given up.
    EXPECT_EQ(select_overlay("ROOM_X"), 0u);
    EXPECT_NE(log().find("No overlay data for ROOM_X"), std::string::npos);
    EXPECT_EQ(overlay_bytes_left(), 0u);
    EXPECT_EQ(stream_overlay(), 0);
    EXPECT_EQ(overlay_block_size(), 0u);
    EXPECT_FALSE(unpack_overlay_mesh(&m)) << "the earlier block is not offered again";
    uint32_t size;
    EXPECT_EQ(overlay_materials(&size), nullptr);
    EXPECT_EQ(overlay_palette(2), nullptr);
}

TEST_F(OverlayTest, MeshIsRelocatedOnceAndNamesMatchOnEightCharacters) {
    MtoBlock a = block_of_size("LONGNAME", 3000, 1);
    write({a});
    open_and_reserve();
    EXPECT_EQ(select_overlay("LONGNAMEXYZ"), 3000u) << "compared on eight characters";
    stream_all();
    MeshInfo first, again;
    ASSERT_TRUE(unpack_overlay_mesh(&first));
    // The second call must leave the references as they are; adding the base again would send them
    // outside the block.
    ASSERT_TRUE(unpack_overlay_mesh(&again));
    MtoBlockOffsets o;
    mto_block(a, &o);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(first.nodes), get_overlay_data() + o.mesh + 4 + 4)
        << "no names: the nodes follow the name count and the node count";
    EXPECT_EQ(again.nodes, first.nodes);
    for (int i = 0; i < first.node_count; i++) {
        // Each list field was the offset 8 i (+ 4) and became a reference
        // into the data area exactly once.
        EXPECT_EQ(first.nodes[i].data_list[0].get(), first.data_area + 8 * i);
        EXPECT_EQ(first.nodes[i].data_list[1].get(), first.data_area + 8 * i + 4);
    }
    uint32_t size;
    EXPECT_EQ(overlay_materials(&size), get_overlay_data() + 16);
    EXPECT_EQ(size, 20u);
    // Two colours of three bytes each, so index 5 is the last byte.
    uint8_t* pal = overlay_palette(2);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal[5], 6);
    // The second section opens with a 12-byte head and one 12-byte entry; the item's bytes follow.
    EXPECT_EQ(find_overlay_entry(0, "FILL"), get_overlay_data() + o.second + 12 + 12);
    EXPECT_EQ(find_overlay_entry(1, "FILL"), nullptr);
    EXPECT_EQ(find_overlay_entry(0, "NONE"), nullptr);

    // Selecting the block again streams it anew: relocated once more, from
    // the file's offsets.
    select_overlay("LONGNAME");
    stream_all();
    MeshInfo third;
    ASSERT_TRUE(unpack_overlay_mesh(&third));
    EXPECT_EQ(third.nodes[1].data_list[0].get(), third.data_area + 8);
}

TEST_F(OverlayTest, UpToSixteenSoundsAreRegistered) {
    ASSERT_EQ(SOUND_Init(1), 1);
    Bytes wav = write_tone_wav(WavSpec{}, 440, 0.01, 50);
    MtoBlock a = block_of_size("ROOM_A", 4000, 1);
    a.sounds = {{"HUM", 1, 20000, wav, 0}, {"CLANK", 0, 32767, wav, 0}};
    MtoBlock b = block_of_size("ROOM_B", 4000, 2);
    for (int i = 0; i < 17; i++) b.sounds.push_back({"S" + std::to_string(i), 0, 32767, wav, 0});
    b.anims[0].bytes.clear();
    write({a, b});
    open_and_reserve();

    select_overlay("ROOM_A");
    stream_all();
    ref32<SoundSample> list[OVERLAY_MAX_SOUNDS] = {};
    EXPECT_EQ(register_overlay_sounds(list), 2);
    EXPECT_EQ(list[0].get(), SOUND_Find("HUM"));
    EXPECT_NE(list[1].get(), nullptr);
    EXPECT_EQ(list[1].get(), SOUND_Find("CLANK"));
    // Clears the first block's sounds before the second is tried.
    SOUND_FreeAll();

    select_overlay("ROOM_B");
    stream_all();
    ref32<SoundSample> none[OVERLAY_MAX_SOUNDS] = {};
    // All or nothing: with seventeen sounds not even the first is registered, and its place in the
    // list stays null.
    EXPECT_EQ(register_overlay_sounds(none), -1);
    EXPECT_NE(log().find("Too many overlay sounds"), std::string::npos);
    EXPECT_EQ(SOUND_Find("S0"), nullptr);
    EXPECT_EQ(none[0].get(), nullptr);
    SOUND_Shutdown();
}

using OverlayDeathTest = OverlayTest;

TEST_F(OverlayDeathTest, MissingArchiveCannotBeOpened) {
    // This test writes no archive, so there is no file to open.
    EXPECT_EXIT(open_overlay(MTO, "TLEVEL.mto"), ::testing::ExitedWithCode(EXIT_999),
                "Error opening/accessing L.LEVEL1.LEVEL1O.MTO");
}

TEST_F(OverlayDeathTest, DirectoryBeyondTheFileIsADataError) {
    Bytes f = mto_file(MTO, {block_of_size("ROOM_A", 2000, 1)});
    // The low byte of the entry count. 200 entries of 12 bytes after a 24-byte head need 2424
    // bytes, and the file is cut to 60.
    f[20] = 200;  // two hundred entries
    f.resize(60);
    write_bytes(f);
    EXPECT_EXIT(open_overlay(MTO, "TLEVEL.mto"), ::testing::ExitedWithCode(EXIT_999), "Error in data in L.LEVEL1");
    // Shorter than the 24-byte head itself.
    write_bytes(Bytes(22, 0));
    EXPECT_EXIT(open_overlay(MTO, "TLEVEL.mto"), ::testing::ExitedWithCode(EXIT_999), "Error in data in L.LEVEL1");
}

// A block record that does not lie inside the file is found when the archive
// opens, before its size can become the size of the MTO area.
TEST_F(OverlayDeathTest, BlockRecordsOutsideTheFileAreADataErrorAtOpen) {
    const Bytes good = mto_file(MTO, {block_of_size("ROOM_A", 2000, 1), block_of_size("ROOM_B", 3000, 2)});
    const size_t second_offset = 24 + 12 + 8;  // the second entry's offset field
    uint32_t second;
    memcpy(&second, good.data() + second_offset, 4);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"offset beyond the file", [](Bytes& b) { b[24 + 8 + 2] = 0xf0, b[24 + 8 + 3] = 0xff; }},
        {"size word cut", [](Bytes& b) { b.resize(b.size() - 3000 - 2); }},
        {"size far beyond the file", [second](Bytes& b) { b[second + 3] = 0x7f; }},
        {"last block cut short", [](Bytes& b) { b.resize(b.size() - 10); }},
    };
    // The rows break the first entry's offset, cut the second block's four-byte size word in half,
    // raise that size to about two thousand million, and cut its data. Each starts from the good
    // bytes.
    for (const Case& c : cases) {
        Bytes f = good;
        c.damage(f);
        write_bytes(f);
        EXPECT_EXIT(open_overlay(MTO, "TLEVEL.mto"), ::testing::ExitedWithCode(EXIT_999),
                    "Error in data in L.LEVEL1.LEVEL1O.MTO")
            << c.what;
    }
    write_bytes(good);
    open_and_reserve();
    EXPECT_EQ(select_overlay("ROOM_B"), 3000u);
}

TEST_F(OverlayDeathTest, ShortReadWhileStreamingIsADataError) {
    write(std::vector<MtoBlock>{block_of_size("ROOM_A", 40000, 1)});
    open_and_reserve();
    // The file shrinks under the open archive.
    std::string path = DataDirs::at(dirs.cd, MTO);
    Bytes f = DataDirs::contents(path);
    // Cut after opening, since a short file is already refused at open. Of 40000 bytes the first
    // piece takes 32768 and arrives whole; the ten missing bytes fall in the second, of 7232.
    ASSERT_EQ(truncate(path.c_str(), off_t(f.size() - 10)), 0);
    select_overlay("ROOM_A");
    EXPECT_EQ(stream_overlay(), 1);
    EXPECT_EXIT(stream_overlay(), ::testing::ExitedWithCode(EXIT_999), "Error in data in L.LEVEL1.LEVEL1O.MTO");
}

// Damage inside a block, found when its last piece arrives.
TEST_F(OverlayDeathTest, InconsistentBlockIsADataErrorWithTheArenaName) {
    MtoBlock a = block_of_size("ROOM_A", 3000, 1);
    MtoBlockOffsets o;
    mto_block(a, &o);
    uint32_t nodes;
    memcpy(&nodes, &a.mesh[4], 4);
    // Past the name count, the node count, 44 bytes per node and the triangle count lies the first
    // triangle, which begins with its vertex indices. The value 0xffffffff fills two of them.
    uint32_t first_vertex_index = o.mesh + 4 + 4 + 44 * nodes + 4;
    struct Case {
        const char* what;
        // Words 0, 4 and 8 of the block locate the second section, the palette and the mesh. An
        // animation entry's offset counts from the second section, so 3000 - o.second is the end
        // of the block.
        uint32_t at;  // block offset of a u32
        uint32_t value;
    } cases[] = {
        {"second section beyond the block", 0, 5000},
        {"second section inside the head", 0, 4},
        {"palette beyond the block", 4, 3001},
        {"mesh beyond the block", 8, 3000},
        {"animation count huge", o.second, 0x40000000},
        {"animation entry beyond the block", o.second + 12 + 8, 3000 - o.second},
        {"a vertex index beyond the vertices", first_vertex_index, 0xffffffff},
    };
    const uint32_t block_at = 24 + 12 + 4;  // after the head, one entry and the block size
    for (const Case& k : cases) {
        Bytes f = mto_file(MTO, {a});
        memcpy(&f[block_at + k.at], &k.value, 4);
        write_bytes(f);
        open_and_reserve();
        select_overlay("ROOM_A");
        // 3000 bytes arrive in one piece, so the first call already checks the block. The message
        // names the arena and not the archive.
        EXPECT_EXIT(stream_all(), ::testing::ExitedWithCode(EXIT_999), "Error in data in ROOM_A") << k.what;
        // The exit took place in a child process; here the archive is still open and is closed
        // before the next row opens its own.
        close_overlay();
    }
}

TEST_F(OverlayDeathTest, PaletteShorterThanTheLevelColoursIsADataError) {
    write({block_of_size("ROOM_A", 2000, 1)});
    open_and_reserve();
    select_overlay("ROOM_A");
    stream_all();
    EXPECT_NE(overlay_palette(2), nullptr);
    // 1000 colours take 3000 bytes, more than the whole block of 2000. With a block present this
    // ends the program; with none the call returns null.
    EXPECT_EXIT(overlay_palette(1000), ::testing::ExitedWithCode(EXIT_999), "Error in data in ROOM_A");
}

}  // namespace
