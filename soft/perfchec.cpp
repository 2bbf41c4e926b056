// game_soft's forms of the speed check's scene and the performance screen's:
// 96 rotating triangles of a test texture, one to each cell of a 12 x 8 grid
// in the lower view.
#include "main/app/perfchec.h"
#include "main/frontend/optperf.h"
#include "main/render/clip.h"
#include "main/render/maths.h"
#include "soft/fills.h"

static float test_angle;  // degrees; grows for the whole run of the program

struct Corner {
    float angle_offset, depth;
    TexCoord t;
};
static const Corner corners[3] = {{0.0f, 100.0f, {1, 1}}, {120.0f, 75.0f, {254, 1}}, {240.0f, 50.0f, {1, 254}}};

static float clamp(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

void draw_test_grid(const Material* m, float* angle, float x0, float row_pitch) {
    float s[3], c[3];
    for (int k = 0; k < 3; k++)
        sin_cos_deg(*angle + corners[k].angle_offset, &s[k], &c[k]);
    *angle += 3.0f;
    floor_span_mode = 0;
    for (int row = 0; row < 8; row++)
        for (int col = 0; col < 12; col++) {
            float cx = x0 + 48.333333f * float(col), cy = 219.125f + row_pitch * float(row);
            ScreenVertex v[3] = {};
            TexCoord t[3];
            for (int k = 0; k < 3; k++) {
                v[k].z = corners[k].depth;
                v[k].sx = clamp(cx + 80.0f * s[k], 10.0f, 590.0f);
                v[k].sy = clamp(cy + 50.0f * c[k], 210.0f, 356.0f);
                t[k] = corners[k].t;
            }
            // Top first: A with B, A with C, B with C.
            auto order = [&](int i, int j) {
                if (v[i].sy > v[j].sy) {
                    ScreenVertex sv = v[i];
                    v[i] = v[j];
                    v[j] = sv;
                    TexCoord st = t[i];
                    t[i] = t[j];
                    t[j] = st;
                }
            };
            order(0, 1);
            order(0, 2);
            order(1, 2);
            draw_textured_triangle(m, &v[0], &v[1], &v[2], &t[0], &t[1], &t[2]);
        }
}

void draw_speed_test_grid() { draw_test_grid(&speed_test_material, &test_angle, 34.166667f, 18.25f); }

void optperf_render_test() { draw_test_grid(&optperf_material, &optperf_angle, 18.25f, 34.1667f); }
