// The camera record on its own: start-up and the sound listener need it in
// programs and tests that have no level play.
#include "main/level/camera.h"

#include "platform/space.h"

Camera* camera;

void alloc_camera() {
    if (!camera) camera = static_cast<Camera*>(space_calloc(sizeof(Camera)));
}
