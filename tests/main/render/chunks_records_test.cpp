/*
 * Pins the byte layout of the chunk record, the arena's list head and the stored call-backs. The
 * tables give offset and width of each field, so a change of type, order or packing fails here
 * before it shows in the effects. The common fields frame an area of 250 bytes that the kinds of
 * chunk share, each with its own fields.
 */
#include "main/render/chunks.h"
#include "tests/support/record_layout.h"

#define ROW(f, o, w) LAYOUT_ROW(Chunk, f, o, w)

TEST(ChunkRecord, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(sizeof(Chunk), 426u);
    // The rows follow each other without gaps: each offset is the one before plus its width, up to
    // 422 + 4 = 426. That is no multiple of 4, so the record must stay packed; links and
    // call-backs take 4 bytes each.
    expect_layout<Chunk>({
        ROW(next, 0, 4), ROW(prev, 4, 4), ROW(section, 8, 4), ROW(update, 12, 4),
        ROW(draw, 16, 4), ROW(matrix, 20, 48), ROW(spin, 68, 48), ROW(box_min, 116, 12),
        ROW(box_max, 128, 12), ROW(kind_area, 140, 250), ROW(flags, 390, 4),
        ROW(velocity, 394, 12), ROW(life, 406, 4), ROW(priority, 410, 4),
        ROW(spark_countdown, 414, 4), ROW(spark_interval, 418, 4),
        ROW(pending_section, 422, 4),
    });
}

// Fields of the kinds; offsets are from the start of the chunk.
TEST(ChunkRecord, KindAreaOfEachKind) {
    // The kinds overlap, so only the fields of a chunk's own kind may be read: sprite.popped and
    // the attached sprite's owner share offset 168, and the spiral's fields lie over the spin
    // matrix. A triangle takes 36 bytes, so the third starts at 150 + 72 = 222. The mesh vertices
    // end at 342 + 48 = 390, just where flags begins.
    expect_fields<Chunk>({
        ROW(spiral_centre, 68, 12), ROW(spiral_angle, 80, 4), ROW(spiral_phase, 84, 4),
        ROW(mesh.triangle_count, 140, 4), ROW(mesh.vertex_count, 144, 4),
        ROW(mesh.base_colour, 148, 1), ROW(mesh.colour_range, 149, 1),
        ROW(mesh.triangles, 150, 144), ROW(mesh.normals, 294, 48),
        ROW(mesh.vertices, 342, 48),
        // the shard's table: first word of the third triangle slot
        ROW(shard.materials, 222, 4),
        ROW(piece.part_count, 140, 4), ROW(piece.materials, 144, 4), ROW(piece.part, 148, 4),
        ROW(sprite.texels, 140, 4), ROW(sprite.material, 140, 4), ROW(sprite.width, 144, 4),
        ROW(sprite.height, 148, 4), ROW(sprite.frame_size, 152, 4),
        ROW(sprite.frame_count, 156, 4), ROW(sprite.size, 160, 4),
        ROW(sprite.frame_rate, 164, 4), ROW(sprite.popped, 168, 4),
        ROW(sprite.attached.owner, 168, 4), ROW(sprite.attached.point_a, 172, 4),
        ROW(sprite.attached.point_b, 176, 4), ROW(sprite.attached.spark_chance, 180, 4),
        ROW(sprite.attached.spark_jitter, 184, 12), ROW(sprite.attached.spark_timer, 196, 4),
        ROW(trail.trail, 140, 4), ROW(trail.target, 144, 4), ROW(trail.shape, 148, 92),
        ROW(trail.shape_vertices, 240, 24),
    });
}

// arena_chunks hands out the list head as a Chunk, and alloc_chunk takes it as an anchor. That
// works only while the links and the owner lie where a chunk has next, prev and section.
TEST(ChunkRecord, ArenaListSentinelMatchesTheChunkLinks) {
    expect_layout<ChunkList>({
        LAYOUT_ROW(ChunkList, first, 0, 4),
        LAYOUT_ROW(ChunkList, last, 4, 4),
        LAYOUT_ROW(ChunkList, owner, 8, 4),
    });
    EXPECT_EQ(offsetof(ChunkList, first), offsetof(Chunk, next));
    EXPECT_EQ(offsetof(ChunkList, last), offsetof(Chunk, prev));
    EXPECT_EQ(offsetof(ChunkList, owner), offsetof(Chunk, section));
}

static int stub_update(Chunk*) { return 1; }

TEST(ChunkRecord, CallBacksAreStoredAsIds) {
    Chunk c{};
    c.update = cb32<ChunkUpdateFn>::of(stub_update);
    // Index 0 is the empty call-back, as the untouched draw of the zeroed chunk shows, so a stored
    // function must get another.
    EXPECT_NE(c.update.index, 0u);
    EXPECT_LT(c.update.index, CB32_MAX);
    EXPECT_EQ(c.update(&c), 1);
    EXPECT_FALSE(c.draw);
}
