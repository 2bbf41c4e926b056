// New game, game reset, the level time limit, level staging and the loading
// screen.
#pragma once

// Sets level_index and stages that level's files by the install mode.
void stage_level_files(int level_index);
