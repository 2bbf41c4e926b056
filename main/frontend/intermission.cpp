// Game mode 6: the picture hold, the debriefing over the level's map, the
// statistics with their counting bars and spinning heads, the save offer and
// the briefing typed out like a teletype. Also the statistics counters of
// enemies met and killed.
#include "main/frontend/intermission.h"

#include <cstdio>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/memblock.h"
#include "main/app/messages.h"
#include "main/app/bundle.h"
#include "main/app/sound.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/frontend/optsave.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"
#include "main/level/pickups.h"
#include "main/render/maths.h"
#include "main/render/sortlist.h"
#include "share/allocenm.h"
#include "share/loadmats.h"
#include "share/setupob.h"

// Runs the screens between levels as a chain of pages, one step of one page per frame.
// intermission_enter resets this shared state, loads the resources and picks the first page;
// intermission_update then reads the keys, moves the fades on and calls the current page, which
// draws, presents and returns nonzero once its fade-out is complete. A page sets itself up in the
// frame where page_started differs from page. The pages share the palette, the fades and the hold,
// and the two map pages also share the teletype, which replays its text from the start every frame
// up to the count typed so far. intermission_leave releases what was loaded.
IntermissionState intermission;

namespace {

constexpr const char* STATS_MATERIALS = "MISC\\STATS.MTI";
constexpr const char* STATS_BUNDLE = "MISC\\STATS.BNI";
constexpr int PICTURE_PIXELS_AT = 768 + 4;  // palette, u16 width, u16 height
// Fades and slides run from 0 to 1 at this rate a second, so each takes half a second, or a
// quarter for a fade with fast on.
constexpr float FADE_SPEED = 2.0f;
constexpr float ROW_PAUSE = 0.5f;
constexpr float HEAD_PAUSE = 1.0f;
// Characters a second: a piece of 150 takes 10 seconds, or 2.5 while fast is on.
constexpr float TYPE_RATE = 15.0f, TYPE_RATE_FAST = 60.0f;
constexpr int HEAD_MODEL_TYPE = 1;
constexpr float HEAD_SPIN = 157.0f;       // degrees a second
constexpr float HEAD_SCALE = 0.8f;
constexpr float HEAD_ZOOM = 2.4f;
constexpr int BAR_HEIGHT = 16, BAR_COLOUR = 63;
constexpr int TELETYPE_LINE = 36;

// Both the met and the killed counter go through this one list, so the two numbers of row 4 speak
// of the same kinds of enemy.
const char* const KillCountNames[] = {
    "XB",   "XB1",     "XB2",  "XB3",     "XBSHARK", "XBSHIP", "XBT",    "XC",     "XCARGO", "XD",    "XD6GUN",
    "XE",   "XEARTH",  "XF",   "XFORK",   "XG",      "XG_BOMB1", "XGEN", "XGHTARG", "XGSNOW", "XGSMOKE", "XG_MISS",
    "XGTARG", "XGUNTA", "XM3", "XMART",   "XPER",    "XS",     "XT",     "XTANK",  "XTGUN",  "XTUR",  "XU",
};

// The first two are the page's titles; row r takes its label from entry r + 2. ST_ACC stands twice
// because rows 1 and 3 are both percentages.
const char* const TEXT_KEYS[8] = {"ST_SCR", "ST_DAMP", "ST_SHF", "ST_ACC", "ST_SNF", "ST_ACC", "ST_KILL", "ST_HEAD"};

struct SampleSlot {
    const char* name;
    uint32_t flags;
};
// The order must match the enum below, which indexes both this table and samples. The three RICO
// entries must stay adjacent, since one is picked as S_RICO1 plus 0 to 2.
const SampleSlot SAMPLES[] = {{"CGUN", 1},    {"SNIPER", 0},  {"RICO1", 0},   {"RICO2", 0},   {"RICO3", 0},
                              {"ALDIE", 0},   {"XGHEAD1", 0}, {"XGHEAD2", 0}, {"TELETYPE", 0}};
enum { S_CGUN, S_SNIPER, S_RICO1, S_RICO2, S_RICO3, S_ALDIE, S_XGHEAD1, S_XGHEAD2, S_TELETYPE, SAMPLE_COUNT };
SoundSample* samples[SAMPLE_COUNT];

// x is the middle of the label and of the bar, width is the bar's full length, and scale applies
// to the label and to its distance from the bar.
struct RowPlace {
    float x, y, width, scale;
};
// A row counts at start and moves to end once it is finished, which frees the place for a later
// row: rows 1 and 2 both start at 300, 155.
struct RowLayout {
    RowPlace start, end;
};
const RowLayout ROWS[STAT_ROWS] = {
    {{300, 85, 240, 1.0f}, {180, 75, 120, 0.5f}},   {{300, 155, 240, 1.0f}, {420, 75, 120, 0.5f}},
    {{300, 155, 240, 1.0f}, {180, 125, 120, 0.5f}}, {{300, 225, 240, 1.0f}, {420, 125, 120, 0.5f}},
    {{300, 225, 240, 1.0f}, {300, 175, 120, 0.5f}}, {{300, 255, 240, 1.0f}, {300, 255, 240, 1.0f}},
};

float frame_seconds() { return game_timer.seconds; }

int32_t* stats() { return hero_record()->level_stats; }

// ---- resources ----

void* level_alloc(uint32_t n) { return alloc_level_mem(n); }

// A 600 x 360 picture of the bundle with its palette in front.
const uint8_t* bundle_picture(const char* name) {
    const uint8_t* item = get_bundle_item(name);
    uint32_t room = bundle_item_room(item);
    uint16_t w, h;
    memcpy(&w, item + 768, 2);
    memcpy(&h, item + 770, 2);
    // The size must match exactly because the picture is later shown by its pixel address alone,
    // with no width or height passed along.
    if (room < uint32_t(PICTURE_PIXELS_AT + VIEW_BYTES) || w != VIEW_WIDTH || h != VIEW_HEIGHT)
        fatal_data_error(STATS_BUNDLE);
    return item;
}

// Replaces colours 64 to 255 only, bytes 192 to 767. The first 64 stay those of the game palette
// on every page, so text and bars drawn in them keep their look.
void take_page_palette(const uint8_t* palette) { memcpy(intermission.palette + 64 * 3, palette + 64 * 3, 192 * 3); }

void load_resources() {
    // The hardware programs make the statistics materials' textures as they
    // load.
    set_texture_mode(1);
    load_materials(STATS_MATERIALS, level_alloc);
    set_texture_mode(0);
    load_bundle(STATS_BUNDLE);
    for (int i = 0; i < SAMPLE_COUNT; i++) {
        const uint8_t* item = get_bundle_item(SAMPLES[i].name);
        samples[i] = SOUND_Load(SAMPLES[i].name, item, bundle_item_room(item), 32767, SAMPLES[i].flags);
    }
    const uint8_t* pal = get_bundle_item("PAL");
    if (bundle_item_room(pal) < 768) fatal_data_error(STATS_BUNDLE);
    get_palette(intermission.palette);
    // Must follow get_palette, which would otherwise overwrite these 64 colours. The upper 192
    // come from the page palette further down.
    memcpy(intermission.palette, game_palette, 64 * 3);
    uint8_t* head = get_bundle_item("XGHEAD");
    uint32_t room = bundle_item_room(head);
    if (room < 4) fatal_data_error(STATS_BUNDLE);
    uint32_t form;
    memcpy(&form, head, 4);
    // The head borrows slot 1 of the enemy type table. Its first four bytes are the form number,
    // so the model data handed to setup_object starts at byte 4 and is four bytes shorter.
    EnemyType* type = &EnemyTypeTable[HEAD_MODEL_TYPE];
    snprintf(type->name, sizeof type->name, "XGHEAD");
    setup_object(head + 4, room - 4, int(form), type, STATS_BUNDLE);
    take_page_palette(pal);
    // Kept because the map page replaces the upper colours, and the statistics page has to take
    // them back from here.
    intermission.pal = pal;
    for (int i = 0; i < 8; i++) intermission.texts[i] = find_fti_entry(TEXT_KEYS[i]);
}

void free_samples() {
    for (SoundSample*& s : samples) {
        if (!s) continue;
        // A sample is stopped before it is freed, so that it is not still playing from released
        // memory. The loop variable is a reference, so the null lands in the table and a second
        // call passes over the slot.
        SOUND_StopSample(s);
        SOUND_Free(s);
        s = nullptr;
    }
    SOUND_Update(nullptr);
}

void play(int sample, int restart) { SOUND_PlayOnce(samples[sample], restart); }

// ---- pages ----

void start_page() {
    intermission.fade_in = FADE_SPEED * frame_seconds();
    // A fade of exactly 0 counts as not running in apply_fades, so a frame of zero length would
    // leave the page dark for good without this small start.
    if (intermission.fade_in <= 0.0f) intermission.fade_in = 0.001f;
    intermission.fade_out = 0.0f;
    intermission.hold = 1;
    intermission.page_started = intermission.page;
}

// On the screen at once in the hardware programs, whose buffers flip: every
// frame puts it there again.
void show_picture(const uint8_t* item) { show_view_picture(item + PICTURE_PIXELS_AT); }

void finish_frame() {
    present_view();
    sync_frame();
}

void load_map() {
    char name[24];
    // Levels count from 0 and the names from 1: level_index 0 loads L1_MAP.
    snprintf(name, sizeof name, "L%d_MAP", game_state.level_index + 1);
    intermission.map = bundle_picture(name);
    take_page_palette(intermission.map);
}

// Typing: the teletype sound on each new whole character.
void advance_typing() {
    float rate = intermission.fast ? TYPE_RATE_FAST : TYPE_RATE;
    int before = int(intermission.text_pos);
    intermission.text_pos += frame_seconds() * rate;
    // The position is fractional, so at 30 frames a second and 15 characters a second the sound
    // starts every second frame. Several characters gained in one long frame still make one sound.
    if (int(intermission.text_pos) > before) play(S_TELETYPE, 1);
}

char cursor_char() {
    intermission.blink += game_timer.turns;
    // A cycle of 32 turns: the underscore for 0 to 15, a blank for 16 to 31.
    return (intermission.blink % 32) > 15 ? ' ' : '_';
}

void outcome_key(char* key, size_t n) { intermission_outcome_key(key, n); }

int hold_picture() {
    if (intermission.page_started != intermission.page) {
        // The same picture whatever the level, unlike the map and the texts.
        intermission.picture = bundle_picture("L1_INTRM");
        take_page_palette(intermission.picture);
        start_page();
    }
    show_picture(intermission.picture);
    finish_frame();
    return intermission_hold_then_fade();
}

int debriefing() {
    if (intermission.page_started != intermission.page) {
        load_map();
        start_page();
        intermission.text_pos = 1.0f;
        intermission.text_piece = 0;
    }
    show_picture(intermission.map);
    int result = 0;
    if (intermission.fade_in >= 1.0f) {
        char cursor = cursor_char();
        char outcome[16];
        outcome_key(outcome, sizeof outcome);
        const char* pieces[3] = {find_fti_entry("DEBTOP"), find_fti_entry(outcome), find_fti_entry("DEBBOT")};
        static const int ys[3] = {64, 120, 300};
        if (intermission.text_piece < 3) {
            advance_typing();
            // Esc completes the current piece only. On the last piece it also ends the hold, since
            // the same frame goes on to intermission_hold_then_fade with skip still set.
            if (intermission.skip) {
                intermission.text_pos = 0.0f;
                intermission.text_piece++;
            }
        }
        // The bound is read afresh on each turn: when a piece finishes inside the loop, the next
        // one is already drawn in the same frame, with no characters yet, just its cursor.
        for (int i = 0; i < 3 && i <= intermission.text_piece; i++) {
            if (i < intermission.text_piece) {
                // The huge count shows a finished piece whole, so drawing ends at the text's end
                // and the cursor argument of 0 is not used.
                draw_teletype_text(pieces[i], 1 << 30, ys[i], 0);
            } else if (draw_teletype_text(pieces[i], int(intermission.text_pos), ys[i], cursor)) {
                intermission.text_piece++;
                intermission.text_pos = 0.0f;
            }
        }
        if (intermission.text_piece >= 3) result = intermission_hold_then_fade();
    }
    finish_frame();
    return result;
}

void reset_equipment() {
    PlayerStats* s = player_stats_record();
    uint8_t* bytes = reinterpret_cast<uint8_t*>(s);
    // Clears bytes 4 to 226 and keeps those before and after. Byte 198 lies inside that range, so
    // it must be set after the clear.
    memset(bytes + 4, 0, 223);
    bytes[198] = 3;
    // Runs after the clear and only raises health: anything from 100 up is left as it is.
    if (s->health < 100) s->health = 100;
}

int briefing() {
    if (intermission.page_started != intermission.page) {
        load_map();
        reset_equipment();
        // When the statistics page leads here, level_index has already moved on, so this is the
        // briefing of the coming level: after level_index 0 it is BRIEF2.
        snprintf(intermission.brief_key, sizeof intermission.brief_key, "BRIEF%d", game_state.level_index + 1);
        start_page();
        intermission.text_pos = 0.0f;
        intermission.text_done = 0;
    }
    show_picture(intermission.map);
    int result = 0;
    if (intermission.fade_in >= 1.0f) {
        char cursor = cursor_char();
        if (!intermission.text_done) {
            advance_typing();
            // 2 to the power 30 is exact as a float and fits an int, so the conversion below is
            // well defined. The text then finishes in this frame, and the same Esc also ends the
            // hold.
            if (intermission.skip) intermission.text_pos = float(1 << 30);
        }
        int shown = intermission.text_done ? 1 << 30 : int(intermission.text_pos);
        if (draw_teletype_text(find_fti_entry(intermission.brief_key), shown, 32, cursor)) intermission.text_done = 1;
        if (intermission.text_done) result = intermission_hold_then_fade();
    }
    finish_frame();
    return result;
}

// ---- statistics ----

int32_t percent(int32_t part, int32_t whole) {
    if (whole <= 0 || part <= 0) return 0;
    // The product is taken in 64 bits because part * 100 can pass the 32-bit range. The result is
    // cut, not rounded: 7 of 9 gives 700 / 9 = 77. A zero whole gives 0 and a part above the whole
    // gives 100.
    int64_t p = int64_t(part) * 100 / whole;
    return p > 100 ? 100 : int32_t(p);
}

int32_t non_negative(int32_t v) { return v < 0 ? 0 : v; }

void row_value(int r, int32_t* value, int32_t* maximum) { intermission_row_value(r, value, maximum); }

}  // namespace

