// game_d3d: the game core linked with its display back-end.
#include "main/app/winmain.h"
#include "platform/ddraw.h"
#include "platform/space.h"
#include "platform/win32_window.h"

const ProgramKind program_kind = PROGRAM_D3D;

int main(int argc, char** argv) {
    space_init();
    // A window draws 16-bit frames on a 16-bit desktop.
    dd_set_desktop_depth(16);
    return WinMain(win_module_instance(), nullptr, join_command_line(argc, argv), 1);
}
