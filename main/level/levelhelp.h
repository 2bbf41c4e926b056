// Level helpers: what other modules call.
#pragma once

struct Vector;

// The twelve edges of the box as development lines.
void draw_debug_box(const Vector* min, const Vector* max);
