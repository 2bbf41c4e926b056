// Pick-ups, the inventory and PlayerStats.
#include "main/app/forcefb.h"
#include "main/level/pickups.h"

#include <cmath>
#include <cstring>
#include "main/aliens/alien.h"
#include "main/aliens/anim.h"
#include "main/aliens/boxes.h"
#include "main/app/bundle.h"
#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/messages.h"
#include "main/app/sound.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/levelhelp.h"
#include "main/level/loadlevel.h"
#include "main/render/trace.h"
#include "share/allocenm.h"
#include "share/bytes.h"

// Turns touched or named pick-ups into ammunition, health or inventory entries, and lets the
// player select and throw those entries again. A touch and a grant by name meet in the same
// helpers, which look the name up in the two tables here: a place in the item table plus one is
// the code kept in an inventory entry. PlayerStats is the shared state, its items packed from slot
// 0 up to item_count. The gatling is an entry like the others, but its rounds live in ammo[0] and
// the selection steers round it.
const char* const PICKUP_NAMES[PICKUP_KINDS] = {
    "SW_HOME", "SW_SGREN", "SW_HGREN", "SW_LGREN", "SW_BONES", "SW_H25",
    "SW_H50",  "SW_H100",  "SW_H150",  "SW_H01",   "SW_YUL",   "BONEFLC",
};
// Indexed like PICKUP_NAMES. collect_pickup reads the first five as ammunition; the health gains
// are written out in raise_health instead.
const int32_t PICKUP_AMOUNTS[PICKUP_KINDS] = {8, 3, 3, 8, 1, 1, 1, 1, 1, 1, 0, 0};
const char* const ITEM_NAMES[ITEM_KINDS] = {
    "SW_DUMMY", "SW_INTER", "SW_TWIST", "SW_THUMP", "SW_HBOMB", "SW_GATT", "SW_KEY", "SW_SEAL", "SW_SBONE",
};
// Rows go by item_skill(), columns by item code minus one. The bomb and gatling columns are the
// ones read here; other items enter the bar with a count of 1.
const int32_t ITEM_AMOUNTS[3][ITEM_KINDS] = {
    {1, 1, 1, 1, 5, 400, 1, 1, 1},
    {1, 1, 1, 1, 3, 200, 1, 1, 1},
    {1, 1, 1, 1, 1, 100, 1, 1, 1},
};
const uint8_t* pickup_pictures;

