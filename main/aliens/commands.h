// Script commands of the world step: put on a path, play an animation,
// hit points and the flag word.
#pragma once

struct ScriptCall;
struct ScriptCommand;

int op_follow_path(ScriptCall& call, ScriptCommand& c);
int op_play_anim(ScriptCall& call, ScriptCommand& c);
int op_play_anim_loop(ScriptCall& call, ScriptCommand& c);
int op_set_hit_points(ScriptCall& call, ScriptCommand& c);
int op_set_flags(ScriptCall& call, ScriptCommand& c);
int op_clear_flags(ScriptCall& call, ScriptCommand& c);
