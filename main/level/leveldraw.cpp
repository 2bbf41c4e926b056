// Level drawing and the sniper scope. Without level play no scope picture is
// ever loaded or shown.
#include "main/level/leveldraw.h"

uint8_t* scope_picture;

uint8_t* get_scope_picture() { return nullptr; }