// Bits 31, 30 and 29 of the level's end flags: 100 SS, 101 SF, 110 FS,
// 111 FF, 010 F, any other S.
void intermission_outcome_key(char* key, size_t n) {
    static const char* const FORMS[8] = {"DEB%dS", "DEB%dS",  "DEB%dF",  "DEB%dS",
                                         "DEB%dSS", "DEB%dSF", "DEB%dFS", "DEB%dFF"};
    // The shift leaves the top three bits as an index of 0 to 7. Flags 0xA0000000 with level_index
    // 2 give index 5 and the key DEB3SF.
    snprintf(key, n, FORMS[player_stats_record()->level_end_flags >> 29], game_state.level_index + 1);
}

void intermission_row_value(int r, int32_t* value, int32_t* maximum) {
    const int32_t* s = stats();
    // Rows 0 and 2 are plain counts, whose maximum equals the value so that the bar ends up full.
    // Rows 1 and 3 are percentages of the counter before them, row 4 is killed out of met, and row
    // 5 is the number of heads.
    switch (r) {
    case 0: *value = *maximum = non_negative(s[0]); break;
    case 1: *value = percent(s[1], s[0]); *maximum = 100; break;
    case 2: *value = *maximum = non_negative(s[2]); break;
    case 3: *value = percent(s[3], s[2]); *maximum = 100; break;
    case 4: *value = non_negative(s[6]); *maximum = non_negative(s[5]); break;
    default: *value = *maximum = non_negative(s[4]); break;
    }
}

