// The load and save screens: the list, its order, paging, typed jumps, the
// name entry, the hot key's refusals and the name of the continue-save.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <climits>
#include <cstring>
#include <string>

#include "main/aliens/alien.h"
#include "main/app/display.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/zeffopen.h"
#include "main/frontend/optload.h"
#include "main/frontend/optsave.h"
#include "main/frontend/savegame.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/pickups.h"
#include "platform/space.h"
#include "tests/main/app/applog.h"
#include "tests/main/frontend/frontend_setup.h"
#include "tools/zefdata/lbb.h"
#include "tools/zefdata/packetfile.h"

Damp* hero_record();

namespace {

// Scan codes of letters the input header does not name.
constexpr int KEY_A = 30, KEY_C = 46, KEY_E = 18, KEY_H = 35, KEY_K = 37, KEY_Z = 44;

// Each test gets its own SAVES folder and fresh state for both screens, because optload and
// optsave are globals that would carry a selection or a half-typed name into the next test.
struct LoadSaveTest : FrontEndWorld {
    std::string saves;
    void SetUp() override {
        FrontEndWorld::SetUp();
        saves = dirs.hd + "/SAVES";
        mkdir(saves.c_str(), 0755);
        ASSERT_TRUE(write_sample_loading_pictures(dirs.cd));
        text_screen_waiting = 1;  // the text screens do not wait for a key
        optload = OptLoadState{};
        optsave = OptSaveState{};
    }
    void TearDown() override { text_screen_waiting = 0; }
    // Writes a save that holds a thumbnail and a level start; the level given here is the one the
    // preview later reports.
    void put_save(const std::string& file, int level = 0) const {
        DataDirs::put(saves + "/" + file,
                      write_save_file(7, 9, level_start_packets(thumbnail_packet({}, {}), 3, level, 100)));
    }
    // Sets one bit of the new-key mask: code 37 is bit 5 of word 1. Earlier presses stay set, so
    // callers clear the masks between keys.
    static void press(int code) { input.keys.keys_new[code / 32] |= 1u << (code % 32); }
    // Names lie 9 bytes apart, eight characters and the terminator, which is why LONGERNAME is
    // listed as LONGERNA.
    static std::string listed() {
        std::string s;
        for (int i = 0; i < optload.count; i++) s += std::string(i ? " " : "") + (optload.names + 9 * i);
        return s;
    }
};

// A name is cut at the first dot or space and at eight characters: a.b.SAV becomes a. The name
// with a backslash, the file with another extension and the folder dir.SAV are left out. Sorting
// by case would put Alpha and LONGERNA ahead of a.
TEST_F(LoadSaveTest, TheListIsCutSortedWithoutCaseAndSafe) {
    for (const char* f : {"beta.SAV", "Alpha.SAV", "LONGERNAME.SAV", "two words.SAV", "a.b.SAV", "x\\y.SAV", "gamma.txt"})
        put_save(f);
    mkdir((saves + "/dir.SAV").c_str(), 0755);
    optload_enter();
    EXPECT_EQ(listed(), "a Alpha beta LONGERNA two");
    optload_leave(0);
    EXPECT_EQ(game_state.menu_screen, MENU_NONE);
}

TEST_F(LoadSaveTest, NoSavesListsNothingAndSelectDoesNothing) {
    optload_enter();
    EXPECT_EQ(optload.count, 0);
    // With an empty list there is no name to load, so Enter must leave the screen open.
    input.fixed.new_enter = 1;
    optload_update();
    EXPECT_EQ(game_state.menu_screen, MENU_LOAD);
    optload_leave(0);
}

// The preview hands out the stored level: a level-start save of a level
// that has no loading picture is listed and selectable, shows no picture
// and keeps the palette (select is not refused: preview_bad stays clear);
// its load then fails without a message.
TEST_F(LoadSaveTest, ALevelStartPreviewOfNoLevelShowsNoPictureAndKeepsThePalette) {
    struct Case {
        int level;
        bool picture;
    } cases[] = {{0, true}, {6, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        remove((saves + "/ONE.SAV").c_str());
        put_save("ONE.SAV", c.level);
        game_state.menu_screen = MENU_NONE;
        uint8_t before[768], after[768];
        // Taken before the screen opens, so that the comparison after the update shows whether a
        // picture brought its own palette.
        get_palette(before);
        optload_enter();
        ASSERT_EQ(optload.count, 1);
        optload_update();
        EXPECT_TRUE(optload.preview_ok);
        EXPECT_FALSE(optload.preview_bad);
        EXPECT_EQ(optload.preview.level, c.level);
        get_palette(after);
        EXPECT_EQ(memcmp(before, after, sizeof before) != 0, c.picture) << "the palette";
        // Right of the names: the loading picture or nothing.
        int drawn = 0;
        for (int y = 103; y < VIEW_HEIGHT - 20; y++)
            for (int x = 300; x < VIEW_WIDTH; x++) drawn += ViewBuffer[y * VIEW_PITCH + x] != 0;
        EXPECT_EQ(drawn > 0, c.picture) << drawn << " pixels drawn";
        optload_leave(0);
        if (c.picture) continue;
        char path[PATH_SIZE];
        ASSERT_TRUE(make_save_path("ONE.SAV", path));
        // Descriptor 2 is standard error; it is captured while the load runs, so that a message
        // printed there would fail the check below.
        std::string err = capture_fd(2, [&] { EXPECT_FALSE(savegame_load(path)); });
        EXPECT_EQ(err, "") << "the load fails silently";
    }
}

// The steps share the key's state, so their order matters. A press at 100 sets the next firing to
// 107. Changing the key fires at once, as at 108, and the release at 109 lets 110 fire only two
// turns later. Across the wrap, seven turns after INT_MAX - 3 is INT_MIN + 3, so INT_MIN + 2 is
// still one turn early.
TEST_F(LoadSaveTest, PageKeysFireAtOnceThenEverySevenTurns) {
    struct Step {
        int32_t clock;
        int key, held, fires;
    } steps[] = {
        {100, KEY_PAGE_DOWN, 1, 1}, {101, KEY_PAGE_DOWN, 1, 0}, {106, KEY_PAGE_DOWN, 1, 0},
        {107, KEY_PAGE_DOWN, 1, 1}, {108, KEY_PAGE_UP, 1, 1},   {109, KEY_PAGE_UP, 0, 0},
        {110, KEY_PAGE_UP, 1, 1},   {400, KEY_PAGE_UP, 1, 1},
        // Across the clock's wrap (a restored game_clock near its top).
        {INT_MAX - 3, KEY_PAGE_DOWN, 1, 1}, {INT_MAX, KEY_PAGE_DOWN, 1, 0}, {INT_MIN + 2, KEY_PAGE_DOWN, 1, 0},
        {INT_MIN + 3, KEY_PAGE_DOWN, 1, 1},
    };
    for (const Step& s : steps) {
        game_state.game_clock = s.clock;
        EXPECT_EQ(optload_page_key(s.key, s.held), s.fires) << "turn " << s.clock;
    }
    // A deadline more than 100 turns ahead (the clock went back) restarts.
    game_state.game_clock = 10;
    EXPECT_EQ(optload_page_key(KEY_PAGE_UP, 1), 1);
}

// The sorted list is B at 0, S100 to S129 at 1 to 30 and Z at 31. A page is 13 names: 0, 13, 26,
// then 39 is cut to 31, where it stays. The last page shows 13 rows with the selection at the
// bottom, so top is 19.
TEST_F(LoadSaveTest, PagingAndTypedJumpsMoveTheSelection) {
    for (int i = 0; i < 30; i++) put_save("S" + std::to_string(100 + i) + ".SAV");
    put_save("B.SAV");
    put_save("Z.SAV");
    optload_enter();
    ASSERT_EQ(optload.count, 32);
    optload.selection = 0;
    int seen[4];
    for (int& s : seen) {
        game_state.game_clock += 10;
        input.fixed.held_page_down = 1;
        optload_update();
        quiet_input();
        // The pass without the key lets the next round count as a new press.
        input.fixed.held_page_down = 0;
        optload_update();  // released
        s = optload.selection;
    }
    EXPECT_EQ(seen[0], 13);
    EXPECT_EQ(seen[1], 26);
    EXPECT_EQ(seen[2], 31);
    EXPECT_EQ(seen[3], 31);
    EXPECT_EQ(optload.top, 31 - 12);
    // A typed character goes to the first name that does not sort before it. No name starts with 1
    // or T: 1 sorts before B and lands on 0, while T lands on Z at 31.
    struct Jump {
        int code, to;
    } jumps[] = {{KEY_S, 1}, {0x02 /* 1 */, 0}, {KEY_Z, 31}, {KEY_B, 0}, {KEY_T, 31}};
    for (const Jump& j : jumps) {
        input.keys = KeyMasks{};
        press(j.code);
        optload_update();
        EXPECT_EQ(optload.selection, j.to) << "key " << j.code;
    }
    optload_leave(0);
}

// The proposed name is level_index + 1, with the cursor behind it. Delete takes the character at
// the cursor and code 14 the one before it. Typing replaces what stands at the cursor: after Home,
// C turns 3 into C instead of giving C3. At eight characters the name is full, so the final K
// changes nothing.
TEST_F(LoadSaveTest, TheNameIsEditedAtTheCursor) {
    game_state.game_mode = MODE_INTERMISSION;
    game_state.level_index = 2;
    ASSERT_TRUE(optsave_enter(1));
    EXPECT_STREQ(optsave.name, "3");
    EXPECT_EQ(optsave.cursor, 1);
    optsave.entering = 1;
    struct Step {
        int code;
        const char* name;
        int cursor;
    } steps[] = {
        {KEY_A, "3A", 2},        {KEY_B, "3AB", 3},    {KEY_LEFT, "3AB", 2},   {KEY_DELETE, "3A", 2},
        {14, "3", 1},            {KEY_HOME, "3", 0},   {KEY_C, "C", 1},        {KEY_END, "C", 1},
        {0x0C, "C_", 2},         {KEY_D, "C_D", 3},    {KEY_E, "C_DE", 4},     {KEY_F, "C_DEF", 5},
        {KEY_G, "C_DEFG", 6},    {KEY_H, "C_DEFGH", 7}, {KEY_J, "C_DEFGHJ", 8}, {KEY_K, "C_DEFGHJ", 8},
    };
    for (const Step& s : steps) {
        input.keys = KeyMasks{};
        input.fixed = FixedKeyFlags{};
        // The cursor key to the left also gets its fixed flag; the other keys in the table reach
        // the screen through the key mask alone.
        if (s.code == KEY_LEFT) input.fixed.new_left = 1;
        press(s.code);
        optsave_update();
        EXPECT_STREQ(optsave.name, s.name) << "key " << s.code;
        EXPECT_EQ(optsave.cursor, s.cursor) << "key " << s.code;
    }
    optsave_leave();
}

TEST_F(LoadSaveTest, EnterAtTheStartWritesNothingAndLastgameIsRefused) {
    game_state.game_mode = MODE_INTERMISSION;
    player_stats_record()->health = 100;
    optsave_enter(1);
    optsave.entering = 1;
    optsave.cursor = 0;
    input.fixed.new_enter = 1;
    optsave_update();
    EXPECT_EQ(game_state.menu_screen, MENU_SAVE) << "Enter with the cursor at 0 does nothing";
    // The name is refused in either case of letters, and the missing file shows that nothing was
    // created before the refusal.
    for (const char* name : {"LASTGAME", "lastGame"}) {
        EXPECT_FALSE(optsave_write(name)) << name;
        struct stat st;
        EXPECT_NE(stat((saves + "/LASTGAME.SAV").c_str(), &st), 0);
    }
    strcpy(optsave.name, "LASTGAME");
    // With the cursor at 8 the rule about the start of the name no longer applies, so this checks
    // the refusal of the name itself. SLOT1 below shows that an ordinary name is written.
    optsave.cursor = 8;
    optsave_update();
    EXPECT_EQ(game_state.menu_screen, MENU_SAVE) << "the screen stays open";
    EXPECT_TRUE(optsave_write("SLOT1"));
    EXPECT_TRUE(savegame_exists((saves + "/SLOT1.SAV").c_str()));
    optsave_leave();
}

// The first case opens the screen; each later one changes a single condition and must be refused.
// A strike_in of -1 means no strike, while 0 and 1 pick the arena that gets one.
TEST_F(LoadSaveTest, TheHotKeyOpensOnlyInPlainLevelPlay) {
    reset_alien_pool();
    Arena* arenas = static_cast<Arena*>(space_calloc(2 * sizeof(Arena)));
    strcpy(EnemyTypeTable[5].name, "X_STRIKE");
    Damp* hero = hero_record();
    struct Case {
        const char* what;
        int mode, menu, camera, ending, strike_in, streaming, opens;
    } cases[] = {
        {"level play", MODE_LEVEL, 0, 0, 0, -1, 0, 1},
        {"the fall", MODE_FALL, 0, 0, 0, -1, 0, 0},
        {"a menu open", MODE_LEVEL, MENU_OPTIONS, 0, 0, -1, 0, 0},
        {"the scripted camera", MODE_LEVEL, 0, 1, 0, -1, 0, 0},
        {"the level's end", MODE_LEVEL, 0, 0, 1, -1, 0, 0},
        {"a strike in the current arena", MODE_LEVEL, 0, 0, 0, 0, 0, 0},
        {"a strike in the secondary arena", MODE_LEVEL, 0, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        *hero = Damp{};
        hero->current_arena = &arenas[0];
        hero->secondary_arena = &arenas[1];
        hero->camera_character = c.camera;
        hero->level_ending = c.ending;
        hero->overlay_streaming = c.streaming;
        // The pool is reset after each case, so the lists are emptied here before an alien is
        // added; otherwise they would still point at aliens of the case before.
        arenas[0].aliens = arenas[1].aliens = nullptr;
        if (c.strike_in >= 0) {
            Alien* a = alloc_alien(&arenas[c.strike_in]);
            // Type 5 was named X_STRIKE above, which makes this alien the strike.
            a->type_index = 5;
        }
        game_state.game_mode = uint8_t(c.mode);
        game_state.menu_screen = uint8_t(c.menu);
        EXPECT_EQ(optsave_enter(0), c.opens) << c.what;
        if (c.opens) {
            EXPECT_EQ(game_state.menu_screen, MENU_SAVE);
            EXPECT_EQ(optsave.entering, 1) << "straight to the name";
            optsave_leave();
            EXPECT_EQ(game_state.menu_screen, MENU_NONE);
        }
        reset_alien_pool();
        // Names the type again after the reset, so that the next case does not depend on what the
        // reset does to the type table.
        strcpy(EnemyTypeTable[5].name, "X_STRIKE");
    }
    *hero = Damp{};
    reset_alien_pool();
    // The hero's record is cleared before this, since it held pointers into the block freed here.
    space_free(arenas);
}

}  // namespace
