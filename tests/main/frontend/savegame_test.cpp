// The save file: header check, scrambling, packets and their messages, the
// game packet, the walk, atomic writes, packing and the level-start load.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstring>
#include <string>

#include "main/aliens/alien.h"
#include "main/aliens/levelscript.h"
#include "main/app/memheap.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/zeffopen.h"
#include "main/frontend/savegame.h"
#include "main/level/arena.h"
#include "main/level/newgame.h"
#include "main/level/pickups.h"
#include "main/level/weapons.h"
#include "platform/space.h"
#include "tests/main/app/applog.h"
#include "tests/main/frontend/frontend_setup.h"
#include "tools/zefdata/packetfile.h"

namespace {

// Gives each test a SAVES folder, with no file failure armed and the text screens told not to
// wait. Both settings are global, so TearDown takes them back for the tests that follow.
struct SaveTest : FrontEndWorld {
    std::string saves;
    void SetUp() override {
        FrontEndWorld::SetUp();
        saves = dirs.hd + "/SAVES";
        mkdir(saves.c_str(), 0755);
        testing_file_fail_none();
        text_screen_waiting = 1;  // the error and text screens do not wait for a key
    }
    void TearDown() override {
        testing_file_fail_none();
        text_screen_waiting = 0;
    }
    // The file as the test itself reads and writes it. game_path() gives the same file by the path
    // the game builds for it, and that is the one to pass to the savegame functions.
    std::string host(const char* name) const { return saves + "/" + name; }
    std::string game_path(const char* name) const {
        char path[300];
        EXPECT_TRUE(make_save_path(name, path));
        return path;
    }
    void put(const char* name, const Bytes& bytes) const { DataDirs::put(host(name), bytes); }
    static Bytes read(const std::string& path) {
        std::string s = read_text_file(path);
        return Bytes(s.begin(), s.end());
    }
    // A thumbnail of 768 palette bytes and 64 * 45 = 2880 pixels, 3648 bytes together. Pixel i
    // holds the low byte of i, so a later look at the view can tell which pixel arrived where.
    static PacketSpec thumbnail() {
        std::vector<uint8_t> palette(768), pixels(64 * 45);
        for (size_t i = 0; i < palette.size(); i++) palette[i] = uint8_t(i * 7);
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i);
        return thumbnail_packet(palette, pixels);
    }
    // A whole level-start save as the data tools write it, with 2 deaths. The key and the step
    // drive the scrambling; the defaults serve tests that do not care about them.
    static Bytes level_start(int32_t mode, int32_t level, int32_t health, uint8_t key = 0x5A, uint8_t step = 3) {
        return write_save_file(key, step, level_start_packets(thumbnail(), mode, level, health, 2));
    }
};

// The header takes the first 8 bytes and holds the length and a sum. A file of 7 bytes cannot even
// hold it. The changed byte lies inside the thumbnail, where no packet header would give it away,
// so only the sum can notice it.
TEST_F(SaveTest, TheHeaderCheckWantsTheLengthAndTheSum) {
    Bytes good = level_start(3, 1, 100);
    struct Case {
        const char* what;
        Bytes bytes;
        bool passes;
    } cases[] = {
        {"as written", good, true},
        {"one byte longer", [&] { Bytes b = good; b.push_back(0); return b; }(), false},
        {"one byte shorter", Bytes(good.begin(), good.end() - 1), false},
        {"a byte changed", [&] { Bytes b = good; b[40] ^= 1; return b; }(), false},
        {"under 8 bytes", Bytes(good.begin(), good.begin() + 7), false},
        {"empty", Bytes{}, false},
    };
    for (const Case& c : cases) {
        put("A.SAV", c.bytes);
        EXPECT_EQ(savegame_exists(game_path("A.SAV").c_str()), c.passes) << c.what;
        EXPECT_EQ(savegame_open(game_path("A.SAV").c_str()), c.passes) << c.what;
        // Closed in each round, also after a refused open, because a stream left open would make
        // the next case fail for the wrong reason.
        savegame_close_read();
    }
}

