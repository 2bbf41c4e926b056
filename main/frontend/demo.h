// Demo playback: the demo set list DEMO\DEMO_SET.TXT names recordings (packet
// files) and the pictures shown before them. While a recording plays, the
// keyboard poll and the frame-rate governor take their input from it; a
// real key ends the whole list, the end of a recording (or the hero's death
// in it) moves on to the next entry.
#pragma once
#include <cstdio>

constexpr int DEMO_LINE_MAX = 80;       // characters of a list line that count
constexpr int DEMO_NAME_MAX = 80;
constexpr unsigned DEMO_HOLD_MS = 2000;  // the picture's hold

struct DemoState {
    int set_active;  // the list is open
    FILE* set_file;
};
extern DemoState demo_state;

// One entry of the list: the recording's name and the picture's.
struct DemoEntry {
    char recording[DEMO_NAME_MAX + 1];
    char picture[DEMO_NAME_MAX + 1];
};

// Opens the list and plays its first entry.
void demo_start_set();
// Plays the next entry (clears demo_advance); the main loop calls it, and
// polls input again, for as long as demo_advance is set at the top of a pass.
void demo_play_next();
// Ends the whole list and returns to the front end.
void demo_stop();
// Tears the running game mode (or the front end) down.
void demo_end_mode();
// The picture's hold: 0 when playback was stopped during it, else 1.
int demo_hold();

// The next entry of the list: false at its end. A line is cut at 80
// characters (the rest of it is dropped); blank lines are passed over; the
// first word is the recording, the next the picture.
bool demo_read_entry(FILE* f, DemoEntry* entry);
// A name that can only name a file in its folder: no '/', '\', ':' or "..".
bool demo_plain_name(const char* name);
