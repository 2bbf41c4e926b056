// Object descriptions made with zefdata's writer, built into enemy types in
// place; the enemy table from a script directory.
#include "share/setupob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "main/aliens/alien.h"
#include "platform/space.h"
#include "share/allocenm.h"
#include "tests/main/app/applog.h"
#include "tools/zefdata/cmi.h"
#include "tools/zefdata/object.h"

namespace {

// Bytes placed in the space, as a loaded file lies there.
struct Placed {
    // Owned by this struct: taken from the space in the constructor and given back in the
    // destructor.
    uint8_t* p;
    uint32_t size;
    explicit Placed(const Bytes& b) : size(uint32_t(b.size())) {
        // The extra byte keeps the request above zero even for empty contents. It is not counted
        // in size, so code given p and size is told only of the real bytes.
        p = static_cast<uint8_t*>(space_calloc(b.size() + 1));
        memcpy(p, b.data(), b.size());
    }
    ~Placed() { space_free(p); }
};

// Keeps a description and the type built from it together. The parts point into the bytes, so the
// two must live equally long; the destructor's body runs free_object before the bytes member is
// destroyed, so the description is still there while the type is taken down.
struct Built {
    Placed bytes;
    EnemyType type{};
    Built(const ObjectDesc& d, bool full) : bytes(object_description(d, full)) {
        // Copies the letter and its terminator. The name has to be set before setup_object runs,
        // because the reference point message quotes it.
        memcpy(type.name, "T", 2);
        // The form flag must agree with the one given to object_description, since the two forms
        // lay out their parts differently.
        setup_object(bytes.p, bytes.size, full ? 1 : 0, &type, "TEST.CMI");
    }
    ~Built() { free_object(&type); }
};

// A box of 1 by 2 by 3 whose lowest x and pivot x are both the given value, so a test can tell
// from either number which part it is looking at. For 4 the box runs from (4, 0, 0) to (5, 2, 3).
ObjectPart part(const char* name, float at) {
    ObjectPart p = box_part(name, {at, 0, 0}, {at + 1, 2, 3}, -1);
    p.pivot = {at, 1, 1};
    return p;
}

}  // namespace

TEST(SetupObject, ShortFormIsOneUnnamedPartWithAZeroPivot) {
    ObjectDesc d;
    // The first name has exactly ten characters, so it fills its packed slot and leaves no room
    // for a terminator.
    d.face_names = {"ABCDEFGHIJ", "SKIN"};
    // The part is given a name and a pivot x of 4 so that the empty name and zero pivot checked
    // below show that the short form drops both.
    d.parts = {part("IGNORED", 4)};
    Built b(d, false);
    ASSERT_EQ(b.type.part_count, 1);
    const ModelPart& p = b.type.parts[0];
    EXPECT_EQ(p.name[0], 0);
    EXPECT_EQ(p.pivot.x, 0.0f);
    EXPECT_EQ(p.vertex_count, 8);
    EXPECT_EQ(p.triangle_count, 12);
    // The parts point into the description: the vertices after the two
    // 16-byte name entries and the vertex count.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(p.vertices.get()), b.bytes.p + 4 + 32 + 4);
    // The box is stored as the lowest x, y, z followed by the highest x, y, z.
    const float want_box[6] = {4, 0, 0, 5, 2, 3};
    for (int i = 0; i < 6; i++) EXPECT_EQ(p.local_box[i], want_box[i]) << i;
    EXPECT_EQ(b.type.body_part, ENEMY_NO_BODY_PART);
    EXPECT_EQ(b.type.head_parts, 0u);
    // The names are packed into 10-byte slots where the list began.
    EXPECT_EQ(b.type.material_count, 2);
    // The length is passed explicitly because no zero separates the names: ten bytes of the first
    // slot and then the four letters of SKIN, which starts at byte 10.
    EXPECT_EQ(std::string(b.type.material_names.get(), 14), std::string("ABCDEFGHIJSKIN"));
}

TEST(SetupObject, FullFormNamesTheBodyAndHeadParts) {
    ObjectDesc d;
    d.parts = {part("XG1_BODY", 0), part("XG1_HEAD", 1), part("ARM", 2), part("XG1_BODY", 3), part("XG1_HEAD", 4)};
    Built b(d, true);
    ASSERT_EQ(b.type.part_count, 5);
    EXPECT_EQ(b.type.body_part, 3);  // the later of the two
    // One bit for each head part, by part index: parts 1 and 4 give 2 + 16 = 0x12.
    EXPECT_EQ(b.type.head_parts, 0x12u);
    EXPECT_STREQ(b.type.parts[2].name, "ARM");
    EXPECT_EQ(b.type.parts[4].pivot.x, 4.0f);
    EXPECT_EQ(b.type.parts[4].local_box[0], 4.0f);
}