namespace {

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// A row's count so far as a whole number. It counts up to value, and the
// float of a value near the word's limit rounds up past the word.
int32_t shown_count(float shown, int32_t value) { return shown >= float(value) ? value : trunc_i32(shown); }

void draw_row(int r) {
    const RowLayout& l = ROWS[r];
    float t = intermission.slide[r] > 1.0f ? 1.0f : intermission.slide[r];
    float x = lerp(l.start.x, l.end.x, t), y = lerp(l.start.y, l.end.y, t);
    float width = lerp(l.start.width, l.end.width, t), scale = lerp(l.start.scale, l.end.scale, t);
    const char* label = intermission.texts[r + 2];
    // The label is measured unscaled, so its width is scaled here before half of it is taken off
    // to centre it on x.
    draw_big_text_scaled(0, int(x - float(measure_big_text(label)) * scale / 2), int(y), label, scale);
    if (r == 5) return;
    int32_t value, maximum;
    row_value(r, &value, &maximum);
    int32_t shown = shown_count(intermission.shown[r], value);
    int bar_x = int(x - width / 2), bar_y = int(y + 18 * scale);
    // Multiplied in 64 bits, since a large count times the width could overflow 32. 50 of 100 on a
    // bar of 240 gives 120 pixels. A maximum of 0 draws no bar.
    int64_t length = maximum > 0 ? int64_t(width) * shown / maximum : 0;
    // In row 4 the value is not limited to the maximum, so the bar is cut at its full width while
    // the text still shows both numbers.
    if (length > int64_t(width)) length = int64_t(width);
    if (length > 0) fill_rect(BAR_COLOUR, bar_x, bar_y, bar_x + int(length) - 1, bar_y + BAR_HEIGHT - 1);
    char text[40];
    if (r == 1 || r == 3)
        snprintf(text, sizeof text, "%d%%", shown);
    else if (r == 4)
        snprintf(text, sizeof text, "%d/%d", shown, maximum);
    else
        snprintf(text, sizeof text, "%d", shown);
    // The number is set right-aligned, ending 8 pixels before the bar, so it grows to the left as
    // digits are added.
    draw_small_text(0, bar_x - 8 - measure_small_text(text), bar_y + BAR_HEIGHT / 2 + 4, text);
}

// Heads take pool records while the grid has room; those beyond it are only
// counted.
void add_head(int k) {
    if (k >= intermission.head_slots || !alien_free_list) return;
    Alien* a = alien_free_list;
    // The record is unlinked from the free list before it is zeroed, because the clear wipes its
    // next pointer.
    alien_free_list = a->next;
    memset(static_cast<void*>(a), 0, sizeof(Alien));
    a->in_use = 1;
    a->type = &EnemyTypeTable[HEAD_MODEL_TYPE];
    a->type_index = HEAD_MODEL_TYPE;
    a->scale = HEAD_SCALE;
    int per_row = intermission.heads_per_row[0];
    int grid_row = k < per_row ? 0 : 1;
    int in_row = grid_row ? k - per_row : k;
    int n = intermission.heads_per_row[grid_row];
    // Spaces the n heads of a row evenly inside -10 to 10: three heads stand at 20 / 4 = 5 apart,
    // at -5, 0 and 5.
    a->position.x = float(in_row + 1) * 20.0f / float(n + 1) - 10.0f;
    a->position.y = 8.0f;
    a->position.z = grid_row ? -4.5f : -3.0f;
    a->next = intermission.head_list;
    intermission.head_list = a;
}

void count_heads() {
    int32_t target = non_negative(stats()[4]);
    float& shown = intermission.shown[5];
    if (intermission.skip) {
        // Heads past the grid's slots are only counted: no pass over each.
        const int32_t end = target < intermission.head_slots ? target : intermission.head_slots;
        // Starts at the count already shown, so heads added one by one before Esc are not added
        // twice.
        for (int32_t k = shown_count(shown, target); k < end; k++) add_head(k);
        shown = float(target);
        return;
    }
    if (intermission.row_pause > 0.0f || shown >= float(target)) return;
    // The count before the increment is the new head's index, so the first head gets 0. It is
    // counted and heard even when add_head finds no room for it.
    add_head(shown_count(shown, target));
    play(random_below(2) ? S_XGHEAD2 : S_XGHEAD1, 1);
    shown += 1.0f;
    intermission.row_pause = HEAD_PAUSE;
}

void count_row(int r) {
    float fast = intermission.fast ? 2.0f : 1.0f;
    if (intermission.skip) intermission.row_pause = 0.0f;
    if (intermission.row_pause > 0.0f) {
        intermission.row_pause -= frame_seconds() * fast;
        // The other rows give up the frame in which the pause runs out, while row 5 goes on at
        // once to its next head.
        if (r != 5 || intermission.row_pause > 0.0f) return;
    }
    int32_t value, maximum;
    row_value(r, &value, &maximum);
    if (r == 5) {
        count_heads();
        // The last head sets a pause of its own, so row 5 closes only after that pause has run out
        // and not as soon as the count is reached.
        if (intermission.shown[5] < float(value) || intermission.row_pause > 0.0f) return;
    } else if (intermission.shown[r] < float(value)) {
        play(r == 4 ? S_ALDIE : S_CGUN, 0);
        if ((r == 1 || r == 3) && random_below(8) == 0) play(S_RICO1 + random_below(3), 1);
        // Half the value a second, so a large count takes about two seconds whatever its size:
        // 1000 at 0.05 seconds a frame steps by 25. At least 1 is added, so a value of 10 takes
        // ten such frames.
        float step = float(value) * frame_seconds() * 0.5f;
        if (step < 1.0f) step = 1.0f;
        intermission.shown[r] += intermission.skip ? float(value) : step * fast;
        if (intermission.shown[r] < float(value)) return;
    }
    // The steps can run past the value, so the exact figure is put in before the row closes. The
    // pause set below delays the next row.
    intermission.shown[r] = float(value);
    SOUND_StopSample(samples[S_CGUN]);
    intermission.row_pause = ROW_PAUSE;
    intermission.row++;
}

void slide_rows() {
    // Rows below intermission.row have finished counting; the one still counting keeps its start
    // place.
    for (int r = 0; r < intermission.row && r < STAT_ROWS; r++) {
        float& s = intermission.slide[r];
        if (intermission.skip)
            s = 1.0f;
        else if (s < 1.0f)
            s += FADE_SPEED * frame_seconds();
        if (s > 1.0f) s = 1.0f;
    }
}

void draw_heads() {
    // The heads' own camera: eye at the origin looking along +y with zoom
    // 2.4 over the 600 x 360 view (x to the right, z up).
    float focal = float(VIEW_WIDTH) / HEAD_ZOOM;
    // focal is 600 / 2.4 = 250, giving 0.833 across and 1.389 down, each relative to half the
    // view. The minus sign turns z up into screen y down, and the last row makes y the depth.
    Matrix view = {{focal / 300.0f, 0, 0, 0, 0, 0, -focal / 180.0f, 0, 0, 1, 0, 0}};
    set_projection(0);
    EnemyType* type = &EnemyTypeTable[HEAD_MODEL_TYPE];
    if (!type->parts) return;
    // The head's materials replace the current table for the drawing only. It is put back after
    // the loop, so later drawing finds its own materials.
    ref32<Material>* materials_before = material_state.face_materials;
    material_state.face_materials = type->face_materials;
    int steps = 0;
    for (Alien* a = intermission.head_list; a && steps < STAT_HEADS_SHOWN; a = a->next, steps++) {
        // At 157 degrees a second a full turn takes about 2.3 seconds. The angle is brought back
        // below 360 so that it does not grow without end.
        a->heading += HEAD_SPIN * frame_seconds();
        while (a->heading >= 360.0f) a->heading -= 360.0f;
        Matrix object, m;
        make_matrix_zx_scaled(0.0f, a->heading, a->scale, a->position.x, a->position.y, a->position.z, &object);
        compose_matrix(&view, &object, &m);
        draw_object_sorted(type->parts, type->part_count, &m, 0);
    }
    material_state.face_materials = materials_before;
}

int statistics() {
    if (intermission.page_started != intermission.page) {
        // The map page left its own colours in the upper 192 entries, so the statistics colours
        // are taken back before the texture palette is built from them.
        take_page_palette(intermission.pal);
        set_texture_palette(intermission.palette, 3);
        start_page();
    }
    clear_view();
    begin_level_scene();
    draw_heads();
    end_level_scene();
    draw_big_text_centred(0, 28, intermission.texts[0]);
    draw_small_text_centred(0, 48, intermission.texts[1]);
    int result = 0;
    if (intermission.fade_in >= 1.0f) {
        // Without full effects the head row is passed over: the count jumps from 5 to 6, which
        // ends the counting and lets the hold begin.
        if (intermission.row == 5 && !full_effects()) intermission.row = STAT_ROWS;
        if (intermission.row < STAT_ROWS) count_row(intermission.row);
        // Comes after count_row, so a row that finishes in this frame also takes its first sliding
        // step in it.
        slide_rows();
        for (int r = 0; r <= intermission.row && r < STAT_ROWS; r++)
            if (r != 5 || full_effects()) draw_row(r);
        if (intermission.row >= STAT_ROWS) result = intermission_hold_then_fade();
    }
    finish_frame();
    return result;
}

void apply_fades() {
    float speed = FADE_SPEED * frame_seconds() * (intermission.fast ? 2.0f : 1.0f);
    // Both bounds are strict: 0 means the fade has not begun and 1 that it is over, so a settled
    // page does not have its palette set again.
    if (intermission.fade_in > 0.0f && intermission.fade_in < 1.0f) {
        intermission.fade_in += speed;
        if (intermission.fade_in >= 1.0f) {
            intermission.fade_in = 1.0f;
            set_picture_palette(intermission.palette);
        } else {
            // The first picture comes in from white and the other pages from black; fading out
            // goes to black on all of them.
            int white = intermission.page == INTERMISSION_PICTURE ? 255 : 0;
            blend_palette(intermission.fade_in, intermission.palette, white, white, white);
        }
    } else if (intermission.fade_out > 0.0f && intermission.fade_out < 1.0f) {
        intermission.fade_out += speed;
        // The exact 1 makes the last blend fully black, and intermission_hold_then_fade takes it
        // as the end of the page.
        if (intermission.fade_out > 1.0f) intermission.fade_out = 1.0f;
        blend_palette(1.0f - intermission.fade_out, intermission.palette, 0, 0, 0);
    }
}

bool any_action() {
    // Reads the flags as a plain array of 32-bit integers, so every field of BindingFlags must
    // stay of that size or the test misreads it.
    const int32_t* b = reinterpret_cast<const int32_t*>(&input.bindings);
    for (size_t i = 0; i < sizeof(BindingFlags) / 4; i++)
        if (b[i]) return true;
    return false;
}

// ---- teletype ----

struct Teletype {
    int x, y;
    bool centred;
    char piece[512];
    int len;
};

void draw_piece(Teletype& t) {
    t.piece[t.len] = 0;
    draw_teletype_piece(t.piece, t.piece, t.x, t.y, t.centred);
    t.len = 0;
}

void append(char* text, int* len, int room, char c) {
    // Characters beyond the limit are dropped. A buffer of 512 holds at most 510, which leaves
    // space for the closing zero written at len.
    if (*len < room - 2) text[(*len)++] = c;
}

// An escape after its backslash: an optional signed number and the letter.
const char* read_escape(const char* p, bool* has_number, int* k, char* command) {
    bool negative = false;
    *has_number = false;
    *k = 0;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    while (*p >= '0' && *p <= '9') {
        *has_number = true;
        // Digits past the limit are still consumed but no longer added, so k stays below ten
        // million and cannot overflow. For "-12y" the result is k = -12 and the command 'y'.
        if (*k < 1000000) *k = *k * 10 + (*p - '0');
        p++;
    }
    if (negative) *k = -*k;
    *command = *p ? *p++ : 0;
    return p;
}

// These are the commands for which draw_teletype_text flushes the piece. The two lists must agree,
// or a centred line is measured to the wrong end.
bool ends_line(char command) { return command == 'c' || command == 'n' || command == 'x' || command == 'y'; }

// The width of the shown part of a centred line and the rest of that line.
int full_line_width(const Teletype& t, const char* p) {
    char line[1024];
    // Starts from the part already shown and adds the rest up to the next line-ending escape. A
    // centred line is thus placed by its final width and does not shift while it is typed.
    int len = t.len;
    memcpy(line, t.piece, size_t(len));
    while (*p) {
        if (*p != '\\') {
            append(line, &len, int(sizeof line), *p++);
            continue;
        }
        bool has_number;
        int k;
        char command;
        p = read_escape(p + 1, &has_number, &k, &command);
        if (ends_line(command)) break;
    }
    line[len] = 0;
    return measure_big_text(line);
}

}  // namespace

