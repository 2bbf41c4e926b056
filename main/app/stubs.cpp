// Temporary definitions of entry points whose modules have not landed yet.
// Each module deletes its own here when it lands. Every teardown here is safe
// to call at any time: the fatal stop may run before its module started.
#include <cstdint>
#include <cstring>

#include "main/app/control.h"
#include "main/app/display.h"
#include "main/level/damp.h"
#include "platform/space.h"

// start-up speed check
float measure_speed() { return 125.0f; }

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
