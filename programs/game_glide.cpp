// game_glide: the game core linked with its display back-end.
#include "main/app/winmain.h"
#include "platform/space.h"
#include "platform/win32_window.h"

const ProgramKind program_kind = PROGRAM_GLIDE;

int main(int argc, char** argv) {
    space_init();
    return WinMain(win_module_instance(), nullptr, join_command_line(argc, argv), 1);
}
