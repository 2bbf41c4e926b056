// game_soft draws the sky from the picture itself: there is no 16-bit copy
// to remake. A file of its own, so that a back-end that has one takes its
// own.
#include "main/render/sky.h"

void remake_bg_surfaces() {}
