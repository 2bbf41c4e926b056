// Saves through the whole program: the intermission's offer writes a save,
// a second run's load screen lists and previews it and loads it into the
// briefing; broken saves, the reserved name and a load cut short by the
// window's close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "main/frontend/savegame.h"
#include "tests/support/programs.h"
#include "tests/support/screenshots.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/packetfile.h"

namespace {

constexpr int ESC = SCRIPT_ESC, ENTER = SCRIPT_ENTER, DOWN = SCRIPT_DOWN;
constexpr int KEY_D = 32, KEY_S = 31, KEY_L = 38, KEY_O = 24, KEY_T = 20, KEY_HOME = 128 + 71, KEY_CTRL = 29;

struct Pass {
    int mode, menu, level, quit;
};

struct GameRun {
    ProgramRun run;
    std::vector<Pass> trace;
    int first_pass(int mode, int menu) const {
        for (size_t i = 0; i < trace.size(); i++)
            if (trace[i].mode == mode && trace[i].menu == menu) return int(i);
        return -1;
    }
};

GameRun run_game(const SampleDataCopy& data, const KeyScript& script, int close_after, const std::string& shots = "",
                 const char* program = "game_soft") {
    std::string script_path = data.root + "/keys.txt", trace_path = data.root + "/trace.txt";
    EXPECT_TRUE(write_text_file(script_path, script.text));
    std::vector<std::pair<std::string, std::string>> env = {{"ZEF_TEST_SCRIPT", script_path},
                                                            {"ZEF_TEST_TRACE", trace_path}};
    if (!shots.empty()) env.push_back({"ZEF_TEST_SHOTS", shots});
    GameRun r;
    r.run = run_program(program, data, {"-flagsT"}, close_after, env);
    std::istringstream in(read_host_file(trace_path));
    Pass p;
    while (in >> p.mode >> p.menu >> p.level >> p.quit) r.trace.push_back(p);
    return r;
}

// The developer key D: the intermission after a level with random
// statistics; Esc every 12 passes skips its pages up to the offer, Fire held
// over part of the debriefing types twice as fast, so the offer opens at pass
// 199 (211 without); then Yes, the name SLOT1, Enter.
KeyScript offer_and_save() {
    KeyScript k = KeyScript().tap(10, ENTER).tap(20, KEY_D);
    k.key_at_pass(60, true, KEY_CTRL).key_at_pass(90, false, KEY_CTRL);
    for (uint32_t p = 40; p <= 196; p += 12) k.tap(p, ESC);
    k.tap(220, ENTER).tap(224, KEY_HOME);
    uint32_t p = 228;
    for (int code : {KEY_S, KEY_L, KEY_O, KEY_T, 2 /* 1 */}) k.tap(p, code), p += 4;
    return k.tap(p, ENTER);
}

std::map<std::string, std::string> saves_folder(const SampleDataCopy& data) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(data.path("SAVES"))) return files;
    for (const auto& e : std::filesystem::directory_iterator(data.path("SAVES")))
        files[e.path().filename().string()] = read_host_file(e.path().string());
    return files;
}

// From the main menu (no continue-save): down to "load game", select.
KeyScript open_load_screen() { return KeyScript().tap(10, ENTER).tap(20, DOWN).tap(24, ENTER); }

