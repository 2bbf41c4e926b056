// The hero's sprite pair in the Direct3D programs: with the option
// "Texture" composed into the view picture and shown as one quad at the
// hero's depth, otherwise blitted between a suspended and a resumed scene;
// and the explosion's frame textures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d/device/background.h"
#include "d3d/device/execbuf.h"
#include "d3d/device/leveltex.h"
#include "d3d/device/texture.h"
#include "d3d/hw/backdrop.h"
#include "main/aliens/alien.h"
#include "main/app/config.h"
#include "main/app/sprite.h"
#include "main/app/viewbuf.h"
#include "main/level/player.h"
#include "main/level/camera.h"
#include "main/render/sortlist.h"
#include "main/render/vertex.h"
#include "share/allocenm.h"
#include "tests/d3d/device/prims.h"
#include "tools/zefdata/rle.h"

namespace {

struct SpritePair : PrimWorld {
    std::vector<uint8_t> sprite_bytes;
    void TearDown() override {
        set_rle_source(RLE_IN_BUNDLE, nullptr, 0, nullptr);
        free_view_texture();
        PrimWorld::TearDown();
    }
    // The device with a batch open, textures on, the view texture made, the
    // hero 12 units away and the pair drawn as a texture or blitted.
    bool open_level(bool textured) {
        if (!open_batch()) return false;
        set_texture_mode(1);
        make_view_texture();
        D3DOptions = textured ? (D3DOptions | D3DOPT_SPRITE_POLYGONS) : (D3DOptions & ~D3DOPT_SPRITE_POLYGONS);
        hero_sprite_depth = 12.0f;
        return true;
    }
    // A w x h sprite of colour 7 with its hot spot at its top-left corner,
    // in a registered bundle.
    const RleSprite* sprite(int w, int h) {
        std::vector<uint8_t> px(size_t(w) * h, 7);
        sprite_bytes = write_rle_sprite(px.data(), w, h, 0, 0);
        set_rle_source(RLE_IN_BUNDLE, sprite_bytes.data(), uint32_t(sprite_bytes.size()), "TEST.BNI");
        return reinterpret_cast<const RleSprite*>(sprite_bytes.data());
    }
};

TEST_F(SpritePair, TheTexturedPairSendsAtLeast128TexelsAndSamplesPixelCentres) {
    ASSERT_TRUE(open_level(true));
    const RleSprite* s = sprite(40, 30);
    draw_rle_sprite_pair(100, 50, s, nullptr, 0, 0);
    TextureRecord* t = material_texture(view_texture);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->source_width, 128);
    EXPECT_EQ(t->source_height, 128);
    EXPECT_EQ(t->source_pitch, VIEW_WIDTH);
    ASSERT_EQ(exec_buffer.vertex_count, 6u);
    float u_lo = 1e9f, u_hi = -1e9f, v_lo = 1e9f, v_hi = -1e9f, x_lo = 1e9f, x_hi = -1e9f;
    for (uint32_t i = 0; i < 6; i++) {
        const D3dTlVertex& v = batch_vertex(i);
        u_lo = std::min(u_lo, v.tu * 128), u_hi = std::max(u_hi, v.tu * 128);
        v_lo = std::min(v_lo, v.tv * 128), v_hi = std::max(v_hi, v.tv * 128);
        x_lo = std::min(x_lo, v.sx - view_origin.x), x_hi = std::max(x_hi, v.sx - view_origin.x);
        EXPECT_EQ(v.sz, 12.0f);
    }
    EXPECT_NEAR(u_lo, 0.5f, 1e-3);
    EXPECT_NEAR(u_hi, 39.5f, 1e-3);
    EXPECT_NEAR(v_lo, 0.5f, 1e-3);
    EXPECT_NEAR(v_hi, 29.5f, 1e-3);
    EXPECT_EQ(x_lo, 100.0f);
    EXPECT_EQ(x_hi, 140.0f);
    // The sprite was composed at the picture's top-left corner.
    EXPECT_EQ(view_picture[0], 7);
    EXPECT_EQ(view_picture[29 * VIEW_WIDTH + 39], 7);
}

TEST_F(SpritePair, TheSecondSpriteWidensTheQuadAndAPairOffTheViewDrawsNothing) {
    ASSERT_TRUE(open_level(true));
    const RleSprite* s = sprite(40, 30);
    draw_rle_sprite_pair(100, 50, s, s, 200, 100);
    TextureRecord* t = material_texture(view_texture);
    EXPECT_EQ(t->source_width, 240);
    EXPECT_EQ(t->source_height, 130);
    const uint32_t before = exec_buffer.vertex_count;
    draw_rle_sprite_pair(700, 50, s, nullptr, 0, 0);
    EXPECT_EQ(exec_buffer.vertex_count, before);
}

