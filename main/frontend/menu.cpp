// The shared widgets of the menu screens.
#include "main/frontend/menu.h"

#include <cstdint>

#include "main/app/sound.h"

char* find_fti_entry(const char* key);
extern uint8_t* fti_table;
extern uint32_t fti_table_size;

void menu_load_push_sound() {
    const uint8_t* wav = reinterpret_cast<const uint8_t*>(find_fti_entry("SND_PUSH"));
    if (!wav) return;
    // The table keeps no item sizes: the WAV reader checks its chunks against
    // the bytes to the table's end.
    uint32_t room = uint32_t(fti_table + fti_table_size - wav);
    SOUND_Load("SND_PUSH", wav, room, 32767, 0);
}
