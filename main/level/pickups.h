// The hero's lasting possessions, PlayerStats, with the inventory bar.
// The save file stores PlayerStats whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include "main/app/viewbuf.h"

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

// 1 when a PlayerStats read from a save holds what the game can use:
// health 0..150, 0..5 entries of codes 1..9, the selection below
// max(entries, 1), weapons 0..5, rounds 0..3.
int check_player_stats(const PlayerStats* s);

// Hooks of the start-up and of leave_level; they have nothing to do.
void init_pickups();
void exit_pickups();

// ---- the tables ----
constexpr int PICKUP_KINDS = 12;
constexpr int ITEM_KINDS = 9;
// Item codes.
constexpr int32_t ITEM_DUMMY = 1;
constexpr int32_t ITEM_INTER = 2;
constexpr int32_t ITEM_HBOMB = 5;
constexpr int32_t ITEM_GATT = 6;
constexpr int32_t ITEM_SEAL = 8;
constexpr int32_t ITEM_SBONE = 9;
// Pick-up names of indexes 0..11, and what each gives.
extern const char* const PICKUP_NAMES[PICKUP_KINDS];
extern const int32_t PICKUP_AMOUNTS[PICKUP_KINDS];
// Item names of codes 1..9 (index code - 1).
extern const char* const ITEM_NAMES[ITEM_KINDS];
// By skill 0..2, index code - 1: the bombs of SW_HBOMB, the gatling's bullets.
extern const int32_t ITEM_AMOUNTS[3][ITEM_KINDS];
// The "PICKUPS" frame list of the current bundle (frame c - 1 the picture of
// item code c), or null before it is bound.
extern const uint8_t* pickup_pictures;
// Its frame for an item code; null outside the list.
const RleSprite* pickup_picture(int32_t code);

// Binds the item-picture list "PICKUPS" of the current bundle (level load,
// free fall); a list whose offsets or frames leave the bundle is
// "Error in data in %s".
void load_pickup_pictures();

// ---- collection and the inventory ----
// Takes the one pick-up the hero moved through this frame.
void collect_touched_pickups();
// A weapon or health pick-up by index 0..11; others do nothing.
void collect_pickup(int index);
// An item by code 1..9 straight onto the bar; others do nothing.
void add_inventory_item(int32_t code);
// By pick-up name, then by item name; unknown names do nothing.
void collect_pickup_by_name(const char* name);
// Throws the selected item as a new alien.
void throw_inventory_item();
// Removes the entry at the index; later entries slide down a slot.
void remove_inventory_item(int index);
// Direct: the entry value (not the gatling); else steps by value, skipping
// the gatling.
void select_inventory_item(int value, int direct);
// Next, previous and the number keys.
void handle_inventory_keys();
// Moves an entry toward its slot.
void animate_inventory_item(InventoryItem* item);
// The bar over the view (level drawing, the free fall's drawing).
void draw_inventory_bar();
// The selected slot's highlight, one form per program: game_soft remaps the
// view's pixels, the hardware programs tint the screen.
void highlight_inventory_slot(int slot);
// Drops a cow on the nearest enemy ahead of the hero.
void drop_cow_on_target();
// The skill row of ITEM_AMOUNTS: a Skill outside 0..2 counts as the nearer end.
int item_skill();