TEST(Saves, TheOfferWritesASaveThatTheLoadScreenListsAndLoads) {
    SampleDataCopy data;
    GameRun first = run_game(data, offer_and_save(), 300);
    ASSERT_EQ(first.run.exit_code, 0) << first.run.err;
    EXPECT_EQ(first.first_pass(6, 8), 198) << "the offer opened over the intermission, sooner with Fire held";
    ASSERT_TRUE(data.exists("SAVES/SLOT1.SAV")) << first.run.err;
    EXPECT_FALSE(data.exists("SAVES/SLOT1.SAV.TMP"));
    int32_t level = -1, health = -1, mode = -1;
    std::string path = data.path("SAVES/SLOT1.SAV");
    ASSERT_TRUE(savegame_preview(path.c_str(), nullptr, &level, &health, nullptr, &mode));
    EXPECT_EQ(mode, 6) << "a level-start save of the intermission";
    EXPECT_EQ(level, 1) << "the level after the one debriefed";
    EXPECT_EQ(health, 100);

    GameRun second = run_game(data, open_load_screen().tap(40, ENTER), 80, "34");
    ASSERT_EQ(second.run.exit_code, 0) << second.run.err;
    int screen = second.first_pass(0, 1);
    ASSERT_GT(screen, 0) << "the load screen opened";
    int loaded = -1;
    for (size_t i = size_t(screen); i < second.trace.size(); i++)
        if (second.trace[i].mode == 6 && second.trace[i].menu == 0) {
            loaded = int(i);
            break;
        }
    ASSERT_GT(loaded, screen) << "the save was loaded into the intermission";
    EXPECT_EQ(second.trace[size_t(loaded)].level, 1);
    std::string shot = read_host_file(data.path("zef_shot_34.ppm"));
    ASSERT_EQ(shot.size(), 15u + 640 * 480 * 3) << "no picture of the load screen";
    std::string ref = program_env("ZEF_SOURCE_DIR") + "/tests/e2e/data/load_screen.ppm";
    if (program_env("ZEF_REMAKE_REFERENCE") == "1") {
        ASSERT_TRUE(write_text_file(ref, shot));
    } else {
        std::string want = read_host_file(ref);
        ASSERT_FALSE(want.empty()) << "no reference image " << ref;
        if (shot != want) {
            std::string kept = testing_temp_dir("load_shot") + "/load_screen.ppm";
            write_text_file(kept, shot);
            ADD_FAILURE() << "the load screen differs from its reference; this run's picture: " << kept;
        }
    }
}

Bytes level_start_save(int mode, int level) {
    return write_save_file(0x31, 7, level_start_packets(thumbnail_packet({}, {}), mode, level, 100));
}

TEST(Saves, ABrokenSaveIsShownAsDamagedAndCannotBeLoaded) {
    SampleDataCopy data;
    std::filesystem::create_directories(data.path("SAVES"));
    Bytes good = level_start_save(6, 2);
    Bytes short_one(good.begin(), good.end() - 1);
    ASSERT_TRUE(write_file(data.path("SAVES/A_SHORT.SAV"), short_one));
    ASSERT_TRUE(write_file(data.path("SAVES/B_GOOD.SAV"), good));
    auto before = saves_folder(data);
    // A_SHORT is listed first and selected: select does nothing.
    GameRun r = run_game(data, open_load_screen().tap(40, ENTER).tap(50, ESC), 70);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    int screen = r.first_pass(0, 1);
    ASSERT_GT(screen, 0);
    EXPECT_EQ(r.trace[size_t(screen) + 20].menu, 1) << "still on the load screen after select";
    EXPECT_EQ(r.first_pass(6, 0), -1) << "nothing was loaded";
    EXPECT_EQ(saves_folder(data), before) << "every save byte for byte as it was";
}

TEST(Saves, TheNameOfTheContinueSaveIsRefused) {
    SampleDataCopy data;
    KeyScript k = KeyScript().tap(10, ENTER).tap(20, KEY_D);
    for (uint32_t p = 40; p <= 208; p += 12) k.tap(p, ESC);
    k.tap(220, ENTER).tap(224, KEY_HOME);
    uint32_t p = 228;
    for (int code : {38, 30, 31, 20, 34, 30, 50, 18}) k.tap(p, code), p += 4;  // L A S T G A M E
    k.tap(p, ENTER).tap(p + 6, ENTER);  // Enter; the text screen's key
    GameRun r = run_game(data, k, p + 30);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_FALSE(data.exists("SAVES/LASTGAME.SAV"));
    EXPECT_EQ(r.trace.back().menu, 8) << "the save screen stays open";
}

