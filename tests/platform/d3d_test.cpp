/*
 * Checks the DirectDraw and Direct3D execute-buffer layer by driving it through its public calls
 * and reading the drawn pixels back. The Device fixture opens a display, then a device, a viewport
 * and an execute buffer, and its run helper takes a batch through lock, write, unlock, set data
 * and execute. Textured adds a small loaded texture and a square that shows it. The layer keeps
 * its state globally, so it is reset around each test, and settings such as the pixel layout, the
 * pitch or the video memory have to be made before the display is opened.
 */
#include "platform/d3d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d_batch.h"
#include "platform/raster16.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "platform/win32.h"

namespace {

intptr_t quiet_proc(WinWindow*, uint32_t, uintptr_t, intptr_t) { return 0; }

constexpr uint32_t BUFFER_BYTES = 65536;
// Where the instruction stream begins. A vertex takes 32 bytes, so the first half of the buffer
// holds up to 1024 vertices and the second half the instructions.
constexpr uint32_t INSTRUCTIONS = 1024 * 32;

// The four corners of a rectangle (the whole screen by default) in colour c.
void square(D3dBatchWriter& w, uint32_t c, float x0 = 0, float y0 = 0, float x1 = 640, float y1 = 480) {
    // The order is top left, top right, bottom left, bottom right, so triangles 0 1 2 and 1 3 2
    // cover the rectangle. A second call in the same batch adds vertices 4 to 7.
    w.vertex(x0, y0, c);
    w.vertex(x1, y0, c);
    w.vertex(x0, y1, c);
    w.vertex(x1, y1, c);
}

// A 16-bit full-screen display with a flip chain, the 3D interface, a device
// on the back buffer, a 640x480 viewport and one execute buffer.
struct Device : testing::Test {
    WinWindow* window = nullptr;
    DdObject* dd = nullptr;
    DdObject2* dd2 = nullptr;
    DdSurface *front = nullptr, *back = nullptr;
    D3dObject* d3d = nullptr;
    D3dDevice* dev = nullptr;
    D3dViewport* vp = nullptr;
    D3dExecuteBuffer* eb = nullptr;

    // Makes the window but no display, so that a test can still change the settings a display is
    // created with.
    void SetUp() override {
        space_init();
        testing_dd_reset();
        testing_reset_windows();
        WinClass c{};
        c.proc = quiet_proc;
        c.class_name = "D3DTEST";
        ASSERT_TRUE(win_register_class(&c));
        window = win_create_window(0, "D3DTEST", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr);
    }
    // The reset clears the whole layer; the fixture's pointers are not released one by one.
    void TearDown() override {
        testing_dd_reset();
        testing_reset_windows();
    }

    // With a chain, the front has one back buffer and drawing goes there until a flip. Without
    // one, back is the same surface as front, so what is drawn is on the screen at once.
    void open_display(bool chain = true) {
        ASSERT_EQ(dd_create(&dd), DD_OK);
        ASSERT_EQ(dd_query_second(dd, &dd2), DD_OK);
        // Exclusive full-screen control is taken before the display mode is set, the order
        // DirectDraw asks for.
        ASSERT_EQ(dd_set_cooperative_level(dd, window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_NOWINDOWCHANGES), DD_OK);
        ASSERT_EQ(dd_set_display_mode(dd, 640, 480, 16), DD_OK);
        DdSurfaceDesc d{};
        // The count of back buffers is read only if its flag is set, so both depend on chain.
        d.flags = DDSD_CAPS | (chain ? DDSD_BACKBUFFERCOUNT : 0);
        d.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE | (chain ? DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY : 0);
        d.back_buffer_count = chain ? 1 : 0;
        ASSERT_EQ(dd_create_surface(dd, &d, &front), DD_OK);
        if (chain) {
            ASSERT_EQ(dd_surface_get_attached(front, DDSCAPS_BACKBUFFER | DDSCAPS_3DDEVICE, &back), DD_OK);
        } else {
            back = front;
        }
    }
    // Each object is made from the one before: the 3D interface from the display, the device from
    // the back surface, the viewport from the interface. A failed ASSERT leaves only this helper,
    // not the test that called it.
    void open_device(bool chain = true) {
        open_display(chain);
        ASSERT_EQ(dd_query_d3d(dd, &d3d), DD_OK);
        ASSERT_EQ(dd_surface_query_device(back, &D3D_HARDWARE_DEVICE_GUID, &dev), DD_OK);
        ASSERT_EQ(d3d_create_viewport(d3d, &vp), DD_OK);
        ASSERT_EQ(d3d_device_add_viewport(dev, vp), DD_OK);
        D3dViewportData v{};
        v.size = sizeof v;
        v.width = 640;
        v.height = 480;
        // Half the width and half the height, so that coordinates from -1 to 1 span the 640 x 480
        // screen. The batches here give screen coordinates and have them copied, so this scaling
        // does not move them.
        v.scale_x = 320;
        v.scale_y = 240;
        v.max_x = v.max_y = 1;
        ASSERT_EQ(d3d_viewport_set(vp, &v), DD_OK);
        D3dExecuteBufferDesc e{};
        e.size = sizeof e;
        e.flags = D3D_BUFFER_SIZE;
        e.buffer_size = BUFFER_BYTES;
        ASSERT_EQ(d3d_device_create_execute_buffer(dev, &e, &eb), DD_OK);
    }

    // Locks the buffer, lets `write` fill a batch, unlocks, sets the data and
    // executes it inside a scene.
    template <class F>
    DdResult run(F write, bool scene = true) {
        D3dExecuteBufferDesc e{};
        e.size = sizeof e;
        EXPECT_EQ(d3d_execute_buffer_lock(eb, &e), DD_OK);
        // The buffer is reused from run to run. Clearing it keeps an earlier batch's instructions
        // from being read behind a shorter new one.
        memset(e.data.get(), 0, e.buffer_size);
        D3dBatchWriter w(e.data.get(), INSTRUCTIONS);
        write(w);
        EXPECT_EQ(d3d_execute_buffer_unlock(eb), DD_OK);
        // The writer knows how many vertices and instruction bytes it wrote; the layer learns
        // those ranges from this call, which comes after the unlock and before the execute.
        D3dExecuteData data = w.data();
        EXPECT_EQ(d3d_execute_buffer_set_data(eb, &data), DD_OK);
        if (scene) {
            EXPECT_EQ(d3d_device_begin_scene(dev), DD_OK);
        }
        // The result is kept and returned, not checked, because some tests expect a failure. The
        // scene is ended even then, so the next run can begin its own.
        DdResult r = d3d_device_execute(dev, eb, vp, D3D_EXECUTE_UNCLIPPED);
        if (scene) {
            EXPECT_EQ(d3d_device_end_scene(dev), DD_OK);
        }
        return r;
    }

