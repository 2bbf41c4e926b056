// The hardware programs' stream drawing beside the core's entry points
// (streamtube.h).
#pragma once

struct ViewObject;

// View object call-back of a light: a billboard of the stream's actor
// texture scaled by depth.
void draw_stream_actor(ViewObject* o);
