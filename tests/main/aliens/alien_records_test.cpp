/*
 * Pins the byte layout of the Alien record, so that a changed, moved or resized field fails a
 * test. One table of offsets and widths covers the whole record and a second covers the views that
 * overlap in its last 44 bytes. A third test writes the flags as one word and reads them back as
 * four bytes, which ties the flag constants to that layout. The tests share no state and can run
 * in any order.
 */
#include "main/aliens/alien.h"
#include "tests/support/record_layout.h"

// Fixes the record type, so a row needs only the field, its offset and its width in bytes; dotted
// names reach into the nested kind data.
#define ROW(f, o, w) LAYOUT_ROW(Alien, f, o, w)

TEST(AlienRecord, FieldsSitAtTheirOffsets) {
    // 814 is 770 + 44, the end of kind_data. It is not a multiple of four, so the record carries
    // no tail padding despite its four-byte fields.
    EXPECT_EQ(sizeof(Alien), 814u);
    // The rows run without gaps: each starts where the one before ends, as with gosub_ticks at 620
    // + 10 = 630 for target_a. The one exception is flag_word, which lies over flags at 328.
    // Widening or inserting a field therefore shifts all that follow. Links such as next and path
    // must stay four bytes wide, whatever the size of a native pointer.
    expect_layout<Alien>({
        ROW(next, 0, 4), ROW(type_index, 4, 2), ROW(in_use, 6, 1), ROW(lure_mode, 7, 1),
        ROW(hit_points, 8, 4), ROW(type, 12, 4), ROW(position, 16, 12),
        ROW(start_position, 28, 12), ROW(velocity, 40, 12), ROW(move_speed, 52, 4),
        ROW(speed_a, 56, 4), ROW(speed_b, 60, 4), ROW(speed_c, 64, 4), ROW(friction, 68, 4),
        ROW(gravity, 72, 4), ROW(heading, 76, 4), ROW(last_heading, 80, 4), ROW(spin, 84, 4),
        ROW(scale, 88, 4), ROW(hover_height, 92, 4), ROW(arena, 96, 4),
        ROW(screen_rect, 100, 16), ROW(depth_range, 116, 8), ROW(view_matrix, 124, 48),
        ROW(world_matrix, 172, 48), ROW(anim_time, 220, 4), ROW(anim_rate, 224, 4),
        ROW(anim_frame, 228, 2), ROW(path_stop, 230, 2), ROW(path_speed, 232, 4),
        ROW(path, 236, 4), ROW(path_time, 240, 4), ROW(path_offset, 244, 12),
        ROW(path_heading_offset, 256, 4), ROW(path_side_offset, 260, 4),
        ROW(script_pos, 264, 4), ROW(order_pos, 268, 4), ROW(death_script, 272, 4),
        ROW(anim, 276, 4), ROW(anim_stop, 280, 2), ROW(group_rank, 282, 1),
        ROW(obey_limit, 283, 1), ROW(settle_turns, 284, 2), ROW(move_mode, 286, 1),
        ROW(move_arg, 287, 1), ROW(move_target, 288, 12), ROW(waypoint, 300, 12),
        ROW(leader, 312, 4), ROW(pitch, 316, 4), ROW(anim_sound, 320, 4),
        ROW(anim_sound_frame, 324, 2), ROW(instance_id, 326, 2), ROW(flags, 328, 4),
        ROW(flag_word, 328, 4), ROW(contact, 332, 1), ROW(unused0, 333, 3),
        ROW(hit_effect, 336, 4), ROW(death_sound, 340, 4), ROW(voice, 344, 4),
        ROW(loop_sound, 348, 4), ROW(effects, 352, 32), ROW(last_position, 384, 12),
        ROW(measured_velocity, 396, 12), ROW(world_box, 408, 24), ROW(ref_points, 432, 96),
        ROW(hit_point, 528, 12), ROW(hit_part, 540, 1), ROW(hit_kind, 541, 1),
        ROW(hit_mark, 542, 1), ROW(hit_flag, 543, 1), ROW(hit_triangle, 544, 4),
        ROW(hit_heading, 548, 4), ROW(hit_pitch, 552, 4), ROW(wait_time, 556, 4),
        ROW(wait_resume, 560, 4), ROW(script_vars, 564, 16), ROW(script_flags, 580, 4),
        ROW(gosub_depth, 584, 4), ROW(gosub_return, 588, 16), ROW(gosub_restart, 604, 16),
        ROW(gosub_ticks, 620, 10), ROW(target_a, 630, 1), ROW(target_b, 631, 1),
        ROW(target, 632, 4), ROW(limit_box, 636, 24), ROW(push, 660, 12),
        ROW(detour_state, 672, 1), ROW(detour_count, 673, 1), ROW(max_hit_points, 674, 2),
        ROW(detour_data, 676, 12), ROW(floor, 688, 4), ROW(floor_plane, 692, 4),
        ROW(parent, 696, 4), ROW(pending_arena, 700, 4), ROW(hit_box_scale, 704, 4),
        ROW(blast_range, 708, 4), ROW(hidden_parts, 712, 4), ROW(kept_hidden_parts, 716, 4),
        ROW(line_colour, 720, 1), ROW(line_mask, 721, 1), ROW(lines, 722, 48),
        ROW(kind_data, 770, 44),
    });
}