    // Copies the whole surface into 16-bit values. w and h must be the surface's own size, since
    // they set both the room for the copy and the row length used to index it.
    static std::vector<uint16_t> pixels(const DdSurface* s, int w = 640, int h = 480) {
        std::vector<uint16_t> p(size_t(w) * h);
        EXPECT_TRUE(testing_read_surface(s, reinterpret_cast<uint8_t*>(p.data())));
        return p;
    }
    // Reads the full surface for one pixel. A test that looks at many pixels calls pixels once and
    // indexes the result.
    uint16_t back_pixel(int x, int y) { return pixels(back)[size_t(y) * 640 + x]; }
    // One triangle over the 8x8 corner at (0, 0).
    DdResult corner(uint32_t colour) {
        // The triangle has its corners at (0, 0), (8, 0) and (0, 8), so (1, 1) lies inside it and
        // (6, 6) does not.
        return run([colour](D3dBatchWriter& w) {
            square(w, colour, 0, 0, 8, 8);
            w.process(0, 0, 4);
            w.triangle(0, 1, 2);
            w.exit();
        });
    }

    // A surface of the given kind (DDSCAPS_TEXTURE and memory caps).
    DdSurface* make_surface(int w, int h, uint32_t caps, DdPixelFormat f, DdResult want = DD_OK) {
        DdSurfaceDesc d{};
        d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.caps = caps;
        d.width = w;
        d.height = h;
        d.format = f;
        DdSurface* s = nullptr;
        EXPECT_EQ(dd_create_surface(dd, &d, &s), want);
        return s;
    }
};

// The fields are bits per pixel, whether a palette is used, and then the red, green, blue and
// alpha masks. RGB555 and ARGB1555 differ only in the top bit, which is alpha in the second.
const DdPixelFormat PAL8{8, true, 0, 0, 0, 0};
const DdPixelFormat RGB565{16, false, 0xF800, 0x07E0, 0x001F, 0};
const DdPixelFormat RGB555{16, false, 0x7C00, 0x03E0, 0x001F, 0};
const DdPixelFormat ARGB1555{16, false, 0x7C00, 0x03E0, 0x001F, 0x8000};
const DdPixelFormat ARGB4444{16, false, 0x0F00, 0x00F0, 0x000F, 0xF000};

// ---- drivers ----

struct Found {
    std::vector<std::string> names;
    std::vector<bool> guid;
    int stop_after = 99;
};

int collect_driver(const DdGuid* guid, const char* description, const char*, void* ctx) {
    auto* f = static_cast<Found*>(ctx);
    f->names.push_back(description);
    f->guid.push_back(guid != nullptr);
    // A return of 0 ends the enumeration. With stop_after 2 the second call returns 0 and a third
    // driver is not reported.
    return int(f->names.size()) < f->stop_after;
}

// The primary driver is reported with a null identifier; extra drivers follow in the order they
// were set. The last two fields of an extra driver become the bank-switched and no-hardware bits
// checked below.
TEST_F(Device, DriversEnumerateAndReportTheirCaps) {
    Found only;
    ASSERT_EQ(dd_enumerate(collect_driver, &only), DD_OK);
    ASSERT_EQ(only.names.size(), 1u);
    EXPECT_FALSE(only.guid[0]);

    const TestingDdDriver more[] = {{{1, 2, 3, {4}}, "Second adapter", "second", false, true},
                                    {{9, 9, 9, {9}}, "Emulated", "emul", true, false}};
    testing_dd_set_drivers(more, 2);
    Found all, stopped;
    stopped.stop_after = 2;
    dd_enumerate(collect_driver, &all);
    dd_enumerate(collect_driver, &stopped);
    EXPECT_EQ(all.names, (std::vector<std::string>{"Primary Display Driver", "Second adapter", "Emulated"}));
    EXPECT_EQ(stopped.names.size(), 2u);

    struct Case {
        const DdGuid* guid;
        uint32_t size;
        DdResult result;
        uint32_t set, clear;
    } cases[] = {
        {nullptr, sizeof(DdCaps), DD_OK, 0, DDCAPS_NOHARDWARE | DDCAPS_BANKSWITCHED},
        {&more[0].guid, DDCAPS_SIZE_SHORT, DD_OK, DDCAPS_BANKSWITCHED, DDCAPS_NOHARDWARE},
        {&more[1].guid, sizeof(DdCaps), DD_OK, DDCAPS_NOHARDWARE, DDCAPS_BANKSWITCHED},
        {nullptr, 12, DDERR_INVALIDPARAMS, 0, 0},
    };
    for (const Case& c : cases) {
        DdObject* o = nullptr;
        ASSERT_EQ(dd_create_on(c.guid, &o), DD_OK);
        DdCaps caps;
        // The structure is filled with 0xEE so that a byte written past the size the caller gave
        // can be seen.
        memset(&caps, 0xEE, sizeof caps);
        caps.size = c.size;
        ASSERT_EQ(dd_get_caps(o, &caps, nullptr), c.result);
        if (c.result == DD_OK) {
            EXPECT_EQ(caps.caps & c.set, c.set);
            EXPECT_EQ(caps.caps & c.clear, 0u);
            // Drivers with hardware report 4 << 20 = 4194304 bytes of video memory, the one
            // without hardware reports none.
            EXPECT_EQ(caps.video_memory_total, c.set & DDCAPS_NOHARDWARE ? 0u : 4u << 20);
            // Filled to the caller's size, not a byte further.
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&caps);
            // At the full size there is no byte behind the filled part to look at, so only the
            // short size is checked.
            if (c.size < sizeof caps) {
            EXPECT_EQ(bytes[c.size], 0xEE);
        }
        }
        dd_release(o);
    }
    DdGuid unknown{7, 7, 7, {7}};
    DdObject* o;
    EXPECT_EQ(dd_create_on(&unknown, &o), DDERR_INVALIDDIRECTDRAWGUID);
}

// ---- surfaces ----

