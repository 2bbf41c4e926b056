// The sample rooms' upright faces look like walls: the floor's texture and
// its rows of constant depth belong to faces that lie flat.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tools/zefdata/levels.h"
#include "tools/zefdata/mesh.h"
#include "tools/zefdata/room.h"

namespace {

// The z part of the face's normal over its length (0 for an upright face).
double normal_z_share(const RoomFace& f) {
    double n[3] = {0, 0, 0};
    for (size_t i = 0; i < f.points.size(); i++) {
        const MeshVec& a = f.points[i];
        const MeshVec& b = f.points[(i + 1) % f.points.size()];
        n[0] += (double(a.y) - b.y) * (double(a.z) + b.z);
        n[1] += (double(a.z) - b.z) * (double(a.x) + b.x);
        n[2] += (double(a.x) - b.x) * (double(a.y) + b.y);
    }
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return len > 0 ? n[2] / len : 0;
}

}  // namespace

TEST(SampleRooms, EveryUprightFaceTakesTheWallsTextureAndNoFloorRows) {
    for (int level = 1; level <= SAMPLE_LEVELS; level++) {
        const std::vector<std::string> arenas = sample_level_arenas(level);
        for (size_t a = 0; a < arenas.size(); a++) {
            SCOPED_TRACE("level " + std::to_string(level) + " " + arenas[a]);
            const Room r = sample_level_room(level, int(a));
            int walls = 0;
            for (size_t i = 0; i < r.faces.size(); i++) {
                const RoomFace& f = r.faces[i];
                if (std::fabs(normal_z_share(f)) > 1e-3) continue;
                SCOPED_TRACE("face " + std::to_string(i));
                EXPECT_FALSE(f.flags & MESH_FLOOR_SPAN);
                // Named textures: the first name is the room's wall.
                if (f.code >= 0) {
                    ASSERT_LT(size_t(f.code), r.face_names.size());
                    EXPECT_EQ(r.face_names[size_t(f.code)], r.face_names[0]);
                    walls++;
                }
            }
            EXPECT_GE(walls, 4);  // at least the four walls of the box
        }
    }
}