// The special kinds share bytes 770..813.
TEST(AlienRecord, KindDataOfEachKind) {
    // Views that start at 770 overwrite one another, so a field is meaningful only while the alien
    // is used as that kind: setting door.open_radius also changes swing.heading_target and
    // easing.speed_behind, all at 782. The sprite fields start at 790, just past the pickup and
    // thrown fields, so they can be held together with either.
    expect_fields<Alien>({
        ROW(door.other_arena, 770, 4), ROW(door.open_anim, 774, 4),
        ROW(door.close_anim, 778, 4), ROW(door.open_radius, 782, 4),
        ROW(door.link_flags, 786, 4), ROW(door.sound_opened, 790, 4),
        ROW(door.sound_opening, 794, 4), ROW(door.sound_closed, 798, 4),
        ROW(door.sound_closing, 802, 4), ROW(door.lock_parts, 806, 4),
        ROW(door.frame_parts, 810, 4),
        ROW(swing.swing_speed, 770, 4), ROW(swing.rope_length, 774, 4),
        ROW(swing.swing_gain, 778, 4), ROW(swing.heading_target, 782, 4),
        ROW(roll.orientation, 770, 36), ROW(roll.roll_radius, 806, 4),
        ROW(pickup.countdown, 782, 4), ROW(pickup.parachute, 786, 4),
        ROW(thrown.item_counter, 770, 4), ROW(thrown.bombs_dropped, 774, 4),
        ROW(thrown.item_kind, 778, 4), ROW(thrown.countdown, 782, 4),
        ROW(named.part_prefix, 770, 4), ROW(named.digit_pos, 774, 4),
        ROW(named.part_value, 778, 4), ROW(named.part_hits, 782, 16),
        ROW(named.part_bars, 798, 16),
        ROW(sprite.width, 790, 4), ROW(sprite.depth, 794, 4), ROW(sprite.height, 798, 4),
        ROW(sprite.material, 802, 12),
        ROW(easing.ease_distance, 770, 4), ROW(easing.speed_ahead, 774, 4),
        ROW(easing.speed_band, 778, 4), ROW(easing.speed_behind, 782, 4),
        ROW(bomb.fall_target, 770, 4), ROW(bomb.fuse, 774, 4),
        ROW(flight.life, 770, 4), ROW(flight.elapsed, 774, 4),
    });
}

TEST(AlienRecord, FlagWordBitsLieInTheirBytes) {
    // Commands set the four flag bytes as one little-endian word.
    struct Case { uint32_t bit; int byte; uint8_t value; };
    // Each row gives the byte index and the value expected in it; ALIEN_DOOR, for instance, is
    // 0x10 in byte 2, which is 0x100000 in the word.
    const Case cases[] = {
        {ALIEN_HIDDEN, 0, 0x10}, {ALIEN_NOT_TARGET, 0, 0x20}, {ALIEN_STANDABLE, 1, 0x01},
        {ALIEN_THROWN, 1, 0x10}, {ALIEN_NAMED, 1, 0x20}, {ALIEN_DOOR, 2, 0x10},
        {ALIEN_PICKUP, 2, 0x20}, {ALIEN_FLIES_TO_PLAYER, 2, 0x04},
        {ALIEN_PATH_EASED, 3, 0x10}, {ALIEN_FALLING_BOMB, 3, 0x40},
    };
    for (const Case& c : cases) {
        // A fresh zeroed record per row keeps bits of the previous row out of the comparison.
        Alien a{};
        a.flag_word = c.bit;
        // All four bytes are compared, so a constant with a stray bit in another byte fails too.
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(a.flags[i], i == c.byte ? c.value : 0) << std::hex << c.bit;
    }
    // the word a pick-up gets when spawned from its hotspot
    Alien a{};
    a.flag_word = ALIEN_NO_SPIN | ALIEN_NOT_TARGET | ALIEN_MINOR | ALIEN_PICKUP;
    // ALIEN_PICKUP gives 0x200000 and ALIEN_NOT_TARGET 0x20; the other two flags supply the
    // remaining 0x880.
    EXPECT_EQ(a.flag_word, 0x2008A0u);
}
