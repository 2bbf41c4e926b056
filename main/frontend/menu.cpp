// The shared widgets of the menu screens.
#include "main/frontend/menu.h"

#include <cstdint>

#include "main/app/sound.h"
#include "main/app/text.h"

constexpr int MENU_ROW_HEIGHT = 36;

void menu_load_push_sound() {
    const uint8_t* wav = reinterpret_cast<const uint8_t*>(find_fti_entry("SND_PUSH"));
    if (!wav) return;
    // The table keeps no item sizes: the WAV reader checks its chunks against
    // the bytes to the table's end.
    uint32_t room = uint32_t(fti_table + fti_table_size - wav);
    SOUND_Load("SND_PUSH", wav, room, 32767, 0);
}

int menu_print_lines(int y, char* text) {
    int lines = 0;
    for (char* line = text; line; y += MENU_ROW_HEIGHT, lines++) {
        char* brk = line;
        while (*brk && !(brk[0] == '\\' && brk[1] == 'n')) brk++;
        char kept = *brk;
        *brk = 0;  // the line ends at its break while it is drawn
        draw_big_text_centred(0, y, line);
        *brk = kept;
        line = kept ? brk + 2 : nullptr;
    }
    return lines;
}