namespace {

constexpr int32_t BAR_SHOWN = 60;
constexpr float MESSAGE_SECONDS = 2.0f;

void play_restart(int sample) {
    // A level without this sample has a null slot, and the call is then silent.
    if (SoundSample* s = LevelSamples[sample]) SOUND_PlayOnce(s, 1);
}

void post_name(const char* name) { post_message(name, MESSAGE_ZOOM, MESSAGE_SECONDS); }

bool in_level() { return game_state.game_mode == MODE_LEVEL; }

int find_name(const char* const* names, int n, const char* name) {
    for (int i = 0; i < n; i++)
        if (match_name(name, names[i])) return i;
    return -1;
}

// Returns the slot, not the code. The second bound keeps the search inside the array should
// item_count be larger than it.
int find_entry(const PlayerStats* s, int32_t code) {
    for (int i = 0; i < s->item_count && i < MAX_INVENTORY; i++)
        if (s->items[i].code == code) return i;
    return -1;
}

// The bombs of SW_HBOMB at this skill; one in the arena named "DANT_2".
int32_t bomb_count(bool arena_rule) {
    if (arena_rule) {
        const Arena* a = hero_record()->current_arena;
        // The comparison ends at the field's size, so a name that fills the field needs no
        // terminator.
        if (a && strncmp(a->name, "DANT_2", sizeof a->name) == 0) return 1;
    }
    return ITEM_AMOUNTS[item_skill()][ITEM_HBOMB - 1];
}

// An entry already held of code 5 or 6 is topped up.
void top_up(PlayerStats* s, int entry, int32_t code, bool arena_rule) {
    // The counts are 32-bit words a save brings back as any: they wrap.
    if (code == ITEM_GATT) s->ammo[0] = wrap_add_i32(s->ammo[0], ITEM_AMOUNTS[item_skill()][ITEM_GATT - 1]);
    else s->items[entry].count = wrap_add_i32(s->items[entry].count, bomb_count(arena_rule));
    post_name(ITEM_NAMES[code - 1]);
    s->bar_timer = BAR_SHOWN;
    if (code == ITEM_HBOMB) s->selected = entry;
}

// A new entry at slot n, starting at (x, y) and arriving in half a second.
void add_entry(PlayerStats* s, int32_t code, float x, float y, bool arena_rule) {
    // There is no check for a full bar here: callers must have made sure that item_count is below
    // MAX_INVENTORY.
    const int n = s->item_count;
    InventoryItem& it = s->items[n];
    it = InventoryItem{};
    it.code = code;
    it.count = code == ITEM_HBOMB ? bomb_count(arena_rule) : 1;
    it.x = x, it.y = y;
    it.target_x = 48 * n + 32;
    it.target_y = 328;
    // Speeds are per second, twice the distance. Slot 2 has target x 128, so an entry starting at
    // x 328 gets a speed of -400.
    it.speed_x = 2.0f * (float(it.target_x) - x);
    it.speed_y = 2.0f * (float(it.target_y) - y);
    s->item_count = n + 1;
    // The gatling is selected only as the first entry, when there is nothing else to select.
    if (code != ITEM_GATT || n == 0) s->selected = n;
    if (code == ITEM_GATT) s->ammo[0] = wrap_add_i32(s->ammo[0], ITEM_AMOUNTS[item_skill()][ITEM_GATT - 1]);
    s->bar_timer = BAR_SHOWN;
}

// Marks the pick-up as taken. The 0x40000 bit set here is among those collect_touched_pickups
// rejects, so the same alien is not collected twice. The linked parachute is removed with it and
// its pointer cleared, so that nothing reaches the removed alien through this record.
void dispose_pickup(Alien* a) {
    AlienPickup p = a->pickup;
    p.countdown = 30;
    a->flag_word = a->flag_word | 0x41000;
    a->start_position = a->position;
    if (Alien* linked = p.parachute) remove_alien(linked);
    p.parachute = nullptr;
    a->pickup = p;
}

// Tests the hero's whole move from the previous position to the present one, so a box crossed
// between two calls still counts. The box is grown by 1 on each side, but by 5 at its low z.
bool touched(const Alien* a, const Damp* hero) {
    float box[6];
    memcpy(box, a->world_box, sizeof box);
    box[0] -= 1.0f, box[1] -= 1.0f, box[2] -= 5.0f;
    box[3] += 1.0f, box[4] += 1.0f, box[5] += 1.0f;
    const Vector from = hero->prev_position, to = hero->position;
    return segment_box_overlap(&from, &to, box);
}

// The middle of a screen rectangle's side. A pick-up not drawn since a save
// brought it back holds the rectangle as the save gave it, any words: the sum
// is taken whole and held at the reach.
float rect_centre(int32_t low, int32_t high) {
    const float c = float(int64_t(low) + high) * 0.5f;
    return c < -SCREEN_REACH ? -SCREEN_REACH : c > SCREEN_REACH ? SCREEN_REACH : c;
}

// 1 when the scan ends with this alien.
int collect_alien(Alien* a, PlayerStats* s) {
    const char* name = a->type->name;
    const int item = find_name(ITEM_NAMES, ITEM_KINDS, name);
    if (item < 0) {
        const int pickup = find_name(PICKUP_NAMES, PICKUP_KINDS, name);
        if (pickup < 0) return 1;
        collect_pickup(pickup);
        dispose_pickup(a);
        return 1;
    }
    const int32_t code = item + 1;
    const int held = find_entry(s, code);
    // Comes before the check for a full bar, because topping up an entry needs no new slot.
    if ((code == ITEM_HBOMB || code == ITEM_GATT) && held >= 0) {
        if (in_level()) play_restart(SAMPLE_COLLECT);
        top_up(s, held, code, true);
        dispose_pickup(a);
        return 1;
    }
    // With a full bar the item stays in the arena. This is the one case that returns 0 and lets
    // the scan go on to the next alien.
    if (s->item_count >= MAX_INVENTORY) return 0;
    if (in_level()) play_restart(code == ITEM_INTER ? SAMPLE_WMIB : SAMPLE_COLLECT);
    post_name(ITEM_NAMES[item]);
    dispose_pickup(a);
    // The entry starts at the middle of the pick-up's screen rectangle and slides from there to
    // its slot.
    add_entry(s, code, rect_centre(a->screen_rect[0], a->screen_rect[2]),
              rect_centre(a->screen_rect[1], a->screen_rect[3]), true);
    return 1;
}

// Force feedback hears of each gain by its pick-up's size.
void raise_health(PlayerStats* s, int index) {
    int32_t h = s->health;
    const int32_t before = h;
    int32_t gain = 0;
    // Only index 8 lifts health above 100, and no case lowers it: 95 with index 5 becomes 100, 120
    // with index 5 stays 120, and 120 with index 8 becomes 150.
    switch (index) {
    case 5: if (h < 100) h = h + 10 > 100 ? 100 : h + 10; gain = 10; break;
    case 6: if (h < 100) h = h + 50 > 100 ? 100 : h + 50; gain = 50; break;
    case 7: if (h < 100) h = 100; gain = 100; break;
    case 8: if (h < 150) h = 150; gain = 150; break;
    case 9: if (h < 100) h = h + 1; gain = 1; break;
    }
    s->health = h;
    if (h != before && program_kind == PROGRAM_D3D) ff_set_health_gain(gain);
}

// Looks for level geometry from 5 to 105 above the alien, the column through which a cow created
// 100 above it would fall. An arena without nodes counts as open.
bool under_ceiling(const Alien* a) {
    const Arena* arena = a->arena;
    if (!arena || !arena->nodes) return false;
    const Vector from{a->position.x, a->position.y, a->position.z + 5.0f};
    const Vector to{a->position.x, a->position.y, a->position.z + 105.0f};
    return trace_segment(&from, &to, arena->nodes, arena->triangles, arena->vertices, nullptr) != nullptr;
}

bool targeted_by_cow(const Arena* arena, const Alien* target) {
    // The target is recognised by the address of its position, which works because
    // drop_cow_on_target stores that address and not a copy of the point.
    for (const Alien* c = arena->aliens; c; c = c->next)
        if (c->in_use && (c->flags[3] & 0x40) && c->bomb.fall_target.get() == &target->position) return true;
    return false;
}

// Picks the alien with the lowest weight: its distance, at most 600, plus 400 from 30 degrees off
// the hero's heading and 1000 from 50 degrees. One 500 away straight ahead thus beats one 150 away
// at 40 degrees, which weighs 550. Null when none qualifies.
Alien* find_cow_target(const Damp* hero) {
    Arena* arena = hero->current_arena;
    if (!arena) return nullptr;
    Alien* best = nullptr;
    float best_d = 999999.0f;
    for (Alien* a = arena->aliens; a; a = a->next) {
        // The hit point limit also keeps out the cows themselves, which are given 65000.
        if (!a->in_use || (a->flags[0] & 0x30) || a->hit_points >= 65000) continue;
        // Alien records are packed: their positions are read into locals.
        const Vector at = a->position, me = hero->position;
        const float d = get_distance(&me.x, &at.x);
        if (d > 600.0f) continue;
        float angle = atan2_deg(at.y - me.y, at.x - me.x) - hero->heading;
        // Folds the difference to 0..180 whichever side the alien is on: -350 becomes 350, then
        // 10.
        angle = std::fabs(std::fmod(angle, 360.0f));
        if (angle > 180.0f) angle = 360.0f - angle;
        float w = d + (angle >= 50.0f ? 1000.0f : angle >= 30.0f ? 400.0f : 0.0f);
        if (under_ceiling(a) || targeted_by_cow(arena, a)) continue;
        if (w < best_d) best_d = w, best = a;
    }
    return best;
}

}  // namespace