TEST(SetupObject, NineReferencePointsKeepTheFirstEight) {
    // Must stand before the build, which is when the message is written.
    AppLogDir log("setupob_refs");
    ObjectDesc d;
    d.parts = {part("P", 0)};
    // Each point's x is its own index, so slot 7 holding 7 shows that the first eight were kept in
    // order and the ninth did not replace the last.
    for (int i = 0; i < 9; i++) d.ref_points.push_back({float(i), 0, 0});
    Built b(d, true);
    EXPECT_EQ(b.type.ref_points[7].x, 7.0f);
    EXPECT_NE(log.log().find("Too many reference points for T"), std::string::npos);

    ObjectDesc three = d;
    three.ref_points.resize(3);
    // The short form carries reference points too. Only slots 0 to 2 are filled, and slot 3 keeps
    // the zero it got when the type was initialised.
    Built c(three, false);
    EXPECT_EQ(c.type.ref_points[2].x, 2.0f);
    EXPECT_EQ(c.type.ref_points[3].x, 0.0f);
}

// Each case spoils one thing in a description that is otherwise valid, so the exit can be put down
// to that one change. The message has to name the file passed in.
TEST(SetupObjectDeathTest, DamagedDescriptionsAreDataErrors) {
    ObjectDesc good;
    good.face_names = {"SKIN"};
    good.parts = {part("P", 0)};
    good.ref_points = {{1, 2, 3}};
    Bytes whole = object_description(good, true);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Even one missing byte at the very end must be noticed.
    cases.push_back({"cut short", Bytes(whole.begin(), whole.end() - 1)});
    Bytes many_parts = whole;
    // The part count follows the four-byte name count and one 16-byte name entry, hence byte 20.
    // Setting two of its bytes to 0xFF asks for at least 65535 parts.
    many_parts[20] = 0xFF;
    many_parts[21] = 0xFF;
    cases.push_back({"a part count beyond the bytes", many_parts});
    ObjectDesc bad_vertex = good;
    // The box has eight vertices, numbered 0 to 7, so 8 is the first index outside it.
    bad_vertex.parts[0].triangles[3].v[1] = 8;
    cases.push_back({"a vertex outside the part", object_description(bad_vertex, true)});
    ObjectDesc bad_code = good;
    // With one name the only code that refers to a name is 0, so 1 is the first one beyond.
    bad_code.parts[0].triangles[0].code = 1;
    cases.push_back({"a colour code beyond the names", object_description(bad_code, true)});
    ObjectDesc huge = good;
    // All 4097 vertices are really present in the bytes and the triangles still use indices below
    // eight, which leaves the count as the only thing to refuse.
    huge.parts[0].vertices.assign(4097, {0, 0, 0});
    cases.push_back({"more vertices than the pool", object_description(huge, true)});
    // Vertices and reference points become screen positions.
    ObjectDesc nan_vertex = good;
    nan_vertex.parts[0].vertices[5].x = std::nanf("");
    cases.push_back({"a vertex x not a number", object_description(nan_vertex, true)});
    ObjectDesc inf_later = good;
    inf_later.parts.push_back(part("Q", 4));
    // The last vertex of the last part: a check that stopped after the first part would miss it.
    inf_later.parts[1].vertices[7].z = std::numeric_limits<float>::infinity();
    cases.push_back({"an infinite vertex z in the second part", object_description(inf_later, true)});
    ObjectDesc nan_ref = good;
    nan_ref.ref_points[0].y = -std::nanf("");
    cases.push_back({"a reference point not a number", object_description(nan_ref, true)});
    for (const Case& c : cases) {
        // EXPECT_EXIT runs the build in a child process, so the type here stays empty and needs no
        // free_object.
        Placed p(c.bytes);
        EnemyType t{};
        EXPECT_EXIT(setup_object(p.p, p.size, 1, &t, "LEVEL9.CMI"), testing::ExitedWithCode(EXIT_999),
                    "Error in data in LEVEL9.CMI")
            << c.what;
    }
    // The colour code equal to the last name is valid.
    ObjectDesc last = good;
    last.parts[0].triangles[0].code = 0;
    Built ok(last, true);
    EXPECT_EQ(ok.type.material_count, 1);
    // Finite values of any size build, and a ninth reference point is never
    // read, whatever it holds.
    ObjectDesc vast = good;
    // Replaces an x of the box, so the highest x, element 3 of the local box, must become this
    // value. It is close to the largest float but still finite.
    vast.parts[0].vertices[0].x = 3e38f;
    vast.ref_points.assign(8, {-3e38f, 0, 0});
    vast.ref_points.push_back({std::nanf(""), 0, 0});
    Built big(vast, true);
    EXPECT_EQ(big.type.parts[0].local_box[3], 3e38f);
    EXPECT_EQ(big.type.ref_points[7].x, -3e38f);
}

