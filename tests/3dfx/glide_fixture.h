// The Glide display opened by init_dd on a fresh board, with the board's
// calls logged, and readers of what the log and the buffers hold.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "3dfx/display.h"
#include "3dfx/polygon.h"
#include "3dfx/texture.h"
#include "d3d/hw/screen16.h"
#include "main/app/config.h"
#include "main/app/display.h"
#include "main/app/palette.h"
#include "main/app/viewbuf.h"
#include "platform/glide.h"
#include "platform/testing.h"

// A rectangle [x0, x1) x [y0, y1) the board cleared, and in what colour.
struct GlideClear {
    uint32_t x0, y0, x1, y1, colour;
    bool operator==(const GlideClear&) const = default;
};

inline std::ostream& operator<<(std::ostream& o, const GlideClear& c) {
    return o << "(" << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1 << " 0x" << std::hex << c.colour << std::dec
             << ")";
}

// Every grBufferClear of the log with the clip window it cleared.
inline std::vector<GlideClear> logged_clears(const std::string& log) {
    std::vector<GlideClear> out;
    std::istringstream in(log);
    std::string line;
    uint32_t clip[4] = {0, 0, 640, 480};
    while (std::getline(in, line)) {
        uint32_t c;
        if (sscanf(line.c_str(), "grClipWindow %u %u %u %u", &clip[0], &clip[1], &clip[2], &clip[3]) == 4) continue;
        if (sscanf(line.c_str(), "grBufferClear 0x%x", &c) == 1) out.push_back({clip[0], clip[1], clip[2], clip[3], c});
    }
    return out;
}

inline int count_lines(const std::string& log, const std::string& start) {
    int n = 0;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) n += line.rfind(start, 0) == 0;
    return n;
}

// The last clip window the log set.
inline std::string last_clip(const std::string& log) {
    size_t at = log.rfind("grClipWindow ");
    return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
}

struct GlideDisplay : testing::Test {
    void SetUp() override {
        testing_glide_reset();
        glide_state = GlideStateCache{0, -1, -1, 0, 0, 0, 0, 1};
        view_origin = previous_view_origin = ScreenPoint{VIEW_ORIGIN_X, VIEW_ORIGIN_Y};
        config.Brightness = 0;
        ASSERT_EQ(init_dd(), 1);
        testing_glide_log_calls(true);
    }
    void TearDown() override {
        exit_dd();
        testing_glide_reset();
        view_origin = previous_view_origin = ScreenPoint{VIEW_ORIGIN_X, VIEW_ORIGIN_Y};
        glide_tint = GlideTint{};
    }
    std::string take_log() {
        std::string s = testing_glide_call_log();
        testing_glide_log_calls(true);
        return s;
    }
    static std::vector<uint16_t> buffer(int32_t which) {
        std::vector<uint16_t> px(640 * 480);
        testing_glide_read_buffer(which, px.data());
        return px;
    }
    // A palette of 256 RGB triples, entry i = (i, 255 - i, i / 2).
    static std::vector<uint8_t> ramp() {
        std::vector<uint8_t> rgb(768);
        for (int i = 0; i < 256; i++) {
            rgb[3 * i] = uint8_t(i);
            rgb[3 * i + 1] = uint8_t(255 - i);
            rgb[3 * i + 2] = uint8_t(i / 2);
        }
        return rgb;
    }
};