TEST_F(SaveTest, ScramblingRunsKeyPlusNStepFromTheFirstByteAfterSave) {
    // The pairs cover an ordinary key, no scrambling at all, a mask that counts down (0xFF, 0xFE,
    // 0xFD) and one that counts up from 0. With 0x5A and 3 the masks run 0x5A, 0x5D, 0x60.
    for (auto [key, step] : {std::pair<int, int>{0x5A, 3}, {0, 0}, {0xFF, 0xFF}, {0, 1}}) {
        Bytes file = level_start(3, 2, 100, uint8_t(key), uint8_t(step));
        // Key 0 and step 0 give a mask of 0 throughout, so this is the same save in clear.
        Bytes clear = write_save_file(0, 0, level_start_packets(thumbnail(), 3, 2, 100, 2));
        ASSERT_EQ(file.size(), clear.size());
        // The SAVE packet and its two bytes are in clear.
        EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 16), Bytes(clear.begin() + 8, clear.begin() + 16));
        EXPECT_EQ(file[16], key);
        EXPECT_EQ(file[17], step);
        // The mask starts at byte 18, after the 8 header bytes, the SAVE packet's own 8 bytes and
        // the key and step. It runs on over packet boundaries and wraps at 256.
        for (size_t i = 18; i < file.size(); i++)
            ASSERT_EQ(file[i], uint8_t(clear[i] ^ uint8_t(key + (i - 18) * step))) << "byte " << i;
        put("A.SAV", file);
        // Starts from -1, so that a value the preview did not hand out cannot pass for a right
        // one.
        int32_t level = -1, health = -1, deaths = -1, mode = -1;
        ASSERT_TRUE(savegame_preview(game_path("A.SAV").c_str(), nullptr, &level, &health, &deaths, &mode))
            << key << " " << step;
        EXPECT_EQ(level, 2);
        EXPECT_EQ(health, 100);
        EXPECT_EQ(deaths, 2);
        EXPECT_EQ(mode, 3);
    }
}

TEST_F(SaveTest, TheGameWritesWhatTheWriterBuildsByteForByte) {
    // A level-start save lifts health to at least 100: 80 is stored as 100, while 120 stays. A
    // save made in the free fall is stored as one of MODE_LEVEL, also with 100.
    struct Case {
        int mode, health, stored;
    } cases[] = {{MODE_LEVEL, 80, 100}, {MODE_LEVEL, 120, 120}, {MODE_INTERMISSION, 100, 100}, {MODE_FALL, 1, 100}};
    for (const Case& c : cases) {
        game_state.game_mode = uint8_t(c.mode);
        game_state.level_index = 4;
        PlayerStats* stats = player_stats_record();
        stats->health = c.health;
        stats->deaths = 7;
        stats->air_strike_called = 9;
        Thumbnail t;
        for (size_t i = 0; i < sizeof t; i++) reinterpret_cast<uint8_t*>(&t)[i] = uint8_t(i * 3);
        zef_srand(1234);
        // The game takes the key and the step as the next two random numbers. They are drawn here
        // first, and the generator is then set back so that the write draws the same two.
        uint8_t key = uint8_t(zef_rand()), step = uint8_t(zef_rand());
        zef_srand(1234);
        ASSERT_TRUE(savegame_write(game_path("W.SAV").c_str(), &t, 1));
        // The write leaves the generator at GAME_RANDOM_SEED. The next number must therefore be
        // the first one after that seed and not the third after 1234.
        int after = zef_rand();
        zef_srand(GAME_RANDOM_SEED);
        EXPECT_EQ(after, zef_rand()) << "reseeded after the write";
        Bytes thumb(reinterpret_cast<uint8_t*>(&t), reinterpret_cast<uint8_t*>(&t) + sizeof t);
        int32_t mode = c.mode == MODE_INTERMISSION ? MODE_INTERMISSION : MODE_LEVEL;
        Bytes want = write_save_file(
            key, step, {raw_packet("THMB", thumb), game_packet(mode, 4, c.stored, 7, 9), raw_packet("SEND", {})});
        EXPECT_EQ(read(host("W.SAV")), want) << "mode " << c.mode << " health " << c.health;
        // The data tools read back what the game wrote, to change a value and
        // keep the sum right.
        uint8_t got_key = 0, got_step = 0;
        std::vector<PacketSpec> packets;
        // Reading the packets and writing them again with the same key and step must give the same
        // bytes, or changing a value with the tools would alter more than that value.
        ASSERT_TRUE(read_save_file(read(host("W.SAV")), &got_key, &got_step, &packets));
        EXPECT_EQ(write_save_file(got_key, got_step, packets), want);
        ASSERT_EQ(packets.size(), 3u);
        EXPECT_EQ(packets[1].tag, "GAME");
        Bytes damaged = want;
        damaged.back() ^= 1;
        EXPECT_FALSE(read_save_file(damaged, &got_key, &got_step, &packets)) << "the sum";
        EXPECT_FALSE(read_save_file(Bytes(want.begin(), want.end() - 1), &got_key, &got_step, &packets));
    }
}

