/*
 * Pins the byte layout of Arena and Hotspot: the total sizes, then rows of field, offset and
 * width. The Arena's rows follow one another without a gap, so a field that is added or widened
 * moves all those behind it. For example, script_alien ends at 280 + 814 = 1094, where box_min
 * starts.
 */
#include "main/level/arena.h"
#include "tests/support/record_layout.h"

#define ROW(f, o, w) LAYOUT_ROW(Arena, f, o, w)

TEST(ArenaRecord, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(sizeof(Arena), 1126u);
    expect_layout<Arena>({
        ROW(name, 0, 8), ROW(spare, 8, 4), ROW(vertex_count, 12, 4),
        ROW(triangle_count, 16, 4), ROW(node_count, 20, 4), ROW(face_name_count, 24, 4),
        ROW(face_names, 28, 4), ROW(face_materials, 32, 4), ROW(vertices, 36, 4),
        ROW(triangles, 40, 4), ROW(nodes, 44, 4), ROW(node_data, 48, 4),
        ROW(screen_vertices, 52, 4), ROW(hotspot_count, 56, 4), ROW(hotspots, 60, 4),
        ROW(palette, 64, 4), ROW(flags, 68, 4), ROW(script_vars, 72, 16),
        ROW(script_flags, 88, 4), ROW(chunks, 92, 12), ROW(aliens, 104, 4),
        ROW(part_hit_flags, 108, 16), ROW(part_script_kinds, 124, 16),
        ROW(part_scripts, 140, 64), ROW(part_damage, 204, 64), ROW(non_solid_parts, 268, 4),
        ROW(hidden_parts, 272, 4), ROW(pending_hide_parts, 276, 4),
        ROW(script_alien, 280, 814), ROW(box_min, 1094, 12), ROW(box_max, 1106, 12),
        ROW(fans, 1118, 4), ROW(camera_pitch, 1122, 4),
    });
}

// Offsets inside the embedded alien are added to its own start at 280, so script_pos is expected
// at 544.
TEST(ArenaRecord, EmbeddedScriptAlienFieldsLandInsideTheArena) {
    expect_fields<Arena>({
        ROW(script_alien.script_pos, 280 + 264, 4),
        ROW(script_alien.position, 280 + 16, 12),
        ROW(chunks.first, 92, 4), ROW(chunks.last, 96, 4), ROW(chunks.owner, 100, 4),
    });
}

// The box overlaps position and name: its 24 bytes from 12 cover both, so writing one overwrites
// the other.
TEST(HotspotRecord, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(sizeof(Hotspot), 36u);
    expect_layout<Hotspot>({
        LAYOUT_ROW(Hotspot, type, 0, 4),
        LAYOUT_ROW(Hotspot, value, 4, 4),
        LAYOUT_ROW(Hotspot, kind, 8, 4),
        LAYOUT_ROW(Hotspot, box, 12, 24),
        LAYOUT_ROW(Hotspot, position, 12, 12),
        LAYOUT_ROW(Hotspot, name, 24, 12),
    });
}