TEST(Saves, AMidLevelSaveOfAnotherDataVersionGoesBackToTheFrontEnd) {
    SampleDataCopy data;
    std::filesystem::create_directories(data.path("SAVES"));
    SavedArena empty{Bytes(1126), {}, {}};
    std::vector<PacketSpec> p = {thumbnail_packet({}, {}), game_packet(1003, 0, 100)};
    for (const PacketSpec& q : mid_level_packets({1}, {}, {}, {}, {empty, empty, empty}, {})) p.push_back(q);
    ASSERT_TRUE(write_file(data.path("SAVES/OLDER.SAV"), write_save_file(5, 5, p)));
    auto before = saves_folder(data);
    GameRun r = run_game(data, open_load_screen().tap(40, ENTER).tap(60, ENTER).tap(80, ESC), 120);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_NE(r.run.err.find("Mismatch Version on Save File"), std::string::npos) << r.run.err;
    int screen = r.first_pass(0, 1);
    ASSERT_GT(screen, 0);
    bool back = false;
    for (size_t i = size_t(screen) + 1; i < r.trace.size(); i++) back |= r.trace[i].mode == 0 && r.trace[i].menu == 0;
    EXPECT_TRUE(back) << "back to the front end";
    EXPECT_EQ(r.trace.back().menu, 9) << "the front end's Esc opens the quit dialog";
    EXPECT_EQ(saves_folder(data), before);
}

std::string shot_pixels(const SampleDataCopy& data, int pass) {
    return screen_capture_pixels(data.path("zef_shot_" + std::to_string(pass) + ".ppm"));
}

// A save made with F2 in the middle of the level: the hero walks ahead from
// the start, stops, and is saved as "MID"; a second run loads it from the
// front end's load screen. The loaded level looks as it did when saved: the
// hero where he stood, the scene and the HUD the same; only the hero's own
// sprite may show another frame of his idling, and the lying pick-ups
// another turn.
// Level 0 from the developer's number key, a walk ahead, F2 at pass 500 and
// the name MID: SAVES/MID.SAV, with a screenshot at pass 498.
GameRun make_f2_save(const SampleDataCopy& data) {
    constexpr int KEY_F2 = 60, KEY_3 = 4, KEY_M = 50, KEY_I = 23;
    KeyScript walk = KeyScript().tap(10, ENTER).tap(20, KEY_3);
    walk.key_at_pass(40, true, SCRIPT_UP).key_at_pass(70, false, SCRIPT_UP);
    // The save comes after the messages of the pick-ups on the way have
    // gone: messages are not saved.
    walk.tap(500, KEY_F2).tap(510, KEY_HOME);
    uint32_t p = 514;
    for (int code : {KEY_M, KEY_I, KEY_D}) walk.tap(p, code), p += 4;
    walk.tap(p, ENTER);
    return run_game(data, walk, 570, "498");
}

