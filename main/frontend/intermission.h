// Game mode 6: the intermission between levels and before the first, and the
// statistics counters of enemies met and killed.
#pragma once
#include <cstddef>
#include <cstdint>

struct Alien;

constexpr int STAT_ROWS = 6;
constexpr int STAT_HEADS_SHOWN = 16;

enum IntermissionPage {
    INTERMISSION_STATISTICS = 1,
    INTERMISSION_PICTURE = 2,
    INTERMISSION_BRIEFING = 3,
    INTERMISSION_DEBRIEFING = 4,
};

struct IntermissionState {
    int page;
    int page_started;
    const char* texts[8];
    uint8_t palette[768];       // 0..63 the game palette, 64..255 the page's
    const uint8_t* picture;     // "L1_INTRM", "L%d_MAP" and "PAL" items
    const uint8_t* map;
    const uint8_t* pal;
    float fade_in, fade_out;    // 0 not started, 1 complete
    int hold;
    int skip, fast;
    float shown[STAT_ROWS];
    float slide[STAT_ROWS];
    int row;
    float row_pause, title_pause;
    int heads_per_row[2];
    int head_slots;
    Alien* head_list;
    float text_pos;
    int text_piece;
    int text_done;
    int blink;
    char brief_key[20];
};
extern IntermissionState intermission;

// Flag 0 after a level (the picture first), 1 for a new game, a loaded save
// or a demo (the briefing).
void intermission_enter(int flag);
// Non-zero when the intermission is done; the next level is then level_index.
int intermission_update();
// Frees the materials, the samples and every used enemy-type record.
void intermission_leave();
// 1 once the page has faded out after a key.
int intermission_hold_then_fade();
int intermission_hold_picture();
int intermission_debriefing();
int intermission_statistics();
int intermission_briefing();
// The debriefing's outcome text key ("DEB%dSS" ...) for the level's end flags.
void intermission_outcome_key(char* key, size_t n);
// The value statistics row r counts to and its bar's maximum (row 5 the heads).
void intermission_row_value(int r, int32_t* value, int32_t* maximum);
// The head grid: one row of n up to 4, two rows up to 16, 8 and 8 beyond.
void intermission_grid(int heads, int* per_row, int* slots);

// Adds one to the level statistics of enemies met (killed) when the alien's
// type is one the statistics count.
void count_enemy_met(Alien* alien);
void count_enemy_killed(Alien* alien);

// The first n counted characters of the text in the big font from y, with
// the teletype escapes; 1 when the whole text is shown (then no cursor).
int draw_teletype_text(const char* text, int n, int y, char cursor);
int draw_teletype_piece(const char* text, const char* measured, int x, int y, int centred);
