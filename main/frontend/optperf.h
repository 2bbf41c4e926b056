// The performance screen, menu screen 6.
#pragma once

void optperf_update();
