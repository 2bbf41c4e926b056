// The hidden typed words in the sample level: the stored forms, words at the
// end of a longer text, gifts once, the developer teleport and its guards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "main/app/control.h"
#include "main/frontend/hidden.h"
#include "main/level/damp.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"
#include "tests/main/level/level_services.h"
#include "tools/zefdata/levels.h"

namespace {

// An independent copy of the transform: shift 11 for the last character,
// 7 more for each one before it.
std::string transformed(const std::string& word) {
    std::string out = word;
    int shift = 11;
    for (int i = int(word.size()) - 1; i >= 0; i--, shift += 7) {
        char c = word[size_t(i)];
        if (c >= 'a' && c <= 'z') out[size_t(i)] = char('a' + (c - 'a' + shift) % 26);
        if (c >= '0' && c <= '9') out[size_t(i)] = char('0' + (c - '0' + shift) % 10);
    }
    return out;
}

TEST(HiddenWords, TheStoredFormsAreTheTransformOfTheWords) {
    struct Case {
        const char* name;
        const char* word;
    } cases[] = {
        {"QUIT", "zefquit"},      {"SWITCH_T", "zeftee"},   {"GIFT_ITEM1", "giftone"}, {"LEVEL0", "skipone"},
        {"G_NODIE", "gnodie"},    {"FRAME_RATE", "zeffps"}, {"HEALTH0", "zefexpire"},  {"G_EFFECTS", "geffects"},
    };
    for (const Case& c : cases) {
        const char* stored = hidden_word_stored(c.name);
        ASSERT_NE(stored, nullptr) << c.name;
        EXPECT_EQ(stored, transformed(c.word)) << c.name;
        EXPECT_EQ(strstr(stored, c.word), nullptr) << "the plain word stands in the data";
    }
}

// The ring's 32 characters with the text at their end.
std::string ring_ending(const std::string& text) { return std::string(32 - text.size(), ' ') + text; }

struct HiddenInLevel : LevelLoad {
    void SetUp() override {
        LevelLoad::SetUp();
        load_pass(0);
        ASSERT_EQ(game_state.game_mode, MODE_LEVEL);
        game_state.quit_requested = 0;
        saved = game_state;
    }
    void TearDown() override {
        leave_level();
        game_state = saved;
        LevelLoad::TearDown();
    }
    static void type(const std::string& text) { match_hidden_words(ring_ending(text).c_str()); }
    GameState saved;
};

TEST_F(HiddenInLevel, AWordAtTheEndOfALongerTextActs) {
    type("qqqqzefquitx");
    EXPECT_EQ(game_state.quit_requested, 0) << "not at the end";
    type("abcdefghijklmnopqrstuvwxzefquit");
    EXPECT_EQ(game_state.quit_requested, 1);
    game_state.quit_requested = 0;
    player_stats_record()->health = 80;
    type("zefexpire");
    EXPECT_EQ(player_stats_record()->health, 0);
}

TEST_F(HiddenInLevel, AGiftComesOnceAndIsRememberedInTheHeroRecord) {
    PlayerStats* stats = player_stats_record();
    int32_t items = stats->item_count;
    hero_record()->typed_word_flags = 0;
    type("giftone");
    EXPECT_EQ(stats->item_count, items + 1);
    EXPECT_EQ(hero_record()->typed_word_flags, 0x8u);
    type("giftone");
    EXPECT_EQ(stats->item_count, items + 1) << "the gift came twice";
    // The gate letters: a G word does nothing without G.
    game_state.letter_flag_g = 0;
    type("gitema");
    EXPECT_EQ(stats->item_count, items + 1);
    type("zefgee");  // the G switch word
    EXPECT_EQ(game_state.letter_flag_g, 1);
    type("gitema");
    EXPECT_EQ(stats->item_count, items + 2);
}

TEST_F(HiddenInLevel, TheDeveloperTeleportNeedsAnEntryAndAnArenaOfTheLevel) {
    Damp* hero = hero_record();
    Arena* start = hero->current_arena;
    ASSERT_EQ(start, &arena_table[SAMPLE_HALL]);
    hidden_teleport(4);  // no such entry
    EXPECT_EQ(hero->current_arena.get(), start);
    uint32_t count;
    uint8_t* table = teleport_table(&count);
    ASSERT_GE(count, 3u);
    // Entry 3 made to name an arena past the count: nothing happens.
    int32_t saved_arena, bad = arena_count;
    memcpy(&saved_arena, table + 2 * 24 + 4, 4);
    memcpy(table + 2 * 24 + 4, &bad, 4);
    hidden_teleport(3);
    EXPECT_EQ(hero->current_arena.get(), start);
    memcpy(table + 2 * 24 + 4, &saved_arena, 4);
    // Typed under the letter T.
    game_state.letter_flag_t = 0;
    type("t3");
    EXPECT_EQ(hero->current_arena.get(), start);
    game_state.letter_flag_t = 1;
    type("t3");
    EXPECT_EQ(hero->current_arena.get(), &arena_table[SAMPLE_YARD]);
    EXPECT_FLOAT_EQ(hero->position.x, 1450.0f);
    EXPECT_FLOAT_EQ(hero->position.y, 260.0f);
}

TEST_F(HiddenInLevel, ALevelWordSkipsOnlyFromItsLevelsFirstArena) {
    Damp* hero = hero_record();
    type("skiptwo");  // level index 1: not this one
    EXPECT_EQ(hero->current_arena.get(), &arena_table[SAMPLE_HALL]);
    type("skipone");
    EXPECT_EQ(hero->current_arena.get(), &arena_table[SAMPLE_YARD]);
    type("skipone");  // no longer in the first arena: stays
    EXPECT_EQ(hero->current_arena.get(), &arena_table[SAMPLE_YARD]);
}

}  // namespace
