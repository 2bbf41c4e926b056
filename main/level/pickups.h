// The hero's lasting possessions, PlayerStats, with the inventory bar.
// The save file stores PlayerStats whole.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int MAX_INVENTORY = 5;
constexpr int SNIPER_WEAPONS = 6;   // 0 the rifle (ammo: the gatling), 1..5 the weapons

#pragma pack(push, 1)
struct InventoryItem {
    int32_t code;               // 1..9
    int32_t count;
    float x;                    // screen pixels
    float y;
    float speed_x;              // pixels per second
    float speed_y;
    int32_t target_x;           // 48 x slot + 32
    int32_t target_y;           // 328
    float zero;
};

struct PlayerStats {
    int32_t health;             // 0..150
    int32_t bar_timer;          // turns; 60 shows the bar for two seconds
    InventoryItem items[MAX_INVENTORY];
    int32_t item_count;
    int32_t selected;
    uint8_t weapon;             // the one the ammunition icon shows
    int8_t requested_weapon;    // 0 the rifle, 1..5 the weapons of pick-ups 0..4
    uint8_t rounds;             // shown by the ammunition icon, 0..3
    float switch_timer;         // weapon switch and reload; a shot needs 0
    int32_t ammo[SNIPER_WEAPONS];  // [0] gatling bullets, [1..5] SW_HOME .. SW_BONES
    int32_t deaths;
    int32_t air_strike_called;
    uint32_t level_end_flags;   // the global script flags when the level ended
};
#pragma pack(pop)

static_assert(sizeof(InventoryItem) == 36);
static_assert(offsetof(InventoryItem, target_x) == 24);
static_assert(offsetof(InventoryItem, zero) == 32);
static_assert(sizeof(PlayerStats) == 239);
static_assert(offsetof(PlayerStats, items) == 8);
static_assert(offsetof(PlayerStats, item_count) == 188);
static_assert(offsetof(PlayerStats, selected) == 192);
static_assert(offsetof(PlayerStats, weapon) == 196);
static_assert(offsetof(PlayerStats, requested_weapon) == 197);
static_assert(offsetof(PlayerStats, rounds) == 198);
static_assert(offsetof(PlayerStats, switch_timer) == 199);
static_assert(offsetof(PlayerStats, ammo) == 203);
static_assert(offsetof(PlayerStats, deaths) == 227);
static_assert(offsetof(PlayerStats, air_strike_called) == 231);
static_assert(offsetof(PlayerStats, level_end_flags) == 235);

// The game's one PlayerStats record, in the game address space (zeroed when
// first asked for).
PlayerStats* player_stats_record();

// Hooks of the start-up and of leave_level; they have nothing to do.
void init_pickups();
void exit_pickups();

// Binds the item-picture list "PICKUPS" of the current bundle (level load,
// free fall).
void load_pickup_pictures();

// Removes the inventory entry at the index; later entries slide down a slot.
void remove_inventory_item(int index);
// The item keys of the frame (use, next, previous, the number keys).
void handle_inventory_keys();
// Takes the pick-ups the hero touched this frame.
void collect_touched_pickups();
// Throws the selected inventory item.
void throw_inventory_item();
// The inventory bar over the view, once a frame (level drawing).
void draw_inventory_bar();
