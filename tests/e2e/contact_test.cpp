// game_soft on the fourth sample level in development mode: the hero walks
// from his start into the alien standing on his way and leans on it. Its
// contact hurts him, noted as each touch strikes, and the health reader's
// notes of his health in bands of ten follow it down. Meanwhile two probers
// probe the floor under them: the one on the hall's 30-degree ramp finds
// it steeper than the limit 0.9 and not than 0.8, the one beside it finds
// the floor level.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/programs.h"
#include "tools/zefdata/keyscript.h"

namespace {

// The notes of the run in order: -1 for a touch, else the band of a
// health note.
std::vector<int> notes_of(const std::string& log) {
    std::vector<int> notes;
    for (const std::string& line : log_lines(log)) {
        int band;
        if (line.rfind("XTCH:1 (745,300,0,0) \"touch\"", 0) == 0) notes.push_back(-1);
        else if (sscanf(line.c_str(), "XHLT:1 (780,560,0,0) \"health %d\"", &band) == 1) notes.push_back(band);
    }
    return notes;
}

// Passes: the level at 20 (digit 6: level index 3), the walk ahead from 40
// to 400, the close at 450 (about 14 seconds).
ShotRun lean_on_the_toucher() {
    return run_with_keys(level_keys(6).key_at_pass(40, true, SCRIPT_UP).key_at_pass(400, false, SCRIPT_UP), 450, true);
}

TEST(ContactRun, TheHealthReaderFollowsTheContactDamage) {
    const ShotRun r = lean_on_the_toucher();
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    const std::vector<int> notes = notes_of(r.log);
    ASSERT_FALSE(notes.empty()) << r.log;
    EXPECT_EQ(notes[0], 100) << "the reader notes the whole health before any touch";
    // The bands never rise, and each fall comes after a touch since the
    // reader's last note.
    int band = 100, touches = 0, falls = 0;
    bool touched = false;
    for (size_t i = 0; i < notes.size(); i++) {
        if (notes[i] < 0) {
            touched = true;
            touches++;
            continue;
        }
        SCOPED_TRACE(testing::Message() << "note " << i);
        EXPECT_LE(notes[i], band);
        if (notes[i] < band) {
            EXPECT_TRUE(touched) << "a fall without a touch";
            falls++;
        }
        band = notes[i];
        touched = false;
    }
    EXPECT_GE(touches, 5) << r.log;
    EXPECT_GE(falls, 2) << r.log;
}

TEST(ContactRun, TheFloorProbesTellTheRampFromTheFloor) {
    const ShotRun r = lean_on_the_toucher();
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    const std::string ramp = "XSLP:1 (620,125,15,0) ", floor = "XSLP:2 (670,125,0,0) ";
    const int probes = count_text(r.log, ramp + "\"probes\"");
    EXPECT_GE(probes, 10) << r.log;
    EXPECT_EQ(count_text(r.log, floor + "\"probes\""), probes) << r.log;
    EXPECT_EQ(count_text(r.log, ramp + "\"steeper than 0.9\""), probes) << "the ramp's plane has z 0.866";
    EXPECT_EQ(count_text(r.log, ramp + "\"steeper than 0.8\""), 0);
    EXPECT_EQ(count_text(r.log, floor + "\"steeper than"), 0);
}

}  // namespace
