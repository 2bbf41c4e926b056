// The hidden typed words and the letter transform.
//
// The words are kept only in their transformed form, so that they do not
// stand in the program's data; the typed text is transformed the same way
// and its end compared. The transform of a character depends only on its
// distance from the end, so a word typed at the end of any longer text
// transforms to its own stored form.
#include "main/frontend/hidden.h"

#include <cstddef>
#include <cstring>

#include "main/app/bundle.h"
#include "main/app/control.h"
#include "main/app/input.h"
#include "main/app/messages.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/finish.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"
#include "main/level/tornado.h"

// Matches the typed text against a table of stored words and runs the action of a word found at
// its end. check_hidden_words hands the last 32 characters to match_hidden_words, which transforms
// them once and goes over WORDS twice: first the rows that leave the ring alone, which toggle the
// letter flags, then the rest, whose gates read those flags. Between the two passes a 't' and a
// digit may teleport the hero instead. At most one action of the second pass runs per call, and
// the ring is reset before it does. The actions work through game_state, the hero's record and the
// level's globals.
static_assert(offsetof(Damp, typed_word_flags) == 688);

namespace {

// The number fills bytes 0 to 3 of an entry and the four floats bytes 8 to 23, so the floats end
// exactly at the entry's end.
constexpr int TELEPORT_ENTRY_BYTES = 24;
constexpr int LEVEL_WORD_ENTRY = 5;

// Which flag a word needs before it counts.
enum WordGate { ALWAYS, WITH_G, WITH_M, WITH_V, WITH_D };

using WordAction = void (*)(int32_t arg);

// clears_ring decides which pass of match_hidden_words looks at a row. The first pass does not
// test gate, so a row with clears_ring false has to be ALWAYS for its gate to be true to what
// happens.
struct HiddenWord {
    const char* name;    // for the tests only
    const char* stored;  // transformed
    WordGate gate;
    WordAction act;
    int32_t arg;
    bool clears_ring;
};

// ---- the actions ----

int* letter_flag(int32_t letter) {
    // A letter without a case of its own gets the G flag, so the result is never null. 'D' has no
    // flag apart: it shares debug_mode, which WITH_D tests.
    switch (letter) {
    case 'V': return &game_state.letter_flag_v;
    case 'M': return &game_state.letter_flag_m;
    case 'L': return &game_state.letter_flag_l;
    case 'D': return &game_state.debug_mode;
    case 'T': return &game_state.letter_flag_t;
    default: return &game_state.letter_flag_g;
    }
}

// 'D' also overwrites all the overlay bits, -1 when it goes on and 0 when it goes off, so bits
// flipped singly by flip_overlay_bit are lost at that point.
void toggle_letter(int32_t letter) {
    int* flag = letter_flag(letter);
    *flag = !*flag;
    game_state.profile_display = 0;
    if (letter == 'D') game_state.debug_overlay_bits = *flag ? -1 : 0;
}

void finish(int32_t) { start_finish(0); }
// With every bit on after 'D', an argument of 4 switches that one bit off (-1 becomes -5), and the
// same word again restores it.
void flip_overlay_bit(int32_t bit) { game_state.debug_overlay_bits ^= bit; }

// One-shot gifts: arg is the gift's bit in the hero's word flags, and the
// gift itself is found by the bit.
void give_gift(int32_t bit) {
    Damp* hero = hero_record();
    if (hero->typed_word_flags & uint32_t(bit)) return;
    // The bit is recorded before the gift is handed over, so typing the word again stops at the
    // test above, whatever came of the first time.
    hero->typed_word_flags |= uint32_t(bit);
    switch (bit) {
    case 0x1: collect_pickup(7); break;
    case 0x2: add_inventory_item(6); break;
    case 0x4: add_inventory_item(3); break;
    case 0x8: add_inventory_item(1); break;
    case 0x10: collect_pickup_by_name("SW_LGREN"); break;
    // The 0x20 row lands here: two pickups share one bit and are given together.
    default:
        collect_pickup_by_name("SW_SGREN");
        collect_pickup_by_name("SW_HGREN");
        break;
    }
}

// Works only on the level the word belongs to and only while the hero is in the first arena. The
// count is tested first, so that arena_table[0] exists when its address is compared.
void skip_to_level_exit(int32_t level) {
    if (game_state.level_index != level || arena_count < 1) return;
    if (hero_record()->current_arena.get() != &arena_table[0]) return;
    hidden_teleport(LEVEL_WORD_ENTRY);
}

void quit(int32_t) { game_state.quit_requested = 1; }
void no_health(int32_t) { player_stats_record()->health = 0; }
void add_item(int32_t code) { add_inventory_item(code); }

void five_of_item(int32_t code) {
    for (int i = 0; i < 5; i++) add_inventory_item(code);
}

// The G words that collect by name, by index into this list.
const char* const PICKUP_WORD_NAMES[] = {"SW_BONES", "SW_HOME", "SW_SGREN", "SW_HGREN", "SW_LGREN"};
// k is not range-checked: the args of the collect_named rows in WORDS must stay within 0 to 4, in
// step with the order of PICKUP_WORD_NAMES.
void collect_named(int32_t k) { collect_pickup_by_name(PICKUP_WORD_NAMES[k]); }

void tornado(int32_t) {
    const Vector centre = hero_record()->position;
    start_end_level(&centre);
}

void flip_effects(int32_t) {
    game_state.content_switch = !game_state.content_switch;
    const char* name = game_state.content_switch ? "BHOLE" : "BHOLE2";
    // The switch has already flipped here. When the bundle lacks the image, the bullet hole sprite
    // keeps its old size and pixels.
    if (!find_bundle_item(name)) return;
    LevelImage& hole = level_sprites.bullet_hole;
    int count;
    get_bundle_image(name, &hole.width, &hole.height, &count, &hole.pixels);
}

void flip_no_die(int32_t) {
    game_state.no_die = !game_state.no_die;
    if (game_state.no_die) post_message("NODIE", 2, 3.0f);
}

void flip_camera_collision(int32_t) { camera_collision_enabled = !camera_collision_enabled; }

void flip_top_down(int32_t) {
    camera_hold = !camera_hold;
    // Height and lag are set when the hold goes on; switching it off changes camera_hold alone.
    if (!camera_hold) return;
    top_down_height = 50.0f;
    camera_lag = 0.0f;
}

void flip_render_a(int32_t) { game_state.render_switch_a = !game_state.render_switch_a; }
void flip_render_b(int32_t) { game_state.render_switch_b = !game_state.render_switch_b; }
void flip_dev_boxes(int32_t) { hero_record()->dev_boxes = !hero_record()->dev_boxes; }

// Switch words first: they leave the ring as it is. The first of the rest
// that matches acts and clears the ring.
const HiddenWord WORDS[] = {
    {"SWITCH_V", "trluwp", ALWAYS, toggle_letter, 'V', false},
    {"SWITCH_M", "mkewx", ALWAYS, toggle_letter, 'M', false},
    {"SWITCH_L", "trlddw", ALWAYS, toggle_letter, 'L', false},
    {"SWITCH_D", "trlcwp", ALWAYS, toggle_letter, 'D', false},
    {"SWITCH_T", "trlswp", ALWAYS, toggle_letter, 'T', false},
    {"SWITCH_G", "trlfwp", ALWAYS, toggle_letter, 'G', false},
    {"FINISH", "omgyajhfr", ALWAYS, finish, 0, true},
    {"FRAME_RATE", "trlehd", ALWAYS, flip_overlay_bit, 4, true},
    {"GIFT_PICKUP", "hcszfmy", ALWAYS, give_gift, 0x1, true},
    {"GIFT_ITEM6", "hcszrai", ALWAYS, give_gift, 0x2, true},
    {"GIFT_ITEM3", "vqgngnqwp", ALWAYS, give_gift, 0x4, true},
    {"GIFT_ITEM1", "hcsznfp", ALWAYS, give_gift, 0x8, true},
    {"GIFT_LOB", "ojzgrntd", ALWAYS, give_gift, 0x10, true},
    {"GIFT_GRENADES", "vqgnagcwd", ALWAYS, give_gift, 0x20, true},
    {"LEVEL0", "tevvnfp", ALWAYS, skip_to_level_exit, 0, true},
    {"LEVEL1", "tevvsoz", ALWAYS, skip_to_level_exit, 1, true},
    {"LEVEL2", "hsjjgnqwp", ALWAYS, skip_to_level_exit, 2, true},
    {"LEVEL3", "alcclnmc", ALWAYS, skip_to_level_exit, 3, true},
    {"LEVEL4", "alcclhnp", ALWAYS, skip_to_level_exit, 4, true},
    {"LEVEL5", "tevvrai", ALWAYS, skip_to_level_exit, 5, true},
    {"QUIT", "ayswtae", ALWAYS, quit, 0, true},
    {"HEALTH0", "omgykvhjp", ALWAYS, no_health, 0, true},
    {"G_ITEM1", "avzdel", WITH_G, add_item, 1, true},
    {"G_ITEM2", "avzdem", WITH_G, add_item, 2, true},
    {"G_ITEM7", "avzden", WITH_G, add_item, 7, true},
    {"G_ITEM4", "avzdeo", WITH_G, add_item, 4, true},
    {"G_ITEM3A", "avzdep", WITH_G, add_item, 3, true},
    {"G_ITEM3B", "avzdeq", WITH_G, add_item, 3, true},
    {"G_ITEM5", "avzder", WITH_G, add_item, 5, true},
    {"G_BONES", "aoumwd", WITH_G, collect_named, 0, true},
    {"G_ITEM6", "avzdes", WITH_G, add_item, 6, true},
    {"G_HOME", "tnnep", WITH_G, collect_named, 1, true},
    {"G_SGREN", "afmqwy", WITH_G, collect_named, 2, true},
    {"G_HGREN", "aumqwy", WITH_G, collect_named, 3, true},
    {"G_LGREN", "aymqwy", WITH_G, collect_named, 4, true},
    {"G_ITEM8", "hzvbdgq", WITH_G, five_of_item, 8, true},
    {"G_TORNADO", "ouqvyswc", WITH_G, tornado, 0, true},
    {"G_EFFECTS", "ofzskbld", WITH_G, flip_effects, 0, true},
    {"G_NODIE", "aaucap", WITH_G, flip_no_die, 0, true},
    {"M_CAMERA", "nwnsdjl", WITH_M, flip_camera_collision, 0, true},
    {"V_TOPDOWN", "duicjnoy", WITH_V, flip_top_down, 0, true},
    {"D_DRAW_A", "xqxzol", WITH_D, flip_render_a, 0, true},
    {"D_DRAW_B", "xqxzom", WITH_D, flip_render_b, 0, true},
    {"D_BOXES", "xouwwd", WITH_D, flip_dev_boxes, 0, true},
};

// ALWAYS has no case and takes the default. The flags are read at the moment of the call, so a
// letter toggled in the first pass of match_hidden_words already counts in the second.
bool gate_open(WordGate g) {
    switch (g) {
    case WITH_G: return game_state.letter_flag_g;
    case WITH_M: return game_state.letter_flag_m;
    case WITH_V: return game_state.letter_flag_v;
    case WITH_D: return game_state.debug_mode;
    default: return true;
    }
}

bool ends_with(const char* text, size_t length, const char* word) {
    size_t n = strlen(word);
    // The length test comes first because length - n is unsigned and would wrap for a longer word.
    // A word of 6 against 32 characters is compared from text[26] on.
    return n <= length && memcmp(text + length - n, word, n) == 0;
}

}  // namespace