namespace {

// A script blob whose directory 2 holds the types.
struct Script {
    // The directory pointer handed out by dir2 points into this copy, so a Script must outlive its
    // use.
    Placed blob;
    explicit Script(const std::vector<CmiType>& types) : blob(make(types)) {}
    static Bytes make(const std::vector<CmiType>& types) {
        CmiFile f;
        f.types = types;
        return cmi_image("LEVEL1.CMI", f);
    }
    // Skips 16 bytes and then the four-byte count of directory 1, which puts directory 2 at byte
    // 20. A first directory with entries would move it.
    uint8_t* dir2() const { return blob.p + 16 + 4; }  // directory 1 is empty
};

ObjectDesc box_object() {
    ObjectDesc d;
    d.parts = {box_part("XG1_BODY", {0, 0, 0}, {1, 1, 1}, -3)};
    return d;
}

// Tests pass the whole table, unused slots included, so free_object is also called on entries that
// are still all zero.
void free_table(EnemyType* table, int n) {
    for (int i = 0; i < n; i++) free_object(&table[i]);
}

}  // namespace

TEST(EnemyTable, TypesInDirectoryOrderOverlayTypesWithoutParts) {
    // One type in the full form, one with an empty block, which is what makes it an overlay, and
    // one in the short form.
    Script s({{"GUARD", object_model_block(box_object(), true)}, {"XOVER", {}}, {"PICK", object_model_block(box_object(), false)}});
    EnemyType table[MAX_ENEMY_TYPES] = {};
    build_enemy_table(s.blob.p, s.blob.size, s.dir2(), table, MAX_ENEMY_TYPES, "LEVEL1.CMI");
    EXPECT_STREQ(table[0].name, "GUARD");
    EXPECT_EQ(table[0].is_overlay, 0);
    EXPECT_EQ(table[0].body_part, 0);
    EXPECT_STREQ(table[1].name, "XOVER");
    EXPECT_EQ(table[1].is_overlay, 1);
    EXPECT_EQ(table[1].parts.get(), nullptr);
    EXPECT_STREQ(table[2].name, "PICK");
    EXPECT_EQ(table[2].part_count, 1);
    EXPECT_EQ(table[2].body_part, ENEMY_NO_BODY_PART);  // the short form has no names
    EXPECT_EQ(table[3].name[0], 0);
    free_table(table, MAX_ENEMY_TYPES);
}

TEST(EnemyTable, EightyOneTypesOverflowTheTable) {
    AppLogDir log("enemy_overflow");
    std::vector<CmiType> types;
    for (int i = 0; i < 81; i++) types.push_back({"T" + std::to_string(i), {}});
    Script s(types);
    // One entry more than the limit passed below, so that storing the 81st type would show up in
    // table[80] instead of landing outside the array.
    EnemyType table[MAX_ENEMY_TYPES + 1] = {};
    build_enemy_table(s.blob.p, s.blob.size, s.dir2(), table, MAX_ENEMY_TYPES, "LEVEL1.CMI");
    EXPECT_STREQ(table[79].name, "T79");
    EXPECT_EQ(table[80].name[0], 0);
    EXPECT_NE(log.log().find("Overflowed enemy table"), std::string::npos);
}

TEST(EnemyTableDeathTest, AnOffsetOutsideTheBlobIsADataError) {
    Script s({{"GUARD", object_model_block(box_object(), true)}});
    // The entry's offset: after the count of directory 2, L and "GUARD\0".
    uint8_t* offset = s.dir2() + 4 + 1 + 6;
    // The size itself is the smallest offset that no longer lies inside the blob.
    uint32_t beyond = s.blob.size;
    memcpy(offset, &beyond, 4);
    EnemyType table[MAX_ENEMY_TYPES] = {};
    EXPECT_EXIT(build_enemy_table(s.blob.p, s.blob.size, s.dir2(), table, MAX_ENEMY_TYPES, "LEVEL1.CMI"),
                testing::ExitedWithCode(EXIT_999), "Error in data in LEVEL1.CMI");
}
