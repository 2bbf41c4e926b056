// The scripted camera: level scripts take the camera from the hero for a
// scene, and the level frame runs camera_mode_frame in place of its own
// step while the hero record's camera character is not 0.
#pragma once
#include <cstdint>

struct Alien;
struct Arena;

// Sub-modes of the scripted camera.
constexpr int32_t SCENE_APPROACH = 0;
constexpr int32_t SCENE_ORBIT_NEAR = 1;
constexpr int32_t SCENE_ORBIT_RISING = 2;
constexpr int32_t SCENE_FIXED = 11;
constexpr int32_t SCENE_WATCHING = 12;
constexpr int32_t SCENE_BLEND_TURNS = 1800;

struct ScriptedCamera {
    int32_t sub_mode;
    int32_t blend_countdown;    // turns in which eye and angles move a fifth of the way
    float heading;              // degrees
    Alien* followed;
    float pitch;                // degrees
    float distance;             // horizontal, to the followed object
    float eye[3];
    const Alien* risen;         // the object whose height was last noted, and that height:
    float risen_z;              // its rise lifts the rising orbit
};
extern ScriptedCamera scripted_camera;

// A script's camera character: '3' the air strike ride, '4' and '=' follow
// an "XBN" or "XGUNTAM" of the current arena, '[' and ']' watch the caller
// from fixed eyes, '5' and '\' end the scene, '7' orbits far and rising,
// 'Q' ends the game into the finale. Others change nothing.
void camera_command(Alien* caller, int character);
// The level frame while a scene runs in its place.
void camera_mode_frame();
// Moves the scripted camera and builds the camera record from it.
void update_scripted_camera();
// One alien's step during a scene.
void update_scene_alien(Alien* alien);
// The current arena as the scene shows it.
void draw_camera_arena(Arena* arena);

// The end of a level frame and of a scene frame: the screen shake's offsets,
// the palette flashes (with the demo lines), the view presented at the shake
// position, and the decay of the shake and the flashes.
void present_level_view();
