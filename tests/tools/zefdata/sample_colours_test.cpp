// The sample levels' textures look alike on every program: the hardware
// programs colour texels through the level palette with the arena's own
// colours from 64 on, while the screen shows the system colours below 64 and
// the same level or arena colours above. A texel whose entry differs between
// the two (a level palette left black below 64) shows wrong on one of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tools/zefdata/fti.h"
#include "tools/zefdata/levels.h"
#include "tools/zefdata/mti.h"

namespace {

void expect_same_colours(const Bytes& texture_palette, const Bytes& screen_palette,
                         const std::vector<MtiMaterial>& list) {
    for (const MtiMaterial& m : list) {
        for (uint8_t t : m.texels) {
            if (t == 0) continue;  // keyed or black on every program
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(int(texture_palette[3 * t + k]), int(screen_palette[3 * t + k]))
                    << m.name << ": texel " << int(t) << ", channel " << k;
        }
    }
}

// Entries from 64 on replaced by the arena's colours (the overlay holds only those).
Bytes with_arena_colours(Bytes palette, const Bytes& arena) {
    for (size_t i = 0; i < arena.size() && 3 * 64 + i < palette.size(); i++) palette[3 * 64 + i] = arena[i];
    return palette;
}

}  // namespace

TEST(SampleColours, EveryTexelShowsTheScreensColourThroughTheTexturePalette) {
    const Bytes system = sample_system_palette();
    for (int level = 1; level <= SAMPLE_LEVELS; level++) {
        SCOPED_TRACE("level " + std::to_string(level));
        Bytes level_palette = sample_level_data(level).palette;
        level_palette.resize(768, 0);
        Bytes screen = level_palette;
        std::copy(system.begin(), system.begin() + 3 * 64, screen.begin());
        expect_same_colours(level_palette, screen, sample_level_materials(level));
        for (const MtoBlock& b : sample_level_overlays(level)) {
            SCOPED_TRACE(b.arena);
            std::vector<MtiMaterial> list = sample_level_materials(level);
            for (const MtiMaterial& m : sample_room_materials()) list.push_back(m);
            expect_same_colours(with_arena_colours(level_palette, b.palette), with_arena_colours(screen, b.palette),
                                list);
        }
    }
}