int draw_teletype_piece(const char* text, const char* measured, int x, int y, int centred) {
    if (!measured || !measured[0]) return 0;
    // The width comes from measured, not from text, so a caller can centre a partial text by the
    // width of the whole.
    if (centred) x -= measure_big_text(measured) / 2;
    draw_big_text(0, x, y, text);
    return 1;
}

int draw_teletype_text(const char* text, int n, int y, char cursor) {
    // A missing text counts as finished, so the page moves on instead of waiting for it.
    if (!text) return 1;
    Teletype t{};
    t.y = y;
    int remaining = n;
    bool counting = true;
    const char* p = text;
    while (*p) {
        if (*p != '\\') {
            // Leaves p on the first hidden character, which the code after the loop uses to tell a
            // partial text from a finished one. Escapes are still carried out with nothing
            // remaining, so the cursor already stands on the new line.
            if (counting && remaining <= 0) break;
            if (counting) remaining--;
            append(t.piece, &t.len, int(sizeof t.piece), *p++);
            continue;
        }
        bool has_number;
        int k;
        char command;
        p = read_escape(p + 1, &has_number, &k, &command);
        switch (command) {
        case 'c':
            draw_piece(t);
            t.centred = true;
            t.x = has_number ? k : 300;
            break;
        case 'd': counting = true; break;
        // Text after this costs nothing from the count, so it appears at once together with what
        // comes before it, until 'd' turns the counting on again.
        case 'i': counting = false; break;
        case 'n':
            draw_piece(t);
            // The number is added to the normal line step: 5 moves down 41. For 'y' below, it
            // replaces the step instead.
            t.y += TELETYPE_LINE + (has_number ? k : 0);
            t.x = 0;
            t.centred = false;
            break;
        case 'p':
            // A pause spends characters without showing any: 30 holds the typing for 2 seconds at
            // the normal rate. The count may go below zero, which the test above allows for.
            if (has_number && counting) remaining -= k;
            break;
        case 'x':
            draw_piece(t);
            t.x = has_number ? k : 0;
            t.centred = false;
            break;
        case 'y':
            draw_piece(t);
            t.y += has_number ? k : TELETYPE_LINE;
            t.x = 0;
            t.centred = false;
            break;
        default: break;
        }
    }
    if (!*p) {
        draw_piece(t);
        return 1;
    }
    int x = t.x;
    // Measured before the cursor is added, so its blinking does not move the line.
    if (t.centred) x -= full_line_width(t, p) / 2;
    append(t.piece, &t.len, int(sizeof t.piece), cursor);
    t.piece[t.len] = 0;
    draw_big_text(0, x, t.y, t.piece);
    return 0;
}

