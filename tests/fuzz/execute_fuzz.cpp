// Arbitrary instruction streams and vertices through Execute: whatever the
// execute data, opcodes, counts, indices, states and coordinates say, the
// device reads only its buffer and writes only its surface.
#include <cstdint>
#include <cstring>

#include "platform/d3d.h"
#include "platform/d3d_batch.h"
#include "platform/space.h"
#include "platform/testing.h"

namespace {

constexpr uint32_t BUFFER_BYTES = 8192;

struct Rig {
    DdObject* dd = nullptr;
    DdSurface* screen = nullptr;
    D3dObject* d3d = nullptr;
    D3dDevice* dev = nullptr;
    D3dViewport* vp = nullptr;
    D3dExecuteBuffer* eb = nullptr;
    uint32_t handles[3] = {};
};

DdSurface* texture_surface(Rig& r, int w, int h, DdPixelFormat f, uint32_t caps) {
    DdSurfaceDesc d{};
    d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.caps = DDSCAPS_TEXTURE | caps;
    d.width = w;
    d.height = h;
    d.format = f;
    DdSurface* s = nullptr;
    dd_create_surface(r.dd, &d, &s);
    return s;
}

// A texture of odd size (no power of two) and two of powers of two, one keyed.
void make_textures(Rig& r) {
    const DdPixelFormat formats[3] = {{8, true, 0, 0, 0, 0},
                                      {16, false, 0x0F00, 0x00F0, 0x000F, 0xF000},
                                      {16, false, 0xF800, 0x07E0, 0x001F, 0}};
    const int sizes[3][2] = {{5, 3}, {8, 4}, {16, 16}};
    for (int i = 0; i < 3; i++) {
        DdSurface* sys = texture_surface(r, sizes[i][0], sizes[i][1], formats[i], DDSCAPS_SYSTEMMEMORY);
        DdSurface* vid = texture_surface(r, sizes[i][0], sizes[i][1], formats[i], DDSCAPS_VIDEOMEMORY);
        DdColourKey key{0, 0};
        dd_surface_set_colour_key(vid, DDCKEY_SRCBLT, &key);
        D3dTexture *src = nullptr, *dst = nullptr;
        dd_surface_query_texture(sys, &src);
        dd_surface_query_texture(vid, &dst);
        d3d_texture_load(dst, src);
        d3d_texture_get_handle(dst, r.dev, &r.handles[i]);
    }
}

Rig& rig() {
    static Rig r;
    if (r.eb) return r;
    space_init();
    dd_set_desktop_depth(16);
    dd_create(&r.dd);
    dd_set_cooperative_level(r.dd, nullptr, DDSCL_NORMAL);
    DdSurfaceDesc d{};
    d.flags = DDSD_CAPS;
    d.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
    dd_create_surface(r.dd, &d, &r.screen);
    dd_query_d3d(r.dd, &r.d3d);
    dd_surface_query_device(r.screen, &D3D_HARDWARE_DEVICE_GUID, &r.dev);
    d3d_create_viewport(r.d3d, &r.vp);
    d3d_device_add_viewport(r.dev, r.vp);
    D3dViewportData v{};
    v.size = sizeof v;
    v.width = 640;
    v.height = 480;
    d3d_viewport_set(r.vp, &v);
    D3dExecuteBufferDesc e{};
    e.size = sizeof e;
    e.flags = D3D_BUFFER_SIZE;
    e.buffer_size = BUFFER_BYTES;
    d3d_device_create_execute_buffer(r.dev, &e, &r.eb);
    make_textures(r);
    d3d_device_begin_scene(r.dev);
    return r;
}

uint32_t read32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void run(Rig& r, const uint8_t* bytes, size_t n, const D3dExecuteData& data) {
    D3dExecuteBufferDesc e{};
    e.size = sizeof e;
    if (d3d_execute_buffer_lock(r.eb, &e) != DD_OK) return;
    memset(e.data.get(), 0, BUFFER_BYTES);
    memcpy(e.data.get(), bytes, n < BUFFER_BYTES ? n : BUFFER_BYTES);
    d3d_execute_buffer_unlock(r.eb);
    d3d_execute_buffer_set_data(r.eb, &data);
    d3d_device_execute(r.dev, r.eb, r.vp, D3D_EXECUTE_UNCLIPPED);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t HEAD = 17;   // texture choice, then four fields of the execute data
    if (size < HEAD) return 0;
    Rig& r = rig();
    // A first batch selects a texture (or none) in the device's state.
    uint8_t prefix[64] = {};
    D3dBatchWriter w(prefix, 0);
    w.state(D3D_STATE_TEXTURE_HANDLE, data[0] % 4 ? r.handles[data[0] % 4 - 1] : 0);
    w.exit();
    run(r, prefix, sizeof prefix, w.data());

    // The fields wrap round a little past the buffer, so both sides of its
    // end are tried.
    D3dExecuteData d{};
    d.size = sizeof d;
    d.vertex_offset = read32(data + 1) % (BUFFER_BYTES + 64);
    d.vertex_count = read32(data + 5) % (BUFFER_BYTES / 32 + 8);
    d.instruction_offset = read32(data + 9) % (BUFFER_BYTES + 64);
    d.instruction_length = read32(data + 13) % (BUFFER_BYTES + 64);
    run(r, data + HEAD, size - HEAD, d);
    return 0;
}
