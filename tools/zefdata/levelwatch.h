// The watchers' sample in level 1's hall: aliens kept out of the view
// whose scripts report what their tests see, through opcode 77. A sentry
// faces -y beside the doorway's approach, a reactor notes hits, blasts, a
// timer and chance, a reader notes the hero's health and rounds, a hider
// has a point behind the pillar, and a leader of rank 2 has a follower that
// obeys it and one that does not.
#pragma once
#include "tools/zefdata/cmi.h"
#include "tools/zefdata/dti.h"

constexpr int WATCH_LEVEL = 1;

// The sentry stands here facing -y and sees 200 ahead, its cone narrowing to
// 20 degrees either side at that range: the hero's start is just outside
// it, the run to the doorway crosses it.
constexpr float WATCH_SENTRY_X = 790, WATCH_SENTRY_Y = 450;

// The watchers' generator points and the hider's point in the hall.
void add_watcher_hotspots(DtiLevel& l);
// Their scripts.
void add_watcher_script(CmiFile& f);
