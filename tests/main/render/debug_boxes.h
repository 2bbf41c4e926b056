// The development boxes that draw_debug_box is asked to draw, watched for the
// scope of one test.
#pragma once
#include <vector>

#include "main/level/levelhelp.h"
#include "main/render/maths.h"

struct DebugBox {
    Vector min, max;
};

struct WatchDebugBoxes {
    static std::vector<DebugBox>& boxes() {
        static std::vector<DebugBox> list;
        return list;
    }
    WatchDebugBoxes() {
        boxes().clear();
        debug_box_watch = [](const Vector* min, const Vector* max) { boxes().push_back({*min, *max}); };
    }
    ~WatchDebugBoxes() { debug_box_watch = nullptr; }
    WatchDebugBoxes(const WatchDebugBoxes&) = delete;
    WatchDebugBoxes& operator=(const WatchDebugBoxes&) = delete;
};
