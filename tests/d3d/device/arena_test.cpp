// The data tools' sample arena drawn by draw_arena through the Direct3D
// back-end into the 16-bit surface, compared pixel for pixel with its
// reference picture tests/d3d/device/data/arena_frame.ppm (the view's
// 5:6:5 pixels widened to 8-bit components).
//
// After a change that alters the picture on purpose, look at the new frame
// and remake the reference with:
//   ZEF_REMAKE_REFERENCE=1 build/tests/test_d3d_device --gtest_filter='ArenaFrame.*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/arena_scene.h"
#include "d3d/device/execbuf.h"
#include "main/app/control.h"
#include "main/app/viewbuf.h"
#include "main/level/damp.h"
#include "main/render/arena.h"
#include "main/render/vertex.h"
#include "tests/d3d/device/d3dworld.h"

namespace {

struct ArenaFrame : D3dWorld {
    Camera* kept_camera = nullptr;
    void SetUp() override {
        D3dWorld::SetUp();
        kept_camera = camera;
        camera = static_cast<Camera*>(space_calloc(sizeof(Camera)));
        camera->zoom = camera->projection = 2.4f;
        camera->view_width = VIEW_WIDTH;
        camera->view_height = VIEW_HEIGHT;
        init_vertex_pool();
        memset(static_cast<void*>(hero_record()), 0, sizeof(Damp));
    }
    void TearDown() override {
        clear_materials();
        camera = kept_camera;
        D3dWorld::TearDown();
    }
};

// The view as a binary PPM of 8-bit components.
std::string view_ppm(const std::vector<uint16_t>& screen) {
    std::string out = "P6\n600 360\n255\n";
    for (int y = 0; y < VIEW_HEIGHT; y++)
        for (int x = 0; x < VIEW_WIDTH; x++) {
            uint16_t p = screen[size_t(y + view_origin.y) * 640 + size_t(x + view_origin.x)];
            out += char((p >> 8) & 0xF8);
            out += char((p >> 3) & 0xFC);
            out += char((p << 3) & 0xF8);
        }
    return out;
}

bool write_file(const std::string& path, const std::string& s) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(s.data(), 1, s.size(), f) == s.size();
    return fclose(f) == 0 && ok;
}

TEST_F(ArenaFrame, TheSampleArenaMatchesItsReferencePicture) {
    ASSERT_TRUE(open());
    uint8_t palette[768];
    arena_scene::frame_palette(palette);
    set_palette(0, 256, palette);
    set_texture_palette(palette, 3);
    set_texture_mode(1);
    Arena* arena = arena_scene::make_sample_arena();
    arena_scene::aim_round_the_room(camera, 10);
    clear_view();
    begin_scene();
    testing_d3d_log_batches(true);
    draw_arena(arena);
    end_scene();
    const std::string& log = testing_d3d_batch_log();
    EXPECT_EQ(log.find("FAILED"), std::string::npos);
    EXPECT_NE(log.find("TRIANGLE"), std::string::npos);
    EXPECT_EQ(current_exec_buffer, nullptr);   // flushed at the arena's end
    std::string got = view_ppm(read_surface16(d3d_display.objects.draw_surface, 640, 480));
    std::string ref = std::string(ZEF_TEST_SOURCE_DIR) + "/tests/d3d/device/data/arena_frame.ppm";
    const char* remake = getenv("ZEF_REMAKE_REFERENCE");
    if (remake && std::string(remake) == "1") {
        ASSERT_TRUE(write_file(ref, got));
        return;
    }
    std::string want = read_host_file(ref);
    ASSERT_FALSE(want.empty()) << "no reference picture " << ref;
    if (got != want) {
        std::string kept = std::string(testing::TempDir()) + "arena_frame.ppm";
        write_file(kept, got);
        ADD_FAILURE() << "the arena frame differs from its reference; this run's picture: " << kept;
    }
}

}  // namespace