TEST_F(SaveTest, ThePacketReaderNamesWhatItWantedAndFound) {
    // The packets are arranged so that each read below meets a different situation: a good one, a
    // wrong length, the end of a demo, and a packet of another kind.
    Bytes file = write_packet_file({rate_packet(5), {"RATE", {1, 2}}, {"DEND", {}}, {"KEYS", Bytes(20)}});
    put("P.SAV", file);
    ASSERT_TRUE(savegame_open(game_path("P.SAV").c_str()));
    uint32_t ticks = 0;
    EXPECT_EQ(capture_fd(2, [&] { EXPECT_TRUE(savegame_read_packet(TAG_RATE, &ticks)); }), "");
    EXPECT_EQ(ticks, 5u);
    // The tag fits but the length does not. The packet's header is used up by this read while its
    // two bytes stay in the stream, so they are skipped before the next read.
    EXPECT_EQ(capture_fd(2, [&] { EXPECT_FALSE(savegame_read_packet(TAG_RATE, &ticks)); }),
              "SAVE CORRUPT: want RATE:4, found RATE:2\n");
    savegame_skip_bytes(2);
    EXPECT_EQ(capture_fd(2, [&] { EXPECT_FALSE(savegame_read_packet(TAG_RATE, &ticks)); }), "")
        << "the end of a demo is silent";
    // A tag the reader does not know is refused with its number, which is the four letters read as
    // a little-endian word. Nothing is taken from the stream, so KEYS is still next for the quiet
    // read below.
    EXPECT_EQ(capture_fd(2, [&] { EXPECT_FALSE(savegame_read_packet(packet_tag("NONE"), &ticks)); }),
              "SAVE CORRUPT: packet 1162760014 (NONE) does not exist\nSAVE CORRUPT: packet 1162760014 not found\n");
    savegame_quiet = 1;
    EXPECT_EQ(capture_fd(2, [&] { EXPECT_FALSE(savegame_read_packet(TAG_RATE, &ticks)); }), "")
        << "quiet: KEYS where RATE was wanted";
    savegame_quiet = 0;
    savegame_close_read();
    EXPECT_EQ(ticks, 5u) << "a failed read leaves the buffer alone";
}

// A mid-level shape: AREN counts against the ALIE and FAND after them,
// and the three BULL.
Bytes mid_level_shape(const PacketSpec& t, size_t aliens_written, int claimed, int bullets) {
    // Mode 1003 marks a save made inside a level, 1000 more than the level mode 3.
    std::vector<PacketSpec> p = {t, game_packet(1003, 0, 100)};
    // The arena claims its aliens by the number of records given here; the packets are changed
    // only afterwards, so the count no longer fits them. The records have the game's sizes: 1126
    // bytes for an arena and 814 for an alien.
    SavedArena a{Bytes(1126), std::vector<Bytes>(size_t(claimed), Bytes(814)), {Bytes(72)}};
    std::vector<PacketSpec> rest = mid_level_packets({1}, {}, {}, {}, {a}, {});
    // Drop or add ALIE packets behind the count's back.
    size_t first_alie = 5;
    // Claiming 2 and writing 1 takes out one packet from here on; writing 3 puts one in. With
    // equal numbers nothing changes.
    if (aliens_written < size_t(claimed))
        rest.erase(rest.begin() + long(first_alie), rest.begin() + long(first_alie + size_t(claimed) - aliens_written));
    for (size_t i = size_t(claimed); i < aliens_written; i++) rest.insert(rest.begin() + long(first_alie), {"ALIE", Bytes(814)});
    // Removes the packet before the last one for each bullet that should be missing, so that the
    // closing packet stays where it is.
    while (bullets < 3) {
        rest.erase(rest.end() - 2);
        bullets++;
    }
    p.insert(p.end(), rest.begin(), rest.end());
    return write_save_file(1, 2, p);
}

