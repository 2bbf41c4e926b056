// Mesh blocks written by zefdata (a built room and small hand-made meshes)
// through check_mesh and unpack_mesh: sections, relocation, and every kind
// of inconsistent byte the check must refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "main/level/arena.h"
#include "main/render/bsp.h"
#include "main/render/mesh.h"
#include "main/render/vertex.h"
#include "platform/space.h"
#include "tests/main/app/applog.h"
#include "tools/zefdata/mesh.h"
#include "tools/zefdata/room.h"

namespace {

// The bytes copied into the game space, where references can point.
struct SpaceBytes {
    uint8_t* p;
    uint32_t size;
    // The spare byte keeps the allocation from being empty for an empty block; size stays the
    // length of the bytes. Unpacking writes references into this copy, so the pointers in a
    // MeshInfo hold only while this object lives.
    explicit SpaceBytes(const Bytes& b) : p(static_cast<uint8_t*>(space_alloc(b.size() + 1))), size(uint32_t(b.size())) {
        memcpy(p, b.data(), b.size());
    }
    ~SpaceBytes() { space_free(p); }
};

// Two nodes (root and its positive child), one triangle each side, three names.
MeshDesc small_mesh() {
    MeshDesc m;
    m.face_names = {"A", "B", "C"};
    MeshNode root;
    root.plane[0] = 1;
    root.positive = 1;
    root.above_first = 0, root.above_count = 1;
    root.below_first = 1, root.below_count = 1;
    // List values are byte offsets into the data area until unpacking turns them into references.
    root.list[0] = 0, root.list[1] = 4;
    MeshNode leaf;
    // An empty range may start at 2, the triangle count, but not at 3.
    leaf.above_first = 2, leaf.above_count = 0;
    leaf.below_first = 2, leaf.below_count = 0;
    leaf.list[0] = 8, leaf.list[1] = 8;
    m.nodes = {root, leaf};
    MeshTriangle t;
    t.v[0] = 0, t.v[1] = 1, t.v[2] = 2;
    // Codes from 0 up index the face names, so 2 is the last of three; negative codes such as -5
    // need no name.
    t.code = 2;
    MeshTriangle u = t;
    u.code = -5;
    m.triangles = {t, u};
    m.vertices = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    m.data_area = Bytes(8, 0);
    return m;
}

TEST(MeshBlock, UnpackGivesTheSectionsAndRelocatesTheLists) {
    for (size_t names : {size_t(0), size_t(1), size_t(2), size_t(3)}) {
        MeshDesc m = small_mesh();
        m.face_names.resize(names, "N");
        // Code 2 would be out of range with fewer than three names, and the block would be
        // refused.
        for (MeshTriangle& t : m.triangles) t.code = -5;
        Bytes b = mesh_block(m);
        MeshOffsets o = mesh_offsets(m);
        SpaceBytes s(b);
        MeshInfo info;
        unpack_mesh(s.p, s.size, "MESH", &info);
        SCOPED_TRACE(names);
        EXPECT_EQ(info.name_count, int32_t(names));
        // The names follow the four-byte count; with no names the pointer is null.
        EXPECT_EQ(info.names, names ? reinterpret_cast<char*>(s.p + 4) : nullptr);
        EXPECT_EQ(info.node_count, 2);
        EXPECT_EQ(info.triangle_count, 2);
        EXPECT_EQ(info.vertex_count, 3);
        // Names take ten bytes each, so the nodes start at 4 + 10 * names + 4: byte 8, 18, 28 and
        // 38 in turn.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(info.nodes), s.p + o.nodes);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(info.triangles), s.p + o.triangles);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(info.vertices), s.p + o.vertices);
        EXPECT_EQ(info.data_area, s.p + o.data_area);
        EXPECT_EQ(info.data_size, 8u);
        // The stored offsets 0, 4 and 8 have become references at those distances from data_area,
        // changed in place in the block.
        EXPECT_EQ(info.nodes[0].data_list[0].get(), info.data_area);
        EXPECT_EQ(info.nodes[0].data_list[1].get(), info.data_area + 4);
        EXPECT_EQ(info.nodes[1].data_list[0].get(), info.data_area + 8);
        EXPECT_EQ(info.nodes[0].positive_child, 1);
        Vector v = info.vertices[2];
        EXPECT_EQ(v.z, 1.0f);
    }
}

TEST(MeshBlock, ABuiltRoomUnpacksIntoAnArena) {
    Room r;
    r.face_names = {"WALL", "FLOOR"};
    room_box(r, {0, 0, 0}, {300, 200, 100}, {{1}, {0}, {-3}});
    room_block(r, {100, 50, 0}, {150, 100, 100}, {-4}, {-5});
    MeshDesc m = build_room_mesh(r);
    SpaceBytes s(mesh_block(m));
    MeshInfo info;
    unpack_mesh(s.p, s.size, "ROOM", &info);
    Arena* a = static_cast<Arena*>(space_calloc(sizeof(Arena)));
    // The arena takes the pointers without copying the sections, so s must stay alive while the
    // arena is used.
    set_arena_mesh(a, info);
    EXPECT_EQ(a->node_count, int32_t(m.nodes.size()));
    EXPECT_EQ(a->triangle_count, int32_t(m.triangles.size()));
    EXPECT_EQ(a->vertex_count, int32_t(m.vertices.size()));
    EXPECT_EQ(a->face_name_count, 2);
    EXPECT_EQ(std::string(a->face_names.get() + 10), "FLOOR");
    EXPECT_EQ(a->nodes.get(), info.nodes);
    EXPECT_EQ(a->triangles.get(), info.triangles);
    EXPECT_EQ(a->vertices.get(), info.vertices);
    EXPECT_EQ(a->node_data.get(), info.data_area);
    // Frees the arena alone; the mesh bytes belong to s and go with it.
    space_free(a);
}

// One damage to the bytes of small_mesh and whether the check must refuse it.
struct Damage {
    const char* what;
    std::function<void(Bytes&, const MeshOffsets&)> apply;
    bool refused;
};

// memcpy because the fields need not be aligned: with three names the nodes start at byte 38.
void put32(Bytes& b, size_t at, uint32_t v) { memcpy(&b[at], &v, 4); }
void put16(Bytes& b, size_t at, int16_t v) { memcpy(&b[at], &v, 2); }
// A node record takes 44 bytes: child indices at 16 and 18, two triangle ranges at 20 and 24, each
// with the first index in the high half and the count in the low half, and list offsets at 28 and
// 32.
size_t node_at(const MeshOffsets& o, int i, size_t field) { return o.nodes + 44 * i + field; }
// A triangle record takes 36 bytes, with 16-bit vertex indices at 0, 2 and 4 and the code at 6.
size_t tri_at(const MeshOffsets& o, int i, size_t field) { return o.triangles + 36 * i + field; }

// The word before the nodes and the one before the triangles hold their counts, hence the - 4. The
// range 1u << 16 | 2 means two triangles from index 1, ending at 3 where only two exist. Child
// links must form a tree: a link to the root, to the node itself or to a node already linked is
// refused, as a walk down could loop or meet a node twice. A vertex must be finite, however large.
const Damage damages[] = {
    {"intact", [](Bytes&, const MeshOffsets&) {}, false},
    {"cut inside the names", [](Bytes& b, const MeshOffsets&) { b.resize(20); }, true},
    {"cut inside the nodes", [](Bytes& b, const MeshOffsets& o) { b.resize(o.nodes + 50); }, true},
    {"cut inside the triangles", [](Bytes& b, const MeshOffsets& o) { b.resize(o.triangles + 40); }, true},
    {"cut inside the vertices", [](Bytes& b, const MeshOffsets& o) { b.resize(o.vertices + 20); }, true},
    {"cut before the unread word", [](Bytes& b, const MeshOffsets& o) { b.resize(o.data_area - 2); }, true},
    {"no data area at all", [](Bytes& b, const MeshOffsets& o) {
         // The data area shrinks to size 0, and the four list offsets are set to 0 so that none
         // lies past its end.
         b.resize(o.data_area);
         put32(b, node_at(o, 0, 28), 0), put32(b, node_at(o, 0, 32), 0);
         put32(b, node_at(o, 1, 28), 0), put32(b, node_at(o, 1, 32), 0);
     }, false},
    {"name count huge", [](Bytes& b, const MeshOffsets&) { put32(b, 0, 0xffffffffu); }, true},
    {"no nodes", [](Bytes& b, const MeshOffsets& o) {
         // Both nodes go, 2 * 44 = 88 bytes, so the later sections still line up and the zero
         // count is all there is to refuse.
         b.erase(b.begin() + o.nodes, b.begin() + o.nodes + 88);
         put32(b, o.nodes - 4, 0);
     }, true},
    {"node count huge", [](Bytes& b, const MeshOffsets& o) { put32(b, o.nodes - 4, 0x10000000u); }, true},
    {"triangle count one more", [](Bytes& b, const MeshOffsets& o) { put32(b, o.triangles - 4, 3); }, true},
    {"vertex index at the count", [](Bytes& b, const MeshOffsets& o) { put16(b, tri_at(o, 1, 4), 3); }, true},
    {"vertex index last", [](Bytes& b, const MeshOffsets& o) { put16(b, tri_at(o, 1, 4), 2); }, false},
    {"colour code at the name count", [](Bytes& b, const MeshOffsets& o) { put16(b, tri_at(o, 0, 6), 3); }, true},
    {"colour code far negative", [](Bytes& b, const MeshOffsets& o) { put16(b, tri_at(o, 0, 6), -32768); }, false},
    {"range past the triangles", [](Bytes& b, const MeshOffsets& o) { put32(b, node_at(o, 0, 24), 1u << 16 | 2); }, true},
    {"range first past the triangles", [](Bytes& b, const MeshOffsets& o) { put32(b, node_at(o, 1, 20), 3u << 16); }, true},
    {"range ending at the last", [](Bytes& b, const MeshOffsets& o) { put32(b, node_at(o, 0, 20), 2); }, false},
    {"child at the node count", [](Bytes& b, const MeshOffsets& o) { put16(b, node_at(o, 0, 16), 2); }, true},
    {"child back to the root", [](Bytes& b, const MeshOffsets& o) { put16(b, node_at(o, 1, 18), 0); }, true},
    {"child linked to itself", [](Bytes& b, const MeshOffsets& o) { put16(b, node_at(o, 1, 16), 1); }, true},
    {"child with two parents", [](Bytes& b, const MeshOffsets& o) { put16(b, node_at(o, 0, 16), 1); }, true},
    {"no child below zero", [](Bytes& b, const MeshOffsets& o) { put16(b, node_at(o, 0, 18), -32768); }, false},
    {"list past the data area", [](Bytes& b, const MeshOffsets& o) { put32(b, node_at(o, 1, 32), 9); }, false},
    // Vertices become screen positions and the hero's contacts.
    {"a vertex y no number", [](Bytes& b, const MeshOffsets& o) { put32(b, o.vertices + 12 + 4, 0x7fc00000u); }, true},
    {"a vertex z infinite", [](Bytes& b, const MeshOffsets& o) { put32(b, o.vertices + 24 + 8, 0xff800000u); }, true},
    {"a vertex x vast", [](Bytes& b, const MeshOffsets& o) { put32(b, o.vertices, 0x7f7fffffu); }, false},
};

TEST(MeshBlock, CheckRefusesInconsistentBytes) {
    MeshDesc m = small_mesh();
    MeshOffsets o = mesh_offsets(m);
    for (const Damage& d : damages) {
        // Built anew for each row, since apply changes the bytes; the offsets stay those of the
        // intact block.
        Bytes b = mesh_block(m);
        d.apply(b, o);
        SpaceBytes s(b);
        MeshInfo info;
        EXPECT_EQ(check_mesh(s.p, s.size, &info), !d.refused) << d.what;
    }
}

TEST(MeshBlock, ListPastTheDataAreaBecomesNull) {
    MeshDesc m = small_mesh();
    // Offset 8 equals the size of the data area and still becomes a reference to its end. 9 lies
    // past it and becomes null, while the block as a whole is accepted.
    m.nodes[1].list[1] = 9;
    SpaceBytes s(mesh_block(m));
    MeshInfo info;
    unpack_mesh(s.p, s.size, "MESH", &info);
    EXPECT_EQ(info.nodes[1].data_list[0].get(), info.data_area + 8);
    EXPECT_EQ(info.nodes[1].data_list[1].get(), nullptr);
}

// The arena drawer takes all of a mesh's vertices from the pool at once: a
// mesh with more than the pool holds is refused when it is unpacked.
TEST(MeshBlockDeathTest, MoreVerticesThanThePoolHoldsIsADataError) {
    for (int count : {VERTEX_POOL_SIZE, VERTEX_POOL_SIZE + 1}) {
        MeshDesc m = small_mesh();
        // The first three vertices stay, so the triangles remain valid and only the count can be
        // refused.
        m.vertices.resize(size_t(count), {1, 2, 3});
        SpaceBytes s(mesh_block(m));
        MeshInfo info;
        if (count <= VERTEX_POOL_SIZE) {
            EXPECT_TRUE(check_mesh(s.p, s.size, &info));
            continue;
        }
        // check_mesh only reports, while unpack_mesh ends the program with the name it was given.
        // EXPECT_EXIT runs that in a child process, so the test goes on.
        EXPECT_FALSE(check_mesh(s.p, s.size, &info));
        EXPECT_EXIT(unpack_mesh(s.p, s.size, "CORR1", &info), ::testing::ExitedWithCode(EXIT_999),
                    "Error in data in CORR1");
    }
}

TEST(MeshBlockDeathTest, UnpackOfInconsistentBytesIsADataError) {
    MeshDesc m = small_mesh();
    Bytes b = mesh_block(m);
    put16(b, tri_at(mesh_offsets(m), 0, 0), 7);
    SpaceBytes s(b);
    MeshInfo info;
    EXPECT_EXIT(unpack_mesh(s.p, s.size, "CORR1", &info), ::testing::ExitedWithCode(EXIT_999),
                "Error in data in CORR1");
}

}  // namespace
