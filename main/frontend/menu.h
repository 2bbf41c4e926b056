// The shared widgets of the menu screens.
#pragma once

// Loads the text table's click "SND_PUSH" into the sound manager.
void menu_load_push_sound();
