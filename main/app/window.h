// The window, its message pump and window procedure.
#pragma once

void close_windows();
