/*
 * Checks sound sets, which are loaded whole, and the level sound archive, which is read in pieces,
 * by writing small data files and loading them through the game's own calls. Each test starts from
 * a reset config, new memory pools and a running sound system. Loaded sounds are then looked up by
 * name, and their buffers are compared with the bytes that were written. The archive tests add a
 * corridor mesh that shares the archive with the sound stream. Damaged files are loaded in child
 * processes, which must stop with EXIT_999 and a message naming the file or item.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "main/app/config.h"
#include "main/app/memblock.h"
#include "main/app/sound.h"
#include "main/app/soundset.h"
#include "main/app/w95chain.h"
#include "main/level/arena.h"
#include "platform/dsound.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "tests/main/app/applog.h"
#include "main/render/bsp.h"
#include "main/render/mesh.h"
#include "tools/zefdata/blob.h"
#include "tools/zefdata/mesh.h"
#include "tools/zefdata/room.h"
#include "tools/zefdata/soundset.h"
#include "tools/zefdata/wav.h"

namespace {

// A WAV image of exactly size bytes: 16-bit mono samples of a ramp.
Bytes wav_of_size(uint32_t size, int seed = 0) {
    // The header takes 44 bytes, so size must be at least 44; a smaller one would wrap around,
    // being unsigned.
    Bytes pcm(size - 44);
    // i * 7 alone repeats every 256 bytes. The i >> 9 term shifts the pattern, by 128 from one
    // 65536-byte piece to the next, so a piece stored at the wrong place shows up in a comparison.
    // The seed sets two sounds apart.
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = uint8_t(i * 7 + seed + (i >> 9));
    return write_wav(WavSpec{}, pcm);
}

// The PCM bytes a registered sample's master buffer holds.
Bytes buffer_bytes(const SoundSample* s) {
    // With DSBLOCK_ENTIREBUFFER the byte count passed to the lock is ignored, and a lock from
    // offset 0 does not wrap, so the first region holds everything. A null sample or a failed lock
    // gives an empty result, which fails the caller's comparison instead of crashing.
    void *p1, *p2;
    uint32_t n1, n2;
    Bytes out;
    if (!s || DSBuffer_Lock(s->chain->buffer, 0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER) != DS_OK) return out;
    out.assign(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1);
    DSBuffer_Unlock(s->chain->buffer, p1, n1, p2, n2);
    return out;
}

// Relies on write_wav and write_tone_wav putting the samples straight after a 44-byte header.
Bytes pcm_of(const Bytes& wav) { return Bytes(wav.begin() + 44, wav.end()); }

// The member outer copies the global memblock while the fixture is constructed, before SetUp
// replaces it, so that TearDown can put the surrounding pools back.
struct SoundSetTest : ::testing::Test {
    AppLogDir logdir{"soundset"};
    MemBlockPools outer = memblock;
    void SetUp() override {
        testing_set_clock(5000);
        config = ConfigRecord{};
        config.hduse = 1;
        config.SoundFX = 70;
        config.SoundMusic = 100;
        memblock = MemBlockPools{};
        // Must stand between the reset, which would wipe it, and init_memblock, which sets up the
        // pools from it.
        memblock.units = 6200;  // room for the streaming buffer
        init_memblock();
        ASSERT_EQ(SOUND_Init(1), 1);
    }
    void TearDown() override {
        // The archive and the set are let go while the sound system still runs. The pools are
        // freed next, and outer comes back last, because free_memblock has to work on this test's
        // pools and not on the saved ones.
        close_level_archive();
        free_sound_set_file();
        SOUND_Shutdown();
        forget_level_sound_set();
        forget_slot_sound_set();
        free_memblock();
        memblock = outer;
    }
    // A failed ASSERT_TRUE returns from put only. The test is marked as failed but runs on with
    // the file missing.
    void put(const char* game_name, const Bytes& b) { ASSERT_TRUE(write_file(data_file_path(logdir.dir, game_name), b)); }
    std::string host(const char* game_name) { return data_file_path(logdir.dir, game_name); }
};

TEST_F(SoundSetTest, SetReadWholeRegistersEveryEntryAndFreesThem) {
    Bytes a = write_tone_wav(WavSpec{}, 441, 0.5, 50);
    // The second sound has a format of its own; its rate of 11025 is what butt->frequency must
    // show below.
    Bytes b = write_tone_wav(WavSpec{2, 8, 11025, 18, true, 1}, 300, 0.5, 20);
    put("MISC\\ZEFSOUND.SNI", write_sni("ZEFSOUND.SNI", {{"OPTSONG", 3, 20000, a, 0},
                                                         {"OPTBUTT", 0, 32767, b, 0},
                                                         {"NOTES", SOUNDSET_DATA, 0, sound_set_data_item({1, 2}), 0}}));
    load_sound_set_file("MISC\\ZEFSOUND.SNI");
    SoundSample* song = SOUND_Find("OPTSONG");
    SoundSample* butt = SOUND_Find("OPTBUTT");
    ASSERT_TRUE(song && butt);
    EXPECT_EQ(song->flags, 3u);
    EXPECT_EQ(song->volume, 20000);
    EXPECT_EQ(butt->frequency, 11025);
    EXPECT_EQ(buffer_bytes(song), pcm_of(a));
    // A whole set offers every entry to the sound loader. The data item is turned down there,
    // which leaves one line in the log but does not stop the entries around it.
    EXPECT_EQ(SOUND_Find("NOTES"), nullptr);
    EXPECT_EQ(logdir.log(), "SndLoad failed\n") << "a data item is no sound";
    // Taken while the set is still loaded, so the figure after the free has to be lower.
    size_t used = space_bytes_in_use();
    free_sound_set_file();
    EXPECT_EQ(SOUND_Find("OPTSONG"), nullptr);
    EXPECT_EQ(SOUND_Find("OPTBUTT"), nullptr);
    EXPECT_LT(space_bytes_in_use(), used) << "the set's block is freed";
    EXPECT_EQ(testing_sound_buffer_count(), 0);
}

// Unlike the whole load above, the slot load skips data items when it registers sounds, so the log
// stays empty, and it keeps them in memory for find_sound_set_data.
TEST_F(SoundSetTest, SlotSetKeepsDataItemsForLookup) {
    Bytes shot = write_tone_wav(WavSpec{}, 441, 0.5, 30);
    put("LEV\\LEVEL1\\LEVEL1s.sni",
        write_sni("LEVEL1S.SNI", {{"SHOT", 0, 32767, shot, 0},
                                  {"TABLE", SOUNDSET_DATA, 0, sound_set_data_item({9, 8, 7}), 0},
                                  {"SHOT2", 1, 100, shot, 0}}));
    load_slot_sound_set("LEV\\LEVEL1\\LEVEL1s.sni", "tlevel.sni");
    EXPECT_NE(SOUND_Find("SHOT"), nullptr);
    EXPECT_EQ(SOUND_Find("SHOT2")->flags, 1u);
    EXPECT_EQ(SOUND_Find("TABLE"), nullptr);
    EXPECT_EQ(logdir.log(), "") << "data items are not offered as sounds";
    // Starts as a junk address, so the check against data proves that the lookup wrote it.
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    uint8_t* data = find_sound_set_data("TABLE", &out);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(out, data);
    EXPECT_EQ(data[0], 9);
    EXPECT_EQ(data[2], 7);
    // out still holds the address from the lookup before, so the null that follows shows that a
    // failed lookup clears it too.
    EXPECT_EQ(find_sound_set_data("SHOT", &out), nullptr) << "a sound is no data item";
    EXPECT_EQ(out, nullptr);
    // A name that is only the beginning of an entry's name does not match.
    EXPECT_EQ(find_sound_set_data("TABL", &out), nullptr);
}

TEST_F(SoundSetTest, LevelSetAndSoundLists) {
    Bytes wav = write_tone_wav(WavSpec{}, 441, 0.5, 10);
    Bytes set = write_sound_set("TRAVERSE.SNI", {{"A1", 0, 1000, wav, 0}, {"A2", 2, 2000, wav, 0},
                                                 {"A3", 0, 3000, wav, 0}});
    // The set file is the set behind the prefix that make_blob adds. load_sound_list below is
    // given the bare set bytes, without that prefix.
    put("LEV\\TRAVERSE.sni", make_blob(set));
    load_level_sound_set("LEV\\TRAVERSE.sni");
    EXPECT_NE(SOUND_Find("A3"), nullptr);
    // Clears the names registered by the level load, so that what is found below can only come
    // from the list.
    SOUND_FreeAll();

    // An overlay block's list: entries counted from the set start it is given.
    ref32<SoundSample> list[16] = {};
    // The entries begin after a head of 20 bytes.
    const SoundSetEntry* first = reinterpret_cast<const SoundSetEntry*>(set.data() + 20);
    // Starting at the second entry with a count of 2 takes A2 and A3, stored from list[0] on. A1
    // stays unregistered, although item positions are still counted from the start of the set.
    load_sound_list(2, set.data(), uint32_t(set.size()), first + 1, list);
    EXPECT_EQ(list[0].get(), SOUND_Find("A2"));
    EXPECT_EQ(list[1].get(), SOUND_Find("A3"));
    EXPECT_EQ(list[1]->volume, 3000);
    EXPECT_EQ(SOUND_Find("A1"), nullptr);
    // An item cut off by the end of the block is refused, the rest goes on.
    SOUND_FreeAll();
    list[0] = list[1] = nullptr;
    // One byte less cuts only the last item, A3. A1 and A2 load and list[2] stays null.
    load_sound_list(3, set.data(), uint32_t(set.size() - 1), first, list);
    EXPECT_TRUE(list[0] && list[1]);
    EXPECT_EQ(list[2], nullptr);
    // The count covers the empty third slot as well, so freeing has to cope with a null entry.
    free_sound_list(3, list);
    EXPECT_EQ(SOUND_Find("A1"), nullptr);
    EXPECT_EQ(SOUND_Find("A2"), nullptr);
}

// The name has 12 letters and is found by its first 11, so a lookup must use the shortened form.
TEST_F(SoundSetTest, NameFillingItsFieldIsCut) {
    Bytes wav = write_tone_wav(WavSpec{}, 441, 0.5, 10);
    put("S.SNI", write_sni("S.SNI", {{"ABCDEFGHIJKL", 0, 32767, wav, 0}}));
    load_level_sound_set("S.SNI");
    EXPECT_NE(SOUND_Find("ABCDEFGHIJK"), nullptr);
}

using SoundSetDeathTest = SoundSetTest;

// Each EXPECT_EXIT loads in a child process, so a fatal error there leaves this process able to
// try the next loader and the next case. googletest runs suites whose names end in DeathTest ahead
// of the others. In the patterns the dot also matches the backslash of the path.
TEST_F(SoundSetDeathTest, DamagedSetsStopWithTheDataError) {
    Bytes wav = write_tone_wav(WavSpec{}, 441, 0.5, 10);
    Bytes good = write_sni("BAD.SNI", {{"A", 0, 1, wav, 0}, {"D", SOUNDSET_DATA, 0, sound_set_data_item({1}), 0}});
    // File offsets add up from 4 prefix bytes, 20 bytes of head with the count at 16, and 24 bytes
    // per entry with the item's offset at 16. The second entry's offset is thus at 4 + 20 + 24 +
    // 16 = 64. The value good.size() - 4 - 2 points two bytes before the end of the blob, too near
    // for a data item's header.
    struct Case {
        const char* what;
        size_t at;      // byte to change (file offset), or the length to cut to
        uint32_t value;
        bool cut;
    } cases[] = {
        {"count beyond the blob", 4 + 16, 1000, false},
        {"item offset beyond the blob", 4 + 20 + 16, 100000, false},
        {"data item header beyond the blob", 4 + 20 + 24 + 16, uint32_t(good.size() - 4 - 2), false},
        {"shorter than its head", 0, 0, true},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        if (c.cut) {
            // Keeps 18 of the 20 head bytes. make_blob writes a new prefix for them, so the short
            // head is the only damage; at and value are not used here.
            b = make_blob(Bytes(good.begin() + 4, good.begin() + 4 + 18));
        } else {
            memcpy(&b[c.at], &c.value, 4);
        }
        put("MISC\\BAD.SNI", b);
        EXPECT_EXIT(load_sound_set_file("MISC\\BAD.SNI"), ::testing::ExitedWithCode(EXIT_999),
                    "Error in data in MISC.BAD.SNI")
            << c.what;
        EXPECT_EXIT(load_slot_sound_set("MISC\\BAD.SNI", "tlevel.sni"), ::testing::ExitedWithCode(EXIT_999),
                    "Error in data in MISC.BAD.SNI")
            << c.what;
    }
}

// ---- the level sound archive ----

struct ArchiveTest : SoundSetTest {
    // In pieces of 65536 bytes, 200000 bytes make three full pieces and a rest of 3392, and 70000
    // bytes make one full piece and a rest of 4464. Both streams therefore end in a short piece.
    Bytes music = wav_of_size(200000, 1);
    Bytes other = wav_of_size(70000, 2);
    Bytes model;
    MeshDesc m;
    // Owned by the fixture: allocated in SetUp and freed in TearDown.
    Arena* corridor = nullptr;
    void SetUp() override {
        SoundSetTest::SetUp();
        // A corridor's mesh block, padded by its data area to 70000 bytes
        // (more than one piece of the archive), one part flagged to be
        // hidden when it is bound.
        Room r;
        r.face_names = {"CORR"};
        room_box(r, {0, 0, 0}, {1000, 200, 150}, {{0}, {-2, 0, 4}, {-3, TRI_BIND_HIDDEN, 5}});
        m = build_room_mesh(r);
        // Grows the data area by just the bytes the block lacks to reach 70000. The block has to
        // be smaller than that beforehand, or the unsigned sum goes wrong.
        m.data_area.resize(m.data_area.size() + 70000 - mesh_block(m).size(), 0xcc);
        model = mesh_block(m);
        ASSERT_TRUE(write_sound_archive_file(host("L\\LEVEL1\\LEVEL1o.sni"), "LEVEL1O.SNI",
                                             {{"MUSIC1", 3, 30000, music, 0},
                                              {"OTHER", 0, 32767, other, 0},
                                              {"CORR1", 0, 0, model, 0}}));
        // The arena comes zeroed, so the five letters copied into its name are followed by zeros.
        // That name is what the archive entry is looked up by.
        corridor = static_cast<Arena*>(space_calloc(sizeof(Arena)));
        memcpy(corridor->name, "CORR1", 5);
    }
    void TearDown() override {
        space_free(corridor);
        SoundSetTest::TearDown();
    }
    void open() { open_level_archive("L\\LEVEL1\\LEVEL1o.sni", "tlevel.sno"); }
};

TEST_F(ArchiveTest, StreamArrivesInPiecesWithItsBytesIntact) {
    open();
    select_stream_pair("MUSIC1", nullptr);
    EXPECT_EQ(get_stream_remaining(), 200000u);
    // 200000 less 65536 each time gives 134464, 68928 and 3392, and the fourth piece takes the
    // rest.
    uint32_t left[] = {134464, 68928, 3392, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(SOUND_Find("MUSIC1"), nullptr) << "not registered before its last piece";
        // The call that reads the last piece already returns 0, the same as a call with nothing
        // left. The return value means that more is to come, not that something was read.
        EXPECT_EQ(stream_next_chunk(), i < 3 ? 1 : 0) << i;
        EXPECT_EQ(get_stream_remaining(), left[i]) << i;
    }
    SoundSample* s = SOUND_Find("MUSIC1");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->flags, 3u);
    EXPECT_EQ(s->volume, 30000);
    // The stream buffer holds the whole WAV file with its header, while the sample's own buffer
    // holds the PCM bytes only.
    EXPECT_EQ(memcmp(get_stream_start(0), music.data(), music.size()), 0);
    EXPECT_EQ(buffer_bytes(s), pcm_of(music));
    EXPECT_EQ(stream_next_chunk(), 0) << "nothing left";
}

TEST_F(ArchiveTest, PairsStreamOneAfterTheOther) {
    open();
    // Only the second name exists: it streams into the buffer start.
    select_stream_pair("NONE", "OTHER");
    // A name that is not in the archive takes no room, so both streams start at the same address.
    EXPECT_EQ(get_stream_start(1), get_stream_start(0));
    EXPECT_EQ(get_stream_remaining(), 70000u);
    EXPECT_EQ(stream_next_chunk(), 1);
    EXPECT_EQ(stream_next_chunk(), 0);
    EXPECT_EQ(memcmp(get_stream_start(1), other.data(), other.size()), 0);
    ASSERT_NE(SOUND_Find("OTHER"), nullptr);
    // Freed so that the lookup after the second pair can only find the sample which that pair
    // registers.
    SOUND_Free(SOUND_Find("OTHER"));

    select_stream_pair("MUSIC1", "OTHER");
    // The second stream lies directly behind the 200000 bytes of the first.
    EXPECT_EQ(get_stream_start(1), get_stream_start(0) + 200000);
    // Six calls read pieces, but the sixth returns 0 and ends the loop, so five are counted.
    int calls = 0;
    while (stream_next_chunk()) calls++;
    EXPECT_EQ(calls, 5) << "four pieces of 200,000 bytes (the last one moves to the second stream), two of 70,000";
    EXPECT_EQ(buffer_bytes(SOUND_Find("MUSIC1")), pcm_of(music));
    EXPECT_EQ(buffer_bytes(SOUND_Find("OTHER")), pcm_of(other));

    // Selecting no names at all leaves nothing to stream.
    select_stream_pair(nullptr, nullptr);
    EXPECT_EQ(get_stream_remaining(), 0u);
    EXPECT_EQ(stream_next_chunk(), 0);
}

TEST_F(ArchiveTest, CorridorReadInMidStreamLeavesTheStreamWhole) {
    open();
    // The room for corridor models is reserved before load_corridor_model is called; the two death
    // tests on corridors below keep the same order.
    reserve_mto_mem(4096);
    select_stream_pair("MUSIC1", nullptr);
    // One piece is read first, so the corridor load has to use the archive while the stream stands
    // at byte 65536 of MUSIC1.
    ASSERT_EQ(stream_next_chunk(), 1);
    // An empty box, so that minimum below maximum can only come from the load.
    corridor->box_min = corridor->box_max = Vector{0, 0, 0};
    load_corridor_model(corridor);
    // The arena's bounds are worked out once its mesh is in place.
    EXPECT_LT(+corridor->box_min.x, +corridor->box_max.x);
    // The position is set to the middle of the new box on this axis.
    EXPECT_EQ(+corridor->script_alien.position.x, (corridor->box_min.x + corridor->box_max.x) / 2);
    uint32_t size = 0;
    const uint8_t* block = corridor_model_block(corridor, &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 70000u);
    EXPECT_EQ(block, memblock.corridor_base);
    // The bytes arrived whole: the vertices and the data area are as read
    // (the nodes are relocated and the flags applied in place).
    MeshOffsets o = mesh_offsets(m);
    // The two comparisons leave out the range from o.nodes to o.vertices, which the load changes.
    EXPECT_EQ(memcmp(block + o.vertices, model.data() + o.vertices, model.size() - o.vertices), 0);
    EXPECT_EQ(memcmp(block, model.data(), o.nodes), 0);
    while (stream_next_chunk()) {
    }
    EXPECT_EQ(memcmp(get_stream_start(0), music.data(), music.size()), 0) << "the stream went on where it was";
    EXPECT_EQ(buffer_bytes(SOUND_Find("MUSIC1")), pcm_of(music));

    // Unpacked into the arena, its parts' binding flags applied.
    EXPECT_EQ(corridor->vertices.get(), reinterpret_cast<const Vector*>(block + mesh_offsets(m).vertices));
    EXPECT_EQ(corridor->triangle_count, int32_t(m.triangles.size()));
    EXPECT_EQ(corridor->face_name_count, 1);
    ASSERT_GT(corridor->node_count, 0);
    // In the mesh data a node's list holds an index into the node data; after the load it holds a
    // pointer to that element.
    EXPECT_EQ(corridor->nodes[0].data_list[0].get(), corridor->node_data.get() + m.nodes[0].list[0]);
    for (int i = 0; i < corridor->triangle_count; i++) {
        Triangle t = corridor->triangles[i];
        // The part with id 5 was made with TRI_BIND_HIDDEN, and its triangles must carry both
        // flags, together 0x30. Triangles of the other parts must carry neither.
        EXPECT_EQ(t.flags & (TRI_HIDDEN | TRI_NOT_SOLID), t.part_id == 5 ? 0x30 : 0);
    }
    free_corridor_model(corridor);
    EXPECT_EQ(corridor->vertices, nullptr);
    EXPECT_EQ(memblock.corridor1_size, 0);
    // The size pointer may be null when only the block is asked for.
    EXPECT_EQ(corridor_model_block(corridor, nullptr), nullptr);
}

using ArchiveDeathTest = ArchiveTest;

TEST_F(ArchiveDeathTest, MissingCorridorModelIsNotFound) {
    open();
    reserve_mto_mem(4096);
    // Copies all eight bytes, so nothing of the old name is left behind the new one.
    memcpy(corridor->name, "CNONE\0\0\0", 8);
    EXPECT_EXIT(load_corridor_model(corridor), ::testing::ExitedWithCode(EXIT_999), "Error finding CNONE");
}

TEST_F(ArchiveDeathTest, DamagedCorridorModelIsADataError) {
    Bytes bad = model;
    uint32_t nodes = 100000;  // after the name count: a node count far beyond the block
    memcpy(&bad[4 + 10 + 2], &nodes, 4);
    // The archive entry itself is in order, so opening succeeds and the error comes only from the
    // mesh check. The message therefore names the corridor and not the archive.
    ASSERT_TRUE(write_sound_archive_file(host("L\\BAD.SNO"), "BAD.SNO", {{"CORR1", 0, 0, bad, 0}}));
    open_level_archive("L\\BAD.SNO", "tlevel.sno");
    reserve_mto_mem(4096);
    EXPECT_EXIT(load_corridor_model(corridor), ::testing::ExitedWithCode(EXIT_999), "Error in data in CORR1");
}

TEST_F(ArchiveDeathTest, PairLargerThanTheBufferStops) {
    // Only the sizes are declared, with no bytes behind them, which is enough because nothing is
    // streamed. Together they make 100000001 and stop the program, while BIGB alone is accepted,
    // so it is the sum that counts.
    ASSERT_TRUE(write_sound_archive_file(host("L\\BIG.SNO"), "BIG.SNO",
                                         {{"BIGA", 0, 1, {}, 50000000}, {"BIGB", 0, 1, {}, 50000001}}));
    open_level_archive("L\\BIG.SNO", "tlevel.sno");
    EXPECT_EXIT(select_stream_pair("BIGA", "BIGB"), ::testing::ExitedWithCode(EXIT_999),
                "Sounds BIGA,BIGB overflow buffersize");
    // The exit happened in the child, so this process still has the archive open.
    select_stream_pair("BIGB", nullptr);
    EXPECT_EQ(get_stream_remaining(), 50000001u);
}

TEST_F(ArchiveDeathTest, DamagedArchivesStopAtOpen) {
    Bytes wav = wav_of_size(1000);
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    } cases[] = {
        {"missing", {}, "Error opening/accessing L.D.SNO"},
        {"short head", Bytes{1, 0, 0, 0, 'D'}, "Error in data in L.D.SNO"},
        {"count beyond the file", {}, "Error in data in L.D.SNO"},
        {"entry beyond the file", {}, "Error in data in L.D.SNO"},
    };
    Bytes good = write_sni("D.SNO", {{"W", 0, 1, wav, 0}});
    // Filled in here because both cases are altered copies of the good archive, which has one
    // entry.
    cases[2].file = good;
    cases[2].file[4 + 16] = 2;
    cases[3].file = good;
    // The entry's size field is at 20. 1000 is 0x03e8, so 0x03e9 claims a single byte too many.
    cases[3].file[4 + 20 + 20] = 0xe9;  // size 1001: one byte past the end
    cases[3].file[4 + 20 + 21] = 0x03;
    for (const Case& c : cases) {
        // The missing case writes no file, so one left from an earlier run must not stand in for
        // it.
        remove(host("L\\D.SNO").c_str());
        if (!c.file.empty()) put("L\\D.SNO", c.file);
        EXPECT_EXIT(open_level_archive("L\\D.SNO", "tlevel.sno"), ::testing::ExitedWithCode(EXIT_999), c.message)
            << c.what;
    }
}

}  // namespace

namespace {

TEST_F(ArchiveTest, StagedSlotCopyIsStreamed) {
    // Install mode 2: the archive is read from its slot copy in SCRATCH.
    snprintf(config.hddata, sizeof config.hddata, "%s/hd", logdir.dir.c_str());
    // SetUp has reset the config to mode 1. The mode and the directory must both be set before
    // open, which is the call that makes the copy.
    config.hduse = 2;
    open();
    FILE* copy = fopen((logdir.dir + "/hd/SCRATCH/tlevel.sno").c_str(), "rb");
    ASSERT_NE(copy, nullptr) << "the slot copy was made";
    fclose(copy);
    select_stream_pair("MUSIC1", "OTHER");
    while (stream_next_chunk()) {
    }
    EXPECT_EQ(buffer_bytes(SOUND_Find("MUSIC1")), pcm_of(music));
    EXPECT_EQ(buffer_bytes(SOUND_Find("OTHER")), pcm_of(other));
}

// The sample data directory's sound options set, through the real reader
// and mixer.
TEST_F(SoundSetTest, SampleDataSoundOptionsSetPlays) {
    // Needs ZEF_DATA_DIR in the environment and fails without it.
    const char* data = getenv("ZEF_DATA_DIR");
    ASSERT_NE(data, nullptr);
    snprintf(config.cddata, sizeof config.cddata, "%s", data);
    load_sound_set_file("MISC\\ZEFSOUND.SNI");
    SoundSample* song = SOUND_Find("OPTSONG");
    ASSERT_NE(song, nullptr);
    ASSERT_NE(SOUND_Find("OPTBUTT"), nullptr);
    EXPECT_EQ(song->flags, SAMPLE_LOOPS | SAMPLE_MUSIC);
    EXPECT_EQ(logdir.log(), "");
    // Two 16-bit values for each frame, enough for one second.
    std::vector<int16_t> out(2 * DS_MIX_RATE);
    testing_sound_read(out.data(), DS_MIX_RATE);
    ASSERT_NE(SOUND_PlayOnce(song, 0), nullptr);
    testing_advance_clock(3000);  // longer than the tune: it loops
    EXPECT_EQ(SOUND_IsPlaying(song), 1);
    size_t n = testing_sound_read(out.data(), DS_MIX_RATE);
    ASSERT_EQ(n, size_t(DS_MIX_RATE)) << "the newest second of the stream";
    int loud = 0;
    // Looks at the first of the two channels in each frame. More than a quarter of the frames must
    // be louder than 1000, so silence or a few stray clicks do not pass.
    for (size_t i = 0; i < n; i++) loud += abs(out[2 * i]) > 1000;
    EXPECT_GT(loud, int(n / 4));
}

}  // namespace
