// The hardware programs draw through their devices and have no span sets;
// the start-up selects one only in game_soft, so these are never called.
#include "soft/raster.h"

SpanPath span_path_of_processor() { return SPAN_PATH_PLAIN; }
bool select_span_path(SpanPath) { return false; }
void select_span_set(int) {}