TEST(Saves, AMidLevelSaveMadeWithF2LoadsTheLevelAsItWas) {
    SampleDataCopy data;
    GameRun first = make_f2_save(data);
    ASSERT_EQ(first.run.exit_code, 0) << first.run.err;
    EXPECT_EQ(first.trace[505].menu, 8) << "F2 opened the save screen over the level";
    EXPECT_EQ(first.trace.back().mode, 3) << "back in the level after the save";
    EXPECT_EQ(first.trace.back().menu, 0);
    int32_t level = -1, health = -1, mode = -1;
    std::string path = data.path("SAVES/MID.SAV");
    ASSERT_TRUE(savegame_preview(path.c_str(), nullptr, &level, &health, nullptr, &mode)) << first.run.err;
    EXPECT_EQ(mode, 1003) << "the mid-level form";
    EXPECT_EQ(level, 0);
    EXPECT_EQ(health, 100);
    std::string saved = shot_pixels(data, 498);
    ASSERT_FALSE(saved.empty());

    GameRun second = run_game(data, open_load_screen().tap(40, ENTER), 90, "80");
    ASSERT_EQ(second.run.exit_code, 0) << second.run.err;
    ASSERT_GT(second.first_pass(0, 1), 0) << "the load screen opened";
    ASSERT_GT(second.first_pass(3, 0), second.first_pass(0, 1)) << "the save was loaded into the level";
    std::string loaded = shot_pixels(data, 80);
    ASSERT_EQ(loaded.size(), saved.size());
    // The lying pick-ups turn on the spot all the while: the one at the
    // hero's feet shows beside his sprite, and a far one a few pixels through
    // the translucent health disc.
    int x0 = 640, x1 = -1, y0 = 480, y1 = -1, elsewhere = 0;
    for (int i = 0; i < 640 * 480; i++) {
        if (saved.compare(size_t(3 * i), 3, loaded, size_t(3 * i), 3) == 0) continue;
        const int x = i % 640, y = i / 640;
        if (x < 260 || x >= 380) {
            elsewhere++;
            continue;
        }
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    EXPECT_LE(elsewhere, 8) << "only the hero and the pick-ups may differ";
    if (x1 >= 0) {
        EXPECT_LT(x1 - x0, 80) << "only the hero's sprite and the pick-up by him may differ: x " << x0 << ".." << x1;
        EXPECT_LT(y1 - y0, 120) << "only the hero's sprite and the pick-up by him may differ: y " << y0 << ".." << y1;
    }
}

// A save's packets after SAVE, unscrambled, as the file's own key and step
// give them; empty when the file is not a save.
struct OpenedSave {
    uint8_t key = 0, step = 0;
    std::vector<PacketSpec> packets;
};

OpenedSave open_save_bytes(const std::string& file) {
    OpenedSave o;
    if (!read_save_file(Bytes(file.begin(), file.end()), &o.key, &o.step, &o.packets)) o.packets.clear();
    return o;
}

// make_f2_save's save, opened: the run ended well and the file holds the
// level's packets.
void open_f2_save(const SampleDataCopy& made, OpenedSave* save) {
    GameRun first = make_f2_save(made);
    ASSERT_EQ(first.run.exit_code, 0) << first.run.err;
    *save = open_save_bytes(read_host_file(made.path("SAVES/MID.SAV")));
    ASSERT_GT(save->packets.size(), 3u);
}

uint32_t payload_word(const Bytes& b, size_t o) {
    return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}

void set_payload_word(Bytes& b, size_t o, uint32_t v) {
    for (int i = 0; i < 4; i++) b[o + size_t(i)] = uint8_t(v >> (8 * i));
}

// An offset of the level's script whose bytes claim to be an animation of
// far more frames than the script holds.
uint32_t offset_of_no_anim(const SampleDataCopy& data) {
    std::string script = read_host_file(data.path("TRAVERSE/LEVEL1/LEVEL1.CMI"));
    Bytes b(script.begin(), script.end());
    for (size_t o = 0; o + 12 <= b.size(); o++) {
        int32_t tracks = int32_t(payload_word(b, o + 4)), frames = int32_t(payload_word(b, o + 8));
        if (tracks >= 0 && tracks < 4 && frames > 0 && uint64_t(frames) * 12 > b.size()) return uint32_t(o);
    }
    return 0;
}

// The F2 save edited with its own key and step: an animation on bytes that
// are none, or the hero held in the throw's pose far beyond its frames.
// Loaded with Up held, the level runs and the hero walks.
TEST(Saves, AnEditedMidLevelSaveLoadsWithoutFollowingWhatItCannot) {
    SampleDataCopy made;
    OpenedSave save;
    ASSERT_NO_FATAL_FAILURE(open_f2_save(made, &save));
    const uint32_t no_anim = offset_of_no_anim(made);
    ASSERT_NE(no_anim, 0u);
    constexpr int THROW = 805;
    struct Case {
        const char* what;
        void (*edit)(PacketSpec&, uint32_t);
    } cases[] = {
        {"unedited", [](PacketSpec&, uint32_t) {}},
        {"anim on bytes that are no record",
         [](PacketSpec& p, uint32_t off) {
             uint16_t type = uint16_t(p.payload.size() > 6 ? p.payload[4] | p.payload[5] << 8 : 0);
             if (p.tag == "ALIE" && type != 0 && type != 0xFFFF && payload_word(p.payload, 276) != 0xFFFFFFFFu)
                 set_payload_word(p.payload, 276, off);
         }},
        {"the throw at frame -2e9",
         [](PacketSpec& p, uint32_t) {
             if (p.tag != "DAMP") return;
             set_payload_word(p.payload, 176, THROW);
             set_payload_word(p.payload, 180, THROW);
             set_payload_word(p.payload, 184, uint32_t(-2000000000));
             set_payload_word(p.payload, 192, 8);
         }},
    };
    for (const Case& c : cases) {
        SampleDataCopy data;
        std::vector<PacketSpec> packets = save.packets;
        int edited = 0;
        for (PacketSpec& p : packets) {
            Bytes before = p.payload;
            c.edit(p, no_anim);
            edited += p.payload != before;
        }
        if (std::string(c.what) != "unedited") {
            EXPECT_GT(edited, 0) << c.what;
        }
        std::filesystem::create_directories(data.path("SAVES"));
        ASSERT_TRUE(write_file(data.path("SAVES/MID.SAV"), write_save_file(save.key, save.step, packets)));
        KeyScript keys = open_load_screen().tap(40, ENTER);
        keys.key_at_pass(60, true, SCRIPT_UP);
        GameRun r = run_game(data, keys, 310, "150,300");
        EXPECT_EQ(r.run.exit_code, 0) << c.what << ": " << r.run.err;
        EXPECT_GT(r.first_pass(3, 0), 0) << c.what << ": the save was not loaded";
        std::string early = shot_pixels(data, 150), late = shot_pixels(data, 300);
        ASSERT_EQ(early.size(), late.size()) << c.what;
        // Walking moves the whole view; the pick-ups alone turn a few pixels.
        size_t changed = 0;
        for (size_t i = 0; i + 3 <= early.size(); i += 3) changed += early.compare(i, 3, late, i, 3) != 0;
        EXPECT_GT(changed, early.size() / 3 / 5) << c.what << ": the hero did not walk (" << changed << " pixels)";
    }
}

// The F2 save with one float of a packet made not finite, or a reference
// that leads nowhere, its sum right: the
// load screen's load says "Cannot load game", no level starts and the
// front end comes back.
TEST(Saves, AMidLevelSaveWithAFloatThatIsNotFiniteOrAReferenceOutOfReachCannotBeLoaded) {
    SampleDataCopy made;
    OpenedSave save;
    ASSERT_NO_FATAL_FAILURE(open_f2_save(made, &save));
    struct Case {
        const char* tag;
        size_t offset;
        uint32_t bits;
    } cases[] = {
        {"DAMP", 20, 0x7FC00000u},   // the hero's previous z: NaN
        {"CAME", 48, 0x7F800000u},   // the zoom: +inf
        {"PLAY", 16, 0x7FFFFFFFu},   // the first item's x: the bytes FF FF FF 7F
        {"ALIE", 16, 0xFF800000u},   // an alien's x: -inf
        {"MORE", 4, 0xFF800000u},    // the time left: -inf
        // The first alien's arena, far past the level's table either way:
        // the failed load must not follow the records it has not resolved.
        {"ALIE", 96, 0x7FFFFFFFu},
        {"ALIE", 96, 0x80000000u},
    };
    for (const Case& c : cases) {
        for (const char* program : {"game_soft", "game_d3d_basic"}) {
            SCOPED_TRACE(std::string(c.tag) + " byte " + std::to_string(c.offset) + " in " + program);
            SampleDataCopy data;
            std::vector<PacketSpec> packets = save.packets;
            auto p = std::find_if(packets.begin(), packets.end(), [&](const PacketSpec& q) { return q.tag == c.tag; });
            ASSERT_NE(p, packets.end());
            if (p->tag == "PLAY") {
                ASSERT_GE(payload_word(p->payload, 188), 1u) << "the hero holds an item";
            }
            set_payload_word(p->payload, c.offset, c.bits);
            std::filesystem::create_directories(data.path("SAVES"));
            ASSERT_TRUE(write_file(data.path("SAVES/MID.SAV"), write_save_file(save.key, save.step, packets)));
            auto before = saves_folder(data);
            GameRun r =
                run_game(data, open_load_screen().tap(40, ENTER).tap(60, ENTER).tap(80, ESC), 120, "", program);
            ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
            EXPECT_NE(r.run.err.find("Cannot load game"), std::string::npos) << r.run.err;
            int screen = r.first_pass(0, 1);
            ASSERT_GT(screen, 0) << "the load screen opened";
            EXPECT_EQ(r.first_pass(3, 0), -1) << "no level started";
            EXPECT_EQ(r.trace.back().mode, 0) << "back in the front end";
            EXPECT_EQ(saves_folder(data), before);
        }
    }
}

// ---- round trips ----
// A mid-level save loaded in a fresh run and saved again at the first pass
// the load allows holds what the first one held.

constexpr int KEY_F2 = 60, KEY_A = 30, KEY_B = 48;
// The load screen's Enter at pass 40 loads at its release; F2 at the next
// pass opens the save screen before a frame of play has run.
constexpr uint32_t SAVE_AGAIN_PASS = 42;

// F2 at the pass, then the one-letter name and Enter.
KeyScript& save_at(KeyScript& k, uint32_t pass, int letter) {
    return k.tap(pass, KEY_F2).tap(pass + 10, KEY_HOME).tap(pass + 14, letter).tap(pass + 18, ENTER);
}

// SAVES/A.SAV loaded from the load screen in a fresh run and saved again at
// once as SAVES/B.SAV; its packets.
OpenedSave save_again(const SampleDataCopy& data, const char* program) {
    KeyScript k = open_load_screen().tap(40, ENTER);
    GameRun r = run_game(data, save_at(k, SAVE_AGAIN_PASS, KEY_B), SAVE_AGAIN_PASS + 40, "", program);
    EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_GT(r.first_pass(3, 0), r.first_pass(0, 1)) << "A was loaded into the level: " << r.run.err;
    return open_save_bytes(read_host_file(data.path("SAVES/B.SAV")));
}

// The n-th packet of the tag; empty when there is none.
Bytes packet_of(const OpenedSave& s, const char* tag, int n = 0) {
    for (const PacketSpec& p : s.packets)
        if (p.tag == tag && n-- == 0) return p.payload;
    return {};
}

Bytes bytes_of(const Bytes& b, size_t from, size_t to) {
    return b.size() >= to ? Bytes(b.begin() + long(from), b.begin() + long(to)) : Bytes();
}

float payload_float(const Bytes& b, size_t o) {
    uint32_t w = payload_word(b, o);
    float f;
    memcpy(&f, &w, 4);
    return f;
}

// A name of a fixed field: its text, then zeros to the field's end.
bool zero_after_end(const Bytes& b, size_t from, size_t size) {
    size_t i = from;
    while (i < from + size && b[i]) i++;
    for (; i < from + size; i++)
        if (b[i]) return false;
    return true;
}

constexpr size_t DAMP_HEADING = 48, DAMP_MUSIC_NAMES = 372, MUSIC_NAME = 12;

TEST(Saves, AMidLevelSaveLoadedAndSavedAgainAtOnceHoldsWhatItHeld) {
    struct Field {
        const char* tag;
        size_t from, to;
    };
    struct Case {
        const char* what;
        int level_key;  // the developer's level key of the first run
        void (*keys)(KeyScript&);  // after the level key
        uint32_t save_pass;
        Field field;
        Bytes saved;  // the field's first bytes in the first save, as the keys made them
    };
    auto floats = [](std::initializer_list<float> f) {
        Bytes b;
        for (float v : f) {
            uint32_t w;
            memcpy(&w, &v, 4);
            for (int i = 0; i < 4; i++) b.push_back(uint8_t(w >> (8 * i)));
        }
        return b;
    };
    const Case cases[] = {
        // The hall's script has moved the arena's own object off the hall
        // box's centre.
        {"the arena's script object", 7, [](KeyScript&) {}, 100, {"AREN", 296, 308},
         floats({700.0f, 304.0f, 0.0f})},
        // The homing weapon taken and fired: weapon, requested weapon and
        // rounds as the keys left them, then the switch timer, which runs.
        {"the selected weapon", 4,
         [](KeyScript& k) {
             k.key_at_pass(40, true, SCRIPT_UP).key_at_pass(70, false, SCRIPT_UP);
             k.tap(100, SCRIPT_SPACE).tap(200, KEY_CTRL);
         },
         202, {"PLAY", 196, 203}, Bytes{1, 1, 3}},
    };
    for (const Case& c : cases) {
        for (const char* program : {"game_soft", "game_d3d_basic"}) {
            SCOPED_TRACE(std::string(c.what) + " in " + program);
            SampleDataCopy data;
            KeyScript k = KeyScript().tap(10, ENTER).tap(20, c.level_key);
            c.keys(k);
            GameRun first = run_game(data, save_at(k, c.save_pass, KEY_A), c.save_pass + 40, "", program);
            ASSERT_EQ(first.run.exit_code, 0) << first.run.err;
            OpenedSave saved = open_save_bytes(read_host_file(data.path("SAVES/A.SAV")));
            ASSERT_FALSE(saved.packets.empty()) << "no save A: " << first.run.err;
            OpenedSave again = save_again(data, program);
            ASSERT_FALSE(again.packets.empty()) << "no save B";
            Bytes before = packet_of(saved, c.field.tag), after = packet_of(again, c.field.tag);
            EXPECT_EQ(bytes_of(before, c.field.from, c.field.from + c.saved.size()), c.saved) << "the first save";
            EXPECT_EQ(bytes_of(after, c.field.from, c.field.to), bytes_of(before, c.field.from, c.field.to));
            // No byte of a music name after its end comes from anywhere.
            for (const OpenedSave* s : {&saved, &again}) {
                Bytes damp = packet_of(*s, "DAMP");
                ASSERT_GE(damp.size(), DAMP_MUSIC_NAMES + 2 * MUSIC_NAME);
                for (size_t n = 0; n < 2; n++)
                    EXPECT_TRUE(zero_after_end(damp, DAMP_MUSIC_NAMES + n * MUSIC_NAME, MUSIC_NAME))
                        << "music name " << n << " of " << (s == &saved ? "A" : "B");
            }
        }
    }
}

// A heading far off the circle in the save comes back onto it, as a
// command's heading does.
TEST(Saves, AHeadingFarOffTheCircleInASaveIsLoadedOntoIt) {
    SampleDataCopy made;
    OpenedSave save;
    ASSERT_NO_FATAL_FAILURE(open_f2_save(made, &save));
    for (PacketSpec& p : save.packets)
        if (p.tag == "DAMP") {
            float far = 1e30f;
            uint32_t w;
            memcpy(&w, &far, 4);
            set_payload_word(p.payload, DAMP_HEADING, w);
        }
    for (const char* program : {"game_soft", "game_d3d_basic"}) {
        SCOPED_TRACE(program);
        SampleDataCopy data;
        std::filesystem::create_directories(data.path("SAVES"));
        ASSERT_TRUE(write_file(data.path("SAVES/A.SAV"), write_save_file(save.key, save.step, save.packets)));
        OpenedSave again = save_again(data, program);
        Bytes damp = packet_of(again, "DAMP");
        ASSERT_GE(damp.size(), DAMP_HEADING + 4) << "no save B";
        float heading = payload_float(damp, DAMP_HEADING);
        EXPECT_GE(heading, 0.0f);
        EXPECT_LT(heading, 360.0f);
    }
}

// The F2 save with words at the limits of their range, each with its sum
// right: the sprite's offset, the two flash levels, the shake's positions
// with a shake going, an alien made a thrown item whose countdown is at the
// bottom of the word. Loaded with a walk and shots, the level plays and the
// program ends by its close.
TEST(Saves, AMidLevelSaveWithWordsAtTheirLimitsLoadsAndPlays) {
    SampleDataCopy made;
    OpenedSave save;
    ASSERT_NO_FATAL_FAILURE(open_f2_save(made, &save));
    constexpr uint32_t MAX = 0x7FFFFFFFu, MIN = 0x80000000u, SHAKE_50 = 0x42480000u;
    struct Word {
        size_t offset;
        uint32_t value;
    };
    struct Case {
        const char* what;
        const char* tag;
        int nth;  // of the packets of the tag
        std::vector<Word> words;
        const char* program;
    } cases[] = {
        {"sprite offset", "DAMP", 0, {{312, MAX}}, "game_soft"},
        {"flash levels at the top", "DAMP", 0, {{424, MAX}, {432, MAX}}, "game_soft"},
        {"flash levels at the bottom", "DAMP", 0, {{424, MIN}, {432, MIN}}, "game_soft"},
        {"flash levels at the top", "DAMP", 0, {{424, MAX}, {432, MAX}}, "game_d3d_basic"},
        {"shake positions", "DAMP", 0, {{232, SHAKE_50}, {236, MIN}, {240, MAX}, {244, MAX}, {248, MIN}}, "game_soft"},
        {"a thrown countdown", "ALIE", 13, {{782, MIN}}, "game_soft"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " in " + c.program);
        SampleDataCopy data;
        std::vector<PacketSpec> packets = save.packets;
        int nth = 0;
        PacketSpec* p = nullptr;
        for (PacketSpec& q : packets)
            if (q.tag == c.tag && nth++ == c.nth) p = &q;
        ASSERT_NE(p, nullptr);
        for (const Word& w : c.words) set_payload_word(p->payload, w.offset, w.value);
        if (p->tag == "ALIE") set_payload_word(p->payload, 328, payload_word(p->payload, 328) | 0x1000u);
        std::filesystem::create_directories(data.path("SAVES"));
        ASSERT_TRUE(write_file(data.path("SAVES/MID.SAV"), write_save_file(save.key, save.step, packets)));
        KeyScript keys = open_load_screen().tap(40, ENTER);
        keys.key_at_pass(100, true, SCRIPT_UP).key_at_pass(300, false, SCRIPT_UP);
        keys.key_at_pass(320, true, SCRIPT_LEFT).key_at_pass(360, false, SCRIPT_LEFT);
        keys.key_at_pass(400, true, SCRIPT_UP).key_at_pass(550, false, SCRIPT_UP);
        for (uint32_t shot : {150u, 200u, 250u, 450u, 500u}) keys.tap(shot, KEY_CTRL);
        GameRun r = run_game(data, keys, 600, "", c.program);
        EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
        EXPECT_EQ(r.run.err.find("runtime error"), std::string::npos) << r.run.err;
        EXPECT_GT(r.first_pass(3, 0), 0) << "the save was loaded";
    }
}

// "Continue" asks only that the continue-save opens and passes its header
// check: one whose packets are out of order is offered, its load shows the
// packet reader's message, and the menu comes back with the saves as they
// were.
TEST(Saves, AContinueSaveOutOfOrderIsOfferedAndItsLoadSaysWhy) {
    SampleDataCopy data;
    std::vector<PacketSpec> packets = level_start_packets(thumbnail_packet({}, {}), 3, 0, 100);
    std::swap(packets[0], packets[1]);  // GAME before THMB
    std::filesystem::create_directories(data.path("SAVES"));
    ASSERT_TRUE(write_file(data.path("SAVES/LASTGAME.SAV"), write_save_file(1, 0, packets)));
    ASSERT_TRUE(write_file(data.path("SAVES/SLOT1.SAV"), level_start_save(3, 2)));
    auto before = saves_folder(data);
    // The continue-save goes when the main loop ends, as at every exit.
    before.erase("LASTGAME.SAV");
    // Up and down from the first entry land on it again: "continue" when
    // it is offered, else "new game" (the briefing). Enter at 40 closes the
    // error screen.
    KeyScript keys = KeyScript().tap(10, ENTER).tap(20, SCRIPT_UP).tap(24, DOWN).tap(28, ENTER).tap(40, ENTER);
    GameRun r = run_game(data, keys, 80);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_NE(r.run.err.find("SAVE CORRUPT: want THMB:"), std::string::npos) << r.run.err;
    EXPECT_EQ(r.run.err.find("Cannot load game"), std::string::npos) << "one message says what is wrong";
    for (const Pass& p : r.trace) EXPECT_LE(p.mode, 1) << "no game was started";
    ASSERT_FALSE(r.trace.empty());
    EXPECT_EQ(r.trace.back().mode, 0) << "back in the front end";
    EXPECT_EQ(r.trace.back().menu, 0);
    EXPECT_EQ(saves_folder(data), before);
}

TEST(Saves, ClosingTheWindowWhileALoadStagesTheLevelEndsTheProgram) {
    SampleDataCopy data;
    std::filesystem::create_directories(data.path("SAVES"));
    ASSERT_TRUE(write_file(data.path("SAVES/LEVEL3.SAV"), level_start_save(3, 2)));
    auto before = saves_folder(data);
    for (int close : {41, 42, 45}) {
        GameRun r = run_game(data, open_load_screen().tap(40, ENTER), close);
        EXPECT_EQ(r.run.exit_code, 0) << close << ": " << r.run.err;
    }
    EXPECT_EQ(saves_folder(data), before);
}

}  // namespace
