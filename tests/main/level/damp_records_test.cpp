/*
 * Pins the byte layout of two records, then looks at how single fields of the first lie in memory.
 * The layout tests pass rows of field, offset and width to a shared helper. The other tests start
 * from a zeroed record, set one field, copy the record into a byte array and look at bytes by
 * their fixed offsets. Those offsets are the ones in the rows, so moving a field means changing
 * both.
 */
#include "main/level/damp.h"
#include "tests/support/record_layout.h"

// Binds the record type, so a row below needs only the field, its offset and its width in bytes.
#define ROW(f, o, w) LAYOUT_ROW(Damp, f, o, w)

TEST(DampRecord, FieldsSitAtTheirOffsets) {
    // The last row starts at 720 and is 4 wide, which gives 724, so the record has no padding at
    // its end.
    EXPECT_EQ(sizeof(Damp), 724u);
    // The rows run in memory order and leave no gap: each offset is the one before plus its width,
    // as with screen at 24, 24 wide, and heading at 48. Widening a field therefore shifts every
    // row after it and the total size.
    expect_layout<Damp>({
        ROW(position, 0, 12), ROW(prev_position, 12, 12), ROW(screen, 24, 24),
        ROW(heading, 48, 4), ROW(box, 52, 24), ROW(current_arena, 76, 4),
        ROW(sprite_x, 80, 4), ROW(sprite_y, 84, 4), ROW(ground_flags, 88, 1),
        ROW(unused0, 89, 3), ROW(floor_height, 92, 4), ROW(feet_height, 96, 4),
        ROW(found_floor_object, 100, 4), ROW(found_floor_part_mask, 104, 4),
        ROW(aliens_active, 108, 4), ROW(gravity_on, 112, 4), ROW(collision_on, 116, 4),
        ROW(player_firing, 120, 4), ROW(vertical_speed, 124, 4), ROW(hanging, 128, 4),
        ROW(gliding, 132, 4), ROW(air_time, 136, 4), ROW(jumping, 140, 4),
        ROW(jump_boost, 144, 4), ROW(jump_latch, 148, 4), ROW(turn_counter, 152, 4),
        ROW(takeoff_latch, 156, 4), ROW(sniper_mode, 160, 4), ROW(scope_phase, 164, 4),
        ROW(secondary_arena, 168, 4), ROW(secondary_active, 172, 4),
        ROW(anim_state, 176, 4), ROW(drawn_state, 180, 4), ROW(anim_frame, 184, 4),
        ROW(run_frame, 188, 4), ROW(anim_priority, 192, 4), ROW(run_direction, 196, 4),
        ROW(forward_input, 200, 4), ROW(crosshair_hit, 204, 4), ROW(scope_words, 208, 12),
        ROW(crosshair_alien, 220, 4), ROW(zoom_limit, 224, 4), ROW(frame_counter, 228, 4),
        ROW(shake, 232, 4), ROW(shake_x, 236, 4), ROW(shake_old_x, 240, 4),
        ROW(shake_y, 244, 4), ROW(shake_old_y, 248, 4), ROW(scope_shake, 252, 8),
        ROW(always_zero, 260, 4), ROW(unused1, 264, 4), ROW(dev_boxes, 268, 4),
        ROW(refire_counter, 272, 4), ROW(music, 276, 8), ROW(music_volume, 284, 4),
        ROW(fading_music, 288, 8), ROW(fading_volume, 296, 4), ROW(alert_counter, 300, 4),
        ROW(remove_countdown, 304, 4), ROW(overlay_owner, 308, 4),
        ROW(sprite_offset, 312, 4), ROW(run_lock, 316, 4), ROW(overlay_streaming, 320, 4),
        ROW(corridor_pending, 324, 4), ROW(drawing_insets, 328, 4),
        ROW(forward_speed, 332, 4), ROW(side_speed, 336, 4), ROW(turn_rate, 340, 4),
        ROW(zoom_speed, 344, 4), ROW(look_offset, 348, 4), ROW(hit_stun, 352, 4),
        ROW(last_current_arena, 356, 4), ROW(last_secondary_arena, 360, 4),
        ROW(music_streaming, 364, 4), ROW(music_arena, 368, 4), ROW(music_names, 372, 24),
        ROW(global_vars, 396, 16), ROW(global_flags, 412, 4), ROW(level_ending, 416, 4),
        ROW(lifted_off, 420, 4), ROW(flash_a, 424, 4), ROW(flash_a_applied, 428, 4),
        ROW(damage_flash, 432, 4), ROW(damage_flash_applied, 436, 4),
        ROW(camera_distance, 440, 4), ROW(camera_height, 444, 4),
        ROW(pixels_per_unit, 448, 4), ROW(floor_object, 452, 4),
        ROW(floor_part_mask, 456, 4), ROW(carried, 460, 4), ROW(level_colour_count, 464, 4),
        ROW(overlay_sounds, 468, 64), ROW(invulnerable_time, 532, 4), ROW(aim_valid, 536, 4),
        ROW(aim_point, 540, 12), ROW(sliding, 552, 4), ROW(safe_fall, 556, 4),
        ROW(slide_velocity, 560, 8), ROW(slide_max_speed, 568, 4), ROW(slide_normal, 572, 12),
        ROW(knockback, 584, 8), ROW(player_floor, 592, 4), ROW(floor_node, 596, 4),
        ROW(item_use_restricted, 600, 4), ROW(bombs_updated, 604, 4),
        ROW(decoy_item, 608, 4), ROW(remote_bomb, 612, 4), ROW(ridden_heading, 616, 4),
        ROW(touched_alien, 620, 4), ROW(held_alien, 624, 4), ROW(ride_flags, 628, 4),
        ROW(scope_faded, 632, 4), ROW(level_stats, 636, 28), ROW(scope_scale, 664, 8),
        ROW(camera_character, 672, 4), ROW(bombs_ready, 676, 4), ROW(bomb_reload, 680, 4),
        ROW(wreck_clones, 684, 4), ROW(typed_word_flags, 688, 4),
        ROW(health_bar_timer, 692, 4), ROW(health_bar_alien, 696, 4),
        ROW(dying_countdown, 700, 4), ROW(teleport_request, 704, 4),
        ROW(teleport_point, 708, 12), ROW(teleport_heading, 720, 4),
    });
}

