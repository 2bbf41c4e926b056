// The game's screenshots of a level run read back for its HUD: every
// zefs_NNN.gif the run saved, in order, each with where the view lies in it
// (the whole 640 x 480 screen while the scope is up, the view otherwise),
// and the sample HUD's digits found in it.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/programs.h"
#include "tests/support/screenshots.h"
#include "tools/zefdata/hudimages.h"

struct HudShot {
    Picture p;
    int x0 = 0, y0 = 0;
    // The palette index at view (x, y), -1 outside the picture.
    int at(int x, int y) const {
        x += x0, y += y0;
        return x >= 0 && y >= 0 && x < p.width && y < p.height ? p.pixels[size_t(y) * size_t(p.width) + size_t(x)] : -1;
    }
    // The sample's digit d with its top left at view (x, y), and nothing
    // else of the digit ink in its cell.
    bool shows_digit(int d, int x, int y) const {
        static const std::vector<uint8_t> glyphs = hud_digit_pixels(SAMPLE_DIGIT_INK);
        const int row = 10 * SAMPLE_DIGIT_WIDTH;
        for (int r = 0; r < SAMPLE_DIGIT_HEIGHT; r++)
            for (int c = 0; c < SAMPLE_DIGIT_WIDTH; c++) {
                bool ink = glyphs[size_t(r) * row + size_t(d * SAMPLE_DIGIT_WIDTH + c)] != 0;
                if ((at(x + c, y + r) == SAMPLE_DIGIT_INK) != ink) return false;
            }
        return true;
    }
    // The dial's figure of three digits (the health) in its centre.
    bool shows_health(int h) const {
        return shows_digit(h / 100 % 10, 540, 312) && shows_digit(h / 10 % 10, 548, 312) && shows_digit(h % 10, 556, 312);
    }
    // How many pixels of the view rectangle differ from the other shot's.
    int differ(const HudShot& o, int x0_, int y0_, int x1, int y1) const {
        int n = 0;
        for (int y = y0_; y < y1; y++)
            for (int x = x0_; x < x1; x++) n += at(x, y) != o.at(x, y);
        return n;
    }
    // How many pixels of the view rectangle have an index in lo..hi.
    int count(int lo, int hi, int x0_, int y0_, int x1, int y1) const {
        int n = 0;
        for (int y = y0_; y < y1; y++)
            for (int x = x0_; x < x1; x++) n += at(x, y) >= lo && at(x, y) <= hi;
        return n;
    }
};

inline std::vector<HudShot> game_screenshots(const SampleDataCopy& data) {
    std::vector<HudShot> shots;
    for (const Picture& p : game_gif_shots(data)) {
        HudShot s;
        s.p = p;
        if (s.p.width == 640) s.x0 = 20, s.y0 = 60;
        shots.push_back(s);
    }
    return shots;
}