TEST_F(Device, FrontFormatPitchAndDesktopDepthAreSettings) {
    // Both settings come before open_display, because the surfaces take their layout when they are
    // created. The padding is added to the pitch in bytes: 640 * 2 + 64 = 1344.
    testing_dd_set_front_555(true);
    testing_dd_set_pitch_padding(64);
    open_display();
    DdSurfaceDesc d{};
    ASSERT_EQ(dd_surface_get_desc(back, &d), DD_OK);
    EXPECT_EQ(d.format.g_mask, 0x03E0u);
    EXPECT_EQ(d.pitch, 640 * 2 + 64);
    // The reset also puts the settings back, which is why the windowed surface below has the 565
    // green mask again. The window is kept apart from the display and can be used for the new one.
    testing_dd_reset();

    // Windowed: the desktop's depth.
    dd_set_desktop_depth(16);
    ASSERT_EQ(dd_create(&dd), DD_OK);
    ASSERT_EQ(dd_set_cooperative_level(dd, window, DDSCL_NORMAL), DD_OK);
    DdSurfaceDesc p{};
    p.flags = DDSD_CAPS;
    p.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
    ASSERT_EQ(dd_create_surface(dd, &p, &front), DD_OK);
    ASSERT_EQ(dd_surface_get_desc(front, &d), DD_OK);
    EXPECT_EQ(d.format.bpp, 16);
    EXPECT_EQ(d.format.g_mask, 0x07E0u);
    EXPECT_FALSE(dd_screen_is_palettised());
}

