// The data tools' sample arena as a level has it (materials parsed from a
// written list, the room's mesh unpacked in the game space, its face
// materials mapped), and a camera aimed across it: the arena frame of the
// benchmarks and of the back-ends' reference pictures.
#pragma once
#include <cmath>
#include <cstring>

#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/render/mesh.h"
#include "platform/space.h"
#include "share/loadmats.h"
#include "tools/zefdata/mesh.h"
#include "tools/zefdata/room.h"

namespace arena_scene {

inline Arena* make_sample_arena() {
    Bytes image = mti_image("SAMPLE.MTI", sample_room_materials());
    auto* mti = static_cast<uint8_t*>(space_alloc(image.size()));
    memcpy(mti, image.data(), image.size());
    clear_materials();
    parse_materials(mti, uint32_t(image.size()), "SAMPLE.MTI", &material_state.level_count,
                    &material_state.level_list, nullptr);
    material_state.level_image = mti;
    Bytes mesh = mesh_block(build_room_mesh(sample_room()));
    auto* block = static_cast<uint8_t*>(space_alloc(mesh.size()));
    memcpy(block, mesh.data(), mesh.size());
    MeshInfo info;
    unpack_mesh(block, uint32_t(mesh.size()), "sample", &info);
    auto* arena = static_cast<Arena*>(space_calloc(sizeof(Arena)));
    set_arena_mesh(arena, info);
    arena->face_materials = map_face_materials_quiet(arena->face_name_count, arena->face_names, nullptr);
    return arena;
}

// The palette the 16-bit pictures of the arena are made with: a ramp of
// every component, so that neighbouring indices differ.
inline void frame_palette(uint8_t* rgb768) {
    for (int i = 0; i < 256; i++) {
        rgb768[3 * i] = uint8_t(i);
        rgb768[3 * i + 1] = uint8_t((i * 3) & 0xFF);
        rgb768[3 * i + 2] = uint8_t(255 - i);
    }
}

// A camera at the eye looking along the heading (degrees), level.
inline void aim_camera(Camera* cam, Vector eye, float heading) {
    float c = std::cos(heading * 0.017453292f), s = std::sin(heading * 0.017453292f);
    const float rows[3][3] = {{s, -c, 0}, {0, 0, -1}, {c, s, 0}};
    for (int i = 0; i < 3; i++) {
        for (int k = 0; k < 3; k++) cam->view_matrix.m[4 * i + k] = rows[i][k];
        cam->view_matrix.m[4 * i + 3] = -(rows[i][0] * eye.x + rows[i][1] * eye.y + rows[i][2] * eye.z);
    }
    cam->eye = eye;
}

// Frame k of the eye's walk round the room (72 frames a turn).
inline void aim_round_the_room(Camera* cam, int frame) {
    float a = float(frame % 72) * 5.0f;
    aim_camera(cam, {512 + 300 * std::cos(a * 0.017453292f), 384 + 200 * std::sin(a * 0.017453292f), 200},
               a + 150.0f);
}

}  // namespace arena_scene
