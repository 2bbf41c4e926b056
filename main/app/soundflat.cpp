// The sound manager's program forms for the programs without positional
// sound, and their empty 3D sound screen (it is never opened in them).
#include "main/app/soundhooks.h"
#include "main/app/w95sound.h"
#include "sound3d/optsound3d.h"

int sound_3d_active() { return 0; }
void sound_mode_changed() {}
SoundChain* sound_play_3d(SoundVoice*, int, const float*) { return nullptr; }
void sound_update_listener(int) {}
void sound_place_voice(SoundVoice*, const float*) {}

void enter_sound3d_menu() {}
void run_sound3d_menu() {}
