/*
 * Pins the byte offset and size of the fields in the player's stats and in the inventory entries
 * nested in them. Each row gives a field, its offset and its size, and the rows follow on without
 * gaps, so a field added, resized or moved shows up as a mismatch.
 */
#include "main/level/pickups.h"
#include "tests/support/record_layout.h"

TEST(PlayerStatsRecord, FieldsSitAtTheirOffsets) {
    // 235 + 4 = 239, not a multiple of 4: the record is packed, and the fields from switch_timer
    // on sit at odd offsets.
    EXPECT_EQ(sizeof(PlayerStats), 239u);
    expect_layout<PlayerStats>({
        LAYOUT_ROW(PlayerStats, health, 0, 4),
        LAYOUT_ROW(PlayerStats, bar_timer, 4, 4),
        LAYOUT_ROW(PlayerStats, items, 8, 180),
        LAYOUT_ROW(PlayerStats, item_count, 188, 4),
        LAYOUT_ROW(PlayerStats, selected, 192, 4),
        LAYOUT_ROW(PlayerStats, weapon, 196, 1),
        LAYOUT_ROW(PlayerStats, requested_weapon, 197, 1),
        LAYOUT_ROW(PlayerStats, rounds, 198, 1),
        LAYOUT_ROW(PlayerStats, switch_timer, 199, 4),
        LAYOUT_ROW(PlayerStats, ammo, 203, 24),
        LAYOUT_ROW(PlayerStats, deaths, 227, 4),
        LAYOUT_ROW(PlayerStats, air_strike_called, 231, 4),
        LAYOUT_ROW(PlayerStats, level_end_flags, 235, 4),
    });
    // Elements inside the arrays: the fifth entry's last field is at 184 and ends at 188, where
    // item_count begins.
    expect_fields<PlayerStats>({
        LAYOUT_ROW(PlayerStats, items[4].zero, 8 + 4 * 36 + 32, 4),
        LAYOUT_ROW(PlayerStats, ammo[0], 203, 4),  // the gatling's bullets
        LAYOUT_ROW(PlayerStats, ammo[5], 223, 4),  // SW_BONES
    });
}

TEST(InventoryItemRecord, FieldsSitAtTheirOffsets) {
    // Nine fields of 4 bytes; five such entries fill the 180 bytes of items.
    EXPECT_EQ(sizeof(InventoryItem), 36u);
    expect_layout<InventoryItem>({
        LAYOUT_ROW(InventoryItem, code, 0, 4),
        LAYOUT_ROW(InventoryItem, count, 4, 4),
        LAYOUT_ROW(InventoryItem, x, 8, 4),
        LAYOUT_ROW(InventoryItem, y, 12, 4),
        LAYOUT_ROW(InventoryItem, speed_x, 16, 4),
        LAYOUT_ROW(InventoryItem, speed_y, 20, 4),
        LAYOUT_ROW(InventoryItem, target_x, 24, 4),
        LAYOUT_ROW(InventoryItem, target_y, 28, 4),
        LAYOUT_ROW(InventoryItem, zero, 32, 4),
    });
}
