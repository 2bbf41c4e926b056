// The Glide backdrop copy and the stream sky from arbitrary picture sizes,
// scrolls, rows, target sizes, camera matrices and eye shifts: they read
// only the picture and write only the target. Then draw_background itself on
// the board, with the level's placement values (offsets, sky colours, mode)
// and the camera's heading and pitch from the input, into the view or the
// scope square.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "3dfx/display.h"
#include "3dfx/gfxtback.h"
#include "main/app/display.h"
#include "main/level/camera.h"
#include "platform/space.h"
#include "main/render/sky.h"

static int32_t read_i32(const uint8_t* p) {
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t HEAD = 24 + 48 + 8;
    if (size < HEAD) return 0;
    int32_t width = int32_t(1 + (uint32_t(read_i32(data)) % 2048));
    int32_t height = int32_t(1 + (uint32_t(read_i32(data + 4)) % 512));
    int32_t scroll_x = read_i32(data + 8), top_row = read_i32(data + 12);
    int32_t w = int32_t(uint32_t(read_i32(data + 16)) % 1025), h = int32_t(uint32_t(read_i32(data + 20)) % 481);

    // The picture exactly as long as its rows of width + 4 bytes.
    size_t bytes = size_t(width + 4) * size_t(height);
    std::vector<uint8_t> picture(bytes);
    size_t extra = size - HEAD;
    for (size_t i = 0; extra && i < bytes; i++) picture[i] = data[HEAD + i % extra];
    clear_sky_picture();
    sky_picture.width = width;
    sky_picture.height = height;
    sky_picture.pixels = picture.data();
    make_bg_surfaces();
    std::vector<uint16_t> target(size_t(w > 0 ? w : 1) * size_t(h > 0 ? h : 1));
    copy_background(target.data(), w, w, h, top_row, scroll_x);

    static bool open = false;
    if (!open) {
        space_init();
        open = init_dd() != 0;
        camera = static_cast<Camera*>(space_calloc(sizeof(Camera)));
    }
    float angles[2];
    memcpy(angles, data + 24, sizeof angles);
    camera->yaw = angles[0];
    camera->frame_pitch_sin = angles[1];
    sky_picture.x_offset = scroll_x;
    sky_picture.y_offset = top_row;
    sky_picture.top_colour = uint32_t(read_i32(data + 32));
    sky_picture.bottom_colour = uint32_t(read_i32(data + 36));
    background_mode = data[40] % 3;
    glide_tint.weight = data[41];
    static const ViewOrigin scope{108, 80};
    static const ViewSize sizes[2] = {{600, 360}, {384, 280}};
    if (open) draw_background(data[42] & 1 ? &scope : nullptr, &sizes[data[42] & 1]);
    background_mode = 0;
    glide_tint.weight = 0;
    free_bg_surfaces();
    clear_sky_picture();

    float m[12];
    memcpy(m, data + 24, sizeof m);
    stream_sky.h_offset = read_i32(data + 72) % 600;
    stream_sky.v_offset = read_i32(data + 76) % 360;
    stream_sky_step(m, read_i32(data + 72));
    static std::vector<uint8_t> sky(STREAM_SKY_W * STREAM_SKY_H, 1);
    static std::vector<uint16_t> view(STREAM_SKY_W * STREAM_SKY_H);
    uint16_t colours[256] = {};
    copy_stream_sky(view.data(), STREAM_SKY_W, sky.data(), colours);
    return 0;
}
