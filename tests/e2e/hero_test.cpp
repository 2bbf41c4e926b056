// The hero through the whole program: game_soft runs the hall's course from
// the level keys on the sample data. The hero turns to the west, jumps
// standing and holds the jump key into the parachute, runs, takes a running
// jump into the ledge's face, hangs and climbs, runs up the slippery ramp
// and off the platform's edge into a hard landing, then on into the hole in
// the floor until he falls past the kill height and dies. The game's
// screenshots, taken every third pass, tell by the marker band of each
// sprite frame which list and frame was drawn; the platform's screen
// captures show the palette's red flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "main/level/player.h"
#include "tests/support/programs.h"
#include "tests/support/screenshots.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/levels.h"

namespace {

constexpr int KEY_F = 33, KEY_ALT = 56, KEY_SHIFT = 42, KEY_3 = 4;
constexpr uint32_t FIRST_SHOT = 88, SHOT_STEP = 3, LAST_SHOT = 448, CLOSE_AFTER = 460;
// Screen captures: running on the platform, just after the hard landing,
// and the last frame of the dying state.
constexpr int BEFORE_LANDING = 280, AFTER_LANDING = 299, DYING = 352;

// The script's lines are delivered in file order, so they are written in
// the order of their passes.
KeyScript hero_course() {
    struct Key {
        uint32_t pass;
        bool down;
        int code;
    };
    std::vector<Key> keys = {{10, true, SCRIPT_ENTER}, {11, false, SCRIPT_ENTER}, {20, true, KEY_3}, {21, false, KEY_3}};
    // The level runs from pass 24; every key below is pressed after that, so
    // that entering the level does not wait for it to be let go.
    for (Key k : std::vector<Key>{{40, true, SCRIPT_LEFT},
                                  {82, false, SCRIPT_LEFT},
                                  {86, true, KEY_ALT},
                                  {118, false, KEY_ALT},
                                  {125, true, SCRIPT_UP},
                                  {125, true, KEY_SHIFT},
                                  {152, true, KEY_ALT},
                                  {160, false, KEY_ALT}})
        keys.push_back(k);
    for (uint32_t p = FIRST_SHOT; p <= LAST_SHOT; p += SHOT_STEP) {
        keys.push_back({p, true, KEY_F});
        keys.push_back({p + 1, false, KEY_F});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.pass < b.pass; });
    KeyScript k;
    for (const Key& key : keys) k.key_at_pass(key.pass, key.down, key.code);
    return k;
}

// A marker band: a start cell, then the list and the frame as five cells
// each, high bit first. Only a whole band of eleven cells, each as wide as
// the start cell, followed by another colour counts: the marker colours
// also occur on their own in the scene.
struct Mark {
    int list, frame;
};

bool read_band(const uint8_t* row, int width, int x, Mark* m) {
    int start = x;
    while (x < width && row[x] == HERO_MARK_START) x++;
    const int cell = x - start;
    int bits = 0, cells = 0;
    while (x < width && (row[x] == HERO_MARK_ONE || row[x] == HERO_MARK_ZERO) && cells < 11) {
        int run = x;
        while (x < width && row[x] == row[run]) x++;
        int n = (2 * (x - run) + cell) / (2 * cell);
        for (int i = 0; i < n; i++) bits = bits << 1 | (row[run] == HERO_MARK_ONE);
        cells += n;
    }
    bool ends = x >= width || (row[x] != HERO_MARK_START && row[x] != HERO_MARK_ONE && row[x] != HERO_MARK_ZERO);
    if (cells != 10 || !ends) return false;
    m->list = bits >> 5;
    m->frame = bits & 31;
    return m->list < PLAYER_ANIM_COUNT && m->frame < sample_hero_list_frames(PLAYER_ANIM_NAMES[m->list]);
}

std::vector<Mark> hero_marks(const Picture& p) {
    std::vector<Mark> marks;
    for (int y = 0; y < p.height; y++) {
        const uint8_t* row = &p.pixels[size_t(y) * size_t(p.width)];
        for (int x = 0; x < p.width; x++) {
            if (row[x] != HERO_MARK_START || (x > 0 && row[x - 1] == HERO_MARK_START)) continue;
            Mark m;
            if (!read_band(row, p.width, x, &m)) continue;
            bool known = false;
            for (const Mark& k : marks) known |= k.list == m.list && k.frame == m.frame;
            if (!known) marks.push_back(m);
        }
    }
    return marks;
}

