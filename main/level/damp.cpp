// The hero record, in the game space from its first use on.
#include "main/level/damp.h"

#include "main/app/control.h"
#include "platform/space.h"

Damp* hero_record() {
    static Damp* hero = static_cast<Damp*>(space_calloc(sizeof(Damp)));
    return hero;
}

void raise_screen_shake(float amount) {
    Damp* hero = hero_record();
    if (hero->shake < amount) hero->shake = amount;
}
