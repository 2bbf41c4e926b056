// Views that put every point beyond any screen, for the draws' reach checks.
#pragma once
#include "main/render/maths.h"

// The view matrix a camera zoom of -0.0 makes of one built with the given
// zoom: its first two rows divided by it, so every projected x and y is an
// infinity or no number.
inline Matrix view_zoomed_to_negative_zero(Matrix view, float zoom) {
    for (int k = 0; k < 8; k++) view.m[k] *= zoom / -0.0f;
    return view;
}