struct Course {
    ProgramRun run;
    std::vector<std::string> lists;  // per screenshot, the lists its bands name
    std::string captures[3];
};

std::string list_names(const std::vector<Mark>& marks) {
    std::string names;
    for (const Mark& m : marks) names += std::string(names.empty() ? "" : " ") + PLAYER_ANIM_NAMES[m.list];
    return names;
}

Course run_course() {
    SampleDataCopy data;
    std::string script = data.root + "/keys.txt";
    EXPECT_TRUE(write_text_file(script, hero_course().text));
    std::string shots = std::to_string(BEFORE_LANDING) + "," + std::to_string(AFTER_LANDING) + "," + std::to_string(DYING);
    Course c;
    c.run = run_program("game_soft", data, {"-flagsTL"}, CLOSE_AFTER, {{"ZEF_TEST_SCRIPT", script}, {"ZEF_TEST_SHOTS", shots}});
    for (int n = 1;; n++) {
        char name[32];
        snprintf(name, sizeof name, "zefs_%03d.gif", n);
        Bytes gif;
        if (!read_file(data.path(name), &gif)) break;
        c.lists.push_back(list_names(hero_marks(decode_gif(gif))));
    }
    int i = 0;
    for (int pass : {BEFORE_LANDING, AFTER_LANDING, DYING})
        c.captures[i++] = screen_capture_pixels(data.path("zef_shot_" + std::to_string(pass) + ".ppm"));
    return c;
}

// The mean red and green of the view on a screen capture.
void mean_red_green(const std::string& rgb, double* red, double* green) {
    double r = 0, g = 0;
    int n = 0;
    for (int y = 60; y < 420; y += 4)
        for (int x = 20; x < 620; x += 4, n++) {
            r += uint8_t(rgb[size_t(3 * (640 * y + x))]);
            g += uint8_t(rgb[size_t(3 * (640 * y + x) + 1)]);
        }
    *red = r / n;
    *green = g / n;
}

TEST(HeroRun, TheHallsCourseShowsEveryStateOfTheHeroToHisDeath) {
    Course c = run_course();
    ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
    // One screenshot a tap while the level runs; the front end after the
    // death takes none.
    const size_t taps = (LAST_SHOT - FIRST_SHOT) / SHOT_STEP + 1;
    ASSERT_FALSE(c.lists.empty()) << "no screenshot";
    EXPECT_LT(c.lists.size(), taps) << "the front end took screenshots";
    EXPECT_GT(c.lists.size(), taps / 2);
    // The lists in the order the course shows them.
    std::string all;
    for (size_t i = 0; i < c.lists.size(); i++) all += "#" + std::to_string(i + 1) + ": " + c.lists[i] + "\n";
    size_t at = 0;
    for (const char* want : {"Q_JUMP", "Q_CHUTE", "Q_RUN", "Q_RJMP", "Q_HANG", "Q_RUN", "Q_FALL", "Q_CRASHL", "Q_RUN",
                             "Q_FALL", "Q_BANG"}) {
        while (at < c.lists.size() && (" " + c.lists[at] + " ").find(std::string(" ") + want + " ") == std::string::npos)
            at++;
        ASSERT_LT(at, c.lists.size()) << want << " not shown in its turn; the screenshots show:\n" << all;
    }

    for (const std::string& capture : c.captures) ASSERT_FALSE(capture.empty()) << "a screen capture is missing";
    double red, green;
    mean_red_green(c.captures[0], &red, &green);
    EXPECT_LT(red, 1.5 * green) << "no flash before the landing";
    mean_red_green(c.captures[1], &red, &green);
    EXPECT_GT(red, 2.5 * green) << "the hard landing's red flash";
    mean_red_green(c.captures[2], &red, &green);
    EXPECT_GE(red, 250) << "the dying hero's flash at its full";
}

}  // namespace