int item_skill() {
    // Clamped because the result indexes the three rows of ITEM_AMOUNTS.
    const int32_t s = config.Skill;
    return s < 0 ? 0 : s > 2 ? 2 : s;
}

const RleSprite* pickup_picture(int32_t code) {
    if (!pickup_pictures || code < 1 || code > blob_i32(pickup_pictures)) return nullptr;
    // Codes count from 1 and word 0 of the list is the count, so the offset for a code is the word
    // at 4 * code, measured from the list's first byte.
    return reinterpret_cast<const RleSprite*>(pickup_pictures + blob_i32(pickup_pictures + 4 * code));
}

// The list's count, offsets and frame headers must lie inside the bundle.
void load_pickup_pictures() {
    uint32_t* words;
    get_bundle_words("PICKUPS", &words);
    const uint8_t* list = reinterpret_cast<const uint8_t*>(words);
    const RleLimit limit = rle_limit(list);
    rle_need(limit, list, 4);
    const int32_t count = blob_i32(list);
    if (count < 1) fatal_data_error(limit.name);
    const uint64_t room = uint64_t(limit.end - list);
    // Worked out in 64 bits so that a huge count cannot wrap round and pass; a count of 9 needs 40
    // bytes.
    if (4 + 4 * uint64_t(count) > room) fatal_data_error(limit.name);
    for (int32_t i = 0; i < count; i++) {
        const int32_t offset = blob_i32(list + 4 + 4 * i);
        if (offset < 0 || uint64_t(offset) + sizeof(RleSprite) > room) fatal_data_error(limit.name);
    }
    // No copy is taken, so the bundle's words must stay in memory for as long as pickup_picture is
    // used.
    pickup_pictures = list;
}

