// The hardware stream tube through the Direct3D back-end: the vertex colours
// of the walls by distance from the oldest segment, the short tube, the
// lights as billboards (at most 64 a frame) and the planet's sprite after
// the walls behind it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "d3d/device/device.h"
#include "d3d/hw/backend.h"
#include "d3d/hw/screen16.h"
#include "d3d/hw/streamdraw.h"
#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/level/camera.h"
#include "main/level/streamtube.h"
#include "main/render/bsp.h"
#include "tests/d3d/device/d3dworld.h"
#include "tests/support/farview.h"

namespace {

struct Drawn {
    uint32_t colour[3];
};
std::vector<Drawn> drawn;

void note_triangle(const D3dTlVertex& a, const D3dTlVertex& b, const D3dTlVertex& c) {
    drawn.push_back(Drawn{{a.colour, b.colour, c.colour}});
}

constexpr uint32_t OPAQUE = 0xFF000000;

struct Tube : D3dWorld {
    Camera* kept_camera = nullptr;
    Alien* actors = nullptr;

    void SetUp() override {
        D3dWorld::SetUp();
        kept_camera = camera;
        camera = static_cast<Camera*>(space_calloc(sizeof(Camera)));
        camera->view_matrix = Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
        camera->view_width = 600;
        camera->view_height = 360;
        camera->zoom = 2.4f;
        draw_this_frame = 1;
        game_state.render_switch_a = 1;
        memset(static_cast<void*>(&stream), 0, sizeof stream);
        actors = static_cast<Alien*>(space_calloc(80 * sizeof(Alien)));
        // Entry e of the translucent colours is the colour e: a vertex's
        // colour names the code it was given.
        for (int e = 0; e < TRANSLUCENT_COLOURS; e++) translucent_colours[e] = OPAQUE | uint32_t(e);
        drawn.clear();
        testing_d3d_on_triangle(note_triangle);
    }
    void TearDown() override {
        leave_stream_display();
        camera = kept_camera;
        D3dWorld::TearDown();
    }
    // Segments tail .. head - 1, segment n's ring at depth 10 + n; only the
    // first quad's two walls face the eye.
    static void tube(int tail, int head) {
        stream.tail = tail;
        stream.head = head;
        for (int n = tail; n < head; n++) {
            const int slot = n & (STREAM_SEGMENTS - 1);
            const float z = 10.0f + float(n);
            for (int i = 0; i < STREAM_RING_POINTS; i++) {
                stream.ring[slot][i] = Vector{(float(i) - 7.5f) / 16.0f * z, (n & 1 ? 0.2f : -0.2f) * z, z};
                stream.wall_colours[slot][2 * i] = uint8_t((7 * slot + i) & 63);
            }
            for (int w = 0; w < STREAM_WALLS; w++) stream.wall_planes[slot][w] = StreamPlane{{0, 0, 0}, w < 2 ? 1.0f : -1.0f};
        }
    }
    static uint32_t entry(int bank, int segment, int point) {
        return OPAQUE | uint32_t(64 * bank + stream.wall_colours[segment & 31][2 * point]);
    }
    Alien* sprite_actor(int i, int segment, const Vector& at, float scale) {
        Alien* a = &actors[i];
        a->position = at;
        a->world_matrix = Matrix{{1, 0, 0, at.x, 0, 1, 0, at.y, 0, 0, 1, at.z}};
        a->scale = scale;
        a->next = stream.actors[segment & 31];
        stream.actors[segment & 31] = a;
        return a;
    }
};

TEST_F(Tube, WallColoursFadeInByDistanceFromTheOldestSegment) {
    ASSERT_TRUE(open());
    tube(3, 33);  // 30 segments, the ring's slots wrapped
    draw_stream_tube();
    // Far to near, two walls a segment: (B0, A1, B1) and (B0, A0, A1), B the
    // nearer ring, A the farther one.
    ASSERT_EQ(drawn.size(), 2u * 29);
    struct Case {
        int distance, bank;
    } cases[] = {{28, 5}, {26, 5}, {25, 4}, {21, 4}, {20, 3}, {16, 3}, {15, 2},
                 {11, 2}, {10, 1}, {6, 1},  {5, 0},  {1, 0},  {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        const int n = stream.tail + c.distance;
        const Drawn& first = drawn[size_t(2 * (28 - c.distance))];
        const Drawn& second = drawn[size_t(2 * (28 - c.distance) + 1)];
        // The farther ring keeps the codes it had as the nearer one of the
        // pair before; the newest ring is all -1349.
        const bool newest = n + 1 == stream.head - 1;
        const uint32_t far0 = newest ? OPAQUE | 320 : entry(stream_bank(c.distance + 1), n + 1, 0);
        const uint32_t far1 = newest ? OPAQUE | 320 : entry(stream_bank(c.distance + 1), n + 1, 1);
        EXPECT_EQ(first.colour[0], entry(c.bank, n, 0));
        EXPECT_EQ(first.colour[1], far1);
        EXPECT_EQ(first.colour[2], entry(c.bank, n, 1));
        EXPECT_EQ(second.colour[0], entry(c.bank, n, 0));
        EXPECT_EQ(second.colour[1], far0);
        EXPECT_EQ(second.colour[2], far1);
    }
}

TEST_F(Tube, ATubeOfOneSegmentDrawsNothing) {
    ASSERT_TRUE(open());
    for (int kept : {0, 1}) {
        tube(5, 5 + kept);
        sprite_actor(kept, 5, Vector{0, 0, 10}, 4.0f);
        testing_d3d_log_batches(true);
        draw_stream_tube();
        EXPECT_TRUE(drawn.empty()) << kept;
        EXPECT_TRUE(testing_d3d_batch_log().empty()) << kept;
    }
}

TEST_F(Tube, LightsAreBillboardsAndOnly64AFrameAreDrawn) {
    ASSERT_TRUE(open());
    tube(0, 3);
    for (int w = 0; w < STREAM_WALLS; w++)
        for (int s = 0; s < 3; s++) stream.wall_planes[s][w].d = -1.0f;  // no walls
    uint8_t* light = static_cast<uint8_t*>(space_calloc(64 * 64));
    memset(light, 9, 64 * 64);
    stream.light = StreamPicture{64, 64, 64 * 64, light};
    enter_stream_display();
    for (int i = 0; i < 40; i++) sprite_actor(i, 1, Vector{0.1f * float(i % 7), 0, 12.0f + float(i)}, 4.0f);
    for (int i = 40; i < 70; i++) sprite_actor(i, 0, Vector{0, 0.1f * float(i % 5), 8.0f + float(i)}, 4.0f);
    // The newest segment's actors are not drawn.
    sprite_actor(70, 2, Vector{0, 0, 20}, 4.0f);
    draw_stream_tube();
    EXPECT_EQ(drawn.size(), 2u * 64);
    for (const Drawn& d : drawn) EXPECT_EQ(d.colour[0] & 0xFF000000, 0xFF000000);

    // A light nearer than 0.05 or too small to cover a pixel draws nothing.
    memset(static_cast<void*>(stream.actors), 0, sizeof stream.actors);
    sprite_actor(0, 0, Vector{0, 0, 0.04f}, 4.0f);
    sprite_actor(1, 0, Vector{0, 0, 5000.0f}, 4.0f);
    drawn.clear();
    draw_stream_tube();
    EXPECT_TRUE(drawn.empty());
}

// A light whose centre projects beyond every screen (restored far off, at no
// number, or through a zoom of -0.0 dividing the view's rows) draws nothing.
TEST_F(Tube, ALightBeyondEveryScreenDrawsNothing) {
    ASSERT_TRUE(open());
    uint8_t* light = static_cast<uint8_t*>(space_calloc(64 * 64));
    memset(light, 9, 64 * 64);
    stream.light = StreamPicture{64, 64, 64 * 64, light};
    enter_stream_display();
    const Matrix plain = camera->view_matrix;
    const Matrix zero_zoom = view_zoomed_to_negative_zero(plain, 2.0f);
    struct Case {
        Vector at;
        Matrix view;
        float zoom;
        bool drawn;
    } cases[] = {
        {{0, 0, 12}, plain, 2.4f, true},         {{3e38f, 0, 12}, plain, 2.4f, false},
        {{0, -3e38f, 12}, plain, 2.4f, false},   {{NAN, 0, 12}, plain, 2.4f, false},
        {{-INFINITY, 0, 12}, plain, 2.4f, false}, {{0, 0, 12}, zero_zoom, -0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << " " << c.at.y << " zoom " << c.zoom);
        ViewObject o{};
        o.object = sprite_actor(0, 0, c.at, 4.0f);
        camera->view_matrix = c.view;
        camera->zoom = c.zoom;
        drawn.clear();
        begin_3d_frame();
        draw_stream_actor(&o);
        end_3d_frame();
        EXPECT_EQ(!drawn.empty(), c.drawn);
    }
    camera->view_matrix = plain;
    camera->zoom = 2.4f;
}

TEST_F(Tube, ThePlanetsSpriteIsNotPaintedOverByTheWallsBehindIt) {
    ASSERT_TRUE(open());
    tube(0, 2);
    // The nearer ring's first two points below, the farther ring's above:
    // the first quad covers the middle of the view.
    stream.ring[0][0] = Vector{-8, 8, 10};
    stream.ring[0][1] = Vector{8, 8, 10};
    stream.ring[1][0] = Vector{-15, -15, 20};
    stream.ring[1][1] = Vector{15, -15, 20};
    for (int e = 0; e < TRANSLUCENT_COLOURS; e++) translucent_colours[e] = 0xFF00FF00;  // opaque green
    uint8_t palette[768] = {};
    palette[3 * 5] = 255;  // index 5 red
    set_palette(0, 256, palette);
    uint8_t* planet = static_cast<uint8_t*>(space_calloc(16 * 16));
    memset(planet, 5, 16 * 16);
    stream.planet = StreamPicture{16, 16, 16 * 16, planet};
    stream.planet_actor = sprite_actor(0, 0, Vector{0, 0, 5}, 5.0f);
    draw_stream_tube();
    ASSERT_EQ(drawn.size(), 2u);
    std::vector<uint16_t> screen = read_surface16(d3d_display.objects.draw_surface, 640, 480);
    EXPECT_EQ(screen[size_t(240) * 640 + 320], screen_colours[5]) << "the planet";
    EXPECT_NE(screen[size_t(240 - 60) * 640 + 320], screen_colours[5]) << "the wall above it";
    EXPECT_NE(screen[size_t(240 - 60) * 640 + 320], 0) << "the wall above it";
}

TEST_F(Tube, EnteringTheStreamFillsTheGradedColours) {
    ASSERT_TRUE(open());
    enter_stream_display();
    uint8_t ramp[STREAM_RAMP_COLOURS][3];
    stream_ramp_colours(ramp);
    for (int k = 0; k < STREAM_BANKS; k++)
        for (int i : {0, 17, 63}) {
            const uint32_t c = translucent_colours[64 * k + i];
            EXPECT_EQ(c >> 24, uint32_t(STREAM_BANK_WEIGHTS[k])) << k << " " << i;
            EXPECT_EQ((c >> 16) & 0xFF, ramp[i][0]);
            EXPECT_EQ((c >> 8) & 0xFF, ramp[i][1]);
            EXPECT_EQ(c & 0xFF, ramp[i][2]);
        }
}

}  // namespace
