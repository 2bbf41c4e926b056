// The device choice and creation, the option word after a saved one, the
// configuration key, the result-code names and the locked screen.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/d3d/device/choices.h"
#include "tests/d3d/device/d3dworld.h"
#include "tools/zefdata/zefcfg.h"

namespace {

using device_choices::hardware;

using DeviceChoice = D3dWorld;

TEST_F(DeviceChoice, DevicesAndCapsToTheChosenDevice) { device_choices::run_device_choices(*this); }

// The record size is asked for at run time, so this holds the layout itself: where the next record
// starts, where the GUID lies and how far a description reaches.
TEST_F(DeviceChoice, RecordsKeepTheirDescriptionsAtTheProgramsSize) {
    ASSERT_TRUE(open());
    EXPECT_EQ(d3d_desc_size(), 204u);
    EXPECT_EQ(d3d_device_record_size(), 436u);
    ASSERT_EQ(d3d_back_end.device_count, 2);
    const D3DDeviceRecord* r = d3d_device_record(1);
    // Both pointers become byte pointers first, since a plain difference would count in units of
    // the declared type and not in bytes.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(r) - reinterpret_cast<const uint8_t*>(d3d_device_record(0)), 436);
    // The reference has to point into its own record, 4 bytes from the start, and not at a copy of
    // the GUID elsewhere.
    EXPECT_EQ(r->guid_ref.get(), reinterpret_cast<const DdGuid*>(reinterpret_cast<const uint8_t*>(r) + 4));
    EXPECT_TRUE(dd_guid_equal(r->guid, D3D_RGB_DEVICE_GUID));
    EXPECT_STREQ(r->name.get(), "RGB Emulation");
    D3dDeviceDesc hw = d3d_device_desc(r, 0), sw = d3d_device_desc(r, 1);
    // In the emulation's record the hardware description has no flags set, and
    // d3d_is_hardware_device is false for it; record 0 is the hardware one.
    EXPECT_EQ(hw.flags, 0u);
    EXPECT_EQ(sw.size, 204u);
    EXPECT_EQ(sw.max_texture_width, 512u);   // past the older records' end
    EXPECT_FALSE(d3d_is_hardware_device(r));
    EXPECT_TRUE(d3d_is_hardware_device(d3d_device_record(0)));
}

// Makes one start-up call fail per row and tells the needed steps from the optional ones: without
// its material init_d3d still succeeds, while the other failures stop it.
TEST_F(DeviceChoice, CreationStepsLogAndFailWhereTheyMust) {
    struct Case {
        TestingD3dCall call;
        bool opens;
        const char* message;
    } cases[] = {
        {TESTING_D3D_QUERY, false, "E_NOINTERFACE"},
        {TESTING_D3D_ENUM_DEVICES, false, "Error enumerating devices"},
        {TESTING_D3D_CREATE_DEVICE, false, "Cannot create D3D device"},
        {TESTING_D3D_ENUM_TEXTURE_FORMATS, false, "Error enumerating texture formats"},
        {TESTING_D3D_CREATE_VIEWPORT, false, "Cannot create viewport"},
        {TESTING_D3D_ADD_VIEWPORT, false, "Cannot associate viewport with device"},
        {TESTING_D3D_SET_VIEWPORT, false, "Cannot initialise viewport parameters"},
        {TESTING_D3D_CREATE_EXECUTE_BUFFER, false, "Cannot create execute buffer"},
        {TESTING_D3D_CREATE_MATERIAL, true, "Cannot create material"},
        {TESTING_D3D_MATERIAL_HANDLE, true, "Cannot set material"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TearDown();
        SetUp();
        testing_d3d_fail(c.call, c.call == TESTING_D3D_QUERY ? E_NOINTERFACE : DDERR_GENERIC, 1);
        ASSERT_TRUE(init_dd());
        // init_palette is passed over here; on the 16-bit desktop the two material rows get
        // through init_d3d without it.
        EXPECT_EQ(init_d3d(), c.opens ? 1 : 0);
        std::string log = log_text();
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        // For the query the text looked for is already the code's name. The other rows want the
        // name straight after the message: "Cannot create viewport", a line break, then
        // DDERR_GENERIC.
        if (c.call != TESTING_D3D_QUERY) {
            EXPECT_NE(log.find(std::string(c.message) + "\n" + (c.call == TESTING_D3D_QUERY ? "" : "DDERR_GENERIC")),
                      std::string::npos)
                << "the code's name on the next line";
        }
        if (c.opens) {
            EXPECT_EQ(d3d_back_end.material_handle, 0u);
        }
    }
}

TEST_F(DeviceChoice, TheFrameStampAdvancesAtEachSceneAndTheTeardownReleasesAll) {
    ASSERT_TRUE(open());
    uint32_t stamp = frame_stamp;
    EXPECT_GE(stamp, 1u);
    begin_scene();
    EXPECT_TRUE(d3d_back_end.in_scene);
    suspend_scene();
    EXPECT_FALSE(d3d_back_end.in_scene);
    resume_scene();
    EXPECT_TRUE(d3d_back_end.in_scene);
    end_scene();
    EXPECT_FALSE(d3d_back_end.in_scene);
    // Two scenes lie between the readings, begin to suspend and resume to end, so a suspended
    // scene that is resumed counts as a new one and the stamp moves by 2.
    EXPECT_EQ(frame_stamp, stamp + 2);
    exit_d3d();
    EXPECT_EQ(d3d_back_end.d3d, nullptr);
    EXPECT_EQ(d3d_back_end.device, nullptr);
    exit_d3d();   // twice, and before any init, is harmless
    exit_dd();
    // Counted only after both exits, Direct3D first and DirectDraw second; a surface or object
    // still held by either would keep its count above 0. The fixture's TearDown then runs both
    // exits once more.
    EXPECT_EQ(testing_dd_state().surfaces, 0);
    EXPECT_EQ(testing_dd_state().objects, 0);
}

// ---- the option word after the configuration file ----

TEST_F(DeviceChoice, ASavedWordGetsBackWhatTheDeviceCannotDo) {
    TestingD3dDevice stipple_only = hardware();
    stipple_only.hardware.triangles.shade &= ~(D3D_SHADE_ALPHAFLATBLEND | D3D_SHADE_ALPHAGOURAUDBLEND);
    TestingD3dDevice no_key = hardware();
    no_key.hardware.triangles.texture &= ~D3D_TEXCAPS_TRANSPARENCY;
    struct Case {
        const char* what;
        TestingD3dDevice device;
        uint32_t dropped_formats;
        uint32_t saved, want;
    } cases[] = {
        {"blend asked of a stippling device", stipple_only, 0, 0x20023, 0x20013},
        {"stipple asked of a blending device", hardware(), 0, 0x00000013, 0x00000023},
        {"alpha masks without alpha formats", hardware(), 8 | 16, 0x40020067, 0x40020063},
        {"keys asked of a device without them", no_key, 0, 0xC0020063, 0xC0020067},
        {"what it can do stays, the side too", hardware(), 0, 0x0002006F, 0x0002006F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        testing_d3d_set_devices(&c.device, 1);
        testing_d3d_drop_texture_formats(c.dropped_formats);
        // The device is opened before the file is read, because the saved word can only be judged
        // against a device already chosen.
        ASSERT_TRUE(open());
        std::string text = cfg_text({cfg_d3d_options_decimal(c.saved)});
        dirs->put(dirs->cwd + "/ZEF.CFG", Bytes(text.begin(), text.end()));
        read_config();
        check_display_options();
        EXPECT_EQ(uint32_t(D3DOptions), c.want);
        // The side follows the word as saved, so fitting the other bits to the device must not
        // change it.
        EXPECT_EQ(max_texture_side, texture_side_of_options(int32_t(c.saved)));
    }
}

// The frame's states went to the device at start-up, before the saved word
// was read: its filter must reach the device without a visit to the menu.
TEST_F(DeviceChoice, TheSavedFilterReachesTheDevice) {
    struct Case {
        uint32_t saved;
        const char* mag;
        const char* min;
    } cases[] = {
        {0x20042, "STATERENDER 17 1", "STATERENDER 18 1"},   // bilinear off: nearest
        {0x20043, "STATERENDER 17 2", "STATERENDER 18 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        TearDown();
        SetUp();
        const TestingD3dDevice device = hardware();
        testing_d3d_set_devices(&device, 1);
        ASSERT_TRUE(open());
        std::string text = cfg_text({cfg_d3d_options_decimal(c.saved)});
        dirs->put(dirs->cwd + "/ZEF.CFG", Bytes(text.begin(), text.end()));
        read_config();
        // Logging starts only now, so the states sent by open() are not in the log and a match can
        // only come from check_display_options.
        testing_d3d_log_batches(true);
        check_display_options();
        const std::string& log = testing_d3d_batch_log();
        EXPECT_NE(log.find(c.mag), std::string::npos) << log;
        EXPECT_NE(log.find(c.min), std::string::npos) << log;
        testing_d3d_log_batches(false);
    }
}

// The side comes from the top two bits of the word: 0x80020063 gives 256, 0x7FFFFFFF gives 128 and
// 0x00020043 gives 64. SetUp has already left 256 there, so it is the later rows that show the
// side being changed.
TEST_F(DeviceChoice, TheOptionKeyReadsAsA32BitWordAndIsWrittenBackAsRead) {
    struct Case {
        std::string line;
        uint32_t word;
        int32_t side;
    } cases[] = {
        {cfg_d3d_options_decimal(0x80020063), 0x80020063, 256},
        {cfg_d3d_options_hex(0x80020063), 0x7FFFFFFF, 128},   // beyond the 32-bit long: its largest value
        {cfg_d3d_options_hex(0x00020043), 0x00020043, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        D3DOptions = 0x20043;
        std::string text = cfg_text({c.line});
        dirs->put(dirs->cwd + "/ZEF.CFG", Bytes(text.begin(), text.end()));
        read_config();
        EXPECT_EQ(uint32_t(D3DOptions), c.word);
        EXPECT_EQ(uint32_t(config.D3DOptions), c.word);
        EXPECT_EQ(max_texture_side, c.side);
    }
    // The word 0x80020063 is 2147614819 unsigned; less 4294967296 it is -2147352477, the form that
    // fits a signed 32-bit number.
    EXPECT_EQ(cfg_d3d_options_decimal(0x80020063), "D3DOptions = -2147352477");
    // The live word is the key's default: read back, a word that differs
    // from it is written as the decimal it was read as.
    D3DOptions = 0x20043;
    std::string text = cfg_text({"D3DOptions = -2147352477"});
    dirs->put(dirs->cwd + "/ZEF.CFG", Bytes(text.begin(), text.end()));
    read_config();
    write_config();
    Bytes b = DataDirs::contents(dirs->cwd + "/ZEF.CFG");
    std::string written(b.begin(), b.end());
    EXPECT_NE(written.find("D3DOptions = -2147352477\n"), std::string::npos) << written;
    // Equal to the live word: not written.
    read_config();
    write_config();
    b = DataDirs::contents(dirs->cwd + "/ZEF.CFG");
    EXPECT_EQ(std::string(b.begin(), b.end()).find("D3DOptions"), std::string::npos);
}

// ---- result names ----

TEST(DxErrorNames, FirstLastAliasesAndUnknown) {
    struct Case {
        int32_t code;
        const char* name;
    } cases[] = {
        {DD_OK, "DD_OK"},
        {D3DERR_SCENE_END_FAILED, "D3DERR_SCENE_END_FAILED"},
        {DDERR_SURFACELOST, "DDERR_SURFACELOST"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
        {E_NOTIMPL, "DDERR_UNSUPPORTED"},
        {E_FAIL, "DDERR_GENERIC"},
        {E_OUTOFMEMORY, "DDERR_OUTOFMEMORY"},
        {E_INVALIDARG, "DDERR_INVALIDPARAMS"},
        {int32_t(0x80070057u), "DDERR_INVALIDPARAMS"},
        {0x12345678, "Error not in known error list"},
        {-1, "Error not in known error list"},
    };
    for (const Case& c : cases) EXPECT_STREQ(get_dx_error_name(c.code), c.name) << std::hex << c.code;
}

// ---- the display and the locked screen ----

using Display = D3dWorld;

// Opens the display four times in one test: with a flip chain, without one, with a 5-5-5 front and
// in a window. The exits between them are needed so that each opening starts from nothing.
TEST_F(Display, FullScreenOpensAFlipChainWindowedTheDesktop) {
    ASSERT_TRUE(open());
    EXPECT_EQ(display_flipping, 1);
    EXPECT_EQ(d3d_display.objects.draw_surface, d3d_display.objects.back);
    EXPECT_TRUE(testing_dd_state().exclusive);
    EXPECT_EQ(testing_dd_state().mode_bpp, 16);
    EXPECT_EQ(pack_pixel, &pack_rgb565);
    ASSERT_NE(d3d_display.font, nullptr);
    EXPECT_STREQ(d3d_display.font->face, "Comic Sans MS");
    EXPECT_EQ(d3d_display.objects.palette, nullptr);   // a 16-bit display has none
    EXPECT_EQ(display_in_use, &d3d_display.objects);
    EXPECT_GT(d3d_display.objects.video_memory, 0u);
    EXPECT_NE(d3d_display.objects.dd2, nullptr);
    exit_d3d();
    exit_dd();
    EXPECT_EQ(display_in_use, nullptr);

    // Without a flip chain the opening still succeeds, but drawing goes straight to the primary
    // surface.
    testing_dd_fail(TESTING_DD_CREATE_FLIP_CHAIN, DDERR_GENERIC, -1);
    ASSERT_TRUE(open());
    EXPECT_EQ(display_flipping, 0);
    EXPECT_EQ(d3d_display.objects.draw_surface, d3d_display.objects.primary);
    exit_d3d();
    exit_dd();

    // Takes back the planted failure, so that the next opening differs from the first only in its
    // pixel layout.
    testing_dd_fail(TESTING_DD_CREATE_FLIP_CHAIN, 0, 0);
    testing_dd_set_front_555(true);
    ASSERT_TRUE(open());
    EXPECT_EQ(pack_pixel, &pack_rgb555);
    // Five bits for each colour: red is 31 << 10, which is 0x7C00, and green 31 << 5, which is
    // 0x03E0.
    EXPECT_EQ(screen_red_mask, 0x7C00u);
    EXPECT_EQ(screen_green_mask, 0x03E0u);
    exit_d3d();
    exit_dd();

    windowed_mode = 1;
    ASSERT_TRUE(open());
    EXPECT_EQ(display_flipping, 0);
    EXPECT_FALSE(testing_dd_state().exclusive);
    EXPECT_EQ(d3d_display.objects.draw_surface, d3d_display.objects.primary);
}

// A window has to live with the desktop's depth, while full screen sets a 16-bit mode of its own.
// Depth and mode are set after SetUp, which puts back 16 bits and full screen.
TEST_F(Display, AWindowOnAnEightBitDesktopDoesNotOpen) {
    dd_set_desktop_depth(8);
    windowed_mode = 1;
    EXPECT_EQ(init_dd(), 0);
}

// The primary is always record 0, with a null GUID reference, and an adapter without hardware gets
// no record. So two listed drivers give two records and not three, and the second adapter is
// number 1.
TEST_F(Display, DriversSecondAdaptersAndForcedHel) {
    const TestingDdDriver two[] = {
        {DdGuid{9, 0, 0, {}}, "No hardware", "nohw", true, false},
        {DdGuid{10, 0, 0, {}}, "Second adapter", "second", false, true},
    };
    struct Case {
        const char* what;
        int drivers;
        bool hel;
        int recorded, chosen;
    } cases[] = {
        {"primary only", 0, false, 1, 0},
        {"one without hardware is skipped", 1, false, 1, 0},
        {"a second adapter is used", 2, false, 2, 1},
        {"forced HEL takes the primary", 2, true, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        testing_dd_set_drivers(two, c.drivers);
        force_hel_usage = c.hel;
        ASSERT_TRUE(init_dd());
        EXPECT_EQ(d3d_display.driver_count, c.recorded);
        EXPECT_EQ(d3d_display.chosen_driver, c.chosen);
        EXPECT_EQ(d3d_display.drivers[0].guid_ref, nullptr);
        if (c.recorded == 2) {
            EXPECT_STREQ(d3d_display.drivers[1].description, "Second adapter");
            // The flag describes the driver in use, not those found: with HEL forced the second
            // adapter is recorded too, yet the flag stays 0.
            EXPECT_EQ(d3d_display.objects.bank_switched, c.chosen == 1 ? 1 : 0);
        }
    }
}

TEST_F(Display, LockScreenPointsAtTheViewOriginAndKeepsItsOutputsOnFailure) {
    // The padding makes the pitch differ from the width, so code that steps by 640 pixels a row
    // would miss its target.
    testing_dd_set_pitch_padding(24);
    ASSERT_TRUE(open());
    uint16_t* p = nullptr;
    int32_t pitch = 0;
    ASSERT_EQ(lock_screen(&p, &pitch), DD_OK);
    EXPECT_EQ(pitch, 640 * 2 + 24);
    p[0] = 0x1234;   // view (0, 0)
    // The pitch is in bytes and p counts 16-bit pixels: 1304 / 2 + 1 = 653 is one row down and one
    // pixel right.
    p[pitch / 2 + 1] = 0x5678;   // view (1, 1)
    uint16_t* again = nullptr;
    EXPECT_EQ(lock_screen(&again, &pitch), DD_OK);   // while locked: the outputs again
    EXPECT_EQ(again, p);
    // One unlock ends both locks, as they are not counted.
    unlock_screen();
    std::vector<uint16_t> back = read_surface16(d3d_display.objects.draw_surface, 640, 480);
    // The 600 x 360 view sits in the middle of 640 x 480, so its origin is at (20, 60). The copy
    // read back has no padding, hence 640 pixels a row here.
    EXPECT_EQ(back[60 * 640 + 20], 0x1234);
    EXPECT_EQ(back[61 * 640 + 21], 0x5678);

    // A lost front is restored first.
    testing_dd_lose_surfaces();
    ASSERT_EQ(lock_screen(&p, &pitch), DD_OK);
    unlock_screen();
    EXPECT_EQ(dd_surface_is_lost(d3d_display.objects.primary), DD_OK);

    // A failed lock gives its error and leaves the outputs alone.
    testing_dd_fail(TESTING_DD_LOCK, DDERR_SURFACEBUSY, 1);
    // Marker values that are only compared: the address 8 is never read or written through, and 77
    // is no pitch this screen could have.
    uint16_t* kept = reinterpret_cast<uint16_t*>(uintptr_t(8));
    int32_t kept_pitch = 77;
    EXPECT_EQ(lock_screen(&kept, &kept_pitch), DDERR_SURFACEBUSY);
    EXPECT_EQ(kept, reinterpret_cast<uint16_t*>(uintptr_t(8)));
    EXPECT_EQ(kept_pitch, 77);
    EXPECT_FALSE(d3d_display.locked);
    unlock_screen();   // nothing locked: nothing happens
}

}  // namespace
