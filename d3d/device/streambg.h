// The Direct3D programs' stream background: the stream's 600 x 360 picture
// in screen pixels in one system-memory surface, blitted into the view in at
// most four pieces so that it wraps at the scroll offsets.
#pragma once
#include "platform/ddraw.h"

// The surface while the stream runs; null when none could be made.
extern DdSurface* stream_bg_surface;
