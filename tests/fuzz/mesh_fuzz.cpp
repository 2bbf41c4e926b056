// Mesh blocks from arbitrary bytes: check_mesh either refuses them, or every
// index, range, child link and list offset of the unpacked block stays
// inside its bytes, every walk of its tree ends, and traces and swept boxes
// through it read only its bytes. An input whose first
// byte is odd is taken as patches (u16 offset, u8 value) to a built room's
// block, so that damage deep inside a consistent block is tried early.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "main/render/bsp.h"
#include "main/render/collide.h"
#include "main/render/maths.h"
#include "main/render/mesh.h"
#include "main/render/trace.h"
#include "platform/space.h"
#include "tools/zefdata/mesh.h"
#include "tools/zefdata/room.h"

static void check(bool ok) {
    if (!ok) abort();
}

static Bytes built_room() {
    Room r;
    r.face_names = {"WALL", "FLOOR"};
    room_box(r, {0, 0, 0}, {400, 300, 200}, {{0}, {1}, {-3}}, {{0, 100, 200, 0, 150, 32}});
    room_block(r, {50, 50, 0}, {100, 100, 200}, {-4}, {1});
    room_ramp(r, {200, 100, 0}, {300, 200, 60}, 1, {-6}, {-7});
    return mesh_block(build_room_mesh(r));
}

// The bytes to check: the input, or the built room with the input's patches.
static Bytes input_bytes(const uint8_t* data, size_t size) {
    if (!size || !(data[0] & 1)) return Bytes(data, data + size);
    static const Bytes room = built_room();
    Bytes b = room;
    for (size_t i = 1; i + 3 <= size; i += 3) b[(data[i] | data[i + 1] << 8) % b.size()] = data[i + 2];
    if (data[0] & 2) b.resize(b.size() - data[size - 1]);
    return b;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    Bytes in = input_bytes(data, size);
    size = in.size();
    uint8_t* block = static_cast<uint8_t*>(space_alloc(size ? size : 1));
    if (size) memcpy(block, in.data(), size);
    MeshInfo m;
    if (check_mesh(block, uint32_t(size), &m)) {
        unpack_mesh(block, uint32_t(size), "fuzz", &m);
        const uint8_t* end = block + size;
        check(reinterpret_cast<uint8_t*>(m.vertices + m.vertex_count) <= end);
        check(m.data_area + m.data_size == end);
        // A walk of the tree visits each node at most once.
        std::vector<uint8_t> seen(size_t(m.node_count), 0);
        std::vector<int> stack;
        if (m.node_count) stack.push_back(0);
        while (!stack.empty()) {
            int i = stack.back();
            stack.pop_back();
            check(i >= 0 && i < m.node_count && !seen[i]);
            seen[i] = 1;
            BspNode n = m.nodes[i];
            for (uint32_t r : {n.range_above, n.range_below})
                for (uint32_t k = r >> 16; k < (r >> 16) + (r & 0xffff); k++) {
                    Triangle t = m.triangles[k];
                    for (uint16_t v : t.vertex) check(v < m.vertex_count);
                    check(t.color_code < 0 || t.color_code < m.name_count);
                }
            for (int k = 0; k < 2; k++)
                check(!n.data_list[k] || (n.data_list[k].get() >= m.data_area && n.data_list[k].get() <= end));
            for (int16_t c : {n.negative_child, n.positive_child})
                if (c >= 0) stack.push_back(c);
        }
        const Vector from{100, 80, 50}, to{-300, 500, -40}, ext{10, 10, 20};
        Vector out;
        trace_segment(&from, &to, m.nodes, m.triangles, m.vertices, &out);
        trace_segment_floor(&to, &from, m.nodes, m.triangles, m.vertices, &out);
        sweep_box_bsp(&from, &to, &ext, &out, 3, m.nodes, m.triangles, m.vertices, 0.7f, nullptr, nullptr);
    }
    space_free(block);
    return 0;
}
