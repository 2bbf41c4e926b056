// The screen-aligned quads of the hardware programs' sprites (debris, the
// stream's lights, sprite aliens): two textured triangles at one depth,
// clipped to the view by moving the texture rectangle with the edges.
#pragma once
#include <cstdint>

struct Material;

constexpr float BILLBOARD_NEAR = 0.05f;  // nearer centres are not drawn

struct Billboard {
    float sx, sy, z;                        // screen centre (view pixels) and depth
    float half_width, half_height;          // pixels
    float u_left, v_top, u_right, v_bottom; // texels
    float du, dv;                           // texels a pixel
};

// Draws it with colour code 0 while the face-material table holds only the
// texture; nothing when it lies wholly outside the 600 x 360 view.
void draw_billboard(const Billboard& b, Material* texture);
