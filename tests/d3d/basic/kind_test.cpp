// These tests run as game_d3d_basic.
#include "main/app/winmain.h"

const ProgramKind program_kind = PROGRAM_D3D_BASIC;
