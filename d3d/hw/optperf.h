// The hardware programs' result bar of the performance screens.
#pragma once

// A bar of length x value / maximum columns (colour 63) from (x, y), height
// rows high, after nothing when the maximum is 0; the label (or none) in the
// small font right-aligned 8 pixels left of it.
void draw_labelled_bar(int y, int x, int height, int length, int value, int maximum, const char* label);
