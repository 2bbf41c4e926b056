// Demo recordings and the demo set list.
//
// A recording is a packet file without a SAVE packet: DEMO, the KEYS and
// RATE of the first frame, GAME (and for a mid-level start the level's
// packets), then one KEYS and one RATE per further frame, DEND. KEYS holds
// u32 1 and the 128-bit map of held key codes; RATE the frame's ticks of
// 1/120 s. DEMO\DEMO_SET.TXT names one recording and its picture a line;
// the pictures are .LBB files of 600 x 360 in the same folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/zefdata/packetfile.h"

// A key code held over the frames [from, to) of a recording (frame 0 is the
// first one, whose keys go before GAME).
struct DemoHold {
    int code;
    int from, to;
};

struct DemoRecording {
    std::vector<PacketSpec> start;  // GAME, then the mid-level packets without SEND
    int frames = 1;                 // the first frame and the ones after GAME
    std::vector<DemoHold> holds;
    uint32_t ticks = 4;             // every frame's RATE: one turn
    // Frames whose RATE holds another count (frame >= 1).
    struct Rate {
        int frame;
        uint32_t ticks;
    };
    std::vector<Rate> rates;
    // Entering a level polls the keys once before its first frame: a KEYS
    // packet without keys goes after this many packets of start (after GAME
    // for a level start, after MORE and PLAY for a mid-level one); -1 none.
    int entry_keys_after = -1;
};

std::vector<uint8_t> write_demo_file(const DemoRecording& r);
// The held codes of one frame of the script.
std::vector<int> demo_frame_keys(const DemoRecording& r, int frame);

struct DemoSetEntry {
    std::string recording, picture;
};
// One "recording picture" line each, CR LF ends.
std::string demo_set_text(const std::vector<DemoSetEntry>& entries);

// The sample set: "BRIEF1.DEM" (the first briefing, game mode 6) with
// "BRIEF1.LBB", and "WALK1.DEM" (the sample level from its start: a walk,
// turns and a jump) with "WALK1.LBB".
DemoRecording sample_briefing_demo();
DemoRecording sample_walk_demo();
bool write_sample_demos(const std::string& dir);
