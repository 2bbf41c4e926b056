// The message ring with the frame timer set directly.
#include "main/app/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "main/app/clock.h"
#include "tests/support/textdata.h"

namespace {

// Has to agree with the "7" in the glyphs below, since drawn_rows looks for this value alone.
constexpr uint8_t INK = 7;

// Both fonts get the same glyphs, so the rows come out alike whichever one is used. The break in a
// text is a backslash followed by an n, not a newline character.
std::vector<FtiItem> items() {
    // Every letter a one-pixel glyph on its baseline, so drawn lines show as rows.
    std::vector<std::pair<char, FontGlyph>> glyphs;
    for (char c = 'a'; c <= 'z'; c++) glyphs.push_back({c, glyph_of(0, {"7"})});
    return {
        {"F8", Bytes(2048, 0)},
        {"FONTSML", font_of(glyphs)},
        {"FONTBIG", font_of(glyphs)},
        {"ONE", fti_text("one")},
        {"TWO", fti_text("abc\\ndef")},
        {"THREE", fti_text("a\\nb\\nc")},
        {"LONG", fti_text("abcdefghijklmnopqrstuvwxyzabcdefghijklmn\\nshort")},
        {"A", fti_text("a")},
        {"B", fti_text("b")},
        {"C", fti_text("c")},
        {"D", fti_text("d")},
        {"U", fti_text("u")},
    };
}

struct MessageRingTest : testing::Test {
    TextTableFixture table{items()};
    // Copied while the fixture is built, before SetUp changes the timer, so TearDown can put the
    // old one back.
    FrameTimer saved = game_timer;
    void SetUp() override {
        ensure_text_view();
        clear_messages();
        message_ring.flags = 0;
        game_timer.seconds = 0.125f;  // exact in binary: no rounding in the sums
        game_timer.factor = 1.0f;
    }
    void TearDown() override {
        clear_messages();
        game_timer = saved;
    }
};

// Rows of the view that hold ink after one drawn update.
std::set<int> drawn_rows() {
    // Wipes the previous drawing; otherwise its rows would be counted again. The update also moves
    // time on, so each call of this helper costs the message one step.
    memset(ViewBuffer, 0, VIEW_BYTES);
    update_messages(1);
    std::set<int> rows;
    for (int i = 0; i < VIEW_BYTES; i++)
        if (ViewBuffer[i] == INK) rows.insert(i / VIEW_PITCH);
    return rows;
}

// The first lines of the messages in the order they come up.
std::vector<std::string> shown_order() {
    // One second an update uses up the 1 s messages quickly. A change of read_pos marks the update
    // in which a message was taken up, and its text is then in lines[0].
    game_timer.seconds = 1.0f;
    std::vector<std::string> order;
    for (int i = 0; i < 40; i++) {
        int before = message_ring.read_pos;
        update_messages(0);
        if (message_ring.read_pos != before) order.push_back(message_ring.lines[0]);
    }
    return order;
}

// Updates until the message on screen is gone; the number of updates that
// ran its time.
int updates_until_gone() {
    int n = 0;
    // The limit turns a message that never ends into a failed count instead of an endless loop.
    while (message_ring.time_left != 0 && n < 1000) {
        update_messages(0);
        n++;
    }
    return n;
}

TEST_F(MessageRingTest, OneAndTwoLineMessagesStandAtTheirBaselines) {
    ASSERT_EQ(post_message("ONE", 0, 3.0f), 1);
    EXPECT_TRUE(drawn_rows().empty()) << "taken up this update, drawn from the next";
    EXPECT_EQ(drawn_rows(), (std::set<int>{120}));
    clear_messages();
    post_message("TWO", 0, 3.0f);
    update_messages(0);
    EXPECT_EQ(message_ring.line_count, 2);
    EXPECT_STREQ(message_ring.lines[0], "abc");
    EXPECT_STREQ(message_ring.lines[1], "def");
    // Two lines stand 15 rows above and below 120, the baseline of a single line.
    EXPECT_EQ(drawn_rows(), (std::set<int>{105, 135}));
    clear_messages();
    post_message("THREE", 0, 3.0f);  // text after a second break is dropped
    update_messages(0);
    EXPECT_EQ(message_ring.line_count, 2);
    EXPECT_STREQ(message_ring.lines[0], "a");
    EXPECT_STREQ(message_ring.lines[1], "b");
}

// The first line has 26 + 14 = 40 letters. The cut keeps 26 + 9, up to the second "i", and the
// rest is dropped, not moved to the next line.
TEST_F(MessageRingTest, LongLinesAreCutAt35Characters) {
    post_message("LONG", 0, 1.0f);
    update_messages(0);
    EXPECT_STREQ(message_ring.lines[0], "abcdefghijklmnopqrstuvwxyzabcdefghi");
    EXPECT_STREQ(message_ring.lines[1], "short");
}

TEST_F(MessageRingTest, AMessageIsHurriedWhileAnotherWaits) {
    struct Case {
        const char* what;
        bool other_waiting;
        // Alone, 3 / 0.125 = 24 updates. With another message waiting, time runs twice as fast,
        // 0.25 s an update, which gives 12.
        int updates;  // 3 s at 0.125 s an update
    } cases[] = {{"alone", false, 24}, {"another waiting", true, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_messages();
        post_message("ONE", 0, 3.0f);
        // ONE must be on screen before TWO is posted, so that just one message waits.
        update_messages(0);
        if (c.other_waiting) post_message("TWO", 0, 3.0f);
        EXPECT_EQ(updates_until_gone(), c.updates);
        update_messages(0);
        EXPECT_EQ(message_ring.time_left != 0, c.other_waiting) << "the waiting one comes up next";
    }
}

// An urgent message goes ahead of those waiting but does not replace the one on screen.
TEST_F(MessageRingTest, UrgentMessagesAreShownNext) {
    post_message("A", 0, 1.0f);
    update_messages(0);  // "a" on screen
    post_message("B", 0, 1.0f);
    post_message("C", 0, 1.0f);
    post_message("U", MESSAGE_URGENT, 1.0f);
    EXPECT_EQ(shown_order(), (std::vector<std::string>{"u", "b", "c"}));
}

TEST_F(MessageRingTest, AFullRingDropsItsOldestWaitingMessage) {
    struct Case {
        const char* what;
        std::vector<const char*> keys;
        // Applies to the last key only; the earlier ones are posted with flags 0.
        int32_t last_flags;
        std::vector<std::string> order;
    } cases[] = {
        {"three wait", {"A", "B", "C"}, 0, {"a", "b", "c"}},
        {"a fourth", {"A", "B", "C", "D"}, 0, {"b", "c", "d"}},
        {"a fifth", {"A", "B", "C", "D", "U"}, 0, {"c", "d", "u"}},
        {"an urgent fourth", {"A", "B", "C", "U"}, MESSAGE_URGENT, {"u", "b", "c"}},
        {"urgent into room", {"A", "B", "U"}, MESSAGE_URGENT, {"u", "a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_messages();
        // No update runs in between, so all of them are waiting. In "an urgent fourth" the ring is
        // full with A, B and C: A is dropped and U goes in front of B. The call returns 1 even
        // when it pushes out an older message.
        for (size_t i = 0; i < c.keys.size(); i++)
            EXPECT_EQ(post_message(c.keys[i], i + 1 == c.keys.size() ? c.last_flags : 0, 1.0f), 1);
        EXPECT_EQ(shown_order(), c.order);
    }
}

TEST_F(MessageRingTest, ZoomedMessagesGrowAndShrinkOverHalfASecond) {
    post_message("TWO", MESSAGE_ZOOM, 1.0f);
    update_messages(0);
    ASSERT_EQ(message_ring.zoom, 0.0f);
    // Growing: scale 2 x zoom; the time left waits meanwhile.
    std::vector<std::set<int>> grow;
    // Each update draws with the current zoom and then adds 0.125, so the third drawing has zoom
    // 0.25 and scale 0.5, and four updates reach the full 0.5.
    for (int i = 0; i < 4; i++) {
        grow.push_back(drawn_rows());
        EXPECT_EQ(message_ring.time_left, 1.0f);
    }
    EXPECT_EQ(message_ring.zoom, 0.5f);
    EXPECT_TRUE(grow[0].empty()) << "scale 0";
    EXPECT_EQ(grow[2], (std::set<int>{112, 127})) << "scale 0.5: 120 -+ 7.5, truncated";
    EXPECT_EQ(drawn_rows(), (std::set<int>{105, 135})) << "full size";
    // One second takes 8 updates, and the full-size drawing above was the first of them.
    EXPECT_EQ(updates_until_gone(), 7);
    // Shrinking from full size after the time is over.
    int shrink = 0;
    // Zoom falls from 0.5 by 0.125 an update. Drawing comes before the step, so the fourth update
    // still shows ink at scale 0.25.
    while (message_ring.zoom != 0 && shrink < 100) {
        EXPECT_FALSE(drawn_rows().empty());
        shrink++;
    }
    EXPECT_EQ(shrink, 4);
    EXPECT_TRUE(drawn_rows().empty());
}

TEST_F(MessageRingTest, PlainMessagesDoNotZoom) {
    post_message("ONE", 0, 0.5f);
    update_messages(0);
    EXPECT_EQ(drawn_rows(), (std::set<int>{120}));
    // 0.5 s is 4 updates, and the drawing above used one.
    EXPECT_EQ(updates_until_gone(), 3);
    EXPECT_EQ(message_ring.zoom, 0.0f);
    EXPECT_TRUE(drawn_rows().empty());
}

TEST_F(MessageRingTest, NothingIsQueuedWithoutATable) {
    post_message("A", 0, 1.0f);
    forget_text_table();
    // A copy to compare with: a refused post, urgent or not, must leave both positions alone.
    MessageRing before = message_ring;
    EXPECT_EQ(post_message("ONE", MESSAGE_URGENT, 1.0f), 0);
    EXPECT_EQ(post_message("ONE", 0, 1.0f), 0);
    EXPECT_EQ(message_ring.read_pos, before.read_pos);
    EXPECT_EQ(message_ring.write_pos, before.write_pos);
    update_messages(0);
    EXPECT_STREQ(message_ring.lines[0], "a") << "the message queued before comes up";
}

TEST_F(MessageRingTest, ClearingEmptiesTheRingAndTheScreen) {
    post_message("A", MESSAGE_ZOOM, 1.0f);
    post_message("B", 0, 1.0f);
    update_messages(0);
    // By now A is on screen and partly zoomed while B still waits, so clearing has both a shown
    // and a queued message to remove.
    update_messages(0);
    clear_messages();
    EXPECT_EQ(message_ring.read_pos, 0);
    EXPECT_EQ(message_ring.write_pos, 0);
    EXPECT_EQ(message_ring.time_left, 0.0f);
    EXPECT_EQ(message_ring.zoom, 0.0f);
    EXPECT_TRUE(drawn_rows().empty());
}

}  // namespace
