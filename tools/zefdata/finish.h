// The finale's sound bundle "MISC\FINISH.BNI": the five WAV items of its
// cues (DOGSHIP the bomber's loop, EXPLODE1, DROP, FLYBY, ENDEXP) as tones
// of their own pitches.
#pragma once
#include <string>
#include <vector>
#include "tools/zefdata/bni.h"

struct SampleFinishSound {
    const char* name;
    double hz;
    uint32_t ms;
};
constexpr SampleFinishSound SAMPLE_FINISH_SOUNDS[] = {
    {"DOGSHIP", 110, 600}, {"EXPLODE1", 90, 400}, {"DROP", 700, 250}, {"FLYBY", 300, 500}, {"ENDEXP", 70, 700},
};

std::vector<BniItem> sample_finish_items();
bool write_sample_finish(const std::string& dir);
