// The level data, script file, object description and frame list writers
// against bytes laid out by hand from the formats' tables.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/zefdata/cmi.h"
#include "tools/zefdata/dti.h"
#include "tools/zefdata/object.h"
#include "tools/zefdata/rle.h"

namespace {

// Reads a little-endian word without a bounds check, so tests assert the size first or read where
// the layout is known. Each byte is widened before its shift, since a top byte of 0x80 or more
// would not fit a signed int.
uint32_t u32_at(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
float f32_at(const Bytes& b, size_t at) {
    // The bits are copied, not converted: 0x3F800000 becomes 1.0, not a large number.
    uint32_t v = u32_at(b, at);
    float f;
    memcpy(&f, &v, 4);
    return f;
}
// Takes at most 16 characters; the rest of the field stays zero, and a name of exactly 16 has no
// terminator.
Bytes name16(const char* s) {
    Bytes b(16, 0);
    memcpy(b.data(), s, strlen(s));
    return b;
}
// Braced byte lists pick this overload and ready-made vectors the next one, so expected bytes can
// mix both.
void append(Bytes& b, std::initializer_list<uint8_t> v) { b.insert(b.end(), v); }
void append(Bytes& b, const Bytes& v) { b.insert(b.end(), v.begin(), v.end()); }

}  // namespace

TEST(CmiWriter, DirectoriesThenScriptsModelsAndArenaRecords) {
    CmiFile f;
    f.hotspot_scripts = {"R1$G_1"};
    f.types = {{"AB", Bytes{1, 0, 0, 0, 9}}, {"OV", {}}};
    f.entry_scripts = {};
    f.arenas = {{"R1", {"M1", ""}, true, ""}};
    Bytes got = cmi_image("TRAVERSE\\LEVEL1\\LEVEL1.CMI", f);
    Bytes want = name16("LEVEL1.CMI");
    // Directory 1 at 16: one entry, "R1$G_1" with its zero (7 bytes).
    append(want, {1, 0, 0, 0, 7, 'R', '1', '$', 'G', '_', '1', 0, 0, 0, 0, 0});
    // Directory 2: "AB" to its model block, "OV" an overlay type (offset 0).
    append(want, {2, 0, 0, 0, 3, 'A', 'B', 0, 0, 0, 0, 0, 3, 'O', 'V', 0, 0, 0, 0, 0});
    append(want, {0, 0, 0, 0});                          // directory 3
    append(want, {1, 0, 0, 0, 3, 'R', '1', 0, 0, 0, 0, 0});  // directory 4
    // Targets are noted as the expected bytes grow, while the offset fields above still hold zero;
    // they are filled in once every position is known. Here the script lands at 68, the model at
    // 69, the arena record at 74 and the arena script at 84.
    size_t script = want.size();
    append(want, {0xFF});
    size_t model = want.size();
    append(want, {1, 0, 0, 0, 9});
    size_t record = want.size();
    // Each model name has a length byte that counts its zero, so "M1" gives 3 and the empty name
    // 1. The script offset follows at byte 6.
    append(want, {3, 'M', '1', 0, 1, 0, 0, 0, 0, 0});
    size_t arena_script = want.size();
    append(want, {0xFF});
    ASSERT_EQ(got.size(), want.size());
    // The offsets, patched into the hand-made bytes.
    auto set = [&](size_t at, size_t v) {
        for (int i = 0; i < 4; i++) want[at + i] = uint8_t(v >> (8 * i));
    };
    set(16 + 4 + 8, script);
    set(16 + 16 + 4 + 4, model);
    set(16 + 16 + 24 + 4 + 4, record);
    set(record + 6, arena_script);
    EXPECT_EQ(got, want);
    // The file form puts the image length in front. The shorter name changes nothing, as its field
    // is always 16 bytes.
    EXPECT_EQ(u32_at(cmi_file("X.CMI", f), 0), uint32_t(got.size()));
}

TEST(DtiWriter, HeaderSectionsAndHotspotsAtTheirOffsets) {
    DtiLevel l;
    l.start_arena = 1;
    l.start[0] = 10;
    l.heading = 90;
    l.sky_width = 2;
    l.sky_height = 1;
    l.ramps[3][3] = 128;
    l.teleports = {{7, 1, 1, 2, 3, 45}};
    const float lo[3] = {0, 1, 2}, hi[3] = {3, 4, 5};
    l.arenas = {{"ROOM1", 0, 12.5f, {dti_box_hotspot(6, 1001, 4, lo, hi)}},
                {"C1", 0, 0, {dti_point_hotspot(2, 3, lo, "GUARD")}}};
    l.level_colours = 100;
    l.palette = {1, 2, 3};
    l.sky_pixels = Bytes(6, 9);
    DtiOffsets o;
    Bytes b = dti_image("LEVEL1.DTI", l, &o);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 16), name16("LEVEL1.DTI"));
    // The 16-byte name and five four-byte section offsets come first.
    EXPECT_EQ(o.start, 36u);
    // The start section is 52 bytes of fields and a 4 by 4 table of ramp words, 52 + 64 = 116.
    // Entry [3][3] is therefore at 52 + 48 + 12.
    EXPECT_EQ(o.teleports, 36u + 116u);
    EXPECT_EQ(o.arenas, o.teleports + 4 + 24);
    // A count, two 16-byte arena entries, then for each arena a hotspot count and one 36-byte
    // hotspot.
    EXPECT_EQ(o.palette, o.arenas + 4 + 2 * 16 + 2 * (4 + 36));
    EXPECT_EQ(o.sky, o.palette + 4 + 768);
    EXPECT_EQ(b.size(), o.sky + 6u);
    for (int i = 0; i < 5; i++) EXPECT_EQ(u32_at(b, 16 + 4 * i), (&o.start)[i]);
    EXPECT_EQ(u32_at(b, o.start), 1u);
    EXPECT_EQ(f32_at(b, o.start + 4), 10.0f);
    EXPECT_EQ(f32_at(b, o.start + 16), 90.0f);
    EXPECT_EQ(u32_at(b, o.start + 36), 2u);
    EXPECT_EQ(u32_at(b, o.start + 40), 1u);
    EXPECT_EQ(u32_at(b, o.start + 52 + 48 + 12), 128u);
    EXPECT_EQ(u32_at(b, o.teleports), 1u);
    EXPECT_EQ(u32_at(b, o.teleports + 4), 7u);
    EXPECT_EQ(f32_at(b, o.teleports + 4 + 20), 45.0f);
    EXPECT_EQ(u32_at(b, o.arenas), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[o.arenas + 4])), "ROOM1");
    uint32_t list0 = u32_at(b, o.arenas + 4 + 8), list1 = u32_at(b, o.arenas + 20 + 8);
    EXPECT_EQ(f32_at(b, o.arenas + 4 + 12), 12.5f);
    // The hotspot lists start after both arena entries, in arena order; the offsets count from the
    // image start.
    EXPECT_EQ(list0, o.arenas + 4 + 32);
    EXPECT_EQ(list1, list0 + 4 + 36);
    // A connection: type, 1000 + number, kind, box.
    EXPECT_EQ(u32_at(b, list0), 1u);
    EXPECT_EQ(u32_at(b, list0 + 4), 6u);
    EXPECT_EQ(u32_at(b, list0 + 8), 1001u);
    EXPECT_EQ(u32_at(b, list0 + 12), 4u);
    // The box follows the three words of the hotspot as six floats, so byte 20 of it is the last
    // one, the upper z.
    EXPECT_EQ(f32_at(b, list0 + 16 + 20), 5.0f);
    // A generator: the point and its 12-byte name at hotspot byte 24.
    EXPECT_EQ(f32_at(b, list1 + 4 + 16), 1.0f);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[list1 + 4 + 24])), "GUARD");
    EXPECT_EQ(u32_at(b, o.palette), 100u);
    EXPECT_EQ(b[o.palette + 4 + 2], 3);
    // The level gives only three palette bytes; the writer fills the section up to 768 with zeros.
    EXPECT_EQ(b[o.palette + 4 + 767], 0);
}