void collect_touched_pickups() {
    Damp* hero = hero_record();
    Arena* arena = hero->current_arena;
    if (!arena) return;
    PlayerStats* s = player_stats_record();
    for (Alien* a = arena->aliens; a; a = a->next) {
        if (!a->in_use || !(a->flags[2] & 0x20) || (a->flag_word & 0x40010) || !a->type) continue;
        if (!touched(a, hero)) continue;
        // At most one pick-up is taken per call. Stopping here also means that the list is not
        // walked on after a collection, which may have removed a linked alien.
        if (collect_alien(a, s)) return;
    }
}

void collect_pickup(int index) {
    if (index < 0 || index >= PICKUP_KINDS) return;
    PlayerStats* s = player_stats_record();
    const bool sounds = in_level();
    if (index <= 4) {
        if (sounds && index == 4) play_restart(SAMPLE_BONES);
        if (sounds) play_restart(SAMPLE_COLLECT);
        int32_t amount = PICKUP_AMOUNTS[index];
        // Halves rounding down, 8 to 4 and 3 to 1; the test keeps a single round from becoming
        // none.
        if (item_skill() == 2 && amount > 1) amount /= 2;
        // Shifted by one because ammo[0] belongs to the gatling.
        s->ammo[index + 1] = wrap_add_i32(s->ammo[index + 1], amount);
        s->requested_weapon = int8_t(index + 1);
    } else if (index <= 9) {
        if (sounds) play_restart(SAMPLE_APPLE);
        raise_health(s, index);
    } else if (index == 10) {
        if (sounds) play_restart(SAMPLE_COLLECT);
        drop_cow_on_target();
    } else if (sounds) {
        play_restart(SAMPLE_BONES);
    }
    if (index != 9 && index != 11) post_name(PICKUP_NAMES[index]);
}

