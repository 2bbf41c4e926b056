// Force feedback of game_d3d through the outside library ZEF_FF.DLL: one
// effect block kept up to date with the hero's state and the events the
// game signals (main/app/forcefb.h), handed to the library once a frame.
// It runs only when the joystick reports force feedback, JoyOn is set and
// the library started.
#pragma once
#include <cstdint>
#include "main/app/forcefb.h"
#include "sound3d/zefff.h"

extern ForceEffect force_effect;
// All zero but the size, as at start.
ForceEffect make_force_effect();

struct ForceFeedbackState {
    int available;      // the joystick reports force feedback (and no update failed)
    int started;        // the library started and not yet ended
    uintptr_t library;
    ZefffInitSystem init_system;
    ZefffExitSystem exit_system;
    ZefffSimEffect sim_effect;
};
extern ForceFeedbackState force_feedback;

void ff_exit();
void ff_send_effect();
// 0 when started, else the failure (0x80070101: no library).
int32_t InitForceFeedback(const char* hd_folder, const char* cd_folder);
int32_t UpdateEffect();
int32_t ExitForceFeedback();
constexpr int32_t FF_NO_LIBRARY = int32_t(0x80070101);