TEST(ObjectWriter, ShortAndFullForms) {
    ObjectDesc d;
    d.face_names = {"SKIN"};
    ObjectPart p;
    p.name = "XG1_BODY";
    p.pivot = {1, 2, 3};
    p.vertices = {{4, 5, 6}};
    MeshTriangle t;
    t.code = -7;
    p.triangles = {t};
    d.parts = {p};
    d.ref_points = {{8, 9, 10}};
    Bytes s = object_description(d, false);
    Bytes want;
    append(want, {1, 0, 0, 0});
    Bytes name(16, 0);
    memcpy(name.data(), "SKIN", 4);
    append(want, name);
    append(want, {1, 0, 0, 0});  // one vertex
    Bytes vertex(12);
    for (int i = 0; i < 3; i++) {
        float v = 4.0f + i;
        memcpy(&vertex[4 * i], &v, 4);
    }
    append(want, vertex);
    append(want, {1, 0, 0, 0});
    Bytes tri(36, 0);
    // The code follows three 16-bit vertex indices, so it sits at byte 6; -7 is 0xFFF9, low byte
    // first.
    tri[6] = 0xF9;
    tri[7] = 0xFF;
    append(want, tri);
    append(want, Bytes(24, 0));
    append(want, {1, 0, 0, 0});
    // A position is kept rather than a pointer, because appending may move the vector's storage.
    size_t ref = want.size();
    append(want, Bytes(12, 0));
    float r = 8;
    memcpy(&want[ref], &r, 4);
    r = 9;
    memcpy(&want[ref + 4], &r, 4);
    r = 10;
    memcpy(&want[ref + 8], &r, 4);
    EXPECT_EQ(s, want);

    Bytes full = object_description(d, true);
    // The full form adds the part count, the part's name and pivot and 24
    // bytes after its triangles.
    ASSERT_EQ(full.size(), s.size() + 4 + 24 + 24);
    // The part count comes after the face count and one 16-byte face name. The part's name takes
    // 12 bytes from 24, its pivot 12 from 36, and the vertex count is then at 48.
    EXPECT_EQ(u32_at(full, 20), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&full[24])), "XG1_BODY");
    EXPECT_EQ(f32_at(full, 36), 1.0f);
    EXPECT_EQ(u32_at(full, 48), 1u);
    Bytes block = object_model_block(d, true);
    // The model block is the same description behind one more word.
    EXPECT_EQ(u32_at(block, 0), 1u);
    EXPECT_EQ(Bytes(block.begin() + 4, block.end()), full);
}

TEST(ObjectWriter, BoxPartHasEightCornersAndTwelveTriangles) {
    ObjectPart p = box_part("BOX", {0, 0, 0}, {1, 2, 3}, -5);
    ASSERT_EQ(p.vertices.size(), 8u);
    // Two triangles for each of the six sides, sharing the eight corners.
    ASSERT_EQ(p.triangles.size(), 12u);
    EXPECT_EQ(p.vertices[7].z, 3.0f);
    for (const MeshTriangle& t : p.triangles) {
        EXPECT_EQ(t.code, -5);
        for (uint16_t v : t.v) EXPECT_LT(v, 8);
    }
}

TEST(FrameListWriter, CountThenOffsetsFromTheListStart) {
    std::vector<uint8_t> a(10, 1), b(3, 2);
    std::vector<uint8_t> l = write_frame_list({a, b});
    // The first frame starts after the count and two offsets, at 12, and the second at 12 + 10 =
    // 22: frames are packed without padding.
    std::vector<uint8_t> want = {2, 0, 0, 0, 12, 0, 0, 0, 22, 0, 0, 0};
    want.insert(want.end(), a.begin(), a.end());
    want.insert(want.end(), b.begin(), b.end());
    EXPECT_EQ(l, want);
}