void add_inventory_item(int32_t code) {
    if (code < 1 || code > ITEM_KINDS) return;
    PlayerStats* s = player_stats_record();
    const int held = find_entry(s, code);
    if ((code == ITEM_HBOMB || code == ITEM_GATT) && held >= 0) {
        top_up(s, held, code, false);
        return;
    }
    if (s->item_count >= MAX_INVENTORY) return;
    const int n = s->item_count;
    // Starts at the slot's own target, so both speeds are 0 and the entry appears in place without
    // sliding.
    add_entry(s, code, float(48 * n + 32), 328.0f, false);
}

void collect_pickup_by_name(const char* name) {
    const int pickup = find_name(PICKUP_NAMES, PICKUP_KINDS, name);
    if (pickup >= 0) {
        collect_pickup(pickup);
        return;
    }
    const int item = find_name(ITEM_NAMES, ITEM_KINDS, name);
    if (item >= 0) add_inventory_item(item + 1);
}

void throw_inventory_item() {
    PlayerStats* s = player_stats_record();
    if (s->item_count < 1 || s->selected < 0 || s->selected >= s->item_count || s->selected >= MAX_INVENTORY)
        return;
    InventoryItem& entry = s->items[s->selected];
    const int32_t code = entry.code;
    if (code < 1 || code > ITEM_KINDS) return;
    const int type = find_enemy_type(ITEM_NAMES[code - 1]);
    // Type 0 is refused as well as a failed search; it serves below as the stand-by when cloning
    // fails.
    if (type <= 0) return;
    Damp* hero = hero_record();
    Alien* a = alloc_alien(hero->current_arena);
    if (!a) {
        log_debug_error("Cannot create a thrown pickup");
        return;
    }
    // The alien gets a type record of its own where one can be made, while type_index goes on
    // naming the table entry it came from.
    EnemyType* clone = clone_enemy_type(&EnemyTypeTable[type]);
    a->type = clone ? clone : &EnemyTypeTable[0];
    a->type_index = uint16_t(type);
    const Vector at{hero->position.x, hero->position.y, hero->position.z + 4.0f};
    a->position = a->start_position = a->last_position = at;
    a->arena = hero->current_arena;
    init_alien(a);
    // Nothing has been spent yet: the count drops only at the end, so a throw that fails up to
    // here costs the player nothing.
    if (!a->in_use) return;

    AlienThrown t = a->thrown;
    t.countdown = code == ITEM_SEAL || code == ITEM_SBONE ? 750 : 150;
    t.item_kind = code;
    a->thrown = t;
    a->friction = 0.0f;
    a->scale = 0.1f;
    a->flag_word = a->flag_word | 0x818a6;
    a->heading = hero->heading;
    const float c = cos_deg(hero->heading), sn = sin_deg(hero->heading);
    const float out = code == ITEM_HBOMB ? 75.0f : 25.0f;
    // Thrown along the hero's heading, a bomb three times as fast as the rest. The upward 15 is
    // left out in animation state 701.
    a->velocity = Vector{out * c, out * sn, hero->anim_state == 701 ? 0.0f : 15.0f};
    if (code == ITEM_DUMMY) {
        // The bundle's pose is checked like every animation record.
        start_alien_anim(a, level_sprites.dummy_idle_anim);
        // A rate of 0 at time 0 holds the dummy in the first pose of its animation.
        a->anim_time = 0.0f;
        a->anim_rate = 0.0f;
    }
    transform_alien(a);
    s->bar_timer = BAR_SHOWN;
    entry.count = wrap_sub_i32(entry.count, 1);
    // Must come last: entry refers into the array, and the removal shifts the following item over
    // it.
    if (entry.count <= 0) remove_inventory_item(s->selected);
}

