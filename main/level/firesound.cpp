// The hero's fire loop sounds, apart from the record's accessor so that a
// reader of PlayerStats does not bring in the level's samples.
#include "main/app/forcefb.h"
#include "main/app/sound.h"
#include "main/app/winmain.h"
#include "main/level/damp.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"

void set_fire_sound(int on) {
    SoundSample* multi = LevelSamples[SAMPLE_MULTIFIRE];
    SoundSample* gatling = LevelSamples[SAMPLE_GATTFIRE];
    int32_t loop = 0;
    if (!on) {
        SOUND_StopSample(multi);
        SOUND_StopSample(gatling);
    } else if (player_stats_record()->ammo[0] <= 0) {
        SOUND_StopSample(gatling);
        SOUND_PlayOnce(multi, 0);
        loop = 1;
    } else {
        SOUND_StopSample(multi);
        SOUND_PlayOnce(gatling, 0);
        loop = 2;
    }
    if (program_kind == PROGRAM_D3D) ff_set_fire_loop(loop);
}
