// game_d3d_basic keeps the older interface's records: 172-byte device
// descriptions (372-byte device records) and 316-byte capability records.
#include <gtest/gtest.h>

#include "tests/d3d/device/choices.h"
#include "tests/d3d/device/d3dworld.h"

namespace {

using BasicRecords = D3dWorld;

TEST_F(BasicRecords, DescriptionsAndCapabilitiesAtTheOlderSizes) {
    ASSERT_TRUE(open());
    EXPECT_EQ(display_caps_size(), 316u);
    EXPECT_EQ(d3d_desc_size(), 172u);
    EXPECT_EQ(d3d_device_record_size(), 372u);
    ASSERT_EQ(d3d_back_end.device_count, 2);
    const D3DDeviceRecord* second = d3d_device_record(1);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(second) - reinterpret_cast<const uint8_t*>(d3d_device_record(0)), 372);
    D3dDeviceDesc sw = d3d_device_desc(second, 1);
    EXPECT_EQ(sw.size, 172u);
    EXPECT_EQ(sw.max_texture_width, 0u);   // past the older description's end
    // The emulation description follows the hardware one at 28 + 172.
    uint32_t size_at_200;
    memcpy(&size_at_200, reinterpret_cast<const uint8_t*>(second) + 200, 4);
    EXPECT_EQ(size_at_200, 172u);
    // Everything the device choice reads lies in the first 172 bytes.
    EXPECT_STREQ(d3d_back_end.chosen->description.get(), "Stand-in hardware rasterizer");
    EXPECT_EQ(d3d_caps, 0x20077u);
    EXPECT_EQ(uint32_t(D3DOptions), 0x80020063u);
    EXPECT_GT(d3d_display.objects.video_memory, 0u);
}

// The same choice as game_d3d's from the same device lists, through the older
// descriptions.
TEST_F(BasicRecords, TheDeviceChoiceIsTheSameThroughTheOlderDescriptions) {
    ASSERT_EQ(d3d_desc_size(), 172u);
    device_choices::run_device_choices(*this);
}

}  // namespace
