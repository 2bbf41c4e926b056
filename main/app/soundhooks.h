// What the sound manager leaves to the program it is linked into: the
// programs with a plain sound layer bring empty forms (main/app/soundflat.cpp),
// game_d3d hands positional voices to its 3D layer (sound3d/). Bound at link
// time.
#pragma once

struct SoundChain;
struct SoundVoice;

// Non-zero while positional voices play through the 3D layer (the setting is
// read at every call, so a change takes effect with the next play).
int sound_3d_active();
// Called before the positional model changes (view or range mode).
void sound_mode_changed();
// Starts a positional voice on the 3D layer at the point; the chain, or null.
SoundChain* sound_play_3d(SoundVoice* v, int scaled_volume, const float point[3]);
// Once a frame, before the voices: the listener of the 3D layer, with the
// positional model (view mode or range mode) in force.
void sound_update_listener(int view_mode);
// A positional voice's source this frame.
void sound_place_voice(SoundVoice* v, const float point[3]);
