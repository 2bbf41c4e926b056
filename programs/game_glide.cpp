// game_glide: the game core linked with its display back-end.
#include "main/app/winmain.h"
#include "platform/space.h"

const ProgramKind program_kind = PROGRAM_GLIDE;

int main(int, char**) {
    space_init();
    return 0;
}
