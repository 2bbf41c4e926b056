// A room built by zefdata's BSP builder, written as a mesh block into the
// game space and unpacked there, for the tests of the renderer, the sweep
// and the traces.
#pragma once
#include <cstring>

#include "main/level/arena.h"
#include "main/render/bsp.h"
#include "main/render/maths.h"
#include "main/render/mesh.h"
#include "platform/space.h"
#include "tools/zefdata/mesh.h"
#include "tools/zefdata/room.h"

struct BuiltRoom {
    MeshDesc desc;
    uint8_t* block;
    uint32_t size;
    MeshInfo mesh;

    explicit BuiltRoom(const Room& r) : desc(build_room_mesh(r)) {
        Bytes b = mesh_block(desc);
        size = uint32_t(b.size());
        block = static_cast<uint8_t*>(space_alloc(size));
        memcpy(block, b.data(), size);
        unpack_mesh(block, size, "room", &mesh);
    }
    ~BuiltRoom() { space_free(block); }
    BuiltRoom(const BuiltRoom&) = delete;
    BuiltRoom& operator=(const BuiltRoom&) = delete;

    BspNode* nodes() const { return mesh.nodes; }
    Triangle* triangles() const { return mesh.triangles; }
    Vector* vertices() const { return mesh.vertices; }
    int triangle_count() const { return mesh.triangle_count; }
    // The index of a triangle in the array.
    int index_of(const Triangle* t) const { return t ? int(t - mesh.triangles) : -1; }
};

// The test room: a 800 x 600 x 300 box (floor -10, ceiling -11, walls -12 to
// -15) with a pillar (top -20, sides -21) at x 100..160, y 100..160, a
// raised floor (top -22, sides -23) at x 500..780, y 350..580, 120 high, and
// a ramp (slope -24, sides -25) rising along +x from x 380 to 500 onto it at
// y 400..520.
inline Room test_room() {
    Room r;
    room_box(r, {0, 0, 0}, {800, 600, 300}, {{-10}, {-11}, {-12}, {-13}, {-14}, {-15}});
    room_block(r, {100, 100, 0}, {160, 160, 300}, {-20}, {-21});
    room_block(r, {500, 350, 0}, {780, 580, 120}, {-22}, {-23});
    room_ramp(r, {380, 400, 0}, {500, 520, 120}, 0, {-24}, {-25});
    return r;
}