int intermission_hold_then_fade() {
    if (intermission.fade_in < 1.0f) return 0;
    if (intermission.hold) {
        if (intermission.skip || any_action()) {
            intermission.hold = 0;
            // The fade starts at one step, and above zero even in a frame of no length, because
            // apply_fades ignores a fade-out of 0. From then on apply_fades moves it and this
            // function just waits for 1.
            intermission.fade_out = FADE_SPEED * frame_seconds() * (intermission.fast ? 2.0f : 1.0f);
            if (intermission.fade_out <= 0.0f) intermission.fade_out = 0.001f;
        }
        return 0;
    }
    return intermission.fade_out >= 1.0f;
}

int intermission_hold_picture() { return hold_picture(); }
int intermission_debriefing() { return debriefing(); }
int intermission_statistics() { return statistics(); }
int intermission_briefing() { return briefing(); }

void intermission_grid(int heads, int* per_row, int* slots) {
    // Up to four heads stand in one row; more are split with the odd one in front, so 5 gives 3
    // and 2. Beyond STAT_HEADS_SHOWN both rows are full and the surplus has no slot.
    if (heads <= 4) {
        per_row[0] = heads < 0 ? 0 : heads;
        per_row[1] = 0;
    } else if (heads <= STAT_HEADS_SHOWN) {
        per_row[0] = (heads + 1) / 2;
        per_row[1] = heads - per_row[0];
    } else {
        per_row[0] = per_row[1] = STAT_HEADS_SHOWN / 2;
    }
    *slots = per_row[0] + per_row[1];
}

