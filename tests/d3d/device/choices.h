// The device choice as a table of cases, run by the tests of each Direct3D
// program in its own record sizes.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/d3d/device/d3dworld.h"

namespace device_choices {

inline constexpr uint32_t ALL_SHADE = D3D_SHADE_ALPHAFLATBLEND | D3D_SHADE_ALPHAGOURAUDBLEND | D3D_SHADE_ALPHAFLATSTIPPLED;

// The word sets the GUIDs apart, so that two hardware boards in one list are different devices:
// the plain one has 1, the later one 7.
inline TestingD3dDevice hardware(uint32_t guid_word = 1) {
    TestingD3dDevice d = testing_d3d_default_device(0);
    d.guid.data1 = guid_word;
    return d;
}
inline TestingD3dDevice software() { return testing_d3d_default_device(1); }

struct Choice {
    const char* what;
    std::vector<TestingD3dDevice> devices;   // empty: the default list
    std::function<void()> setup;
    const char* chosen;                       // description, or null: init_d3d fails
    // Compared only when a device is chosen; the zeros in the rows that expect a failure are not
    // looked at.
    uint32_t caps, shade, formats;
    int32_t side;
    uint32_t options;
};

// The device lists and settings of the cases, each to the device chosen and
// what is taken from it; the program's own record sizes hold throughout.
inline void run_device_choices(D3dWorld& w) {
    TestingD3dDevice gouraud_only = hardware();
    gouraud_only.hardware.triangles.shade &= ~(D3D_SHADE_ALPHAFLATBLEND | D3D_SHADE_ALPHAFLATSTIPPLED);
    TestingD3dDevice no_blend = hardware();
    no_blend.hardware.triangles.shade &= ~ALL_SHADE;
    TestingD3dDevice stipple_only = hardware();
    stipple_only.hardware.triangles.shade &= ~(D3D_SHADE_ALPHAFLATBLEND | D3D_SHADE_ALPHAGOURAUDBLEND);
    TestingD3dDevice square = hardware();
    square.hardware.triangles.texture |= D3D_TEXCAPS_SQUAREONLY;
    // Listed before a software device it is passed over for that one; listed alone it makes
    // init_d3d fail.
    TestingD3dDevice flat = hardware();
    flat.hardware.triangles.texture &= ~D3D_TEXCAPS_PERSPECTIVE;
    TestingD3dDevice eight_bit = hardware();
    eight_bit.hardware.render_depths = D3D_DEPTH_8;
    TestingD3dDevice later = hardware(7);
    later.description = "Second board";
    TestingD3dDevice mono = software();
    mono.emulation.colour_model = D3D_COLOUR_MONO;
    TestingD3dDevice no_key = hardware();
    no_key.hardware.triangles.texture &= ~D3D_TEXCAPS_TRANSPARENCY;

    const char* HW = "Stand-in hardware rasterizer";
    const char* SW = "Stand-in RGB emulation";
    // The rows differ from the defaults in few bits. Stipple only turns the options 0x80020063
    // into 0x80020053, 0x10 taking the place of 0x20; with neither blend nor stipple both are
    // clear, giving 0x80020043. Dropping formats 8 | 16 takes 0x18 from 0x6001F and 0x40000 with
    // it, leaving 0x20007.
    const Choice cases[] = {
        {"defaults", {}, nullptr, HW, 0x20077, 0, 0x6001F, 256, 0x80020063},
        {"forced HEL", {}, [] { force_hel_usage = 1; }, SW, 0x20077, 0, 0x6001F, 256, 0x80020063},
        {"windowed", {}, [] { windowed_mode = 1; }, SW, 0x20077, 0, 0x6001F, 256, 0x80020063},
        {"two hardware devices: the later", {hardware(), later}, nullptr, "Second board", 0x20077, 0, 0x6001F, 256,
         0x80020063},
        {"software first, hardware later", {software(), hardware()}, nullptr, HW, 0x20077, 0, 0x6001F, 256,
         0x80020063},
        {"Gouraud blend only", {gouraud_only}, nullptr, HW, 0x20067, 8, 0x6001F, 256, 0x80020063},
        {"no blend, no stipple", {no_blend}, nullptr, HW, 0x20045, 0, 0x6001F, 256, 0x80020043},
        {"stipple only", {stipple_only}, nullptr, HW, 0x20055, 0, 0x6001F, 256, 0x80020053},
        {"no palettised textures", {}, [] { testing_d3d_drop_texture_formats(1); }, HW, 0x20077, 0, 0x6001E, 128,
         0x40020063},
        {"no alpha formats", {}, [] { testing_d3d_drop_texture_formats(8 | 16); }, HW, 0x20073, 0, 0x20007, 256,
         0x80020063},
        {"no colour keys: masks by alpha", {no_key}, nullptr, HW, 0x20077, 0, 0x6001F, 256, 0x80020067},
        {"square only", {square}, nullptr, HW, 0x20077, 0, 0x7001F, 256, 0x80020063},
        {"hardware without perspective", {flat, software()}, nullptr, SW, 0x20077, 0, 0x6001F, 256, 0x80020063},
        {"hardware drawing 8 bits", {eight_bit, software()}, nullptr, SW, 0x20077, 0, 0x6001F, 256, 0x80020063},
        {"no RGB emulation", {mono}, nullptr, nullptr, 0, 0, 0, 0, 0},
        {"no device at all", {flat}, nullptr, nullptr, 0, 0, 0, 0, 0},
    };
    for (const Choice& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's own SetUp has run before the first row, so a row begins by taking a world
        // down; the last world is left to the fixture's TearDown.
        w.TearDown();
        w.SetUp();
        if (!c.devices.empty()) testing_d3d_set_devices(c.devices.data(), int(c.devices.size()));
        if (c.setup) c.setup();
        // Kept apart from init_d3d, so that a row expecting no device cannot pass because an
        // earlier step failed.
        ASSERT_TRUE(init_dd() && init_palette());
        if (!c.chosen) {
            EXPECT_FALSE(init_d3d());
            continue;
        }
        ASSERT_TRUE(init_d3d()) << w.log_text();
        ASSERT_NE(d3d_back_end.chosen, nullptr);
        EXPECT_STREQ(d3d_back_end.chosen->description.get(), c.chosen);
        EXPECT_EQ(d3d_back_end.software_device, std::string(c.chosen) == SW ? 1 : 0);
        EXPECT_EQ(d3d_caps, c.caps);
        EXPECT_EQ(blend_shade, c.shade);
        EXPECT_EQ(texture_formats, c.formats);
        EXPECT_EQ(max_texture_side, c.side);
        EXPECT_EQ(uint32_t(D3DOptions), c.options);
        EXPECT_NE(w.log_text().find(c.chosen), std::string::npos);
    }
}

}  // namespace device_choices
