// The level's sky picture and how the background is filled behind the 3D
// scene. The level loader fills the record; each back-end's draw_background
// (a display entry point) reads it and leaves its scroll values in it for the
// sky-coded triangles.
#pragma once
#include <cstdint>

// The picture holds height rows of width + 4 bytes (8-bit palette indices);
// when has_reflection is set a reflection picture of the same shape follows
// at picture_size bytes. The vertical factor and the heading that place the
// picture are the camera's frame_pitch_sin and yaw.
struct SkyPicture {
    int32_t width;                     // W: the horizontal period in columns
    int32_t height;                    // H: picture rows
    int32_t picture_size;              // (W + 4) x H: where the reflection starts
    int32_t has_reflection;            // 1 when the level gives a reflection top colour > 0
    uint32_t top_colour;               // palette index in all four bytes: rows above
    uint32_t reflection_top_colour;
    int32_t scroll_x;                  // picture column at the left edge, last draw_background
    int32_t scroll_y;                  // picture row at the top edge (may lie outside 0..H-1)
    uint32_t bottom_colour;            // palette index in all four bytes: rows below
    uint32_t reflection_bottom_colour;
    int32_t pitch_rows;                // H x the camera's pitch sine, the horizon's row offset
    int32_t y_offset;                  // level constant added to the vertical scroll
    int32_t x_offset;                  // level constant added to the horizontal scroll
    const uint8_t* pixels;             // inside the level data; null when there is none
};
extern SkyPicture sky_picture;

// The widest picture the Direct3D programs' three background surfaces of
// 640 columns hold.
constexpr int32_t SKY_MAX_WIDTH_D3D = 1920;

// 0 the sky picture, 1 colour 16, any other value leaves the view alone.
// Level entry and teleports set it to 0; a script command sets it.
extern int32_t background_mode;

// Fills sky_picture from a level's start section (the sky fields at bytes
// 20..51) and the picture bytes available at pixels. False, leaving the
// record without a picture, when the width or height is 0 or less or the
// picture (and its reflection) does not fit in bytes: the caller reports the
// level's data as bad.
bool set_sky_picture(const uint8_t* start_section, const uint8_t* pixels, uint32_t bytes);
// No picture: the record cleared, as before the first level.
void clear_sky_picture();

// The picture bytes the record covers (both pictures with a reflection).
uint32_t sky_picture_bytes(const SkyPicture* sky);

struct ViewOrigin {
    int32_t x, y;
};
struct ViewSize {
    int32_t w, h;
};
// Display entry point: fills the view rectangle of size at origin (none:
// (0, 0)) as background_mode says, after updating the scroll values.
void draw_background(const ViewOrigin* origin, const ViewSize* size);
// Display entry point: the background's 16-bit copy made again with the
// current brightness when it exists (the Direct3D programs; empty in
// game_soft).
void remake_bg_surfaces();
