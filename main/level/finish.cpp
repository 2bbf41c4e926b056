// The finale. This form has no animation and no movie: it enters the front
// end on its first pass, as the finale does at its end.
#include "main/level/finish.h"

#include "main/frontend/options.h"

void run_finish_frame() { options_enter(1); }
void end_finish() {}
