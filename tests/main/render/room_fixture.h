// A room built by zefdata's BSP builder, written as a mesh block into the
// game space and unpacked there, for the tests of the renderer, the sweep
// and the traces.
#pragma once
#include <cmath>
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

    explicit BuiltRoom(const Room& r) : BuiltRoom(build_room_mesh(r)) {}
    explicit BuiltRoom(const MeshDesc& d) : desc(d) {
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
    // The room as the arena's geometry.
    void attach(Arena* a) const {
        a->nodes = nodes();
        a->triangles = triangles();
        a->vertices = vertices();
        a->triangle_count = triangle_count();
    }
    // The index of a triangle in the array.
    int index_of(const Triangle* t) const { return t ? int(t - mesh.triangles) : -1; }
};

// The view matrix of an eye looking along heading h (degrees about z, 0
// along +x) raised by pitch p: camera x right, y down, z forward.
inline Matrix look_view(Vector eye, float heading, float pitch) {
    double h = heading * 0.017453292519943295, p = pitch * 0.017453292519943295;
    double f[3] = {std::cos(p) * std::cos(h), std::cos(p) * std::sin(h), std::sin(p)};
    double r[3] = {std::sin(h), -std::cos(h), 0};
    double d[3] = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]};
    const double* rows[3] = {r, d, f};
    Matrix m;
    for (int i = 0; i < 3; i++) {
        m.m[4 * i] = float(rows[i][0]);
        m.m[4 * i + 1] = float(rows[i][1]);
        m.m[4 * i + 2] = float(rows[i][2]);
        m.m[4 * i + 3] = float(-(rows[i][0] * eye.x + rows[i][1] * eye.y + rows[i][2] * eye.z));
    }
    return m;
}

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
