// The hero through the whole program: game_soft runs the hall's course from
// the level keys on the sample data. The hero turns to the west, jumps
// standing and holds the jump key into the parachute, runs, takes a running
// jump into the ledge's face, hangs and climbs, runs up the slippery ramp
// and off the platform's edge into a hard landing, then on into the hole in
// the floor until he falls past the kill height and dies. The platform's
// screen captures, taken every sixth pass without holding up the game (the
// game's own screenshot waits a third of a second for its flash, which would
// give the next frame four turns and pace the course by the pictures), tell
// by the marker band of each sprite frame which list and frame was drawn,
// and show the palette's red flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "main/level/player.h"
#include "tests/support/programs.h"
#include "tests/support/screenshots.h"
#include "tools/zefdata/fti.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/levels.h"

namespace {

constexpr int KEY_ALT = 56, KEY_SHIFT = 42, KEY_3 = 4;
// A frame is a turn (the level runs from pass 24): every sixth pass samples
// the states as often as the game's screenshots every third pass did at
// their pace.
constexpr uint32_t FIRST_SHOT = 88, SHOT_STEP = 6, LAST_SHOT = 850, CLOSE_AFTER = 870;
// Screen captures: running on the platform, just after the hard landing,
// and the last frame of the dying state.
constexpr uint32_t BEFORE_LANDING = 580, AFTER_LANDING = 646, DYING = 820;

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
    // that entering the level does not wait for it to be let go. The
    // running jump comes once the run has reached the ledge's face.
    for (Key k : std::vector<Key>{{40, true, SCRIPT_LEFT},
                                  {82, false, SCRIPT_LEFT},
                                  {86, true, KEY_ALT},
                                  {118, false, KEY_ALT},
                                  {125, true, SCRIPT_UP},
                                  {125, true, KEY_SHIFT},
                                  {210, true, KEY_ALT},
                                  {218, false, KEY_ALT}})
        keys.push_back(k);
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.pass < b.pass; });
    KeyScript k;
    for (const Key& key : keys) k.key_at_pass(key.pass, key.down, key.code);
    return k;
}

// A marker band: a start cell, then the list and the frame as five cells
// each, high bit first. Only a whole band of eleven cells, each as wide as
// the start cell, followed by another colour counts: the marker colours
// also occur on their own in the scene. The screen shows each colour with
// the level's palette flash added to each channel (the same on green and
// blue, more on red while the damage flash runs), up to 255, so the start
// cell's colour tells how the other two marker colours look.
struct Mark {
    int list, frame;
};

struct Rgb {
    uint8_t c[3];
    bool operator==(const Rgb& o) const { return c[0] == o.c[0] && c[1] == o.c[1] && c[2] == o.c[2]; }
};

Rgb system_colour(int index) {
    static const Bytes system = sample_system_palette();
    return Rgb{{system[size_t(3 * index)], system[size_t(3 * index + 1)], system[size_t(3 * index + 2)]}};
}

// The marker colour as shown when the start colour shows as `start`.
Rgb shown_like(const Rgb& start, int index) {
    const Rgb s = system_colour(HERO_MARK_START), m = system_colour(index);
    Rgb out;
    for (int k = 0; k < 3; k++) {
        const int v = int(m.c[k]) + int(start.c[k]) - int(s.c[k]);
        out.c[k] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return out;
}

bool read_band(const Rgb* row, int width, int x, Mark* m) {
    const Rgb start_colour = row[x], one = shown_like(start_colour, HERO_MARK_ONE),
              zero = shown_like(start_colour, HERO_MARK_ZERO);
    if (one == start_colour || zero == start_colour || one == zero) return false;
    int start = x;
    while (x < width && row[x] == start_colour) x++;
    const int cell = x - start;
    int bits = 0, cells = 0;
    while (x < width && (row[x] == one || row[x] == zero) && cells < 11) {
        int run = x;
        while (x < width && row[x] == row[run]) x++;
        int n = (2 * (x - run) + cell) / (2 * cell);
        for (int i = 0; i < n; i++) bits = bits << 1 | (row[run] == one);
        cells += n;
    }
    bool ends = x >= width || !(row[x] == start_colour || row[x] == one || row[x] == zero);
    if (cells != 10 || !ends) return false;
    m->list = bits >> 5;
    m->frame = bits & 31;
    return m->list < PLAYER_ANIM_COUNT && m->frame < sample_hero_list_frames(PLAYER_ANIM_NAMES[m->list]);
}

// The bands on a screen capture (640 x 480 RGB).
std::vector<Mark> hero_marks(const std::string& rgb) {
    std::vector<Mark> marks;
    const Rgb* pixels = reinterpret_cast<const Rgb*>(rgb.data());
    const Rgb low = system_colour(HERO_MARK_START);
    for (int y = 0; y < 480; y++) {
        const Rgb* row = pixels + size_t(y) * 640;
        for (int x = 0; x < 640; x++) {
            // A flash only raises colours: darker ones cannot start a band.
            if (row[x].c[0] < low.c[0] || row[x].c[1] < low.c[1] || row[x].c[2] < low.c[2]) continue;
            if (x > 0 && row[x - 1] == row[x]) continue;
            Mark m;
            if (!read_band(row, 640, x, &m)) continue;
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
    std::string shots;
    for (uint32_t p = FIRST_SHOT; p <= LAST_SHOT; p += SHOT_STEP) shots += std::to_string(p) + ",";
    for (uint32_t p : {BEFORE_LANDING, AFTER_LANDING, DYING}) shots += std::to_string(p) + ",";
    Course c;
    c.run = run_program("game_soft", data, {"-flagsTL"}, CLOSE_AFTER, {{"ZEF_TEST_SCRIPT", script}, {"ZEF_TEST_SHOTS", shots}});
    for (uint32_t p = FIRST_SHOT; p <= LAST_SHOT; p += SHOT_STEP) {
        const std::string path = data.path("zef_shot_" + std::to_string(p) + ".ppm");
        const std::string rgb = screen_capture_pixels(path);
        if (!rgb.empty()) c.lists.push_back(list_names(hero_marks(rgb)));
        // The level's frames only: the front end after the death shows no hero.
        if (p != BEFORE_LANDING && p != AFTER_LANDING && p != DYING) std::remove(path.c_str());
    }
    int i = 0;
    for (uint32_t pass : {BEFORE_LANDING, AFTER_LANDING, DYING})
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
    const size_t shots = (LAST_SHOT - FIRST_SHOT) / SHOT_STEP + 1;
    ASSERT_EQ(c.lists.size(), shots) << "a screen capture is missing";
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
