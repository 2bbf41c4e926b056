// The end-of-level whitening in a hardware program: the palette is left as
// it is and the screen flash turns white, rising with the fade counter to
// 255; the level ends at the same count as game_soft's palette fade.
#include "main/level/tornado.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "d3d/hw/screen16.h"
#include "main/app/display.h"
#include "main/render/arena.h"
#include "tests/main/level/hero_world.h"

namespace {

struct HardwareTornado : HeroWorld {
    Vector* vertices = nullptr;
    Triangle* triangles = nullptr;
    void SetUp() override {
        HeroWorld::SetUp();
        choose_pixel_packer(0x07E0);
        flash_colour = 0;
        // One small triangle for the tornado to take.
        vertices = static_cast<Vector*>(space_calloc(3 * sizeof(Vector)));
        triangles = static_cast<Triangle*>(space_calloc(sizeof(Triangle)));
        const Vector corners[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
        for (int k = 0; k < 3; k++) {
            vertices[k] = corners[k];
            triangles[0].vertex[k] = uint16_t(k);
        }
        arena->vertices = vertices;
        arena->triangles = triangles;
        arena->triangle_count = 1;
        arena->vertex_count = 3;
    }
    void TearDown() override {
        free_end_level();
        game_state.level_finished = 0;
        flash_colour = 0;
        arena->vertices = nullptr;
        arena->triangles = nullptr;
        arena->triangle_count = arena->vertex_count = 0;
        space_free(vertices);
        space_free(triangles);
        HeroWorld::TearDown();
    }
};

TEST_F(HardwareTornado, TheFlashWhitensInsteadOfThePaletteAndTheLevelEndsAtTheSameCount) {
    uint8_t rgb[768];
    for (int i = 0; i < 768; i++) rgb[i] = uint8_t(i % 200);
    set_palette(0, 256, rgb);
    const Vector centre = hero->position;
    start_end_level(&centre);
    hero->lifted_off = 1;
    // Already past the fast lift and below the target pitch: the fade
    // counter is set to 0 at the first frame and counts 8 a frame after it.
    tornado.hero_lift = 3.5f;
    hero->look_offset = -80.0f;
    int frames = 0;
    uint32_t last_alpha = 0;
    while (!game_state.level_finished && frames < 100) {
        end_level_lift();
        frames++;
        const uint32_t alpha = flash_colour >> 24;
        const uint32_t want = uint32_t(8 * (frames - 1) < 255 ? 8 * (frames - 1) : 255);
        ASSERT_EQ(alpha, want) << "frame " << frames;
        if (alpha) {
            EXPECT_EQ(flash_colour & 0x00FFFFFF, 0x00FFFFFFu) << "frame " << frames;
        }
        ASSERT_GE(alpha, last_alpha);
        last_alpha = alpha;
        uint8_t now[768];
        get_palette(now);
        ASSERT_EQ(memcmp(now, rgb, sizeof rgb), 0) << "frame " << frames << ": the palette is left alone";
    }
    ASSERT_TRUE(game_state.level_finished);
    // The save, then 38 frames of 8 to pass 300.
    EXPECT_EQ(frames, 1 + 38);
    EXPECT_EQ(flash_colour, 0xFFFFFFFFu);
}

}  // namespace
