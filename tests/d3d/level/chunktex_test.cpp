// Strip textures of the hardware programs: the grid a strip is packed into,
// the on-demand slots, and the quads of a sprite alien and of a chunk's
// sprite as the execute batch holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "d3d/device/execbuf.h"
#include "d3d/device/texture.h"
#include "d3d/hw/chunktex.h"
#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/memheap.h"
#include "main/app/viewbuf.h"
#include "main/level/camera.h"
#include "main/render/chunks.h"
#include "share/allocenm.h"
#include "tests/d3d/device/prims.h"
#include "tests/support/farview.h"
#include "tests/support/levelworld.h"

namespace {

// A strip of n frames of w x h pixels, frame k's pixel (x, y) = 1 + k + 16 y
// + x (so every frame's corner tells which frame it is).
std::vector<uint8_t> strip_pixels(int n, int w, int h) {
    std::vector<uint8_t> p(size_t(n) * w * h);
    for (int k = 0; k < n; k++)
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) p[size_t(k) * w * h + size_t(y) * w + x] = uint8_t(1 + k + 16 * y + x);
    return p;
}

struct Strips : PrimWorld {
    TestCamera* eye = nullptr;
    void SetUp() override {
        PrimWorld::SetUp();
        eye = new TestCamera;
        // Camera depth is the world's y; x right, z up.
        camera->view_matrix = Matrix{{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0}};
        draw_this_frame = 1;
    }
    void TearDown() override {
        exit_chunks();
        material_state.level_list = nullptr;
        material_state.level_count = 0;
        delete eye;
        PrimWorld::TearDown();
    }
    // The level list: frame-strip materials of n frames of w x h, one of
    // each name (in the game space).
    static Material* level_strips(const std::vector<std::string>& names, int n, int w, int h) {
        const int count = int(names.size());
        Material* list = static_cast<Material*>(space_calloc(size_t(count) * sizeof(Material)));
        std::vector<uint8_t> p = strip_pixels(n, w, h);
        for (int i = 0; i < count; i++) {
            Material& m = list[i];
            m.texels = static_cast<uint8_t*>(space_calloc(p.size()));
            memcpy(m.texels.get(), p.data(), p.size());
            m.width = w;
            m.height = h;
            m.flags = MATERIAL_MASKED | (n << 16);
            memcpy(m.name, names[size_t(i)].data(), std::min<size_t>(names[size_t(i)].size(), 8));
        }
        material_state.level_list = list;
        material_state.level_count = count;
        return list;
    }
    static Material* level_strip(const char* name, int n, int w, int h) { return level_strips({name}, n, w, h); }
    // A chunk with the SL_MED sprite of 8 x 8 frames and size 2, with every
    // strip the chunks bind at level load packed (its texels out).
    Chunk* sprite_chunk(const uint8_t** texels) {
        if (!open_batch()) return nullptr;
        set_texture_mode(1);
        start_level_world();
        level_strips({"SL_BIG", "SL_MED", "SL_SMA", "SB_MED", "SB_SMA", "TRAIL", "BUBB", "BUBB_POP", "WMIBTEX"}, 4, 8, 8);
        init_chunks();
        make_chunk_textures();
        ChunkStrip strip;
        *texels = chunk_strip(STRIP_SPRITE + SPRITE_SL_MED, &strip);
        Chunk* c = static_cast<Chunk*>(space_calloc(sizeof(Chunk)));
        ChunkSprite sprite{};
        sprite.texels = const_cast<uint8_t*>(*texels);
        sprite.width = sprite.height = 8;
        sprite.size = 2.0f;
        c->sprite = sprite;
        return c;
    }
    // The texel coordinates of the batch's vertex i in the record's texels.
    static float texel_u(uint32_t i, const Material* m) { return batch_vertex(i).tu / material_texture(m)->u_scale; }
    static float texel_v(uint32_t i, const Material* m) { return batch_vertex(i).tv / material_texture(m)->v_scale; }
};