TEST_F(SpritePair, TheBlittedPairLeavesTheSceneAndComesBack) {
    ASSERT_TRUE(open_level(false));
    ASSERT_NE(material_texture(view_texture), nullptr);
    const RleSprite* s = sprite(40, 30);
    std::vector<uint8_t> view(VIEW_PITCH * (VIEW_HEIGHT + 2));
    uint8_t* kept = ViewBuffer;
    ViewBuffer = view.data() + VIEW_PITCH;
    draw_rle_sprite_pair(100, 50, s, nullptr, 0, 0);
    ViewBuffer = kept;
    // The open batch was flushed and a new one opened after the blit.
    EXPECT_TRUE(d3d_back_end.in_scene);
    EXPECT_EQ(current_exec_buffer, &exec_buffer);
    EXPECT_EQ(exec_buffer.vertex_count, 0u);
    EXPECT_EQ(material_texture(view_texture)->stamp, 0u);
}

// Record 0's square shows frame f's texture, the last frame past the
// strip, and no texture without frames: the texture handle of the batch's
// state read back.
TEST_F(SpritePair, TheExplosionShowsItsFrameTexture) {
    ASSERT_TRUE(open_batch());
    set_texture_mode(1);
    static uint8_t texels[3][4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
    Material* frames = static_cast<Material*>(space_calloc(3 * sizeof(Material)));
    Material** table = static_cast<Material**>(space_calloc(3 * sizeof(Material*)));
    for (int j = 0; j < 3; j++) {
        frames[j].width = frames[j].height = 2;
        frames[j].log2_width = 1;
        frames[j].texels = static_cast<uint8_t*>(space_calloc(4));
        memcpy(frames[j].texels.get(), texels[j], 4);
        make_texture(&frames[j]);
        table[j] = &frames[j];
    }
    ref32<Material>* faces = static_cast<ref32<Material>*>(space_calloc(sizeof(ref32<Material>)));
    *faces = &frames[0];
    Vector* v = static_cast<Vector*>(space_calloc(3 * sizeof(Vector)));
    v[0] = {-1, -1, 5}, v[1] = {1, -1, 5}, v[2] = {0, 1, 5};
    Triangle* tri = static_cast<Triangle*>(space_calloc(sizeof(Triangle)));
    tri->vertex[0] = 0, tri->vertex[1] = 1, tri->vertex[2] = 2;
    ModelPart* part = static_cast<ModelPart*>(space_calloc(sizeof(ModelPart)));
    part->vertex_count = part->triangle_count = 3;
    part->triangle_count = 1;
    part->vertices = v;
    part->triangles = tri;
    EnemyType* type = static_cast<EnemyType*>(space_calloc(sizeof(EnemyType)));
    type->face_materials = faces;
    type->parts = part;
    type->part_count = 1;
    init_vertex_pool();
    TestCamera eye;
    const Matrix view{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    explosion_frames = table;
    struct Case {
        int32_t count, frame, shown;   // shown -1: untextured
    };
    for (const Case& c : {Case{3, 1, 1}, Case{3, 7, 2}, Case{3, 0, 0}, Case{0, 1, -1}}) {
        explosion_frame_count = c.count;
        flush_exec_buffer(&exec_buffer);
        open_exec_buffer(&exec_buffer);
        draw_explosion_frame(type, &view, 0, c.frame);
        uint32_t handle = 0xFFFFFFFF;
        for (const Instruction& i : batch())
            if (i.op == D3D_OP_STATE_RENDER)
                for (size_t k = 0; k + 1 < i.words.size(); k += 2)
                    if (i.words[k] == D3D_STATE_TEXTURE_HANDLE) handle = i.words[k + 1];
        const uint32_t want = c.shown < 0 ? 0 : material_texture(&frames[c.shown])->handle;
        EXPECT_NE(handle, 0xFFFFFFFF) << c.frame;
        EXPECT_EQ(handle, want) << "count " << c.count << " frame " << c.frame;
        EXPECT_EQ(frames[0].texture, space_offset_of(material_texture(&frames[0]))) << "restored";
    }
    explosion_frames = nullptr;
    explosion_frame_count = 0;
}

}  // namespace
