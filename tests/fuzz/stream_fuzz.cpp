// The stream's bundle from arbitrary bytes: start-up's checks of its items
// either stop with a data error or take them, and then the stream starts and
// runs a few frames (drawn into the view) before it ends, reading nothing
// outside the bundle. Bit 1 of the first byte chooses the late stream; an
// input whose first byte is odd is taken as patches (u16 offset, u8 value) to
// the sample bundle.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "main/aliens/alien.h"
#include "main/app/bundle.h"
#include "main/app/colour.h"
#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/camera.h"
#include "main/level/pickups.h"
#include "main/level/stream.h"
#include "main/render/vertex.h"
#include "share/setupob.h"
#include "tests/fuzz/level_input.h"
#include "tools/zefdata/bni.h"
#include "tools/zefdata/stream.h"

static jmp_buf stopped;

static void catch_stop(int code) {
    if (code != 999) abort();
    longjmp(stopped, 1);
}

static bool start() {
    memblock.units = 256;
    init_memblock();
    alloc_view_buffer();
    alloc_colour_nodes();
    alloc_camera();
    init_vertex_pool();
    fatal_exit_hook = catch_stop;
    return true;
}

// setup_object packs a description's names in place: models that share
// bytes would change each other's vertices and triangles after their checks.
// Real bundles never share bytes between models; such inputs are not built.
static bool models_apart() {
    std::vector<std::pair<const uint8_t*, const uint8_t*>> spans;
    for (const char* name : {"VOSK", "BONES", "PROFSHIP", "GUNTA", "SWH150"}) {
        uint8_t* item = find_bundle_item(name);
        uint32_t room = bundle_item_room(item);
        if (!item || room < 4) continue;
        uint32_t used = 0;
        check_object(item + 4, room - 4, 1, &used);
        spans.push_back({item, item + 4 + used});
    }
    return spans_apart(spans);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = start();
    (void)ready;
    static const Bytes sample = make_bni_bundle(sample_stream_items());
    if (size < 1) return 0;
    const bool late = data[0] & 2;
    uint32_t length;
    uint8_t* blob = level_input(data, size, sample, &length);
    if (!check_bundle(blob, length)) return 0;
    use_bundle(blob, length, STREAM_BUNDLE);
    if (!models_apart()) {
        forget_bundle();
        return 0;
    }
    reset_alien_pool();
    memset(static_cast<void*>(&stream), 0, sizeof stream);
    stream.late = late;
    game_state.level_index = late ? 4 : 1;
    player_stats_record()->health = 100;
    if (!setjmp(stopped)) {
        load_stream_items();
        start_stream_ride();
        for (int i = 0; i < 4; i++) run_stream_frame();
    }
    end_stream();
    return 0;
}
