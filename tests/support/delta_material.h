// A delta-animated material as the material list loader leaves it, in the
// game space: frames of 8 x 8 texels, frame k all k + 1, starting on frame 0.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "platform/space.h"
#include "share/loadmats.h"
#include "tools/zefdata/mti.h"

struct DeltaMaterial {
    static constexpr int W = 8, H = 8;
    uint8_t* image = nullptr;
    Material* m = nullptr;
    DeltaMaterial(const char* name, int frames) {
        std::vector<Bytes> f;
        for (int k = 0; k < frames; k++) f.push_back(Bytes(W * H, uint8_t(k + 1)));
        const Bytes b = mti_image("TEST.MTI", {mti_delta(name, 0, W, H, f, 0.0f)});
        image = static_cast<uint8_t*>(space_calloc(b.size()));
        memcpy(image, b.data(), b.size());
        int32_t count = 0;
        parse_materials(image, uint32_t(b.size()), "TEST.MTI", &count, &m, [](uint32_t n) { return space_calloc(n); });
        EXPECT_EQ(count, 1);
    }
    DeltaMaterial(const DeltaMaterial&) = delete;
    DeltaMaterial& operator=(const DeltaMaterial&) = delete;
    ~DeltaMaterial() { space_free(image); }
    // The frame the texels show (counted from 0), -1 for a mixture.
    int frame_shown() const {
        const uint8_t first = m->texels.get()[0];
        for (int i = 1; i < W * H; i++)
            if (m->texels.get()[i] != first) return -1;
        return int(first) - 1;
    }
    // The position the control block keeps behind the texels.
    float position() const {
        float f;
        memcpy(&f, m->texels.get() + W * H, 4);
        return f;
    }
};
