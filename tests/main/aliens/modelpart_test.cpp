// Part lookups and box helpers of the aliens.
#include "main/aliens/boxes.h"
#include "main/aliens/boxtests.h"

#include <vector>

#include "share/setupob.h"
#include "tests/main/aliens/script_world.h"

namespace {

// A live type of three parts is set up in record 3 of the shared EnemyTypeTable, so lookups by
// name and by box can go through an ordinary alien.
struct Parts : ScriptWorld {
    EnemyType* type = nullptr;
    ModelPart* parts = nullptr;
    Vector* verts = nullptr;
    void SetUp() override {
        ScriptWorld::SetUp();
        type = &EnemyTypeTable[3];
        parts = static_cast<ModelPart*>(space_calloc(3 * sizeof(ModelPart)));
        verts = static_cast<Vector*>(space_calloc(2 * sizeof(Vector)));
        const char* names[3] = {"ARM", "ARMOUR", "HEAD"};
        for (int i = 0; i < 3; i++) {
            // The copy leaves out the terminating zero, so each name relies on the zeroed block to
            // end it.
            memcpy(parts[i].name, names[i], strlen(names[i]));
            // Part i spans x from i to i + 0.5, which leaves a gap of 0.5 before the next part.
            const float box[6] = {float(i), 0, 0, float(i) + 0.5f, 1, 1};
            memcpy(parts[i].world_box, box, sizeof box);
        }
        verts[0] = {0, 0, 0};
        verts[1] = {2, 4, 6};
        parts[2].vertices = verts;
        parts[2].vertex_count = 2;
        type->parts = parts;
        type->part_count = 3;
    }
    void TearDown() override {
        space_free(verts);
        space_free(parts);
        // The table outlives the test, so the record is cleared and keeps no pointer to the freed
        // parts.
        memset(static_cast<void*>(type), 0, sizeof *type);
        ScriptWorld::TearDown();
    }
    Alien* with_type() {
        Alien* a = alien_at(nullptr);
        a->type = type;
        // Rows of four with the translation last: 10, 20, 30. The position is set to 7 on each
        // axis so that the fallback cannot be mistaken for a placed point.
        Matrix m{{1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30}};
        a->world_matrix = m;
        a->position = {7, 7, 7};
        return a;
    }
};

TEST_F(Parts, NamesMatchExactlyAndThePointIsTheWorldCentre) {
    Alien* a = with_type();
    EXPECT_EQ(find_model_part_index(a, "ARMOUR"), 1);
    EXPECT_EQ(find_model_part_index(a, "ARM"), 0) << "not a prefix of a longer name";
    EXPECT_EQ(find_model_part_index(a, "AR"), -1);
    EXPECT_EQ(find_model_part(a, "LEG"), nullptr);
    EXPECT_EQ(find_model_part(a, "HEAD"), &parts[2]);
    Vector p;
    get_part_point(a, "HEAD", &p);
    // The two vertices of HEAD have their centre at (1, 2, 3), and the translation takes it to
    // (11, 22, 33).
    EXPECT_FLOAT_EQ(+p.x, 11.0f);
    EXPECT_FLOAT_EQ(+p.y, 22.0f);
    EXPECT_FLOAT_EQ(+p.z, 33.0f);
    get_part_point(a, "LEG", &p);
    EXPECT_FLOAT_EQ(+p.x, 7.0f) << "no such part: the alien's position";
}

TEST_F(Parts, TheFirstVisibleTouchingPartAndScaledBoxes) {
    Alien* a = with_type();
    // In x the probe runs from 0.4 to 1.2, which reaches parts 0 and 1 but not part 2, which
    // starts at 2.
    const float probe[6] = {0.4f, 0.5f, 0.5f, 1.2f, 0.6f, 0.6f};
    float out[6] = {};
    ASSERT_EQ(find_touching_part(probe, out, a), 1);
    EXPECT_FLOAT_EQ(out[0], 0.0f) << "part 0 comes first";
    a->hidden_parts = 1;
    ASSERT_EQ(find_touching_part(probe, out, a), 1);
    EXPECT_FLOAT_EQ(out[0], 1.0f) << "a hidden part is passed over";
    // Bits 0 and 1 hide both parts the probe reaches, so nothing is left to touch.
    a->hidden_parts = 3;
    EXPECT_EQ(find_touching_part(probe, out, a), 0);

    float box[6] = {0, 2, 4, 2, 6, 8};
    scale_box(1.0f, box);
    EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{0, 2, 4, 2, 6, 8}));
    // Scaling is about the centre (1, 4, 6): half sizes 1, 2, 2 become 0.5, 1, 1. The call with 0
    // then collapses the box onto that centre.
    scale_box(0.5f, box);
    EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{0.5f, 3, 5, 1.5f, 5, 7}));
    scale_box(0.0f, box);
    EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{1, 4, 6, 1, 4, 6}));
}

}  // namespace
