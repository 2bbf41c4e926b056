// The level camera.
#include "main/level/camera.h"

#include "platform/space.h"

Camera* camera;

void alloc_camera() {
    if (!camera) camera = static_cast<Camera*>(space_calloc(sizeof(Camera)));
}
