// Animation and model-part commands: playing and stopping animations,
// hidden and blown-off parts, and the bullet hole stamped into the texture.
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "main/level/loadlevel.h"
#include "main/render/chunks.h"
#include "share/loadmats.h"
#include "tests/main/aliens/actions/actions_world.h"
#include "tests/main/level/level_services.h"
#include "tests/main/render/effect_textures.h"
#include "tests/support/delta_material.h"
#include "tools/zefdata/alanim.h"
#include "tools/zefdata/alpath.h"

namespace {

// A type of three parts: ARM (2 vertices, 1 face), LEG (3 vertices, 1 face)
// and HEAD (3 vertices, 1 textured face of material 0), and a 16 x 16
// material whose texels are all 1.
struct Parts : ActionWorld {
    EnemyType* type = nullptr;
    ModelPart* parts = nullptr;
    Vector* verts = nullptr;
    Triangle* faces = nullptr;
    Material* material = nullptr;
    ref32<Material>* table = nullptr;
    uint8_t* texels = nullptr;
    // The nonzero pixels are all different, so a test can tell which pixel of the image landed on
    // which texel; zeros are the transparent ones.
    uint8_t hole[9] = {0, 5, 0, 6, 7, 8, 0, 9, 0};

    // Builds the three-part type in enemy record 3. The parts share one vertex array and one face
    // array, and each part points at its own slice. The vertex numbers in a face count from the
    // start of its part's slice, not from the start of the shared array.
    void SetUp() override {
        services();
        testing_use_dirs(logdir.dir, "");  // the services' start-up took the log elsewhere
        game_state.development_mode = 1;
        load_effect_pool();
        ActionWorld::SetUp();
        type = &EnemyTypeTable[3];
        parts = static_cast<ModelPart*>(space_calloc(3 * sizeof(ModelPart)));
        verts = static_cast<Vector*>(space_calloc(8 * sizeof(Vector)));
        faces = static_cast<Triangle*>(space_calloc(3 * sizeof(Triangle)));
        const Vector v[8] = {{1, 0, 0}, {3, 0, 0}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}, {0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
        memcpy(static_cast<void*>(verts), v, sizeof v);
        const char* names[3] = {"ARM", "LEG", "HEAD"};
        // ARM takes vertices 0 and 1, LEG 2 to 4, HEAD 5 to 7.
        const int first[3] = {0, 2, 5}, count[3] = {2, 3, 3};
        for (int i = 0; i < 3; i++) {
            memcpy(parts[i].name, names[i], strlen(names[i]));
            parts[i].vertices = verts + first[i];
            parts[i].vertex_count = count[i];
            parts[i].triangles = faces + i;
            parts[i].triangle_count = 1;
            Triangle t{};
            t.vertex[0] = 0;
            t.vertex[1] = 1;
            // The part's last vertex: 2 for LEG and HEAD, but 1 for ARM, whose face therefore
            // names vertex 1 twice and has no area.
            t.vertex[2] = uint16_t(count[i] - 1);
            // Zero or more is an index into the type's material table, so HEAD uses material 0;
            // the negative code is a plain colour without texels.
            t.color_code = int16_t(i == 2 ? 0 : -3);
            // A different value for each part, so that a face copied into a blown-off piece can be
            // traced back to its part.
            t.flags = uint8_t(i + 1);
            // Texture pairs are in texels. On HEAD's face, with legs 10 units long, u is 1.6 times
            // x and v is 1.6 times y.
            const float uv[3][2] = {{0, 0}, {16, 0}, {0, 16}};
            memcpy(t.uv, uv, sizeof uv);
            faces[i] = t;
        }
        type->parts = parts;
        type->part_count = 3;
        material = static_cast<Material*>(space_calloc(sizeof(Material)));
        texels = static_cast<uint8_t*>(space_calloc(256));
        memset(texels, 1, 256);
        material->log2_width = 4;
        material->width = 16;
        material->height = 16;
        material->u_mask = 15;
        // A texel's index is v * 16 + u, so the row mask sits above the four column bits.
        material->v_mask = 15 << 4;
        material->texels = texels;
        memcpy(material->name, "SKIN", 5);
        table = static_cast<ref32<Material>*>(space_calloc(sizeof(ref32<Material>)));
        table[0] = material;
        type->face_materials = table;
        type->material_count = 1;
        level_sprites.bullet_hole = {3, 3, hole};
    }
    // The sprite table and the enemy table are globals that outlive the fixture. Both are cleared
    // here so that no later test follows a pointer to the hole image or to the freed blocks.
    void TearDown() override {
        level_sprites.bullet_hole = {};
        for (void* p : std::initializer_list<void*>{table, texels, material, faces, verts, parts}) space_free(p);
        memset(static_cast<void*>(type), 0, sizeof *type);
        ActionWorld::TearDown();
    }
    // The script runs without an alien update, so the world matrix is filled in by hand to agree
    // with the position; its translation is in elements 3, 7 and 11.
    Alien* typed(Vector at = {0, 0, 0}) {
        Alien* a = alien(at);
        a->type = type;
        a->world_matrix = Matrix{{1, 0, 0, at.x, 0, 1, 0, at.y, 0, 0, 1, at.z}};
        return a;
    }
    // The texels that are no longer 1, with their values.
    std::set<std::pair<int, int>> changed() {
        std::set<std::pair<int, int>> out;
        for (int i = 0; i < 256; i++)
            if (texels[i] != 1) out.insert({i, texels[i]});
        return out;
    }
};

TEST_F(Parts, PlayingKeepsARunningAnimationUnlessItEnded) {
    const std::string anim = bytes_as_data(anim_record(AnimRecord{}));
    load("s: OP_PLAY_ANIM a\n .end\nl: OP_PLAY_ANIM_LOOP a\n .end\nend: OP_END_ANIM\n .end\n"
         "stop: OP_SET_ANIM_STOP 0x10004\n .end\na:\n" + anim);
    Alien* a = alien();
    a->script_pos = at("s");
    run_alien_script(a);
    ASSERT_EQ(a->anim.get(), at("a"));
    EXPECT_EQ(+a->anim_frame, -1);
    // Puts the animation in mid-run with a stop frame pending, so that the next play command has
    // something to keep and something to clear.
    a->anim_frame = 3;
    a->anim_stop = 5;
    a->script_pos = at("l");
    run_alien_script(a);
    EXPECT_EQ(+a->anim_frame, 3) << "the same animation goes on";
    EXPECT_EQ(+a->anim_stop, -1) << "its stop frame cleared";
    EXPECT_TRUE(a->flag_word & ALIEN_ANIM_LOOPS);
    a->script_pos = at("stop");
    run_alien_script(a);
    EXPECT_EQ(+a->anim_stop, 3) << "frames count from 1";
    a->script_pos = at("end");
    run_alien_script(a);
    // This stop value marks the animation as ended. It is what makes the next play command restart
    // the record although the alien still holds the same one.
    EXPECT_EQ(+a->anim_stop, -256);
    a->script_pos = at("s");
    run_alien_script(a);
    EXPECT_EQ(+a->anim_frame, -1) << "after the end it starts again";
    EXPECT_EQ(+a->anim_stop, -1);
    EXPECT_FALSE(a->flag_word & ALIEN_ANIM_LOOPS);
}

TEST_F(Parts, HidingShowingAndKeptParts) {
    Alien* a = typed();
    run(a, "OP_HIDE_PARTS \"LEG\" \"NONE\"");
    EXPECT_EQ(+a->hidden_parts, 0x2u);
    // Bit i stands for part i, so this marks HEAD as blown off without launching anything.
    a->kept_hidden_parts = 0x4;
    run(a, "OP_HIDE_PARTS \"ALL\"");
    EXPECT_EQ(+a->hidden_parts, 0x7u);
    run(a, "OP_SHOW_PARTS \"ALL\"");
    EXPECT_EQ(+a->hidden_parts, 0x4u) << "blown-off parts stay hidden";
    // Hiding gives 0x4 | 0x1 | 0x4 = 0x5; showing ARM then takes away 0x1 and leaves HEAD's bit.
    run(a, "OP_HIDE_PARTS \"ARM\" \"HEAD\"\n OP_SHOW_PARTS \"\" \"ARM\"");
    EXPECT_EQ(+a->hidden_parts, 0x4u);
}

TEST_F(Parts, ABlowOffHidesThePartsAndLaunchesThemAsOnePiece) {
    Alien* a = typed({100, 0, 0});
    run(a, "OP_BLOW_OFF_PARTS 1 \"NONE\" \"ARM\" \"LEG\"");
    EXPECT_EQ(+a->hidden_parts, 0x3u);
    EXPECT_EQ(+a->kept_hidden_parts, 0x3u);
    // The chunk list is a ring through its head, so it is empty when the head's next is the head
    // itself.
    Chunk* head = arena_chunks(&arenas[0]);
    ASSERT_NE(head->next.get(), head) << "a piece is flying";
    Chunk* c = head->next;
    EXPECT_TRUE(c->flags & CHUNK_OWNS_PART);
    EXPECT_TRUE(c->flags & CHUNK_FIRES) << "launch 1";
    const ModelPart* p = c->piece.part;
    EXPECT_STREQ(p->name, "BLOWOFF");
    ASSERT_EQ(p->vertex_count, 5);
    ASSERT_EQ(p->triangle_count, 2);
    // Round the mean of the first part found, (2, 0, 0).
    const Vector* v = p->vertices;
    // Vertex 0 is ARM's (1, 0, 0) less the centre, and vertex 4 is LEG's (5, 6, 5) less the same
    // centre, giving (3, 6, 5).
    EXPECT_FLOAT_EQ(+v[0].x, -1.0f);
    EXPECT_FLOAT_EQ(+v[4].x, 3.0f);
    EXPECT_FLOAT_EQ(+v[4].y, 6.0f);
    const Triangle* t = p->triangles;
    // LEG's indices 0 and 2 move up by ARM's two vertices to 2 and 4.
    EXPECT_EQ(+t[1].vertex[0], 2) << "the second part's indices follow the first's vertices";
    EXPECT_EQ(+t[1].vertex[2], 4);
    EXPECT_EQ(+t[1].flags, 2);
    EXPECT_EQ(+t[1].color_code, -3);
    // The alien's x of 100 plus the centre's 2.
    EXPECT_NEAR(+c->matrix.m[3], 102.0f, 1e-4) << "it starts where the centre lies";

    Alien* b = typed();
    // The list of names has no fixed length, so the print after it runs only if the command leaves
    // the script position just past its last name.
    run(b, "OP_BLOW_OFF_PARTS 0 \"NONE\"\n OP_DEBUG_PRINT 0 \"next\"");
    EXPECT_EQ(+b->hidden_parts, 0u);
    EXPECT_EQ(head->next.get(), c) << "nothing matched: nothing launched";
    EXPECT_NE(log().find("\"next\""), std::string::npos);

    game_state.content_switch = 0;
    Alien* d = typed();
    run(d, "OP_BLOW_OFF_PARTS 2 \"HEAD\"\n OP_DEBUG_PRINT 0 \"after\"");
    EXPECT_EQ(+d->hidden_parts, 0u) << "effects off: nothing";
    EXPECT_NE(log().find("\"after\""), std::string::npos) << "its names consumed";
    game_state.content_switch = 1;
    // The same command as before with effects on, which shows that the switch alone held it back.
    run(d, "OP_BLOW_OFF_PARTS 2 \"HEAD\"");
    EXPECT_EQ(+d->hidden_parts, 0x4u);
    int pieces = 0;
    for (Chunk* k = head->next; k != head; k = k->next) {
        pieces++;
        if (k != c) {
            EXPECT_FALSE(k->flags & CHUNK_FIRES) << "launch 0";
        }
    }
    EXPECT_EQ(pieces, 2);
}

TEST_F(Parts, TheBulletHoleLandsOnTheTexelsOfTheHitPoint) {
    // Scale 2 round (100, 0, 0); the hit at (2, 6, 0) of the model lies on
    // texture pair (3.2, 9.6) of the head's face.
    Alien* a = typed({100, 0, 0});
    // The matrix carries the scale too, so the world hit (104, 12, 0) goes back to ((104 - 100) /
    // 2, 12 / 2, 0) = (2, 6, 0).
    a->scale = 2.0f;
    a->world_matrix = Matrix{{2, 0, 0, 100, 0, 2, 0, 0, 0, 0, 2, 0}};
    a->hit_point = {104, 12, 0};
    // Parts count from 1, with 0 for no part hit, while triangles count from 0: this is HEAD's
    // only face.
    a->hit_part = 3;
    a->hit_triangle = 0;
    run(a, "OP_BULLET_HOLE");
    // The 3 x 3 image centred on texel (3, 9), its zeros left out.
    const std::set<std::pair<int, int>> want = {{8 * 16 + 3, 5}, {9 * 16 + 2, 6}, {9 * 16 + 3, 7},
                                                {9 * 16 + 4, 8}, {10 * 16 + 3, 9}};
    EXPECT_EQ(changed(), want);

    // Each case changes one thing from the hit that worked above, so that thing alone must stop
    // the stamp.
    struct Case {
        const char* what;
        uint8_t part;
        int32_t triangle;
        int32_t flags;
    } nothing[] = {
        {"no part hit", 0, 0, 0}, {"a plain colour", 1, 0, 0}, {"past the parts", 4, 0, 0},
        {"past the faces", 3, 1, 0}, {"a wrapping texture", 3, 0, MATERIAL_WRAP},
    };
    for (const Case& k : nothing) {
        SCOPED_TRACE(k.what);
        memset(texels, 1, 256);
        material->flags = k.flags;
        a->hit_part = k.part;
        a->hit_triangle = k.triangle;
        run(a, "OP_BULLET_HOLE");
        EXPECT_TRUE(changed().empty());
    }
    material->flags = 0;
    // On the edge A-B the line from A meets B-C at B (t = 0): the hole goes
    // on A's texture pair, clipped to the texture.
    memset(texels, 1, 256);
    a->hit_part = 3;
    // In the model this is (5, 0, 0), halfway along A-B. The triangle is still 0 from the last
    // case.
    a->hit_point = {110, 0, 0};
    run(a, "OP_BULLET_HOLE");
    // With the centre on texel (0, 0), the image's top row and left column fall outside, so 5 and
    // 6 are lost and 7, 8 and 9 remain.
    const std::set<std::pair<int, int>> corner = {{0, 7}, {1, 8}, {16, 9}};
    EXPECT_EQ(changed(), corner);
    // A hit off the face's plane along the normal has no crossing: nothing.
    memset(texels, 1, 256);
    a->hit_point = {100, 0, 10};
    run(a, "OP_BULLET_HOLE");
    EXPECT_TRUE(changed().empty());
}

TEST_F(Parts, ALookupOfTheMaterialFrame) {
    Alien* a = typed();
    // The first name matches no material and the second finds one without frames; the print shows
    // that the script goes on after both.
    run(a, "OP_SET_MATERIAL_FRAME \"NONE\" 2\n OP_SET_MATERIAL_FRAME \"SKIN\" 2\n OP_DEBUG_PRINT 0 \"next\"");
    EXPECT_NE(log().find("\"next\""), std::string::npos) << "a material without animation is left alone";
    EXPECT_EQ(texels[0], 1);

    // A delta-animated material of the type moves to the frame, counted
    // from 1.
    DeltaMaterial screen("M", 2);
    ref32<Material>* two = static_cast<ref32<Material>*>(space_calloc(2 * sizeof(ref32<Material>)));
    two[0] = material;
    two[1] = screen.m;
    type->face_materials = two;
    type->material_count = 2;
    run(a, "OP_SET_MATERIAL_FRAME \"M\" 2");
    EXPECT_EQ(screen.frame_shown(), 1);
    EXPECT_FLOAT_EQ(screen.position(), 1.0f);
    // Going back a frame must work as well as going forward.
    run(a, "OP_SET_MATERIAL_FRAME \"M\" 1");
    EXPECT_EQ(screen.frame_shown(), 0);
    // The type must let go of this table before it is freed and before the local material goes out
    // of scope.
    type->face_materials = table;
    type->material_count = 1;
    space_free(two);
}

}  // namespace
