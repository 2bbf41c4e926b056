// Test programs link the core without a program's own file; they run as
// game_soft. A test folder that needs another program defines program_kind
// in one of its own files, which then wins over this one.
#include "main/app/winmain.h"

const ProgramKind program_kind = PROGRAM_SOFT;
