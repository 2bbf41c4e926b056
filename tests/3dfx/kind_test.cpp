// These tests run as game_glide.
#include "main/app/winmain.h"

const ProgramKind program_kind = PROGRAM_GLIDE;
