// The start-up speed check: frames of the test grid with the frame hold off,
// the game timer's factor averaged over them, until the figure settles or ten
// seconds have gone.
#include "main/app/perfchec.h"

#include <cmath>
#include <cstdio>

#include "main/app/clock.h"
#include "main/app/display.h"
#include "main/app/memheap.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/render/maths.h"

Material speed_test_material;

constexpr int TEST_SIDE = 256;
constexpr float CHECK_SECONDS = 10.0f;
constexpr float SETTLE_AFTER = 3.0f;   // seconds before the figure may count as settled
constexpr float SETTLED = 0.05f;       // change of the figure over a second

void set_test_material(Material* m, uint8_t* texels) {
    *m = Material{};
    m->log2_width = 8;
    m->width = m->height = TEST_SIDE;
    m->flags = 0;
    m->u_mask = 255;
    m->v_mask = 0xFF00;
    m->u_high_mask = -256;
    m->persp_depth = 1.0e16f;
    m->texels = texels;
}

namespace {

struct Corner {
    float angle_offset, depth;
    TexCoord t;
};
const Corner corners[3] = {{0.0f, 100.0f, {1, 1}}, {120.0f, 75.0f, {254, 1}}, {240.0f, 50.0f, {1, 254}}};

float clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// A swap only when the first has the larger screen y.
void order(TestTriangle* tri, int i, int j) {
    if (tri->v[i].sy <= tri->v[j].sy) return;
    ScreenVertex sv = tri->v[i];
    tri->v[i] = tri->v[j];
    tri->v[j] = sv;
    TexCoord st = tri->t[i];
    tri->t[i] = tri->t[j];
    tri->t[j] = st;
}

}  // namespace

void build_test_grid(float* angle, float x0, float row_pitch, TestTriangle* out) {
    float s[3], c[3];
    for (int k = 0; k < 3; k++) sin_cos_deg(*angle + corners[k].angle_offset, &s[k], &c[k]);
    *angle += 3.0f;
    for (int row = 0; row < 8; row++)
        for (int col = 0; col < 12; col++) {
            float cx = x0 + 48.333333f * float(col), cy = 219.125f + row_pitch * float(row);
            TestTriangle* tri = out++;
            *tri = TestTriangle{};
            for (int k = 0; k < 3; k++) {
                tri->v[k].z = corners[k].depth;
                tri->v[k].sx = clamp(cx + 80.0f * s[k], 10.0f, 590.0f);
                tri->v[k].sy = clamp(cy + 50.0f * c[k], 210.0f, 356.0f);
                tri->t[k] = corners[k].t;
            }
            // Top first: A with B, A with C, B with C.
            order(tri, 0, 1);
            order(tri, 0, 2);
            order(tri, 1, 2);
        }
}

static uint8_t* make_test_material() {
    auto* texels = static_cast<uint8_t*>(MemAllocFatal(TEST_SIDE * TEST_SIDE, "wibble", __FILE__, __LINE__));
    for (int r = 0; r < TEST_SIDE; r++)
        for (int c = 0; c < TEST_SIDE; c++)
            texels[r * TEST_SIDE + c] = uint8_t(0xF0 + (3 * r + 7 * c) % 16);
    set_test_material(&speed_test_material, texels);
    return texels;
}

// The figure so far at (300, 300) and the time as minutes and seconds below.
static void draw_figures(float result, float elapsed) {
    char text[32];
    snprintf(text, sizeof text, "%d", int(result + 0.5f));
    draw_small_text(0, 300, 300, text);
    int minutes = int(elapsed / 60.0f);
    snprintf(text, sizeof text, "%d:%.1f", minutes, double(elapsed - 60.0f * float(minutes)));
    draw_small_text(0, 300, 330, text);
}

float measure_speed() {
    uint8_t* texels = make_test_material();
    float elapsed = 0.0f, second = 0.0f, factor_sum = 0.0f;
    float previous = 100.0f, result = 0.0f;
    int frames = 0;
    while (elapsed < CHECK_SECONDS) {
        clear_view();
        draw_speed_test_grid();
        draw_big_text_centred(0, 200, find_fti_entry("FAILWAIT"));
        elapsed += game_timer.seconds;
        second += game_timer.seconds;
        frames++;
        factor_sum += game_timer.factor;
        float average = factor_sum / float(frames);
        result = 125.0f / (average < 0.1f ? 0.1f : average);
        draw_figures(result, elapsed);
        present_view();
        int hold = game_state.frame_wait_enabled;
        game_state.frame_wait_enabled = 0;
        sync_frame();
        game_state.frame_wait_enabled = hold;
        // Once a second, after the first three: stop when the figure holds.
        if (second <= 1.0f)
            continue;
        if (elapsed > SETTLE_AFTER && std::fabs(result - previous) / result < SETTLED)
            break;
        second = 0.0f;
        previous = result;
    }
    MemFree(texels, __FILE__, __LINE__);
    speed_test_material.texels = nullptr;
    return result;
}
