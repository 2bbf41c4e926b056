// The sky picture from arbitrary start-section fields and picture bytes:
// whatever the sizes, offsets and camera say, the background and the sky
// triangles read only the picture and write only the view.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "main/app/viewbuf.h"
#include "main/level/camera.h"
#include "main/render/sky.h"
#include "main/render/vertex.h"
#include "soft/fills.h"

static float read_float(const uint8_t* p) {
    float f;
    memcpy(&f, p, 4);
    return f;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t HEAD = 64;  // start section, heading, pitch sine, choices
    if (size < HEAD)
        return 0;
    // A view block of its own, so any write past it is caught.
    static uint8_t* block = static_cast<uint8_t*>(malloc(VIEW_BLOCK_BYTES));
    ViewBuffer = block + VIEW_PITCH;
    static Camera view_camera;
    camera = &view_camera;
    view_camera.yaw = read_float(data + 52);
    view_camera.frame_pitch_sin = read_float(data + 56);
    background_mode = int8_t(data[60]) % 3;
    int k = int(data[61] % 21) - 10;

    // The picture bytes exactly as long as the input gives them.
    size_t n = size - HEAD;
    uint8_t* pixels = static_cast<uint8_t*>(malloc(n ? n : 1));
    memcpy(pixels, data + HEAD, n);
    if (set_sky_picture(data, pixels, uint32_t(n))) {
        static const ViewOrigin origins[] = {{0, 0}, {108, 80}, {72, 10}, {228, 0}};
        static const ViewSize sizes[] = {{600, 360}, {384, 280}, {140, 70}, {140, 70}};
        int r = data[62] % 4;
        draw_background(r ? &origins[r] : nullptr, &sizes[r]);
        ScreenVertex a{}, b{}, c{};
        a.sx = float(data[63] % 200);
        b.sx = 599.5f;
        b.sy = float(data[63] % 7);
        c.sx = 300.0f;
        c.sy = 359.9f;
        draw_sky_triangle(k, &a, &b, &c);
    }
    clear_sky_picture();
    free(pixels);
    return 0;
}
