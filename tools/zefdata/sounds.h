// The sounds of the sample data: synthesised tones in WAV images and the sets
// that carry them.
#pragma once
#include <string>
#include "tools/zefdata/bytes.h"

// The menu click: a short falling blip (the text table's "SND_PUSH").
Bytes sample_click_wav();
// A looping tune of a few notes.
Bytes sample_song_wav(int seed);
// "MISC\ZEFSOUND.SNI": the sound options screen's "OPTSONG" (music, looping)
// and "OPTBUTT".
bool write_sample_sounds(const std::string& dir);