void intermission_enter(int flag) {
    game_state.game_mode = MODE_INTERMISSION;
    clear_messages();
    clear_screen();
    // Has to come before load_resources, which allocates its materials from this level memory.
    // Likewise the state is reset first, because loading fills in its palette and texts.
    clear_level_mem();
    reset_alien_pool();
    intermission = IntermissionState{};
    load_resources();
    intermission_grid(stats()[4], intermission.heads_per_row, &intermission.head_slots);
    intermission.row_pause = ROW_PAUSE;
    intermission.title_pause = ROW_PAUSE;
    intermission.page = flag ? INTERMISSION_BRIEFING : INTERMISSION_PICTURE;
    // No page counts as started, so the first update finds a difference and sets the page up. This
    // relies on no page having the number 0.
    intermission.page_started = 0;
}

int intermission_update() {
    SOUND_Update(nullptr);
    if (input.fixed.new_esc) {
        intermission.skip = 1;
    } else {
        intermission.skip = 0;
        // Fast lasts as long as fire or jump is held. In the frame of an Esc it keeps its last
        // value, while skip lasts for that one frame.
        intermission.fast = input.bindings.held_fire || input.bindings.held_jump;
    }
    // Runs before the page, so a fade-out that reaches 1 here is seen by the page in the same
    // frame.
    apply_fades();
    switch (intermission.page) {
    case INTERMISSION_PICTURE:
        if (hold_picture()) intermission.page = INTERMISSION_DEBRIEFING;
        return 0;
    case INTERMISSION_DEBRIEFING:
        if (debriefing()) intermission.page = INTERMISSION_STATISTICS;
        return 0;
    case INTERMISSION_STATISTICS:
        if (!statistics()) return 0;
        game_state.level_index++;
        // After the sixth level there is no save offer and no briefing: the 1 tells the caller
        // that the intermission is over.
        if (game_state.level_index >= 6) return 1;
        optsave_enter(1);
        // Set in the same step as the save offer, so the next update of this mode goes on with the
        // briefing and the level is not counted up twice.
        intermission.page = INTERMISSION_BRIEFING;
        return 0;
    default: return briefing();
    }
}

void intermission_leave() {
    free_samples();
    clear_materials();
    forget_bundle();
    // Covers the head model in slot 1 as well as any other named type. The table pointer is tested
    // on each turn because it may be null.
    for (int i = 0; i < MAX_ENEMY_TYPES; i++)
        if (EnemyTypeTable && EnemyTypeTable[i].name[0]) free_enemy_type_data(&EnemyTypeTable[i]);
    intermission.head_list = nullptr;
}

static bool counted(const Alien* alien) {
    // A null alien or one without a type counts as not listed, so both counters accept either.
    const EnemyType* type = alien ? alien->type.get() : nullptr;
    if (!type) return false;
    for (const char* name : KillCountNames)
        if (match_name(type->name, name)) return true;
    return false;
}

void count_enemy_met(Alien* alien) {
    // Counter 5 is the maximum and counter 6 the value of statistics row 4, as read by
    // intermission_row_value.
    if (counted(alien)) add_level_stat(hero_record(), 5, 1);
}

void count_enemy_killed(Alien* alien) {
    if (counted(alien)) add_level_stat(hero_record(), 6, 1);
}
