// Level drawing and the sniper scope.
#pragma once
#include <cstdint>

struct Arena;

// The scope's 640 x 480 full-screen picture while level play shows it (the
// scope on in a non-zero phase with its overlay up); otherwise null.
uint8_t* get_scope_picture();

// 1 once the scope picture is on screen: the projection uses the scope
// window. A plain word, so that the save code can keep it.
extern int32_t scope_overlay;

// The level's full-screen scope picture "SNIPERS1" (640 x 480), or null
// while no level is loaded.
extern uint8_t* scope_picture;
// 1 once the scope picture is on screen: the projection uses the scope
// window. A plain word, so that the save code can keep it.
extern int32_t scope_overlay;

// Gives the screen back to the scope when a menu closes: while the scope is
// on in a non-zero phase, its picture is shown again with the "BREATH" sound.
void restore_sniper_screen();

// One level view: eye 0 normal, -1 and 1 the stereo eyes; first is drawn
// before second (second is the arena the camera is in; first may be null).
void draw_world(int eye, Arena* first, Arena* second);
// first, then second, each unless null or an inactive secondary arena.
void draw_arenas(Arena* first, Arena* second);
void draw_sniper_overlay();
void draw_scope_marker();
void draw_level_hud();
void draw_ammo_icon();

// The ammunition icon's poses: position, three angles in degrees, scale.
struct IconPose {
    float x, y, z;
    float angle[3];
    float scale;
};
constexpr int ICON_POSE_COUNT = 4;
extern const IconPose ICON_POSES[ICON_POSE_COUNT];
// The pose at t, interpolated between poses floor(t) and floor(t) + 1;
// false (nothing drawn) for t of 0, below 0 or 3.0 and above.
bool icon_pose(float t, IconPose* out);
// The weapon switch and reload of the icon for a frame of s seconds.
void step_ammo_icon(float s);
// The icon models are looked up again in the next level.
void forget_ammo_icons();
// A target-bar width for a value of hit points: value x 500 / 900 held to
// 0..500.
int target_bar_width(int32_t value);

// ---- program variants, bound at link time (game_soft's forms in soft/) ----
// The scope's mask by the lens opening and ring scale of Damp: game_soft
// tints the scope window, the hardware programs draw translucent lines.
void draw_scope_lens();

// Bracket the 3D drawing of a level view (after its background): the
// hardware programs' scene entry points; game_soft has none.
void begin_level_scene();
void end_level_scene();
// The screen flash over the view, last in the scene: the Direct3D programs
// draw it as a translucent rectangle; game_soft flashes the palette at the
// present instead.
void draw_screen_flash();
