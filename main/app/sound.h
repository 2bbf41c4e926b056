// The sound manager.
#pragma once

void SOUND_Shutdown();
