// Level drawing and the sniper scope: the services that other modules use.
#pragma once
#include <cstdint>

// The scope's 640 x 480 full-screen picture while level play shows it (the
// scope on in a non-zero phase with its overlay up); otherwise null.
uint8_t* get_scope_picture();

// 1 once the scope picture is on screen: the projection uses the scope
// window. A plain word, so that the save code can keep it.
extern int32_t scope_overlay;

// The level's full-screen scope picture "SNIPERS1" (640 x 480), or null
// while no level is loaded.
extern uint8_t* scope_picture;

// Gives the screen back to the scope when a menu closes: while the scope is
// on in a non-zero phase, its picture is shown again with the "BREATH" sound.
void restore_sniper_screen();