// Every frame is read back at its table position through the registered
// texture's rows, a strip wider than 4096 texels too.
TEST_F(Strips, AStripPacksIntoTheSmallestSquarishGrid) {
    ASSERT_TRUE(open());
    set_texture_mode(1);
    struct Case {
        int frames, w, h, columns, rows;
    };
    for (const Case& c : {Case{5, 4, 2, 3, 2}, Case{6, 4, 2, 3, 3}, Case{1, 4, 2, 1, 1}, Case{9, 4, 2, 3, 3},
                          Case{10, 4, 2, 4, 3}, Case{32, 700, 2, 6, 6}}) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames of " << c.w);
        std::vector<uint8_t> pixels = strip_pixels(c.frames, c.w, c.h);
        ChunkTexture* t = static_cast<ChunkTexture*>(space_calloc(sizeof(ChunkTexture)));
        t->frames = static_cast<ChunkFrame*>(space_calloc(32 * sizeof(ChunkFrame)));
        t->frame_room = 32;
        pack_chunk_texture(t, pixels.data(), ChunkStrip{c.w, c.h, c.frames});
        EXPECT_EQ(t->image.width, c.w * c.columns);
        EXPECT_EQ(t->image.height, c.h * c.rows);
        EXPECT_EQ(t->frame_count, c.frames);
        const TextureRecord* r = material_texture(&t->image);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->source_width, t->image.width);
        EXPECT_GE(r->source_pitch, r->source_width);
        const size_t pitch = size_t(r->source_pitch);
        for (int k = 0; k < c.frames; k++) {
            const ChunkFrame f = t->frames[k];
            EXPECT_EQ(f.u, float(c.w * (k % c.columns))) << "frame " << k;
            EXPECT_EQ(f.v, float(c.h * (k / c.columns))) << "frame " << k;
            const uint8_t* at = r->texels + size_t(f.v) * pitch + size_t(f.u);
            for (int y = 0; y < c.h; y++)
                for (int x : {0, c.w - 1})
                    EXPECT_EQ(at[size_t(y) * pitch + size_t(x)], uint8_t(1 + k + 16 * y + x)) << "frame " << k;
        }
        free_texture(&t->image);
        MemFree(t->image.texels.get(), __FILE__, __LINE__);
    }
}

TEST_F(Strips, FramesPastTheTableAreCutAndAStripOfNoneCountsAsOne) {
    std::vector<uint8_t> pixels = strip_pixels(12, 2, 2);
    ChunkTexture* t = static_cast<ChunkTexture*>(space_calloc(sizeof(ChunkTexture)));
    t->frames = static_cast<ChunkFrame*>(space_calloc(8 * sizeof(ChunkFrame)));
    t->frame_room = 8;
    pack_chunk_texture(t, pixels.data(), ChunkStrip{2, 2, 12});
    EXPECT_EQ(t->frame_count, 8);
    EXPECT_EQ(t->image.width, 2 * 3);
    MemFree(t->image.texels.get(), __FILE__, __LINE__);
    pack_chunk_texture(t, pixels.data(), ChunkStrip{2, 2, 0});
    EXPECT_EQ(t->frame_count, 1);
    MemFree(t->image.texels.get(), __FILE__, __LINE__);
    // A picture without width registers nothing.
    memset(static_cast<void*>(&t->image), 0, sizeof t->image);
    t->frame_count = 0;
    pack_chunk_texture(t, pixels.data(), ChunkStrip{0, 2, 3});
    EXPECT_EQ(t->frame_count, 0);
    EXPECT_FALSE(t->image.texels);
}

