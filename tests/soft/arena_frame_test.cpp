// A frame of the data tools' sample arena drawn by draw_arena through
// game_soft's rasterizer, compared pixel for pixel with a stored reference
// image: tests/soft/data/arena_frame.pgm, the view's palette indices as grey
// levels (the sample textures rise in index with brightness).
//
// After a change that alters the picture on purpose, look at the new frame
// and remake the reference with:
//   ZEF_REMAKE_REFERENCE=1 build/tests/test_soft --gtest_filter='ArenaFrame.*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/render/arena.h"
#include "main/render/bsp.h"
#include "main/render/vertex.h"
#include "platform/testing.h"
#include "share/loadmats.h"
#include "soft/raster.h"
#include "tests/main/render/room_fixture.h"
#include "tools/zefdata/mti.h"

namespace {

const std::string REFERENCE = std::string(ZEF_TEST_SOURCE_DIR) + "/tests/soft/data/arena_frame.pgm";

// Packs the view's rows one after another, leaving out the bytes between VIEW_WIDTH and
// VIEW_PITCH, so frames compare equal whatever those hold.
std::vector<uint8_t> view_pixels() {
    std::vector<uint8_t> v(size_t(VIEW_WIDTH) * VIEW_HEIGHT);
    for (int y = 0; y < VIEW_HEIGHT; y++) memcpy(&v[size_t(y) * VIEW_WIDTH], ViewBuffer + y * VIEW_PITCH, VIEW_WIDTH);
    return v;
}

bool write_pgm(const std::string& path, const std::vector<uint8_t>& pixels) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P5\n%d %d\n255\n", VIEW_WIDTH, VIEW_HEIGHT);
    bool ok = fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
    // The file is closed first, so it is closed after a short write too. A failing close counts as
    // a failure because buffered pixels may only reach the disk then.
    return fclose(f) == 0 && ok;
}

bool read_pgm(const std::string& path, std::vector<uint8_t>* pixels) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    int w = 0, h = 0, max = 0;
    // Exactly one newline is taken after the header. The pixels follow at once, and skipping more
    // white space would swallow pixels that happen to hold such values.
    bool ok = fscanf(f, "P5 %d %d %d", &w, &h, &max) == 3 && fgetc(f) == '\n' && w == VIEW_WIDTH && h == VIEW_HEIGHT;
    pixels->assign(size_t(w) * size_t(h > 0 ? h : 0), 0);
    ok = ok && fread(pixels->data(), 1, pixels->size(), f) == pixels->size();
    fclose(f);
    return ok;
}

TEST(ArenaFrame, SampleArenaMatchesItsReferenceImage) {
    // The block and the view buffer are shared by the tests of this program, so they are made only
    // when no earlier test has done it.
    if (!memblock.base) {
        memblock.units = 64;
        init_memblock();
    }
    if (!ViewBuffer) alloc_view_buffer();
    init_raster_tables();
    select_span_set(1);
    config.ForcePCorrect = 0;
    init_vertex_pool();
    reset_vertex_pool();
    set_projection(0);
    camera_level = 1;

    Bytes image = mti_image("SAMPLE.MTI", sample_room_materials());
    // The materials are parsed from this copy, which is recorded as the level image below and not
    // freed here.
    uint8_t* mti = static_cast<uint8_t*>(space_alloc(image.size()));
    memcpy(mti, image.data(), image.size());
    clear_materials();
    parse_materials(mti, uint32_t(image.size()), "SAMPLE.MTI", &material_state.level_count,
                    &material_state.level_list, nullptr);
    material_state.level_image = mti;

    // The arena is given this room's mesh, so the room has to stay in scope until the last draw.
    BuiltRoom room(sample_room());
    Arena* arena = static_cast<Arena*>(space_calloc(sizeof(Arena)));
    set_arena_mesh(arena, room.mesh);
    arena->face_materials = map_face_materials_quiet(arena->face_name_count, arena->face_names, nullptr);
    // Stops before drawing if a face name found no material in the sample set.
    for (int i = 0; i < arena->face_name_count; i++) ASSERT_NE(arena->face_materials[i].get(), nullptr) << i;

    // The camera is global, so the old pointer is put back once the frames are drawn.
    Camera* old_camera = camera;
    Camera* cam = static_cast<Camera*>(space_calloc(sizeof(Camera)));
    cam->eye = {120, 60, 210};
    cam->view_matrix = look_view(cam->eye, 42, -12);
    camera = cam;
    // Zeroes the shared hero record, so nothing an earlier test left there can alter the picture.
    memset(static_cast<void*>(hero_record()), 0, sizeof(Damp));

    memset(ViewBuffer, 0, VIEW_BYTES);
    draw_arena(arena);
    std::vector<uint8_t> frame = view_pixels();
    // The draw must hand back every pool vertex it took.
    EXPECT_EQ(vertices_in_use(), 0);
    // Every other path and set the machine runs draws the same frame.
    SpanPath before = selected_span_path();
    for (int path = 0; path < SPAN_PATHS; path++) {
        if (!select_span_path(SpanPath(path)))
            continue;
        for (int family6 : {0, 1}) {
            select_span_set(family6);
            // Without this a pixel that the path fails to draw would still show the right value
            // from the draw before.
            memset(ViewBuffer, 0, VIEW_BYTES);
            draw_arena(arena);
            // Compared with the first frame instead of the file, so the paths must agree even
            // while the reference is being remade. Testing the plain equality keeps a failure from
            // printing whole frames.
            EXPECT_TRUE(view_pixels() == frame) << span_path_names[path] << " family6 " << family6;
        }
    }
    select_span_path(before);
    select_span_set(1);
    camera = old_camera;

    // Placed after the camera and span settings are restored, since this branch returns early.
    if (getenv("ZEF_REMAKE_REFERENCE")) {
        ASSERT_TRUE(write_pgm(REFERENCE, frame)) << REFERENCE;
        printf("wrote %s\n", REFERENCE.c_str());
        return;
    }
    std::vector<uint8_t> want;
    ASSERT_TRUE(read_pgm(REFERENCE, &want)) << "no reference image " << REFERENCE;
    int differ = 0;
    for (size_t i = 0; i < frame.size(); i++) differ += frame[i] != want[i];
    if (differ) {
        // The differing frame goes to a temporary directory and leaves the reference untouched for
        // comparison.
        std::string got = testing_temp_dir("arena_frame") + "/arena_frame.pgm";
        write_pgm(got, frame);
        ADD_FAILURE() << differ << " pixels differ from " << REFERENCE << "; this frame is " << got;
    }
    // Zero is what the view was cleared to. The limit catches a reference that was itself made
    // from a nearly empty frame, which the comparison would accept. For a view of 600 by 360 it is
    // 21600 pixels.
    int background = 0;
    for (uint8_t p : frame) background += p == 0;
    EXPECT_LT(background, int(frame.size()) / 10) << "the room fills the view but for the doorway";
}

}  // namespace
