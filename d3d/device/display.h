// The Direct3D programs' display: the 640 x 480 16-bit DirectDraw screen,
// its display driver, the draw surface that Direct3D renders into, and the
// locked access to it that the hardware forms write through.
#pragma once
#include <cstdint>
#include "main/app/ddisplay.h"
#include "platform/d3d.h"

constexpr int DISPLAY_DRIVERS_MAX = 8;
constexpr int DRIVER_TEXT_BYTES = 128;

#pragma pack(push, 1)
// One enumerated display driver.
struct DisplayDriverRecord {
    ref32<DdGuid> guid_ref;                 // null for the primary display driver, else &guid
    DdGuid guid;
    char description[DRIVER_TEXT_BYTES];
    char name[DRIVER_TEXT_BYTES];
};
#pragma pack(pop)
static_assert(sizeof(DisplayDriverRecord) == 276);

// The font made at init_dd: a handle to "Comic Sans MS", 24 pixels, normal
// weight (the only one the game makes).
struct DisplayFont {
    const char* face;
    int32_t height;
    int32_t weight;
};
constexpr int32_t FONT_WEIGHT_NORMAL = 400;

struct D3dDisplay {
    DisplayObjects objects;   // dd2 is the second interface, draw_surface the render target
    DisplayFont* font;
    // The drivers init_dd found (in the game address space) and the one used.
    DisplayDriverRecord* drivers;
    int32_t driver_count;
    int32_t chosen_driver;
    // lock_screen's lock of the draw surface.
    bool locked;
    uint8_t* lock_pixels;
    int32_t lock_pitch;
};
extern D3dDisplay d3d_display;

// The capability record size of the program (the older interface's in
// game_d3d_basic).
uint32_t display_caps_size();

// Empty: the hardware level loader calls it once before it makes the level's
// textures.
void load_level_hook();
