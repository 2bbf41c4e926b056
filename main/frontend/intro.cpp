// Game mode 1, the title fire. No control of the front end enters it yet;
// this form has no fire and no buffer to free.
#include "main/frontend/intro.h"

void intro_update() {}
void intro_free() {}