const char* hidden_word_stored(const char* name) {
    for (const HiddenWord& w : WORDS)
        if (strcmp(w.name, name) == 0) return w.stored;
    return nullptr;
}

void hidden_teleport(int32_t number) {
    uint32_t count;
    uint8_t* table = teleport_table(&count);
    if (!table) return;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* e = table + size_t(i) * TELEPORT_ENTRY_BYTES;
        int32_t n;
        // The entry is raw bytes, so the number and the floats are copied out rather than read
        // through a cast pointer, which might be misaligned.
        memcpy(&n, e, 4);
        if (n != number) continue;
        Arena* arena = teleport_entry_arena(e);
        // The first entry with the number settles it: if its arena is not found the search ends
        // here, and a later entry with the same number is not tried.
        if (!arena) return;
        float f[4];
        memcpy(f, e + 8, sizeof f);
        Damp* hero = hero_record();
        // A teleport request still pending on the hero is withdrawn before the move, so that it
        // does not stay set beside this one.
        hero->teleport_request = ref32<Arena>::raw(TELEPORT_NONE);
        teleport_player(arena, f[0], f[1], f[2], f[3]);
        return;
    }
}

void match_hidden_words(const char* typed) {
    char text[TYPED_RING + 1];
    scramble_word(TYPED_RING, typed, text);
    for (const HiddenWord& w : WORDS)
        if (!w.clears_ring && ends_with(text, TYPED_RING, w.stored)) w.act(w.arg);
    char last = typed[TYPED_RING - 1];
    // This test reads the typed characters themselves, not the transformed text. With the T flag
    // on, "t3" at the end goes to teleport entry 3, and the words of the second pass are not
    // tried.
    if (game_state.letter_flag_t && typed[TYPED_RING - 2] == 't' && last >= '0' && last <= '9') {
        reset_typed_text();
        hidden_teleport(last - '0');
        return;
    }
    for (const HiddenWord& w : WORDS) {
        if (!w.clears_ring || !gate_open(w.gate) || !ends_with(text, TYPED_RING, w.stored)) continue;
        // The ring is emptied before the action so that the same typing cannot match again on a
        // later call. The action needs nothing from it: text is a local copy and the argument
        // comes from the table.
        reset_typed_text();
        w.act(w.arg);
        return;
    }
}

void check_hidden_words() {
    const char* end = read_typed_text();
    // The pointer marks the end of the text, so the 32 characters before it must be readable. A
    // null pointer means there is nothing to match in this frame.
    if (end) match_hidden_words(end - TYPED_RING);
}
