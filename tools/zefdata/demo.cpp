/*
 * Turns scripted key holds into packet files and writes the sample demo set. write_demo_file asks
 * demo_frame_keys for the held codes of each frame and puts the packets in playing order;
 * write_sample_demos does this for two built-in recordings, adds their pictures and lists the
 * pairs in a text file.
 */
#include "tools/zefdata/demo.h"

#include "tools/zefdata/bytes.h"
#include "tools/zefdata/lbb.h"

namespace {

// Game key codes the sample recordings hold.
constexpr int CODE_UP = 103, CODE_LEFT = 105, CODE_RIGHT = 106, CODE_ALT = 56;

}  // namespace

// Codes come in the order of the holds, and overlapping holds of one code repeat it. In the walk
// sample frame 92 gives 106, 103, and frame 70 gives none because the end is exclusive.
std::vector<int> demo_frame_keys(const DemoRecording& r, int frame) {
    std::vector<int> held;
    for (const DemoHold& h : r.holds)
        if (frame >= h.from && frame < h.to) held.push_back(h.code);
    return held;
}

std::vector<uint8_t> write_demo_file(const DemoRecording& r) {
    std::vector<PacketSpec> packets = {{"DEMO", {}}, keys_packet(demo_frame_keys(r, 0)), rate_packet(r.ticks)};
    for (size_t i = 0; i < r.start.size(); i++) {
        packets.push_back(r.start[i]);
        // The count is 1-based, so 1 means after start[0]; -1, 0 or a count beyond start matches
        // nothing.
        if (int(i) + 1 == r.entry_keys_after) packets.push_back(keys_packet({}));
    }
    // Frame 0 already went out before the start packets, so a rate change given for it has no
    // effect.
    for (int f = 1; f < r.frames; f++) {
        uint32_t ticks = r.ticks;
        // There is no early exit, so the last of several entries for a frame wins.
        for (const DemoRecording::Rate& rate : r.rates)
            if (rate.frame == f) ticks = rate.ticks;
        packets.push_back(keys_packet(demo_frame_keys(r, f)));
        packets.push_back(rate_packet(ticks));
    }
    packets.push_back({"DEND", {}});
    return write_packet_file(packets);
}

std::string demo_set_text(const std::vector<DemoSetEntry>& entries) {
    std::string text;
    for (const DemoSetEntry& e : entries) text += e.recording + " " + e.picture + "\r\n";
    return text;
}

DemoRecording sample_briefing_demo() {
    DemoRecording r;
    r.start = {game_packet(6, 0, 100)};
    r.frames = 120;
    return r;
}

DemoRecording sample_walk_demo() {
    DemoRecording r;
    r.start = {game_packet(3, 0, 100)};
    r.entry_keys_after = 1;
    r.frames = 150;
    r.holds = {{CODE_UP, 10, 70}, {CODE_LEFT, 40, 55}, {CODE_RIGHT, 75, 95}, {CODE_UP, 90, 140}, {CODE_ALT, 100, 104}};
    return r;
}

bool write_sample_demos(const std::string& dir) {
    struct Sample {
        const char* recording;
        const char* picture;
        DemoRecording (*make)();
        int variant;
    } samples[] = {{"BRIEF1.DEM", "BRIEF1.LBB", sample_briefing_demo, 3},
                   {"WALK1.DEM", "WALK1.LBB", sample_walk_demo, 4}};
    std::vector<DemoSetEntry> entries;
    for (const Sample& s : samples) {
        std::string folder = std::string("DEMO\\");
        // A failure stops the set at once but leaves earlier files in place; the list is written
        // last, after all the files it names.
        if (!write_file(data_file_path(dir, (folder + s.recording).c_str()), write_demo_file(s.make())) ||
            !write_file(data_file_path(dir, (folder + s.picture).c_str()), make_lbb(sample_lbb(600, 360, s.variant))))
            return false;
        entries.push_back({s.recording, s.picture});
    }
    std::string text = demo_set_text(entries);
    return write_file(data_file_path(dir, "DEMO\\DEMO_SET.TXT"), Bytes(text.begin(), text.end()));
}
