/*
 * Pins the byte layout of the Bullet record, its total size and the offset and width of the listed
 * fields, so that a member moved or resized fails here.
 */
#include "main/level/weapons.h"
#include "tests/support/record_layout.h"

#define ROW(f, o, w) LAYOUT_ROW(Bullet, f, o, w)

TEST(BulletRecord, FieldsSitAtTheirOffsets) {
    // The last row ends at 249 + 3 = 252, the whole size. target_part_index and path share the
    // word at 224.
    EXPECT_EQ(sizeof(Bullet), 252u);
    expect_layout<Bullet>({
        ROW(state, 0, 4), ROW(heading, 4, 4), ROW(pitch, 8, 4), ROW(roll, 12, 4),
        ROW(life, 16, 4), ROW(linger, 20, 4), ROW(arena, 24, 4), ROW(type, 28, 4),
        ROW(position, 32, 12), ROW(screen_rect, 44, 16), ROW(depth_range, 60, 8),
        ROW(view_matrix, 68, 48), ROW(world_matrix, 116, 48), ROW(world_box, 164, 24),
        ROW(inset_distance, 188, 4), ROW(inset_eye, 192, 12), ROW(inset_zoom, 204, 4),
        ROW(flight_kind, 208, 4), ROW(flight, 212, 4), ROW(target, 216, 4),
        ROW(target_part, 220, 4), ROW(target_part_index, 224, 4), ROW(path, 224, 4),
        ROW(speed, 228, 4), ROW(turn_rate, 232, 4), ROW(reserved0, 236, 4),
        ROW(vertical_speed, 240, 4), ROW(anim_counter, 244, 4), ROW(flags, 248, 1),
        ROW(reserved1, 249, 3),
    });
}
