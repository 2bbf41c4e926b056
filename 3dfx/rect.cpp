// Filled rectangles of the Glide program: clears of the back buffer.
#include "3dfx/display.h"
#include "main/app/viewbuf.h"

void fill_rect(int index, int left, int top, int right, int bottom) { glide_fill_rect(index, left, top, right, bottom); }