TEST_F(Strips, AMaterialIsPackedOnceIntoTheNextSlot) {
    ASSERT_TRUE(open());
    set_texture_mode(1);
    make_chunk_textures();
    level_strip("SPRITE", 4, 8, 8);
    const int registered = texture_registered_count();
    ChunkTexture* first = get_chunk_texture("SPRITE");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, chunk_texture(CHUNK_SET_DEMAND));
    EXPECT_EQ(get_chunk_texture("SPRITE"), first);
    EXPECT_EQ(texture_registered_count(), registered + 1);
    EXPECT_EQ(first->frame_count, 4);
    EXPECT_EQ(first->image.width, 16);
    EXPECT_EQ(first->image.height, 16);
    // The material's own texture field is left as it was.
    EXPECT_EQ(material_state.level_list[0].texture, 0u);
    // A material without pixels has none.
    material_state.level_list[0].texels = nullptr;
    EXPECT_EQ(get_chunk_texture("SPRITE"), nullptr);
}

TEST_F(Strips, ANinthMaterialGetsNoSlot) {
    ASSERT_TRUE(open());
    make_chunk_textures();
    level_strips({"A", "B", "C", "D", "E", "F", "G", "H", "I"}, 1, 2, 2);
    for (int i = 0; i < 8; i++) EXPECT_NE(get_chunk_texture(std::string(1, char('A' + i)).c_str()), nullptr) << i;
    EXPECT_EQ(get_chunk_texture("I"), nullptr);
    // The next level starts with all eight free.
    make_chunk_textures();
    EXPECT_NE(get_chunk_texture("I"), nullptr);
}

TEST_F(Strips, ASpriteAlienShowsItsWrappedFrame) {
    ASSERT_TRUE(open_batch());
    set_texture_mode(1);
    make_chunk_textures();
    level_strip("SPRITE", 4, 8, 8);
    ChunkTexture* t = get_chunk_texture("SPRITE");
    ASSERT_NE(t, nullptr);
    // Its box type keeps the strip's chunk texture, which the drawing uses.
    EnemyType* box = make_box_enemy_type("SPRITE", 2, 2, 2);
    EXPECT_EQ(static_cast<void*>(box->material_names.get()), static_cast<void*>(t));
    Alien* a = static_cast<Alien*>(space_calloc(sizeof(Alien)));
    a->type = box;
    a->position = Vector{0, 10, 0};
    AlienSprite s{};
    s.width = s.height = 2.0f;
    memcpy(s.material, "SPRITE", 6);
    a->sprite = s;
    ViewObject o{};
    o.object = a;
    struct Case {
        int16_t frame;
        float time;
        int shown;
    };
    for (const Case& c : {Case{5, 5.5f, 1}, Case{3, 3.0f, 3}, Case{9, 9.0f, 1}, Case{-2, -2.0f, 0}}) {
        a->anim_frame = c.frame;
        a->anim_time = c.time;
        const uint32_t first = exec_buffer.vertex_count;
        draw_sprite_alien(&o);
        ASSERT_EQ(exec_buffer.vertex_count, first + 6) << c.frame;
        EXPECT_EQ(a->anim_frame, c.shown);
        EXPECT_EQ(a->anim_time, c.frame < 0 ? 0.0f : c.time - float(c.frame - c.shown));
        // The first corner is the top-left one: the frame's texel corner.
        EXPECT_NEAR(texel_u(first, &t->image), t->frames[c.shown].u, 1e-3) << c.frame;
        EXPECT_NEAR(texel_v(first, &t->image), t->frames[c.shown].v, 1e-3) << c.frame;
    }
    // Nearer than the near plane nothing is drawn.
    for (float depth : {0.04f, 0.05f}) {
        a->position = Vector{0, depth, 0};
        const uint32_t first = exec_buffer.vertex_count;
        draw_sprite_alien(&o);
        EXPECT_EQ(exec_buffer.vertex_count, first + (depth < 0.05f ? 0 : 6)) << depth;
    }
    free_enemy_clone(box);
}

