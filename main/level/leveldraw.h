// Level drawing and the sniper scope: the services that other modules use.
#pragma once
#include <cstdint>

// The scope's 640 x 480 full-screen picture while level play shows it (the
// scope on in a non-zero phase with its overlay up); otherwise null.
uint8_t* get_scope_picture();