TEST(DampRecord, TeleportRequestKeepsItsSentinelsRaw) {
    Damp d{};
    // The sentinel goes in through raw as a plain number, not as the address of an arena.
    d.teleport_request = ref32<Arena>::raw(TELEPORT_END_LEVEL);
    uint8_t bytes[sizeof d];
    memcpy(bytes, &d, sizeof d);
    // Bytes 704 to 707 are the whole teleport_request field. All four are 0xFF, so the check holds
    // in either byte order.
    for (int i = 704; i < 708; i++) EXPECT_EQ(bytes[i], 0xFF);
    EXPECT_EQ(d.teleport_request.raw(), TELEPORT_END_LEVEL);
    d.teleport_request = ref32<Arena>::raw(TELEPORT_NONE);
    // The none sentinel must test false, so a plain truth test of the field tells that no teleport
    // is asked for.
    EXPECT_FALSE(d.teleport_request);
}

TEST(DampRecord, RideFlagsSpreadOverTheirBytes) {
    // byte 628 hit and aim bits, 629 the snowboard's ground bit, 630 the kind
    struct Case { uint32_t flags; uint8_t kind; };
    // The ride flags are one 32-bit word at 628, and on a little-endian machine byte 630 holds its
    // bits 16 to 23. The kinds 1, 2 and 4 are thus the word's bits 16, 17 and 18, one bit for each
    // kind.
    for (Case c : {Case{RIDE_VEHICLE, 1}, Case{RIDE_SNOWBOARD, 2}, Case{RIDE_BOMB, 4}}) {
        Damp d{};
        d.ride_flags = c.flags;
        uint8_t bytes[sizeof d];
        memcpy(bytes, &d, sizeof d);
        EXPECT_EQ(bytes[630], c.kind);
        // Bits 24 to 31 stay clear for all three kinds.
        EXPECT_EQ(bytes[631], 0);
    }
}

// Two fields of four bytes, the state first. The rows are spelled out in full because the short
// macro above is tied to the other record.
TEST(AnimRequestRecord, StateThenPriority) {
    expect_layout<AnimRequest>({
        LAYOUT_ROW(AnimRequest, state, 0, 4),
        LAYOUT_ROW(AnimRequest, priority, 4, 4),
    });
}
