// Shared set-up of the rasterizer tests: the real view buffer, materials with
// texels in the game space, a camera, and vertices.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "main/app/config.h"
#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/level/camera.h"
#include "main/render/clip.h"
#include "main/render/vertex.h"
#include "platform/space.h"
#include "share/loadmats.h"
#include "soft/raster.h"

namespace raster_test {

constexpr uint8_t BG = 0xEE;  // what the view holds before a test draws

inline void ensure_view() {
    if (!ViewBuffer) {
        if (!memblock.base) {
            memblock.units = 64;
            init_memblock();
        }
        alloc_view_buffer();
    }
    init_raster_tables();
}

inline uint8_t& pixel(int x, int y) {
    return ViewBuffer[y * VIEW_PITCH + x];
}

// Texels in the game space, rows 2^log2_width apart; texel(u, v) fills them.
struct TestMaterial {
    Material m{};
    uint8_t* texels = nullptr;

    TestMaterial(int log2_width, int height, int flags, const std::function<uint8_t(int, int)>& texel) {
        int width = 1 << log2_width;
        texels = static_cast<uint8_t*>(space_calloc(size_t(width) * size_t(height)));
        for (int v = 0; v < height; v++)
            for (int u = 0; u < width; u++)
                texels[v * width + u] = texel(u, v);
        m.log2_width = log2_width;
        m.width = width;
        m.height = height;
        m.flags = flags;
        m.u_mask = width - 1;
        int rows = 1;
        while (rows < height)
            rows <<= 1;
        m.v_mask = (rows - 1) << log2_width;
        m.u_high_mask = -width;
        m.persp_depth = 1.0e16f;
        m.persp_ratio = 1.0f;
        m.texels = texels;
    }
    ~TestMaterial() { space_free(texels); }
    TestMaterial(const TestMaterial&) = delete;
    TestMaterial& operator=(const TestMaterial&) = delete;
};

// The coded texture: every texel tells where it lies.
inline uint8_t coded(int u, int v, int width) {
    return uint8_t(v * width + u);
}

inline ScreenVertex vertex(float sx, float sy, float z = 1.0f) {
    ScreenVertex v{};
    v.z = z;
    v.sx = sx;
    v.sy = sy;
    return v;
}

class RasterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_view();
        memset(ViewBuffer, BG, VIEW_BYTES);
        saved_table_ = std::vector<SpanRoutine>(SpanTable, SpanTable + SPAN_KINDS);
        saved_config_ = config;
        saved_floor_ = floor_span_mode;
        saved_camera_ = camera;
        camera_ = Camera{};
        camera_.zoom = 2.4f;
        camera_.projection = 2.4f;
        camera = &camera_;
        floor_span_mode = 0;
        config.ForcePCorrect = 0;
    }
    void TearDown() override {
        memcpy(SpanTable, saved_table_.data(), sizeof SpanTable);
        config = saved_config_;
        floor_span_mode = saved_floor_;
        camera = saved_camera_;
    }

    // The view rows as strings of pixel values, for failure messages.
    static std::string row_text(int y, int x0, int x1) {
        std::string s;
        for (int x = x0; x <= x1; x++)
            s += std::to_string(pixel(x, y)) + " ";
        return s;
    }
    // Columns of row y that differ from BG.
    static std::vector<int> drawn_columns(int y) {
        std::vector<int> out;
        for (int x = 0; x < VIEW_WIDTH; x++)
            if (pixel(x, y) != BG)
                out.push_back(x);
        return out;
    }
    static int drawn_pixels() {
        int n = 0;
        for (int i = 0; i < VIEW_BYTES; i++)
            n += ViewBuffer[i] != BG;
        return n;
    }

    Camera camera_{};

private:
    std::vector<SpanRoutine> saved_table_;
    ConfigRecord saved_config_{};
    int32_t saved_floor_ = 0;
    Camera* saved_camera_ = nullptr;
};

}  // namespace raster_test
