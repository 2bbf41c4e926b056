#include "tools/zefdata/levelwatch.h"

#include "tools/zefdata/levels.h"

namespace {

// The scripts: the sentry tells four times a
// second whether it sees the hero in its cone; the reactor notes hits on
// the head, blasts, every two seconds and by a chance of once in four seconds;
// the reader notes the hero's health band and gatling rounds every half
// second; the hider looks for a hiding point every second; the leader
// counts the followers it commands and orders them to run, which only the
// obedient one does.
const char* const SAMPLE_WATCHER_SOURCE = R"(
sentry_main:
    OP_SET_FLAGS 0x10                                   ; kept out of the view
    OP_TURN_TOWARD 100000 270 nobranch                  ; facing -y
    OP_MARK
sentry_loop:
    OP_WAIT 0.25
    OP_IF_SEES_PLAYER 200 20 gosub sentry_sees else sentry_blind
    OP_GOTO_RANDOM sentry_loop
sentry_sees:
    OP_DEBUG_PRINT 0 "sees the player"
    OP_RETURN
sentry_blind:
    OP_DEBUG_PRINT 0 "does not see the player"
    OP_RETURN

reactor_main:
    OP_SET_FLAGS 0x10
    OP_MARK
    OP_IF_PART_HIT "XG1_HEAD" gosub reactor_head
    OP_IF_BLASTED gosub reactor_blast
    OP_IF_TIMER 2.0 gosub reactor_timer
    OP_IF_CHANCE_PER_SECOND 4.0 gosub reactor_chance
    .end
reactor_head:
    OP_DEBUG_PRINT 0 "head hit"
    OP_RETURN
reactor_blast:
    OP_DEBUG_PRINT 0 "blasted"
    OP_RETURN
reactor_timer:
    OP_DEBUG_PRINT 0 "two seconds"
    OP_RETURN
reactor_chance:
    OP_DEBUG_PRINT 0 "by chance"
    OP_RETURN

reader_main:
    OP_SET_FLAGS 0x10
    OP_MARK
reader_loop:
    OP_WAIT 0.5
    OP_IF_PLAYER_HEALTH > 99.5 gosub reader_well
    OP_IF_PLAYER_HEALTH < 99.5 gosub reader_hurt
    OP_IF_AMMO 0 > 0 gosub reader_armed
    OP_GOTO_RANDOM reader_loop
reader_well:
    OP_DEBUG_PRINT 0 "health 100 or more"
    OP_RETURN
reader_hurt:
    OP_DEBUG_PRINT 0 "health below 100"
    OP_RETURN
reader_armed:
    OP_DEBUG_PRINT 0 "gatling rounds"
    OP_RETURN

hider_main:
    OP_SET_FLAGS 0x10
    OP_MARK
hider_loop:
    OP_WAIT 1.0
    OP_IF_HIDE_CHOSEN gosub hider_hides
    OP_GOTO_RANDOM hider_loop
hider_hides:
    OP_DEBUG_PRINT 0 "hides"
    OP_RETURN

leader_main:
    OP_SET_FLAGS 0x10
    OP_SET_GROUP_RANK 2
    OP_MARK
leader_loop:
    OP_WAIT 1.0
    OP_IF_GROUP_COUNT "XG" 1 gosub leader_counts
    OP_ORDER 7 0x0C follower_run 2 "XG"
    OP_GOTO_RANDOM leader_loop
leader_counts:
    OP_DEBUG_PRINT 0 "commands one"
    OP_RETURN
follower_main:
    OP_SET_FLAGS 0x10
    OP_SET_OBEY_LIMIT 2
    OP_GOTO_RANDOM follower_idle
stubborn_main:
    OP_SET_FLAGS 0x10
    OP_SET_OBEY_LIMIT 1
    OP_MARK
follower_idle:
    OP_WAIT 1.0
    OP_GOTO_RANDOM follower_idle
follower_run:
    OP_DEBUG_PRINT 0 "runs as ordered"
    OP_MARK
    OP_WAIT 1.0
    .end
)";

DtiHotspot point(int32_t type, int32_t id, float x, float y, const char* name) {
    const float at[3] = {x, y, 0};
    return dti_point_hotspot(type, id, at, name);
}

}  // namespace

void add_watcher_hotspots(DtiLevel& l) {
    const DtiHotspot spots[] = {
        point(2, 5, WATCH_SENTRY_X, WATCH_SENTRY_Y, "XG"), point(2, 6, 650, 560, "XG"), point(2, 2, 760, 560, "XF"),
        point(2, 7, 250, 200, "XG"), point(5, 2, 280, 120, ""), point(2, 3, 100, 500, "XF"),
        point(2, 8, 130, 520, "XG"), point(2, 9, 140, 480, "XG"),
    };
    for (const DtiHotspot& h : spots) l.arenas[SAMPLE_HALL].hotspots.push_back(h);
}

void add_watcher_script(CmiFile& f) {
    f.source += SAMPLE_WATCHER_SOURCE;
    const CmiScript scripts[] = {{"HALL$XG_5", "sentry_main"},   {"HALL$XG_6", "reactor_main"},
                                 {"HALL$XF_2", "reader_main"},   {"HALL$XG_7", "hider_main"},
                                 {"HALL$XF_3", "leader_main"},   {"HALL$XG_8", "follower_main"},
                                 {"HALL$XG_9", "stubborn_main"}};
    for (const CmiScript& s : scripts) f.hotspot_scripts.push_back(s);
}
