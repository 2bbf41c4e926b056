/*
 * Checks the exact Glide calls sent by the polygon state code, comparing the logged text with the
 * expected text. The fixture resets the board and seeds the state cache before a test, and reading
 * the log also restarts it, so an expectation covers only the calls since the last read. In the
 * mode test the steps depend on their order, because what one step sends follows from the state
 * the steps before it left in the cache.
 */
#include "3dfx/polygon.h"
#include <gtest/gtest.h>
#include <string>
#include "3dfx/texture.h"
#include "platform/testing.h"

namespace {

const char* const CONSTANT_COLOUR = "grColorCombine 2 2 1 2 0\n";
const char* const ITERATED_COLOUR = "grColorCombine 1 0 0 3 0\n";
const char* const TEXTURED_COLOUR = "grColorCombine 2 1 1 1 0\n";
const char* const CONSTANT_ALPHA = "grAlphaCombine 2 2 1 2 0\n";
const char* const ITERATED_ALPHA = "grAlphaCombine 1 0 0 3 0\n";
const char* const OPAQUE = "grAlphaBlendFunction 1 0 1 0\n";
const char* const BLENDED = "grAlphaBlendFunction 2 3 1 0\n";
// These calls go out on every glide_default_state, even when the cache shows no change; the
// combine and blend calls are sent only when they differ.
const std::string UNIT_SETTINGS =
    "grTexFilterMode 0 1 1\ngrTexClampMode 0 0 0\ngrTexMipMapMode 0 0 0\ngrTexCombine 0 1 0 1 0 0 0\n"
    "grChromakeyValue 0x00000000\ngrChromakeyMode 0\n";

struct GlidePolygonState : testing::Test {
    void SetUp() override {
        testing_glide_reset();
        // These start values differ from the default state in colour, alpha and blending, so the
        // first glide_default_state has to send all three.
        glide_state = GlideStateCache{0, -1, -1, 0, 0, 0, 1, 1};
        testing_glide_log_calls(true);
    }
    void TearDown() override { testing_glide_reset(); }
    std::string take_log() {
        std::string s = testing_glide_call_log();
        // Turning logging on again starts an empty log, so the copy has to be taken first.
        testing_glide_log_calls(true);
        return s;
    }
};

TEST_F(GlidePolygonState, TheFirstDefaultStateSendsAllThenOnlyTheUnitSettings) {
    glide_default_state();
    EXPECT_EQ(take_log(), std::string(CONSTANT_ALPHA) + CONSTANT_COLOUR + OPAQUE + UNIT_SETTINGS);
    glide_default_state();
    EXPECT_EQ(take_log(), UNIT_SETTINGS);
    EXPECT_EQ(glide_state.mode, 0);
    // No texture lies at -1, so the next texture is sourced whatever its address.
    EXPECT_EQ(glide_state.texture_address, -1);
}

TEST_F(GlidePolygonState, EachModeSendsOnlyWhatDiffers) {
    glide_default_state();
    take_log();
    // Bit 0x10 adds chroma keying to a mode: 0x12 after 2 sends one call, and 6 after that keeps
    // the textured combine and only turns keying off.
    struct Step {
        int32_t mode;
        uint32_t colour;
        std::string calls;
    } steps[] = {
        {0, 0xFF000000, "grConstantColorValue 0xFF000000\n"},
        {1, 0xFF000000, std::string(ITERATED_COLOUR)},
        {2, 0xFFFFFFFF, std::string("grConstantColorValue 0xFFFFFFFF\n") + TEXTURED_COLOUR},
        {0x12, 0xFFFFFFFF, "grChromakeyMode 1\n"},
        {6, 0xFFFFFFFF, "grChromakeyMode 0\n"},
        {8, 0x80102030, std::string("grConstantColorValue 0x80102030\n") + CONSTANT_COLOUR + BLENDED},
        // Two translucent colours one after the other: only the colour.
        {8, 0x40302010, "grConstantColorValue 0x40302010\n"},
        {9, 0x40302010, std::string(ITERATED_COLOUR) + ITERATED_ALPHA},
        {0x16, 0xFFFFFFFF,
         std::string("grConstantColorValue 0xFFFFFFFF\ngrChromakeyMode 1\n") + CONSTANT_ALPHA + TEXTURED_COLOUR +
             OPAQUE},
        {0, 0xFF000000, std::string("grConstantColorValue 0xFF000000\ngrChromakeyMode 0\n") + CONSTANT_COLOUR},
        {5, 0xFF000000, ""},   // no such mode: nothing more
    };
    for (const Step& s : steps) {
        glide_set_mode(s.mode, s.colour);
        EXPECT_EQ(take_log(), s.calls) << "mode " << s.mode;
        EXPECT_EQ(glide_state.mode, s.mode);
    }
}

TEST_F(GlidePolygonState, ATextureIsSourcedOnlyWhenItsAddressChanges) {
    testing_glide_log_calls(false);
    grGlideInit();
    ASSERT_TRUE(grSstWinOpen(nullptr, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB,
                             GR_ORIGIN_UPPER_LEFT, 2, 0));
    init_textures();
    static uint8_t texels[2][64];
    TextureSlot* a = register_texture(texels[0], texture_palette, 8, 8, 0, 8);
    TextureSlot* b = register_texture(texels[1], texture_palette, 8, 8, 0, 8);
    ASSERT_EQ(load_texture(a), 1);
    ASSERT_EQ(load_texture(b), 1);
    testing_glide_log_calls(true);
    glide_source_texture(a);
    glide_source_texture(a);
    EXPECT_EQ(take_log(), "grTexSource 0 0 3 5 3\ngrTexDownloadTable 0 2\n");
    glide_source_texture(b);
    // The first texture fills 8 x 8 = 64 bytes, so the second starts at 64.
    EXPECT_EQ(take_log(), "grTexSource 0 64 3 5 3\ngrTexDownloadTable 0 2\n");
    // A new palette sources again.
    uint8_t rgb[768] = {};
    set_texture_palette(rgb, 3);
    glide_source_texture(b);
    // One call for a, one for b, and one more for b after the palette change; the repeated call
    // for a sent nothing.
    EXPECT_EQ(testing_glide_calls("grTexSource"), 3);
    release_all_textures();
}

}  // namespace