// "Continue" asks only that the file opens and passes its header check; the
// preview reads SAVE, THMB and GAME and hands out what is stored.
TEST_F(SaveTest, ExistsChecksTheHeaderAndThePreviewHandsOutTheStoredGame) {
    PacketSpec t = thumbnail();
    PacketSpec send{"SEND", {}};
    // A file can exist for the menu and still give no preview. The preview does not judge what it
    // hands out: level 6, level -1 and health 151 come back as stored. Only a missing or short
    // packet up to GAME makes it fail.
    struct Case {
        const char* what;
        std::vector<PacketSpec> packets;
        bool previews;
        int32_t mode, level, health;
    } cases[] = {
        {"level start", {t, game_packet(3, 0, 100), send}, true, 3, 0, 100},
        {"intermission", {t, game_packet(6, 5, 150), send}, true, 6, 5, 150},
        {"level 6", {t, game_packet(3, 6, 100), send}, true, 3, 6, 100},
        {"level -1", {t, game_packet(3, -1, 100), send}, true, 3, -1, 100},
        {"health 0", {t, game_packet(3, 0, 0), send}, true, 3, 0, 0},
        {"health 151", {t, game_packet(3, 0, 151), send}, true, 3, 0, 151},
        {"mode 5", {t, game_packet(5, 0, 100), send}, true, 5, 0, 100},
        {"no SEND", {t, game_packet(3, 0, 100)}, true, 3, 0, 100},
        {"bytes after SEND", {t, game_packet(3, 0, 100), send, rate_packet(1)}, true, 3, 0, 100},
        {"no thumbnail", {game_packet(3, 0, 100), send}, false, 0, 0, 0},
        {"short GAME", {t, {"GAME", Bytes(20)}, send}, false, 0, 0, 0},
        {"mid-level without its level", {t, game_packet(1003, 0, 100), send}, true, 1003, 0, 100},
    };
    for (const Case& c : cases) {
        put("W.SAV", write_save_file(9, 1, c.packets));
        EXPECT_TRUE(savegame_exists(game_path("W.SAV").c_str())) << c.what;
        // None of the rows stores -7, so a value that was not handed out shows up.
        int32_t mode = -7, level = -7, health = -7, deaths = -7;
        std::string err = capture_fd(2, [&] {
            EXPECT_EQ(savegame_preview(game_path("W.SAV").c_str(), nullptr, &level, &health, &deaths, &mode), c.previews)
                << c.what;
        });
        EXPECT_EQ(err, "") << c.what << ": the preview is quiet";
        if (!c.previews) continue;
        EXPECT_EQ(mode, c.mode) << c.what;
        EXPECT_EQ(level, c.level) << c.what;
        EXPECT_EQ(health, c.health) << c.what;
        EXPECT_EQ(deaths, 0) << c.what;
    }
    // The preview stops after GAME and so does not notice that a count further on is wrong. The
    // load is the one to refuse these files.
    struct Mid {
        const char* what;
        Bytes file;
    } mids[] = {
        {"counts agree", mid_level_shape(t, 2, 2, 3)},
        {"one ALIE missing", mid_level_shape(t, 1, 2, 3)},
        {"one ALIE too many", mid_level_shape(t, 3, 2, 3)},
        {"two BULL", mid_level_shape(t, 2, 2, 2)},
    };
    for (const Mid& m : mids) {
        put("M.SAV", m.file);
        EXPECT_TRUE(savegame_exists(game_path("M.SAV").c_str())) << m.what;
        int32_t mode = 0;
        // The caller may pass null for whatever it does not want, here all but the mode.
        EXPECT_TRUE(savegame_preview(game_path("M.SAV").c_str(), nullptr, nullptr, nullptr, nullptr, &mode)) << m.what;
        EXPECT_EQ(mode, 1003) << m.what;
    }
    // A damaged header: neither.
    Bytes broken = write_save_file(9, 1, {t, game_packet(3, 0, 100), send});
    // One flipped bit at the end of the file spoils the sum, so even the check behind Continue
    // refuses it.
    broken.back() ^= 1;
    put("B.SAV", broken);
    EXPECT_FALSE(savegame_exists(game_path("B.SAV").c_str()));
    EXPECT_FALSE(savegame_preview(game_path("B.SAV").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
}

// The load walks what it follows before it follows it and stops after what
// it needs: GAME for a level start, the third BULL mid-level. A GAME it
// cannot resume fails without a message.
TEST_F(SaveTest, TheLoadRefusesWhatItCouldNotFollowAndReadsNoFurther) {
    PacketSpec t = thumbnail();
    PacketSpec send{"SEND", {}};
    // Level 6 and -1, health 0 and 151 and mode 5 are complete packets with values the game cannot
    // resume, so they fail in silence. A level start without SEND, or with bytes after it, still
    // loads, because reading ends at GAME. Mode 1005 is refused as 1000 + 5.
    struct Case {
        const char* what;
        Bytes file;
        bool loads;
        const char* message;  // on stderr, nullptr: any message
    } cases[] = {
        {"level 6", write_save_file(9, 1, {t, game_packet(7, 6, 100), send}), false, ""},
        {"level -1", write_save_file(9, 1, {t, game_packet(7, -1, 100), send}), false, ""},
        {"health 0", write_save_file(9, 1, {t, game_packet(7, 0, 0), send}), false, ""},
        {"health 151", write_save_file(9, 1, {t, game_packet(7, 0, 151), send}), false, ""},
        {"mode 5", write_save_file(9, 1, {t, game_packet(5, 0, 100), send}), false, ""},
        {"mid-level mode 5", write_save_file(9, 1, {t, game_packet(1005, 0, 100), send}), false, ""},
        {"no SEND", write_save_file(9, 1, {t, game_packet(7, 0, 100)}), true, ""},
        {"bytes after SEND", write_save_file(9, 1, {t, game_packet(7, 0, 100), send, rate_packet(1)}), true, ""},
        {"mid-level without its level", write_save_file(9, 1, {t, game_packet(1003, 0, 100), send}), false,
         "SAVE CORRUPT: want MORE:52, found SEND:0\n"},
        {"one ALIE missing", mid_level_shape(t, 1, 2, 3), false, nullptr},
        {"one ALIE too many", mid_level_shape(t, 3, 2, 3), false, nullptr},
        {"two BULL", mid_level_shape(t, 2, 2, 2), false, nullptr},
    };
    for (const Case& c : cases) {
        put("L.SAV", c.file);
        // An earlier row that loaded has moved the game to another mode, so each row starts from
        // the front end again.
        game_state.game_mode = MODE_FRONT_END;
        // The result is kept and checked after the capture, so that a test message on stderr does
        // not mix with the game's own.
        bool loaded = false;
        std::string err = capture_fd(2, [&] { loaded = savegame_load(game_path("L.SAV").c_str()); });
        EXPECT_EQ(loaded, c.loads) << c.what;
        if (c.message) {
            EXPECT_EQ(err, c.message) << c.what;
        } else {
            EXPECT_NE(err, "") << c.what;
        }
        if (!c.loads) {
            // A mid-level file with a wrong count is found out before any arena is set up. A load
            // that entered the level first would leave it half built when it failed.
            EXPECT_EQ(arena_count, 0) << c.what << ": nothing was entered";
        }
    }
    game_state.game_mode = MODE_FRONT_END;
}

// A save is written to a .TMP file beside the old one and takes its place only when it is
// complete. Whatever step fails, the old file must stay byte for byte the same and the temporary
// must be removed.
TEST_F(SaveTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    game_state.game_mode = MODE_LEVEL;
    player_stats_record()->health = 100;
    Thumbnail t{};
    ASSERT_TRUE(savegame_write(game_path("KEEP.SAV").c_str(), &t, 1));
    Bytes old = read(host("KEEP.SAV"));
    put("KEEP.SAV.TMP", Bytes{1, 2, 3});  // a leftover of an earlier failure
    // The failures strike at different points: at the start of the first block, inside it, in the
    // header, and in the sync after the data has been written. Each is armed just before its
    // write.
    struct Case {
        const char* what;
        void (*fail)();
    } cases[] = {
        {"the first block", [] { testing_file_write_fail(1, 1); }},
        {"a block half-way", [] { testing_file_write_fail(1, 10); }},
        {"the header", [] { testing_file_write_fail(-1, 30); }},
        {"the sync", [] { testing_file_sync_fail(1); }},
    };
    for (const Case& c : cases) {
        c.fail();
        player_stats_record()->health = 50;
        EXPECT_FALSE(savegame_write(game_path("KEEP.SAV").c_str(), &t, 1)) << c.what;
        // Switched off before the files are looked at, so that an armed failure cannot reach the
        // checks or the next case.
        testing_file_fail_none();
        EXPECT_EQ(read(host("KEEP.SAV")), old) << c.what;
        struct stat st;
        // stat gives a value other than 0 when there is no such file.
        EXPECT_NE(stat(host("KEEP.SAV.TMP").c_str(), &st), 0) << c.what << ": the temporary is gone";
    }
    EXPECT_TRUE(savegame_exists(game_path("KEEP.SAV").c_str()));
}

// Reading and writing share one stream. While it is open a second open, a create and even the
// check for an existing save are refused, though the file is good. Closing it makes the same check
// pass again.
TEST_F(SaveTest, OneStreamAtATime) {
    put("A.SAV", level_start(3, 0, 100));
    ASSERT_TRUE(savegame_open(game_path("A.SAV").c_str()));
    EXPECT_FALSE(savegame_create(game_path("B.SAV").c_str()));
    EXPECT_FALSE(savegame_open(game_path("A.SAV").c_str()));
    EXPECT_FALSE(savegame_exists(game_path("A.SAV").c_str()));
    savegame_close_read();
    EXPECT_TRUE(savegame_exists(game_path("A.SAV").c_str()));
    struct stat st;
    // The refused create must not leave an empty B.SAV behind.
    EXPECT_NE(stat(host("B.SAV").c_str(), &st), 0);
}

TEST_F(SaveTest, ALevelStartLoadSetsTheGameFromItsPacket) {
    // The packet's values are mode 7, level 3, health 120, 4 deaths and 6 for the air strike. They
    // all differ, so a mix-up between two fields shows.
    put("L.SAV", write_save_file(3, 5, {thumbnail(), game_packet(7, 3, 120, 4, 6), {"SEND", {}}}));
    std::string err = capture_fd(2, [&] { EXPECT_TRUE(savegame_load(game_path("L.SAV").c_str())); });
    EXPECT_EQ(err, "");
    EXPECT_EQ(game_state.game_mode, MODE_LOAD_LEVEL);
    EXPECT_EQ(game_state.level_index, 3);
    EXPECT_EQ(+player_stats_record()->health, 120);
    EXPECT_EQ(+player_stats_record()->deaths, 4);
    EXPECT_EQ(+player_stats_record()->air_strike_called, 6);
    // The thumbnail lies in the view as stored, palette first. Pixel 5 is therefore at 768 + 5,
    // and the sample gives it the value 5.
    EXPECT_EQ(ViewBuffer[768 + 5], 5) << "the thumbnail went to the view";
}

TEST_F(SaveTest, AFailedLoadSaysWhy) {
    // The message serves as a format: %s becomes the path as the game knows it. An empty file
    // means that none is written.
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    } cases[] = {
        {"no file", {}, "Cannot load game %s\n"},
        {"a short file", [] { Bytes b = level_start(3, 0, 100); b.pop_back(); return b; }(), "Cannot load game %s\n"},
        {"THMB where SAVE belongs", write_packet_file({thumbnail(), game_packet(3, 0, 100)}),
         "SAVE CORRUPT: want SAVE:2, found THMB:3648\nSAVE CORRUPT: %s has incorrect header\n"},
        {"level 6", level_start(3, 6, 100), ""},
        {"a short GAME", write_save_file(1, 1, {thumbnail(), {"GAME", Bytes(20)}, {"SEND", {}}}),
         "SAVE CORRUPT: want GAME:24, found GAME:20\n"},
    };
    for (const Case& c : cases) {
        std::string path = game_path("F.SAV");
        // Removes the file of the case before, or the row without a file would find it.
        remove(host("F.SAV").c_str());
        if (!c.file.empty()) put("F.SAV", c.file);
        std::string err = capture_fd(2, [&] { EXPECT_FALSE(savegame_load(path.c_str())) << c.what; });
        char want[400];
        snprintf(want, sizeof want, c.message, path.c_str());
        EXPECT_EQ(err, want) << c.what;
        EXPECT_EQ(game_state.game_mode, MODE_FRONT_END) << "the load does not enter anything: " << c.what;
    }
}

// ---- packing ----

struct PackTest : SaveTest {
    Arena* arenas = nullptr;
    uint8_t* blob = nullptr;
    Alien* pool = nullptr;
    void SetUp() override {
        SaveTest::SetUp();
        reset_alien_pool();
        // Pointers inside the records are 32-bit offsets, so the arenas and the blob have to come
        // from the space allocator; ordinary memory could not be named by such a word.
        arenas = static_cast<Arena*>(space_calloc(2 * sizeof(Arena)));
        blob = static_cast<uint8_t*>(space_calloc(1000));
        arena_table = arenas;
        arena_count = 2;
        ScriptBlob = blob;
        script_blob_size = 1000;
    }
    void TearDown() override {
        // The globals are cleared before the memory is freed, so that nothing still points into it
        // when the pool is reset or the next test starts.
        arena_table = nullptr;
        arena_count = 0;
        ScriptBlob = nullptr;
        script_blob_size = 0;
        space_free(arenas);
        space_free(blob);
        reset_alien_pool();
        SaveTest::TearDown();
    }
    static uint32_t word(const uint8_t* r, size_t o) {
        // Copied instead of read through a pointer, because some words lie at offsets that are not
        // a multiple of 4, such as 770.
        uint32_t v;
        memcpy(&v, r + o, 4);
        return v;
    }
    // The word a live record holds for a pointer: its offset in the space, or 0 for null.
    static uint32_t raw(const void* p) { return p ? space_offset_of(p) : 0; }
};

// Numbers run through the arenas in order: the script alien first, then the list from its head. A
// new alien goes to the head, so a0, allocated after a1, gets 2 and a1 gets 3. Arena 1 goes on
// from there with 4 and 5. Number 0 means no object.
TEST_F(PackTest, ObjectsAreNumberedScriptAlienFirstThenTheList) {
    Alien* a1 = alloc_alien(&arenas[0]);
    Alien* a0 = alloc_alien(&arenas[0]);  // the head
    Alien* b0 = alloc_alien(&arenas[1]);
    EXPECT_EQ(savegame_object_number(&arenas[0].script_alien), 1);
    EXPECT_EQ(savegame_object_number(a0), 2);
    EXPECT_EQ(savegame_object_number(a1), 3);
    EXPECT_EQ(savegame_object_number(&arenas[1].script_alien), 4);
    EXPECT_EQ(savegame_object_number(b0), 5);
    EXPECT_EQ(savegame_object_number(nullptr), 0);
    EXPECT_EQ(savegame_object_number(&AlienPool[399]), 0) << "a free record has no number";
}

TEST_F(PackTest, EachWordPacksByItsForm) {
    Alien* target = alloc_alien(&arenas[1]);  // number 4, after arena 1's script alien
    Alien* live = alloc_alien(&arenas[0]);    // number 2
    // A live word becomes a form that still holds in another run. An arena turns into its byte
    // offset in the table, a script pointer into its offset in the blob and an alien into its
    // number. For none, the offsets store -1, since 0 is a real place, while object numbers store
    // 0.
    struct Row {
        size_t offset;
        uint32_t live, stored;
    } rows[] = {
        {12, raw(&EnemyTypeTable[3]), 0},
        {96, raw(&arenas[1]), uint32_t(sizeof(Arena))},
        {96, 0, uint32_t(-1)},
        {236, raw(blob + 10), 10},
        {236, raw(blob + 1000), uint32_t(-1)},  // outside the blob: none
        {264, raw(blob + 999), 999},
        {264, 0, uint32_t(-1)},
        {276, raw(target), uint32_t(-1)},  // an animation outside the blob
        {312, raw(target), 4},
        {312, 0, 0},
        {344, 1234, 0},
        {348, raw(blob + 20), 20},
        {348, raw(target), uint32_t(-1)},  // a thrown item's loop named outside the blob
        {352, 77, 77},
        {616, raw(blob), 0},
        {632, raw(&arenas[0].script_alien), 1},
        {688, 5555, 5555},
        {700, raw(&arenas[0]), 0},
    };
    for (const Row& r : rows) {
        // Only the word at this offset is set and checked. Words of earlier rows stay in the
        // record and do not matter to the check.
        memcpy(reinterpret_cast<uint8_t*>(live) + r.offset, &r.live, 4);
        uint8_t packed[sizeof(Alien)];
        savegame_pack_alien(live, packed);
        EXPECT_EQ(word(packed, r.offset), r.stored) << "offset " << r.offset;
        EXPECT_EQ(word(packed, 124), 2u) << "the object number at 124";
        EXPECT_EQ(word(reinterpret_cast<uint8_t*>(live), r.offset), r.live) << "the live record is left alone";
    }
}

// What kind_data means depends on the alien's flags, so the same bytes pack in different ways. The
// word at 770 is an arena for a door and a blob pointer for numbered parts; the word at 786 is an
// object only for the parachute. Without such a flag both are copied as they are.
TEST_F(PackTest, KindDataPacksByTheAliensFlags) {
    Alien* live = alloc_alien(&arenas[0]);
    // The second alien gets number 4: script alien 1 and live 2 in the first arena, then script
    // alien 3 in the second.
    uint32_t arena1 = raw(&arenas[1]), name = raw(blob + 40), other = raw(alloc_alien(&arenas[1]));
    struct Case {
        uint8_t b1, b2;
        uint32_t at770, at786, stored770, stored786;
    } cases[] = {
        {0x00, 0x10, arena1, 7, uint32_t(sizeof(Arena)), 7},  // a door
        {0x20, 0x00, name, 7, 40, 7},                          // numbered parts
        {0x20, 0x10, arena1, 7, uint32_t(sizeof(Arena)), 7},  // both: the door form
        {0x00, 0x20, 99, other, 99, 4},                        // a pick-up's parachute
        {0x00, 0x00, 99, 98, 99, 98},
    };
    for (const Case& c : cases) {
        live->flags[1] = c.b1;
        live->flags[2] = c.b2;
        memcpy(&live->kind_data[0], &c.at770, 4);
        memcpy(&live->kind_data[16], &c.at786, 4);
        uint8_t packed[sizeof(Alien)];
        savegame_pack_alien(live, packed);
        EXPECT_EQ(word(packed, 770), c.stored770) << int(c.b1) << " " << int(c.b2);
        EXPECT_EQ(word(packed, 786), c.stored786) << int(c.b1) << " " << int(c.b2);
    }
}

TEST_F(PackTest, UnpackingRefusesWhatNamesNothing) {
    Alien* numbered = alloc_alien(&arenas[1]);
    // References are resolved by the number stored at 124 in the pool's records and not by the
    // place in the lists, which would make this alien number 3.
    uint32_t two = 2;
    memcpy(reinterpret_cast<uint8_t*>(numbered) + 124, &two, 4);  // as read from a save
    struct Case {
        const char* what;
        // An arena offset must be a multiple of the record size and inside the table: 100 and 2 *
        // 1126 = 2252 both fail. A script past the blob or an unknown object refuses the record,
        // while a path or an animation past the blob is only dropped to 0.
        size_t offset;
        uint32_t stored;
        bool resolves;
        uint32_t live;
    } cases[] = {
        {"arena", 96, uint32_t(sizeof(Arena)), true, raw(&arenas[1])},
        {"arena none", 96, uint32_t(-1), true, 0},
        {"arena not on a record", 96, 100, false, 0},
        {"arena past the table", 96, uint32_t(2 * sizeof(Arena)), false, 0},
        {"arena negative", 96, uint32_t(-1126), false, 0},
        {"script", 264, 999, true, raw(blob + 999)},
        {"script past the blob", 264, 1000, false, 0},
        {"path past the blob", 236, 1000, true, 0},
        {"animation past the blob", 276, 5000, true, 0},
        {"object", 312, 2, true, raw(numbered)},
        {"object of no one", 312, 9, false, 0},
        {"floor triangle", 688, 5555, true, 1},
        {"effects", 352, 77, true, 0},
    };
    for (const Case& c : cases) {
        // A record of zeros resolves by itself, so a refusal comes from the one word set here.
        Alien record{};
        memcpy(reinterpret_cast<uint8_t*>(&record) + c.offset, &c.stored, 4);
        EXPECT_EQ(savegame_unpack_alien(&record), c.resolves) << c.what;
        if (!c.resolves) continue;
        uint32_t got = word(reinterpret_cast<uint8_t*>(&record), c.offset);
        // The stored word of a floor triangle is an old address and means only that there was one.
        // The record gets a pointer to a fixed triangle, known by its vertices 1 and 2 and colour
        // code -1, and the table's value for this row is not compared.
        if (c.offset == 688) {
            const Triangle* t = record.floor;
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->vertex[1], 1);
            EXPECT_EQ(t->vertex[2], 2);
            EXPECT_EQ(t->color_code, -1);
        } else {
            EXPECT_EQ(got, c.live) << c.what;
        }
    }
    Alien deep{};
    // The depth is checked too, since a record of zeros with only this field changed is refused.
    deep.gosub_depth = 5;
    EXPECT_FALSE(savegame_unpack_alien(&deep)) << "gosub depth 5";
}

}  // namespace