TEST_F(Device, RectangleLocksPointAtTheirCorner) {
    open_display();
    DdSurfaceDesc whole{}, part{};
    // The rectangle starts at column 10 and row 20, so its pointer lies 20 whole rows and 10 * 2 =
    // 20 bytes after the surface's first byte.
    DdRect r{10, 20, 30, 40};
    ASSERT_EQ(dd_surface_lock(back, &whole, DDLOCK_WAIT), DD_OK);
    // A surface takes one lock at a time, even for a part of it. The first lock is returned before
    // the rectangle is tried again.
    EXPECT_EQ(dd_surface_lock_rect(back, &r, &part, DDLOCK_WAIT), DDERR_SURFACEBUSY);
    ASSERT_EQ(dd_surface_unlock(back, whole.pixels), DD_OK);
    ASSERT_EQ(dd_surface_lock_rect(back, &r, &part, DDLOCK_WAIT), DD_OK);
    EXPECT_EQ(static_cast<uint8_t*>(part.pixels), static_cast<uint8_t*>(whole.pixels) + 20 * whole.pitch + 20);
    dd_surface_unlock(back, part.pixels);
    // The right edge is 641 on a 640-wide surface. One column too many is refused by locks and by
    // fills alike; the rectangle is not cut to fit.
    DdRect outside{600, 0, 641, 10};
    EXPECT_EQ(dd_surface_lock_rect(back, &outside, &part, DDLOCK_WAIT), DDERR_INVALIDRECT);
    DdBltFx fx{0x1234};
    EXPECT_EQ(dd_surface_blt(back, &outside, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DDERR_INVALIDRECT);
}

TEST_F(Device, FillsCopiesAndFlipsAreLoggedInOrder) {
    open_display();
    DdSurface* off = make_surface(64, 32, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, RGB565);
    // Logging starts after the display and the surface exist, so that the three operations below
    // are the whole log.
    testing_dd_log_ops(true);
    DdBltFx fx{0x07E0};
    DdRect fill{0, 0, 64, 32}, to{100, 50, 164, 82};
    ASSERT_EQ(dd_surface_blt(off, &fill, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    // A null source rectangle means the whole source, and the log holds it worked out: its right
    // edge is 64.
    ASSERT_EQ(dd_surface_blt(back, &to, off, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    ASSERT_EQ(dd_surface_flip(front, nullptr, DDFLIP_WAIT), DD_OK);
    ASSERT_EQ(testing_dd_op_count(), 3);
    const TestingDdOp* ops = testing_dd_ops();
    EXPECT_EQ(ops[0].kind, TESTING_DD_OP_FILL);
    EXPECT_EQ(ops[0].dst, off);
    EXPECT_EQ(ops[0].colour, 0x07E0u);
    EXPECT_EQ(ops[1].kind, TESTING_DD_OP_COPY);
    EXPECT_EQ(ops[1].src, off);
    EXPECT_EQ(ops[1].dst_rect.left, 100);
    EXPECT_EQ(ops[1].src_rect.right, 64);
    EXPECT_EQ(ops[2].kind, TESTING_DD_OP_FLIP);
    // What was copied shows after the flip; any surface reads back.
    std::vector<uint16_t> shown(640 * 480);
    testing_read_screen(reinterpret_cast<uint8_t*>(shown.data()));
    // Pixel (110, 60) lies inside the copied rectangle, which runs from (100, 50) to (164, 82).
    EXPECT_EQ(shown[60 * 640 + 110], 0x07E0);
    EXPECT_EQ(pixels(off, 64, 32)[5], 0x07E0);
    testing_dd_log_ops(false);
    // Switching the log off also empties it.
    EXPECT_EQ(testing_dd_op_count(), 0);
}

// Covers plain and texture surfaces in system and video memory. A texture side may be 512 but not
// 513, and a 16-bit format must be one the layer knows: an 8-bit blue mask is refused though its
// bits add up to 16.
TEST_F(Device, OffScreenSurfacesOfEveryKind) {
    open_display();
    struct Case {
        int w, h;
        uint32_t caps;
        DdPixelFormat format;
        DdResult result;
    } cases[] = {
        {640, 200, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, RGB565, DD_OK},
        {320, 100, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, PAL8, DD_OK},
        {320, 100, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, RGB555, DD_OK},
        {512, 512, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, ARGB4444, DD_OK},
        {16, 8, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD, ARGB1555, DD_OK},
        {513, 4, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, PAL8, DDERR_TOOBIGSIZE},
        {8, 8, DDSCAPS_TEXTURE, {16, false, 0xF000, 0x0F00, 0x00FF, 0}, DDERR_INVALIDPIXELFORMAT},
    };
    for (const Case& c : cases) {
        DdSurface* s = make_surface(c.w, c.h, c.caps, c.format, c.result);
        // The refused kinds give no surface to describe.
        if (!s) continue;
        DdSurfaceDesc d{};
        dd_surface_get_desc(s, &d);
        EXPECT_EQ(d.format.g_mask, c.format.g_mask);
        EXPECT_EQ(d.format.a_mask, c.format.a_mask);
        // With no padding set, a row is exactly its pixels: 320 bytes for 320 palette pixels, 1280
        // for 640 pixels of 16 bits.
        EXPECT_EQ(d.pitch, c.w * c.format.bpp / 8);
    }
    // Textures are never lost; the display's surfaces are.
    DdSurface* t = make_surface(8, 8, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, PAL8);
    testing_dd_lose_surfaces();
    EXPECT_EQ(dd_surface_is_lost(t), DD_OK);
    EXPECT_EQ(dd_surface_is_lost(back), DDERR_SURFACELOST);
}

TEST_F(Device, VideoMemoryFallsAndRisesWithTextures) {
    // The display's two surfaces take 640 * 480 * 2 bytes each, so the budget leaves room for
    // exactly three 128 x 128 textures of 32768 bytes.
    testing_dd_set_video_memory(640 * 480 * 4 + 3 * 128 * 128 * 2);
    open_display();
    uint32_t total, free0, free1, free2;
    ASSERT_EQ(dd2_get_available_vid_mem(dd2, DDSCAPS_TEXTURE, &total, &free0), DD_OK);
    EXPECT_EQ(free0, 3u * 128 * 128 * 2);
    const uint32_t caps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD;
    DdSurface* a = make_surface(128, 128, caps, RGB565);
    dd2_get_available_vid_mem(dd2, DDSCAPS_TEXTURE, &total, &free1);
    EXPECT_EQ(free0 - free1, 128u * 128 * 2);
    DdSurface* b = make_surface(128, 128, caps, RGB565);
    // The third texture uses up the memory and the fourth is refused. Releasing two of the three
    // then gives back 65536 bytes.
    make_surface(128, 128, caps, RGB565);
    make_surface(128, 128, caps, RGB565, DDERR_OUTOFVIDEOMEMORY);
    dd_surface_release(a);
    dd_surface_release(b);
    dd2_get_available_vid_mem(dd2, DDSCAPS_TEXTURE, &total, &free2);
    EXPECT_EQ(free2, 2u * 128 * 128 * 2);
    // A system-memory texture takes none.
    make_surface(256, 256, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, RGB565);
    dd2_get_available_vid_mem(dd2, DDSCAPS_TEXTURE, &total, &free1);
    EXPECT_EQ(free1, free2);
    // A driver whose free figure never moves.
    testing_dd_fixed_free_memory(true);
    make_surface(128, 128, caps, RGB565);
    dd2_get_available_vid_mem(dd2, DDSCAPS_TEXTURE, &total, &free1);
    EXPECT_EQ(free1, total);
}

// ---- devices ----

struct Listed {
    std::vector<std::string> names;
    std::vector<D3dDeviceDesc> hw, sw;
};

int collect_device(const DdGuid*, const char*, const char* name, const D3dDeviceDesc* hw, const D3dDeviceDesc* sw,
                   void* ctx) {
    auto* l = static_cast<Listed*>(ctx);
    l->names.push_back(name);
    // Both descriptions are copied whole, so the test can read them after the enumeration is over.
    l->hw.push_back(*hw);
    l->sw.push_back(*sw);
    return D3D_ENUM_OK;
}

// The caller names the size of description it knows, and the devices are reported in that size.
// The texture limits lie past the short form, so max_texture_width is 0 there and 512 in the full
// form.
TEST_F(Device, DevicesEnumerateAtEitherDescriptionSize) {
    open_display();
    ASSERT_EQ(dd_query_d3d(dd, &d3d), DD_OK);
    for (uint32_t size : {D3D_DEVICE_DESC_SHORT, uint32_t(sizeof(D3dDeviceDesc))}) {
        Listed l;
        ASSERT_EQ(d3d_enum_devices(d3d, size, collect_device, &l), DD_OK);
        ASSERT_EQ(l.names.size(), 2u);
        const D3dDeviceDesc& hw = l.hw[0];
        EXPECT_EQ(hw.size, size);
        EXPECT_NE(hw.flags, 0u);
        EXPECT_EQ(l.hw[1].flags, 0u);   // the second is a software device
        EXPECT_EQ(l.sw[1].colour_model & D3D_COLOUR_RGB, D3D_COLOUR_RGB);
        EXPECT_TRUE(hw.render_depths & D3D_DEPTH_16);
        EXPECT_FALSE(hw.flags & D3D_DESC_MAX_BUFFER_SIZE);
        const uint32_t tex = D3D_TEXCAPS_PERSPECTIVE | D3D_TEXCAPS_POW2 | D3D_TEXCAPS_TRANSPARENCY;
        EXPECT_EQ(hw.triangles.texture & tex, tex);
        EXPECT_TRUE(hw.triangles.texture_filter & D3D_FILTER_LINEAR);
        const uint32_t shade = D3D_SHADE_ALPHAFLATBLEND | D3D_SHADE_ALPHAGOURAUDBLEND | D3D_SHADE_ALPHAFLATSTIPPLED;
        EXPECT_EQ(hw.triangles.shade & shade, shade);
        EXPECT_TRUE(hw.triangles.raster & D3D_RASTER_SUBPIXEL);
        EXPECT_TRUE(hw.triangles.texture_blend & D3D_TEXBLEND_MODULATEALPHA);
        EXPECT_FALSE(hw.triangles.texture & D3D_TEXCAPS_SQUAREONLY);
        EXPECT_EQ(hw.max_texture_width, size == D3D_DEVICE_DESC_SHORT ? 0u : 512u);
    }
    // A size that is neither form is refused before any call-back is made; collect_device would
    // otherwise follow the null context.
    EXPECT_EQ(d3d_enum_devices(d3d, 100, collect_device, nullptr), DDERR_INVALIDPARAMS);

    // A knob gives any list: here one hardware device without linear filtering.
    TestingD3dDevice one = testing_d3d_default_device(0);
    one.hardware.triangles.texture_filter = D3D_FILTER_NEAREST;
    testing_d3d_set_devices(&one, 1);
    Listed l;
    d3d_enum_devices(d3d, sizeof(D3dDeviceDesc), collect_device, &l);
    ASSERT_EQ(l.names.size(), 1u);
    EXPECT_EQ(l.hw[0].triangles.texture_filter, D3D_FILTER_NEAREST);
    D3dDevice* d = nullptr;
    // The list set above replaces the stock one. The software device is no longer in it, so it
    // cannot be created either.
    EXPECT_EQ(dd_surface_query_device(back, &D3D_RGB_DEVICE_GUID, &d), E_NOINTERFACE);
}

int collect_format(const DdSurfaceDesc* d, void* ctx) {
    static_cast<std::vector<DdPixelFormat>*>(ctx)->push_back(d->format);
    return D3D_ENUM_OK;
}

// Five formats are listed in a fixed order: palette first, then 565, with 1555 fourth and 4444
// fifth. The tests find them by that position.
TEST_F(Device, DeviceComesFromA16BitSurfaceAndListsTextureFormats) {
    open_device();
    std::vector<DdPixelFormat> formats;
    ASSERT_EQ(d3d_device_enum_texture_formats(dev, collect_format, &formats), DD_OK);
    ASSERT_EQ(formats.size(), 5u);
    EXPECT_TRUE(formats[0].palettised);
    EXPECT_EQ(formats[1].g_mask, 0x07E0u);
    EXPECT_EQ(formats[3].a_mask, 0x8000u);
    EXPECT_EQ(formats[4].a_mask, 0xF000u);
    // The mask has one bit for each place in the list. Bits 0 and 4 drop the palette format and
    // 4444, which moves 565 to the front.
    testing_d3d_drop_texture_formats(0x01 | 0x10);
    formats.clear();
    d3d_device_enum_texture_formats(dev, collect_format, &formats);
    ASSERT_EQ(formats.size(), 3u);
    EXPECT_EQ(formats[0].g_mask, 0x07E0u);

    // Not a 16-bit 3D surface; no such device.
    DdSurface* plain = make_surface(64, 64, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, PAL8);
    D3dDevice* d = nullptr;
    EXPECT_EQ(dd_surface_query_device(plain, &D3D_HARDWARE_DEVICE_GUID, &d), DDERR_INVALIDCAPS);
    DdGuid other{5, 5, 5, {5}};
    EXPECT_EQ(dd_surface_query_device(back, &other, &d), E_NOINTERFACE);
    // The software device on the same kind of surface.
    EXPECT_EQ(dd_surface_query_device(back, &D3D_RGB_DEVICE_GUID, &d), DD_OK);

    D3dMaterial* m = nullptr;
    ASSERT_EQ(d3d_create_material(d3d, &m), DD_OK);
    D3dMaterialData md{};
    md.size = sizeof md;
    md.diffuse = md.ambient = D3dColourValue{1, 1, 1, 0};
    md.ramp_size = 1;
    EXPECT_EQ(d3d_material_set(m, &md), DD_OK);
    uint32_t h = 0;
    // The handle belongs to a material and a device together, and 0 is not given out as one.
    EXPECT_EQ(d3d_material_get_handle(m, dev, &h), DD_OK);
    EXPECT_NE(h, 0u);
}

TEST_F(Device, FailuresAreInjectedPerCall) {
    open_display();
    // The count says how many calls fail. After one failure the same call goes through to the real
    // work.
    testing_d3d_fail(TESTING_D3D_QUERY, E_NOINTERFACE, 1);
    EXPECT_EQ(dd_query_d3d(dd, &d3d), E_NOINTERFACE);
    ASSERT_EQ(dd_query_d3d(dd, &d3d), DD_OK);
    // A result code of 0 stands for a general failure, and a count of -1 is lifted again by
    // setting 0. The failed call leaves the device pointer null.
    testing_d3d_fail(TESTING_D3D_CREATE_DEVICE, 0, -1);
    EXPECT_EQ(dd_surface_query_device(back, &D3D_HARDWARE_DEVICE_GUID, &dev), DDERR_GENERIC);
    EXPECT_EQ(dev, nullptr);
    testing_d3d_fail(TESTING_D3D_CREATE_DEVICE, 0, 0);
    EXPECT_EQ(dd_surface_query_device(back, &D3D_HARDWARE_DEVICE_GUID, &dev), DD_OK);
}

// ---- execute buffers ----

TEST_F(Device, ExecuteBufferLocksAndScenesFollowTheirRules) {
    open_device();
    D3dExecuteBufferDesc e{};
    e.size = sizeof e;
    ASSERT_EQ(d3d_execute_buffer_lock(eb, &e), DD_OK);
    EXPECT_EQ(e.buffer_size, BUFFER_BYTES);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e.data.get()) % 8, 0u);
    EXPECT_EQ(d3d_execute_buffer_lock(eb, &e), D3DERR_EXECUTE_LOCKED);
    ASSERT_EQ(d3d_device_begin_scene(dev), DD_OK);
    EXPECT_EQ(d3d_device_begin_scene(dev), D3DERR_SCENE_IN_SCENE);
    // The scene is open here, so it is the lock alone that stops the batch.
    EXPECT_EQ(d3d_device_execute(dev, eb, vp, D3D_EXECUTE_UNCLIPPED), D3DERR_EXECUTE_LOCKED);
    // In a scene with the buffer locked, surfaces still lock and textures still load.
    DdSurfaceDesc d{};
    ASSERT_EQ(dd_surface_lock(back, &d, DDLOCK_WAIT), DD_OK);
    EXPECT_EQ(dd_surface_unlock(back, d.pixels), DD_OK);
    DdSurface* sys = make_surface(8, 8, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, RGB565);
    DdSurface* vid = make_surface(8, 8, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD, RGB565);
    D3dTexture *ts, *tv;
    ASSERT_EQ(dd_surface_query_texture(sys, &ts), DD_OK);
    ASSERT_EQ(dd_surface_query_texture(vid, &tv), DD_OK);
    EXPECT_EQ(d3d_texture_load(tv, ts), DD_OK);
    // The unlock has to come before the last check, since run locks the same buffer.
    ASSERT_EQ(d3d_execute_buffer_unlock(eb), DD_OK);
    EXPECT_EQ(d3d_execute_buffer_unlock(eb), D3DERR_EXECUTE_NOT_LOCKED);
    ASSERT_EQ(d3d_device_end_scene(dev), DD_OK);
    EXPECT_EQ(d3d_device_end_scene(dev), D3DERR_SCENE_NOT_IN_SCENE);
    // Outside a scene nothing executes.
    EXPECT_EQ(run([](D3dBatchWriter& w) { w.exit(); }, false), D3DERR_SCENE_NOT_IN_SCENE);
}

// Compares the log with the instructions in the order written, then checks the pixels. The flag is
// the first number of PROCESSVERTICES and 2 means copy; the light state names material 7, which
// this test has not created, and the batch still succeeds.
TEST_F(Device, ABatchDrawsAtOnceAndLogsInOrder) {
    open_device();
    testing_d3d_log_batches(true);
    ASSERT_EQ(run([](D3dBatchWriter& w) {
                  square(w, 0xFFFF0000, 10, 10, 110, 60);
                  w.process(0, 0, 4);
                  w.state(D3D_STATE_SHADE_MODE, D3D_SHADE_FLAT);
                  w.state(D3D_LIGHT_MATERIAL, 7, D3D_OP_STATE_LIGHT);
                  w.triangle(0, 1, 2);
                  w.header(D3D_OP_TRIANGLE, 8, 0);   // an empty list draws nothing
                  w.triangle(1, 3, 2, D3D_TRIANGLE_FAN);
                  w.line(0, 3);
                  w.exit();
              }),
              DD_OK);
    EXPECT_EQ(testing_d3d_batch_log(),
              "PROCESSVERTICES 2 0 0 4\nSTATERENDER 9 1\nSTATELIGHT 1 7\nTRIANGLE 0 1 2 0\nTRIANGLE -\n"
              "TRIANGLE 1 3 2 31\nTRIANGLE -\nLINE 0 3\nEXIT\n");
    std::vector<uint16_t> p = pixels(back);
    int red = 0;
    // The rectangle from (10, 10) to (110, 60) leaves out its right and bottom edges, which gives
    // 100 * 50 pixels; the line adds one outside it.
    for (uint16_t v : p) red += v == 0xF800;
    EXPECT_EQ(red, 100 * 50 + 1);   // the line's next-to-last pixel rounds down to row 60
    EXPECT_EQ(p[10 * 640 + 10], 0xF800);
    EXPECT_EQ(p[60 * 640 + 110], 0);
    // The render target follows the back-buffer object across flips.
    ASSERT_EQ(dd_surface_flip(front, nullptr, DDFLIP_WAIT), DD_OK);
    std::vector<uint16_t> shown(640 * 480);
    testing_read_screen(reinterpret_cast<uint8_t*>(shown.data()));
    EXPECT_EQ(shown[20 * 640 + 20], 0xF800);
    // The flip shows the drawn surface and brings an empty one to the back.
    EXPECT_EQ(back_pixel(20, 20), 0);
    ASSERT_EQ(run([](D3dBatchWriter& w) {
                  square(w, 0xFF00FF00, 0, 0, 4, 4);
                  w.process(0, 0, 4);
                  w.triangle(0, 1, 2);
                  w.triangle(1, 3, 2);
                  w.exit();
              }),
              DD_OK);
    EXPECT_EQ(back_pixel(1, 1), 0x07E0);
    testing_read_screen(reinterpret_cast<uint8_t*>(shown.data()));
    // The second batch drew at (1, 1) on the new back surface. The screen is still black there, so
    // the device did not keep drawing on the surface that is now shown.
    EXPECT_EQ(shown[1 * 640 + 1], 0);
}

TEST_F(Device, ADeviceOnA555DisplayDrawsIn555) {
    // The layout is set before the device is opened. Full green then packs to 0x03E0, not the
    // 0x07E0 of a 565 surface.
    testing_dd_set_front_555(true);
    open_device();
    ASSERT_EQ(corner(0xFF00FF00), DD_OK);
    EXPECT_EQ(back_pixel(1, 1), 0x03E0);
}

TEST_F(Device, WithoutAFlipChainTheDeviceDrawsOnTheFront) {
    open_device(false);
    ASSERT_EQ(corner(0xFFFFFFFF), DD_OK);
    // There is no flip before this read: the device drew on the surface being shown.
    std::vector<uint16_t> shown(640 * 480);
    ASSERT_TRUE(testing_read_screen(reinterpret_cast<uint8_t*>(shown.data())));
    EXPECT_EQ(shown[1 * 640 + 1], 0xFFFF);
}

// Each case puts one bad instruction between a good triangle and a second one. The batch must
// report failure, keep what was drawn before the fault and stop there.
TEST_F(Device, EveryBadBatchFailsAndDrawsNothingAfterTheFault) {
    open_device();
    // The counts sit just past a limit. Index 4 names a vertex that is in the buffer but was not
    // processed, since only 0 to 3 were. Processing 3 vertices from 6 on needs 9 of the 8 written.
    // Five hundred records of 8 bytes run past the end of the stream, though not past the buffer.
    struct Case {
        const char* name;
        void (*bad)(D3dBatchWriter&);
    } cases[] = {
        {"index past the processed vertices", [](D3dBatchWriter& w) { w.triangle(0, 1, 4); }},
        {"line index", [](D3dBatchWriter& w) { w.line(0, 9); }},
        {"unknown opcode", [](D3dBatchWriter& w) { w.header(1, 4, 1); w.put("\0\0\0\0", 4); }},
        {"wrong record size", [](D3dBatchWriter& w) { w.header(D3D_OP_TRIANGLE, 6, 1); w.put("\0\0\0\0\0\0", 6); }},
        {"records past the stream", [](D3dBatchWriter& w) { w.header(D3D_OP_STATE_RENDER, 8, 500); }},
        {"process past the vertex count", [](D3dBatchWriter& w) { w.process(6, 0, 3); }},
        {"process not a copy", [](D3dBatchWriter& w) {
             w.header(D3D_OP_PROCESS_VERTICES, 16, 1);
             D3dProcessVertices p{0, 0, 0, 1, 0};
             w.put(&p, sizeof p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_d3d_log_batches(true);
        DdResult r = run([&](D3dBatchWriter& w) {
            square(w, 0xFFFFFFFF, 0, 0, 8, 8);       // vertices 0..3
            w.process(0, 0, 4);
            w.triangle(0, 1, 2);                      // drawn: before the fault
            c.bad(w);
            // These four vertices bring the batch to eight, which the cases above count on. The
            // triangle after them uses the first square's corners.
            square(w, 0xFFFFFFFF, 100, 100, 108, 108);
            w.triangle(1, 3, 2);                      // never reached
            w.exit();
        });
        EXPECT_EQ(r, D3DERR_EXECUTE_FAILED);
        EXPECT_EQ(back_pixel(1, 1), 0xFFFF);
        // Pixel (6, 6) belongs to the second triangle, so black here means that execution stopped
        // at the fault.
        EXPECT_EQ(back_pixel(6, 6), 0);
        const std::string& log = testing_d3d_batch_log();
        // The log's last entry is the seven characters of FAILED and its line end.
        EXPECT_EQ(log.substr(log.size() - 7), "FAILED\n");
    }
    // Without an exit the stream runs out: a bad length too.
    EXPECT_EQ(run([](D3dBatchWriter& w) { w.process(0, 0, 0); }), D3DERR_EXECUTE_FAILED);
    // Ranges that leave the buffer.
    D3dExecuteData d{};
    d.size = sizeof d;
    // Four bytes from two before the end leave the buffer by two. Setting such a range succeeds;
    // it is the execute that refuses it.
    d.instruction_offset = BUFFER_BYTES - 2;
    d.instruction_length = 4;
    ASSERT_EQ(d3d_execute_buffer_set_data(eb, &d), DD_OK);
    d3d_device_begin_scene(dev);
    EXPECT_EQ(d3d_device_execute(dev, eb, vp, D3D_EXECUTE_UNCLIPPED), D3DERR_EXECUTE_FAILED);
    d.instruction_offset = 0;
    // 65536 / 32 = 2048 vertices fill the buffer, so one more does not fit. The instruction offset
    // goes back to 0 first, so that the vertex count is the only range at fault.
    d.vertex_count = BUFFER_BYTES / 32 + 1;
    ASSERT_EQ(d3d_execute_buffer_set_data(eb, &d), DD_OK);
    EXPECT_EQ(d3d_device_execute(dev, eb, vp, D3D_EXECUTE_UNCLIPPED), D3DERR_EXECUTE_FAILED);
    d3d_device_end_scene(dev);
}

// ---- textures and render states ----

struct Textured : Device {
    D3dTexture* texture = nullptr;
    uint32_t handle = 0;

    // A 2x2 texture of the format, loaded from a system surface into a
    // video one (the palette and key on the video one, as the game does).
    void make_texture(DdPixelFormat f, const uint16_t texels[4], const DdColourKey* key = nullptr) {
        DdSurface* sys = make_surface(2, 2, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, f);
        DdSurface* vid = make_surface(2, 2, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD, f);
        DdSurfaceDesc d{};
        ASSERT_EQ(dd_surface_lock(sys, &d, DDLOCK_WAIT), DD_OK);
        for (int i = 0; i < 4; i++) {
            // The row address goes by the pitch, which may be longer than the row's pixels.
            uint8_t* row = static_cast<uint8_t*>(d.pixels) + (i / 2) * d.pitch;
            if (f.palettised) row[i % 2] = uint8_t(texels[i]);
            else memcpy(row + 2 * (i % 2), &texels[i], 2);
        }
        dd_surface_unlock(sys, d.pixels);
        if (f.palettised) {
            DdPaletteEntry pal[256] = {};
            // Red rises and green falls with the index, so the colour drawn tells which entry was
            // used: 10 gives (10, 245, 0x40).
            for (int i = 0; i < 256; i++) pal[i] = DdPaletteEntry{uint8_t(i), uint8_t(255 - i), 0x40, 0};
            DdPalette* p = nullptr;
            ASSERT_EQ(dd_create_palette(dd, DDPCAPS_8BIT | DDPCAPS_ALLOW256, pal, &p), DD_OK);
            ASSERT_EQ(dd_surface_set_palette(vid, p), DD_OK);
            // The video surface goes on using the palette after this release, so it holds a
            // reference of its own.
            dd_palette_release(p);
        }
        if (key) {
            ASSERT_EQ(dd_surface_set_colour_key(vid, DDCKEY_SRCBLT, key), DD_OK);
        }
        D3dTexture* src = nullptr;
        ASSERT_EQ(dd_surface_query_texture(sys, &src), DD_OK);
        ASSERT_EQ(dd_surface_query_texture(vid, &texture), DD_OK);
        ASSERT_EQ(d3d_texture_load(texture, src), DD_OK);
        ASSERT_EQ(d3d_texture_get_handle(texture, dev, &handle), DD_OK);
        // The texels are now in the video texture, so the source texture and its surface can both
        // go.
        d3d_texture_release(src);
        dd_surface_release(sys);
    }
    // An 8x8 square at (0, 0) covering the texture once, under the states.
    DdResult draw(std::vector<D3dState> states, uint32_t colour = 0xFFFFFFFF) {
        // Eight pixels span two texels, so a texel covers 4 x 4 pixels: (2, 2) shows texel 0, (6,
        // 2) texel 1 and (6, 6) texel 3. The default white vertices leave the texel colours
        // unchanged when multiplied.
        return run([&](D3dBatchWriter& w) {
            w.vertex(0, 0, colour, 0, 0);
            w.vertex(8, 0, colour, 1, 0);
            w.vertex(0, 8, colour, 0, 1);
            w.vertex(8, 8, colour, 1, 1);
            w.process(0, 0, 4);
            // The states go in before the triangles, since a state acts on what follows it in the
            // stream.
            for (const D3dState& s : states) w.state(s.type, s.value);
            w.triangle(0, 1, 2);
            w.triangle(1, 3, 2, D3D_TRIANGLE_FAN);
            w.exit();
        });
    }
};

TEST_F(Textured, HandlesAreNonZeroNeverReusedAndAReleasedOneDrawsUntextured) {
    open_device();
    const uint16_t red[4] = {0xF800, 0xF800, 0xF800, 0xF800};
    make_texture(RGB565, red);
    uint32_t first = handle, again = 0;
    EXPECT_NE(first, 0u);
    // Asking again for the same texture and device gives the same number, not a fresh one.
    d3d_texture_get_handle(texture, dev, &again);
    EXPECT_EQ(again, first);
    ASSERT_EQ(draw({{D3D_STATE_TEXTURE_HANDLE, first}}, 0xFF0000FF), DD_OK);
    EXPECT_EQ(back_pixel(2, 2), 0);   // red texel x blue vertex
    EXPECT_EQ(draw({{D3D_STATE_TEXTURE_HANDLE, first}, {D3D_STATE_TEXTURE_MAP_BLEND, D3D_MAP_DECAL}}), DD_OK);
    EXPECT_EQ(back_pixel(2, 2), 0xF800);
    d3d_texture_release(texture);
    make_texture(RGB565, red);   // very likely the same slot
    // A new handle for the new texture keeps a batch that still names the old one from picking up
    // the wrong picture.
    EXPECT_NE(handle, first);
    // A handle whose texture is gone is not an error: the batch succeeds and the square takes the
    // green of its vertices.
    ASSERT_EQ(draw({{D3D_STATE_TEXTURE_HANDLE, first}}, 0xFF00FF00), DD_OK);
    EXPECT_EQ(back_pixel(2, 2), 0x07E0);   // untextured: the vertex colour
}

struct StateCase {
    const char* name;
    DdPixelFormat format;
    uint16_t texels[4];
    std::vector<D3dState> states;
    uint32_t colour;
    uint16_t background;
    uint16_t want[2];        // pixels (2, 2) and (6, 6): texels 0 and 3
};

// Each case samples texels 0 and 3 and leaves the other two at values that do not matter. The
// blending cases put blue 0x001F behind the square, so a transparent texel shows as blue. With
// modulate-alpha the vertex alpha of 0 hides even the texel whose own alpha is full.
TEST_F(Textured, RenderStatesSelectWhatIsDrawn) {
    const uint16_t grey565 = r16_pack(R16_PIXEL_565, 0x80, 0x80, 0x80);
    const StateCase cases[] = {
        {"PAL8 through the destination's palette", PAL8, {10, 20, 30, 200}, {}, 0xFFFFFFFF, 0,
         {r16_pack(R16_PIXEL_565, 10, 245, 0x40), r16_pack(R16_PIXEL_565, 200, 55, 0x40)}},
        {"modulate by the vertex", RGB565, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {}, 0xFF808080, 0, {grey565, grey565}},
        {"1555 alpha 0 blends away", ARGB1555, {0x7FFF, 0, 0, 0xFFFF},
         {{D3D_STATE_BLEND_ENABLE, 1}}, 0xFFFFFFFF, 0x001F, {0x001F, 0xFFFF}},
        {"4444 with modulate-alpha", ARGB4444, {0x0FFF, 0, 0, 0xFFFF},
         {{D3D_STATE_BLEND_ENABLE, 1}, {D3D_STATE_TEXTURE_MAP_BLEND, D3D_MAP_MODULATE_ALPHA}}, 0x00FFFFFF, 0x001F,
         {0x001F, 0x001F}},
        {"stippled alpha", ARGB4444, {0x0FFF, 0, 0, 0xFFFF}, {{D3D_STATE_STIPPLED_ALPHA, 1}, {D3D_STATE_STIPPLE_ENABLE, 1}},
         0xFFFFFFFF, 0x001F, {0x001F, 0xFFFF}},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh display and device for each case keeps blend and stipple states set by one case
        // out of the next.
        testing_dd_reset();
        open_device();
        DdBltFx fx{c.background};
        ASSERT_EQ(dd_surface_blt(back, nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        make_texture(c.format, c.texels);
        std::vector<D3dState> states = {{D3D_STATE_TEXTURE_HANDLE, handle}};
        // The texture handle comes first and the case's own states follow it.
        states.insert(states.end(), c.states.begin(), c.states.end());
        ASSERT_EQ(draw(states, c.colour), DD_OK);
        EXPECT_EQ(back_pixel(2, 2), c.want[0]);
        EXPECT_EQ(back_pixel(6, 6), c.want[1]);
    }
}

TEST_F(Textured, ColourKeysShadingAndFiltering) {
    open_device();
    const uint16_t texels[4] = {0xF800, 0x001F, 0x001F, 0x07E0};
    // The key is a range from low to high; with both ends the same it matches pure blue alone.
    // Texel 1 is blue, so the background stays visible at (6, 2).
    DdColourKey key{0x001F, 0x001F};
    make_texture(RGB565, texels, &key);
    DdBltFx fx{0x1111};
    dd_surface_blt(back, nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    ASSERT_EQ(draw({{D3D_STATE_TEXTURE_HANDLE, handle}, {D3D_STATE_BLEND_ENABLE, 1}}), DD_OK);
    EXPECT_EQ(back_pixel(2, 2), 0xF800);
    EXPECT_EQ(back_pixel(6, 2), 0x1111);   // keyed
    EXPECT_EQ(back_pixel(6, 6), 0x07E0);

    // Linear filtering blends neighbours (the wrap included); nearest does not.
    const uint16_t bw[4] = {0x0000, 0xFFFF, 0xFFFF, 0x0000};
    make_texture(RGB565, bw);
    draw({{D3D_STATE_TEXTURE_HANDLE, handle}, {D3D_STATE_TEXTURE_MAG, D3D_FILTER_MODE_LINEAR}});
    // Pixel (0, 0) is at the edge of black texel 0. Linear filtering mixes in the white neighbours
    // that wrap round from the far side, which gives a grey between the two ends.
    uint16_t edge = back_pixel(0, 0);
    EXPECT_NE(edge, 0);
    EXPECT_NE(edge, 0xFFFF);
    draw({{D3D_STATE_TEXTURE_HANDLE, handle}, {D3D_STATE_TEXTURE_MAG, D3D_FILTER_MODE_NEAREST}});
    EXPECT_EQ(back_pixel(0, 0), 0);

    // Flat takes the first vertex; Gouraud blends.
    auto shaded = [&](uint32_t mode) {
        run([&](D3dBatchWriter& w) {
            w.vertex(0, 0, 0xFFFF0000);
            w.vertex(64, 0, 0xFF0000FF);
            w.vertex(0, 64, 0xFF0000FF);
            w.process(0, 0, 3);
            w.state(D3D_STATE_TEXTURE_HANDLE, 0);
            w.state(D3D_STATE_SHADE_MODE, mode);
            w.triangle(0, 1, 2);
            w.exit();
        });
        // Pixel (30, 2) is a little under halfway from the red corner to a blue one, so a blend
        // leaves both colours well above 0 there.
        return back_pixel(30, 2);
    };
    EXPECT_EQ(shaded(D3D_SHADE_FLAT), 0xF800);
    uint16_t g = shaded(D3D_SHADE_GOURAUD);
    EXPECT_NE(g & 0xF800, 0);
    EXPECT_NE(g & 0x001F, 0);
}

// The second surface differs in width alone and the third in format alone, so each refusal has one
// cause.
TEST_F(Textured, LoadNeedsTheSameSizeAndFormat) {
    open_device();
    DdSurface* a = make_surface(4, 4, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, RGB565);
    DdSurface* b = make_surface(8, 4, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, RGB565);
    DdSurface* c = make_surface(4, 4, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, RGB555);
    D3dTexture *ta, *tb, *tc;
    ASSERT_EQ(dd_surface_query_texture(a, &ta), DD_OK);
    ASSERT_EQ(dd_surface_query_texture(b, &tb), DD_OK);
    ASSERT_EQ(dd_surface_query_texture(c, &tc), DD_OK);
    EXPECT_EQ(d3d_texture_load(tb, ta), D3DERR_TEXTURE_LOAD_FAILED);
    EXPECT_EQ(d3d_texture_load(tc, ta), D3DERR_TEXTURE_LOAD_FAILED);
    D3dTexture* none = nullptr;
    // The back buffer was not created as a texture, so it has no texture interface to give.
    EXPECT_EQ(dd_surface_query_texture(back, &none), E_NOINTERFACE);
}

// The general COM codes share their values with DirectDraw codes, so a table of distinct codes can
// hold such a value only once. This matters for a lookup from code to name, which has to have one
// answer.
TEST(DxResults, OneTableOfDistinctCodesUnderTheGamesNames) {
    EXPECT_EQ(DX_RESULT_TABLE[0].code, DD_OK);
    EXPECT_STREQ(DX_RESULT_TABLE[0].name, "DD_OK");
    EXPECT_STREQ(DX_RESULT_TABLE[DX_RESULT_COUNT - 1].name, "D3DERR_SCENE_END_FAILED");
    EXPECT_EQ(uint32_t(E_INVALIDARG), 0x80070057u);
    EXPECT_EQ(E_INVALIDARG, DDERR_INVALIDPARAMS);
    EXPECT_EQ(E_FAIL, DDERR_GENERIC);
    EXPECT_EQ(E_NOTIMPL, DDERR_UNSUPPORTED);
    EXPECT_EQ(E_OUTOFMEMORY, DDERR_OUTOFMEMORY);
    for (int i = 0; i < DX_RESULT_COUNT; i++) {
        if (i) {
            // Entry 0 is the success code; the rest are failures, which have the top bit set and
            // are negative as signed numbers.
            EXPECT_LT(DX_RESULT_TABLE[i].code, 0) << DX_RESULT_TABLE[i].name;
        }
        // Compares each code with those before it, which covers every pair once.
        for (int j = 0; j < i; j++) ASSERT_NE(DX_RESULT_TABLE[i].code, DX_RESULT_TABLE[j].code);
    }
}

}  // namespace