void remove_inventory_item(int index) {
    PlayerStats* s = player_stats_record();
    const int n = s->item_count > MAX_INVENTORY ? MAX_INVENTORY : s->item_count;
    if (index < 0 || index >= n) return;
    for (int i = index + 1; i < n; i++) {
        InventoryItem it = s->items[i];
        it.target_x = int32_t(uint32_t(it.target_x) - 48u);  // a saved target may be any word
        // The drawn place is kept and only the target moves, so the item slides left. One at rest
        // at 128 gets target 80 and speed -96, again half a second.
        it.speed_x = (float(it.target_x) - it.x) * 2.0f;
        s->items[i - 1] = it;
    }
    s->item_count = n - 1;
    // Removing the last entry while it is selected moves the selection to the new last one; with
    // three entries, 2 becomes 1.
    if (s->selected == n - 1 && n > 1) s->selected -= 1;
    // The shift may have put the gatling under the selection. It then steps to the left neighbour,
    // or to slot 1 from slot 0; a gatling left alone stays selected.
    if (s->item_count >= 2 && s->selected >= 0 && s->selected < s->item_count &&
        s->items[s->selected].code == ITEM_GATT)
        s->selected = s->selected == 0 ? 1 : s->selected - 1;
}

// With direct set, value is a slot, and an empty slot or the gatling's is ignored. Otherwise value
// is a step of 1 or -1 that wraps at both ends and passes over the gatling. The bar is shown even
// when the selection stays as it was.
void select_inventory_item(int value, int direct) {
    PlayerStats* s = player_stats_record();
    s->bar_timer = BAR_SHOWN;
    const int n = s->item_count > MAX_INVENTORY ? MAX_INVENTORY : s->item_count;
    if (direct) {
        if (value >= 0 && value < n && s->items[value].code != ITEM_GATT) s->selected = value;
        return;
    }
    if (n <= 1) return;
    int sel = s->selected;
    // At most one lap: a bar of nothing but the gatling keeps its selection.
    for (int tries = 0; tries < n; tries++) {
        sel += value;
        if (sel < 0) sel = n - 1;
        if (sel >= n) sel = 0;
        if (s->items[sel].code != ITEM_GATT) {
            s->selected = sel;
            return;
        }
    }
}

void handle_inventory_keys() {
    if (player_stats_record()->item_count < 1) return;
    if (controls.item_next) select_inventory_item(1, 0);
    if (controls.item_prev) select_inventory_item(-1, 0);
    for (int i = 0; i < 10; i++)
        if (controls.number[i]) select_inventory_item(i, 1);
}

void animate_inventory_item(InventoryItem* it) {
    const float dt = game_timer.seconds;
    auto step = [dt](float v, float speed, float target) {
        if (v == target) return v;
        v += speed * dt;
        // A step past the target is cut back to it: from 100 at speed -400 over 0.05 s, 80 becomes
        // the target 90. The equality test above then keeps the value there.
        if ((speed > 0 && v > target) || (speed < 0 && v < target)) v = target;
        return v;
    };
    it->x = step(it->x, it->speed_x, float(it->target_x));
    it->y = step(it->y, it->speed_y, float(it->target_y));
}

void drop_cow_on_target() {
    Damp* hero = hero_record();
    Alien* target = find_cow_target(hero);
    // Played before the checks, so it is heard even when no cow can be created.
    play_restart(SAMPLE_COW);
    const int type = find_enemy_type("SW_HCOW");
    if (type < 0 || !alien_free_list || !hero->current_arena) return;
    // Without a suitable alien the cow falls on the hero.
    const Vector& at = target ? target->position : hero->position;
    Alien* cow = create_enemy(hero->current_arena, at.x, at.y, at.z + 100.0f, 0, type, nullptr, 0);
    if (!cow || !cow->in_use) return;
    cow->flag_word = 0x40000806;
    cow->hit_points = 65000;
    cow->velocity.z = -cow->gravity;
    AlienBomb b = cow->bomb;
    // Keeps the address of the position, so the cow refers to where its target is now and
    // targeted_by_cow can tell that this alien is already taken.
    b.fall_target = target ? &target->position : &hero->position;
    b.fuse = 0.5f;
    cow->bomb = b;
}
