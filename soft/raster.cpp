// The rasterizer's start-up tables and game_soft's forms of init_renderer and
// exit_renderer.
#include "soft/raster.h"

#include "main/app/display.h"
#include "main/render/maths.h"

float recip_table[RECIP_ENTRIES];
int8_t wobble_table[WOBBLE_ENTRIES];

void init_raster_tables() {
    // Entry 0 stands in for a division by zero pixels.
    recip_table[0] = 1.0f;
    for (int n = 1; n < RECIP_ENTRIES; n++)
        recip_table[n] = float(1.0 / double(n));
    // The formula repeats every 256 entries; the table runs on for a whole
    // view height so a triangle's row index needs no second mask.
    for (int j = 0; j < WOBBLE_ENTRIES; j++) {
        double a = double(j) * 360.0;
        float p = sin_deg(float(a / 256.0)) * 4.0f;
        float s = sin_deg(float(a / 64.0));
        wobble_table[j] = int8_t(int(double(s) * double(p)));
    }
}

void init_renderer() {
    init_raster_tables();
    renderer_ready = 1;
}

void exit_renderer() {}
