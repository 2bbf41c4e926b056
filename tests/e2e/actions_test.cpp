// game_soft plays the third sample level in development mode on the
// virtual clock: the level key 5 enters it, the hero waits, turns and walks a
// little, and the actors of its hall note themselves in debug.err about
// once a second. The notes show the alien actions at work through the whole
// program: the guard going round the pillar, the followers holding their
// places by the moving leader, the rider on its carrier, the turret turning
// to the hero, the cruiser's circle, the attacker's beam read by the health
// reader, the jumper and the hummer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/devnotes.h"
#include "tests/support/picture.h"
#include "tests/support/programs.h"
#include "tools/zefdata/keyscript.h"

namespace {

float flat(const Note& n, float x, float y) { return std::hypot(float(n.x) - x, float(n.y) - y); }
int turned(int a, int b) {
    int d = std::abs(a - b) % 360;
    return d > 180 ? 360 - d : d;
}

// Passes of the main loop: the level at 20, a turn to the left from 200 to
// 260, a walk from 300 to 330, the close after 900 (about 30 seconds).
ShotRun play_third_level() {
    const KeyScript keys = level_keys(5)
                               .key_at_pass(200, true, SCRIPT_LEFT)
                               .key_at_pass(260, false, SCRIPT_LEFT)
                               .key_at_pass(300, true, SCRIPT_UP)
                               .key_at_pass(330, false, SCRIPT_UP);
    return run_with_keys(keys, 900, true);
}

TEST(Actions, TheThirdLevelsActorsThroughTheWholeProgram) {
    const ShotRun r = play_third_level();
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    const std::vector<Note> n = notes_of(r.log);

    // The guard goes to its points round the pillar (x 300..360, y 100..160),
    // each reached within the five seconds it is given.
    const std::vector<Note> ne = of(n, "XPAT:1", "to north-east"), se = of(n, "XPAT:1", "to south-east"),
                            np = of(n, "XPAT:1", "near the player");
    ASSERT_FALSE(ne.empty() || se.empty() || np.empty()) << r.log;
    EXPECT_LT(flat(ne[0], 280, 80), 8.0f) << "at the north-west point";
    EXPECT_LT(flat(se[0], 380, 80), 8.0f) << "at the north-east point";
    EXPECT_LT(flat(np[0], 380, 180), 15.0f) << "at the south-east point";

    // The followers fall in with the leader and, once in place, keep its
    // heading, 8 above it and within their offsets of it while it moves.
    const std::vector<Note> leader = of(n, "XLED:1");
    ASSERT_GE(leader.size(), 20u) << r.log;
    EXPECT_GT(flat(leader.back(), float(leader[0].x), float(leader[0].y)), 20.0f) << "the leader moved";
    for (const char* f : {"XFOL:1", "XFOL:2", "XFOL:3"}) {
        const std::vector<Note> fol = of(n, f);
        ASSERT_EQ(fol.size(), leader.size()) << f;
        for (size_t i = fol.size() - 10; i < fol.size(); i++) {
            SCOPED_TRACE(testing::Message() << f << " note " << i);
            EXPECT_LT(flat(fol[i], float(leader[i].x), float(leader[i].y)), 16.0f);
            EXPECT_NEAR(fol[i].z, leader[i].z + 8, 1);
            EXPECT_LE(turned(fol[i].heading, leader[i].heading), 1);
        }
    }

    // The rider turns with its carrier, which cruises round a circle, and
    // keeps its own reference point on the carrier's, 20 above the
    // carrier's middle (within the frame's step of 15 a second); the
    // carrier banks into its turn by up to 10 degrees, which leans that
    // point to the side.
    const std::vector<Note> car = of(n, "XCAR:1"), rider = of(n, "XRID:1");
    ASSERT_EQ(car.size(), rider.size());
    ASSERT_GE(car.size(), 20u);
    const float lean = 20.0f * std::sin(10.0f * float(M_PI) / 180.0f);
    for (size_t i = 0; i < car.size(); i++) {
        SCOPED_TRACE(testing::Message() << "note " << i);
        EXPECT_LE(turned(rider[i].heading, car[i].heading), 2);
        EXPECT_LE(flat(rider[i], float(car[i].x), float(car[i].y)), 2.0f + lean);
        EXPECT_NEAR(rider[i].z, car[i].z + 20, 1);
    }
    EXPECT_GT(flat(car[10], float(car[0].x), float(car[0].y)), 20.0f);

    // The turret faces the hero's start at (700, 300) and turns when he walks.
    const std::vector<Note> turret = of(n, "XTUR:1");
    ASSERT_GE(turret.size(), 20u);
    EXPECT_EQ(turret[0].heading, 303) << "atan2(-120, 80)";
    EXPECT_GE(turned(turret.back().heading, turret[0].heading), 3) << r.log;

    // The cruiser keeps its height and turns 30 degrees a second.
    const std::vector<Note> cruiser = of(n, "XCRU:1");
    ASSERT_GE(cruiser.size(), 20u);
    for (size_t i = 1; i < 10; i++) {
        EXPECT_EQ(cruiser[i].z, 20);
        EXPECT_NEAR(turned(cruiser[i].heading, cruiser[i - 1].heading), 30, 2) << i;
    }

    // The attacker hops toward the hero and its beam costs him health.
    const std::vector<Note> attacker = of(n, "XATK:1");
    ASSERT_GE(attacker.size(), 4u);
    EXPECT_LT(flat(attacker[3], 700, 300), flat(attacker[0], 700, 300));
    EXPECT_EQ(of(n, "XRDR:1", "player hurt").size(), 1u) << r.log;

    EXPECT_GE(of(n, "XJMP:1", "jump").size(), 5u);
    EXPECT_GE(of(n, "XHUM:1", "hum").size(), 10u);
    EXPECT_EQ(r.log.find("sfx not found"), std::string::npos) << r.log;
}

}  // namespace