// A chunk's sprite runs through its strip from the last packed frame back to
// the first: frame (n - 1) - (trunc(life x rate) mod n), wrapping both ways.
TEST_F(Strips, AChunkSpriteShowsItsFramesFromTheLastBack) {
    const uint8_t* texels = nullptr;
    Chunk* c = sprite_chunk(&texels);
    ASSERT_NE(c, nullptr);
    ChunkTexture* t = chunk_texture_of_strip(texels);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->frame_count, 4);
    Matrix m{};
    m.m[3] = 0;
    m.m[7] = 10;   // ten ahead of the camera
    m.m[11] = 0;
    c->matrix = m;
    ViewObject o{};
    o.object = c;
    struct Case {
        int32_t life;
        float rate;
        int frame;
    };
    const Case cases[] = {
        {0, 0.25f, 3},  {3, 0.25f, 3},  {4, 0.25f, 2},  {15, 0.25f, 0}, {16, 0.25f, 3},
        {6, 1.0f, 1},   {-1, 0.25f, 3}, {-4, 0.25f, 0}, {-5, 1.0f, 0},  {-6, 1.0f, 1},
    };
    for (const Case& k : cases) {
        c->life = k.life;
        ChunkSprite s = c->sprite;
        s.frame_rate = k.rate;
        c->sprite = s;
        const uint32_t first = exec_buffer.vertex_count;
        draw_chunk_billboard(&o);
        ASSERT_EQ(exec_buffer.vertex_count, first + 6) << k.life << " x " << k.rate;
        EXPECT_NEAR(texel_u(first, &t->image), t->frames[k.frame].u, 1e-3) << k.life << " x " << k.rate;
        EXPECT_NEAR(texel_v(first, &t->image), t->frames[k.frame].v, 1e-3) << k.life << " x " << k.rate;
    }
    // Once the level's strips are freed, nothing is drawn.
    exit_chunks();
    const uint32_t before = exec_buffer.vertex_count;
    draw_chunk_billboard(&o);
    EXPECT_EQ(exec_buffer.vertex_count, before);
}

// A chunk's sprite whose centre projects beyond every screen (a point or an
// eye restored far off, a zoom of -0.0 dividing the view's rows) gives no
// quad, and one so near that its size passes 2^31 / its frame width still
// gives its quad, sized without overflow.
TEST_F(Strips, AChunkSpriteBeyondEveryScreenIsNotDrawn) {
    const uint8_t* texels = nullptr;
    Chunk* c = sprite_chunk(&texels);
    ASSERT_NE(c, nullptr);
    ViewObject o{};
    o.object = c;
    const Matrix plain = camera->view_matrix;
    const Matrix zero_zoom = view_zoomed_to_negative_zero(plain, 2.0f);
    Matrix far_eye = plain;
    far_eye.m[3] = 3e38f;
    struct Case {
        const char* what;
        Vector at;
        Matrix view;
        float zoom;
        bool drawn;
    } cases[] = {
        {"ten ahead", {0, 10, 0}, plain, 2.4f, true},
        {"x at 3e38", {3e38f, 10, 0}, plain, 2.4f, false},
        {"z at -3e38", {0, 10, -3e38f}, plain, 2.4f, false},
        {"the eye at 3e38", {0, 10, 0}, far_eye, 2.4f, false},
        {"a zoom of -0.0", {0, 10, 0}, zero_zoom, -0.0f, false},
        {"x no number", {NAN, 10, 0}, plain, 2.4f, false},
        {"a size past 2^31 / 8", {0, 10, 0}, plain, 1e-7f, true},
    };
    const float kept_zoom = camera->zoom;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Matrix m{};
        m.m[3] = k.at.x, m.m[7] = k.at.y, m.m[11] = k.at.z;
        c->matrix = m;
        camera->view_matrix = k.view;
        camera->zoom = k.zoom;
        const uint32_t first = exec_buffer.vertex_count;
        draw_chunk_billboard(&o);
        EXPECT_EQ(exec_buffer.vertex_count, first + (k.drawn ? 6 : 0));
    }
    camera->view_matrix = plain;
    camera->zoom = kept_zoom;
}

}  // namespace
