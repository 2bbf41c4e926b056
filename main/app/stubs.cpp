// Temporary definitions of entry points whose modules have not landed yet.
// Each module deletes its own here when it lands. Every teardown here is safe
// to call at any time: the fatal stop may run before its module started.
#include <cstdint>
#include <cstring>

#include "main/app/control.h"
#include "main/app/display.h"
#include "main/level/damp.h"
#include "platform/space.h"

// demo playback
void demo_stop() {}

// the hero record
Damp* hero_record() {
    static Damp* hero = static_cast<Damp*>(space_calloc(sizeof(Damp)));
    return hero;
}

// the hero: sniper mode, the animation lists and the screen shake
void raise_screen_shake(float amount) {
    Damp* hero = hero_record();
    if (hero->shake < amount) hero->shake = amount;
}
void leave_sniper_mode() {}
void bind_player_animations() {}
// the hero's damage: recorded (weak, so that tests can watch it)
__attribute__((weak)) void damage_player(int32_t, const Vector*) {}

// the HUD's images from the level's sprite bundle
#include "main/level/hud.h"
void load_hud_images() {}

// alien services (weak, so that tests can watch them)
#include "main/aliens/alien.h"
#include "share/setupob.h"
__attribute__((weak)) void fire_alien_projectile(Arena*, const Vector*, float) {}
__attribute__((weak)) void count_enemy_killed(Alien*) {}
__attribute__((weak)) void start_alien_death(Alien*, const Vector*, float) {}
__attribute__((weak)) ModelPart* find_model_part(Alien* alien, const char* name) {
    EnemyType* type = alien->type;
    if (!type || !type->parts) return nullptr;
    ModelPart* parts = type->parts;
    for (int32_t i = 0; i < type->part_count; i++)
        if (strncmp(parts[i].name, name, sizeof parts[i].name) == 0 && strlen(name) <= sizeof parts[i].name)
            return &parts[i];
    return nullptr;
}

// aliens moving between arenas, and their resources
void change_alien_arena(Alien*) {}
void load_alien_resources(Alien*) {}

// aliens: one-shot scripts are recorded, not run
#include "main/app/stubs.h"
StubScriptRun stub_script_runs[16];
int stub_script_run_count;
void run_oneshot_script(uint8_t* script, Arena* arena, int arg) {
    if (stub_script_run_count < 16) stub_script_runs[stub_script_run_count++] = {script, arena, arg};
}

// the hero's animation, the aliens' drawing and the tornado: the view
// objects they would draw are recorded
StubDraw stub_draws[256];
int stub_draw_count;
static void record_draw(const char* what, ViewObject* o) {
    if (stub_draw_count < 256) stub_draws[stub_draw_count++] = {what, *o, o};
}
void animate_player(ViewObject* o) { record_draw("hero", o); }
void draw_alien(ViewObject* o) { record_draw("alien", o); }
void draw_sprite_alien(ViewObject* o) { record_draw("sprite", o); }
int transform_alien(Alien*) { return 1; }
#include "main/level/tornado.h"
void insert_tornado_pieces(BspNode*) {}

// sniper projectiles
#include "main/level/weapons.h"
void prepare_bullet_draw(Bullet*) {}
void draw_bullet(ViewObject* o) { record_draw("bullet", o); }

// development boxes: recorded
StubBox stub_boxes[64];
int stub_box_count;
#include "main/level/levelhelp.h"
void draw_debug_box(const Vector* min, const Vector* max) {
    if (stub_box_count < 64) stub_boxes[stub_box_count++] = {*min, *max};
}

void clear_stub_records() {
    stub_script_run_count = 0;
    stub_draw_count = 0;
    stub_box_count = 0;
}
