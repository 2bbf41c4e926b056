// Temporary definitions of entry points whose modules have not landed yet.
// Each module deletes its own here when it lands. Every teardown here is safe
// to call at any time: the fatal stop may run before its module started.
#include <cstdint>
#include <cstring>

#include "main/app/control.h"
#include "main/app/display.h"
#include "main/level/damp.h"
#include "platform/space.h"

// rasterizer
void init_renderer() {}
void exit_renderer() {}
int32_t selected_span_set = -1;
void select_span_set(int set) { selected_span_set = set; }
float measure_speed() { return 125.0f; }

// text table and fonts: the table is read, its items are not looked up
#include "main/app/memblock.h"
#include "share/readbin.h"
uint8_t* fti_table;
uint32_t fti_table_size;
void load_text_table(const char* name) {
    void* p = nullptr;
    fti_table_size = read_bin_hd(name, &p, alloc_game_mem);
    fti_table = static_cast<uint8_t*>(p);
}
char* find_fti_entry(const char*) { return nullptr; }
void bind_fonts() {}
void draw_f8_text(int, int, int, const char*) {}
void show_text_screen(const char*) {}

// demo playback
void demo_stop() {}

// level camera (its module allocates the record at start-up)
#include "main/level/camera.h"
Camera* camera;

// the hero record
Damp* hero_record() {
    static Damp* hero = static_cast<Damp*>(space_calloc(sizeof(Damp)));
    return hero;
}
