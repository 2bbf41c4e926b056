// Overlay blocks from arbitrary bytes: the block check either refuses them,
// or the block goes through the real archive reader (a directory around it,
// streamed from a file) and everything the level takes from it (mesh,
// palette, entries, sounds) stays inside its bytes. An input whose first
// byte is odd is taken as patches (u16 offset, u8 value) to a built block.
#include <sys/stat.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "main/app/config.h"
#include "main/app/memblock.h"
#include "main/app/sound.h"
#include "main/app/soundset.h"
#include "main/render/bsp.h"
#include "main/render/maths.h"
#include "main/render/mesh.h"
#include "main/render/overlay.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "tools/zefdata/blob.h"
#include "tools/zefdata/mesh.h"
#include "tools/zefdata/mto.h"
#include "tools/zefdata/room.h"
#include "tools/zefdata/wav.h"

static void check(bool ok) {
    if (!ok) abort();
}

static std::string dir;

// Runs once, on the first input. The file written for each input goes into the same temporary
// directory that config.cddata names. The result only says whether sound started; without it the
// target still runs and skips just the sound registration.
static bool start() {
    setenv("ZEF_HEADLESS", "1", 1);
    setenv("ZEF_CLOCK", "virtual", 1);
    dir = testing_temp_dir("overlay_fuzz");
    testing_use_dirs(dir, dir);
    config = ConfigDefaults;
    snprintf(config.cddata, sizeof config.cddata, "%s", dir.c_str());
    config.hduse = 1;
    memblock.units = 256;
    init_memblock();
    return SOUND_Init(1) == 1;
}

// A small block with an animation, a model, a sound, a palette and a one-room mesh, so patches
// have each kind of content to damage. The names WALK and DOOR are the ones looked up after
// streaming.
static Bytes built_block() {
    Room r;
    r.face_names = {"WALL"};
    room_box(r, {0, 0, 0}, {300, 200, 100}, {{0}, {-2}, {-3}});
    MtoBlock b;
    b.arena = "FUZZ";
    b.anims = {{"WALK", {1, 2, 3, 4}}};
    b.models = {{"DOOR", {0, 0, 0, 0, 5, 6}}};
    b.sounds = {{"HUM", 1, 20000, write_tone_wav(WavSpec{}, 440, 0.002, 50), 0}};
    b.palette = Bytes(30, 7);
    b.mesh = mesh_block(build_room_mesh(r));
    return mto_block(b);
}

// Bit 0 of the first byte selects patching, and bit 1 also cuts the block's end by the value of
// the last input byte. The bytes 03 10 00 07 set b[16] to 7, then drop 7 bytes.
static Bytes input_bytes(const uint8_t* data, size_t size) {
    if (!size || !(data[0] & 1)) return Bytes(data, data + size);
    // Built once and copied for each input, so one input's patches never carry into the next.
    static const Bytes built = built_block();
    Bytes b = built;
    // Offsets wrap at the block's size, and an incomplete triple at the end is ignored.
    for (size_t i = 1; i + 3 <= size; i += 3) b[(data[i] | data[i + 1] << 8) % b.size()] = data[i + 2];
    if (data[0] & 2) b.resize(b.size() - data[size - 1]);
    return b;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool sound = start();
    if (size > 3u << 20) return 0;
    Bytes in = input_bytes(data, size);
    size = in.size();
    uint8_t* block = static_cast<uint8_t*>(space_alloc(size ? size : 1));
    if (size) memcpy(block, in.data(), size);
    bool ok = check_overlay_block(block, uint32_t(size));
    if (ok) {
        // The same bytes through the archive: one directory entry.
        Bytes rest;
        put_u32(rest, 1);
        put_name(rest, "FUZZ", 8);
        put_u32(rest, 36);
        put_u32(rest, uint32_t(size));
        put_bytes(rest, block, size);
        check(write_file(dir + "/F.MTO", make_named_blob("F.MTO", rest)));
        clear_level_mem();
        open_overlay("F.MTO", "TLEVEL.MTO");
        reserve_overlay_area();
        // The name must match the directory entry written above.
        check(select_overlay("FUZZ") == size);
        while (stream_overlay()) {
        }
        check(overlay_block_size() == size);
        MeshInfo m;
        check(unpack_overlay_mesh(&m));
        // Bounds from here on refer to the streamed copy, not to block.
        const uint8_t* end = get_overlay_data() + size;
        for (int32_t i = 0; i < m.node_count; i++) {
            BspNode n = m.nodes[i];
            // The high 16 bits are the first triangle and the low 16 the count: 0x00050003 covers
            // triangles 5, 6 and 7.
            for (uint32_t r : {n.range_above, n.range_below})
                for (uint32_t k = r >> 16; k < (r >> 16) + (r & 0xffff); k++) {
                    Triangle t = m.triangles[k];
                    // Taking the address of vertex v + 1 requires the whole of vertex v to fit.
                    for (uint16_t v : t.vertex) check(reinterpret_cast<const uint8_t*>(&m.vertices[v + 1]) <= end);
                }
            for (int k = 0; k < 2; k++) check(n.data_list[k].get() <= end);
        }
        uint32_t msize;
        check(overlay_materials(&msize) + msize <= end);
        // Results are ignored, since a patched block may have lost these names.
        find_overlay_entry(0, "WALK");
        find_overlay_entry(1, "DOOR");
        if (sound) {
            ref32<SoundSample> list[OVERLAY_MAX_SOUNDS] = {};
            if (register_overlay_sounds(list) > 0) free_sound_list(OVERLAY_MAX_SOUNDS, list);
        }
        close_overlay();
    }
    space_free(block);
    return 0;
}
