// The back-end's entry points that the shared hardware forms call beside the
// primitives and the texture store: each back-end (Direct3D, Glide) links
// its own forms.
#pragma once
#include <cstdint>

struct Material;

// A 3D frame: the scene begun and, where the back-end batches primitives,
// a batch opened; its end flushes the batch and ends the scene.
void begin_3d_frame();
void end_3d_frame();
// A blit into the screen inside a 3D frame: what the batch holds is drawn
// first (it would be painted over the blit at the next flush) and the scene
// ended; resume_scene begins it again with a batch open as before.
void suspend_scene();
void resume_scene();
// Adds translucent_colours entry tint (0..3) to every pixel of the
// inclusive view rectangle of the locked screen.
void tint_rect(int tint, int left, int top, int right, int bottom);

// The explosion's frame textures of the current material list: made when a
// game mode starts, freed when it ends. A frame past the last is the last,
// one below 0 the first; null when there are none.
void make_explosion_textures();
void free_explosion_textures();
Material* explosion_frame_texture(int frame);

// The level's textures and surfaces beside those of the shared forms, made
// at level entry and released at its exit: the hook the Direct3D program
// runs first, the level background's copy the back-end draws the backdrop
// from, and the view picture through which the hero's sprites can be one
// textured quad (none where they are always blitted).
void load_level_hook();
void make_bg_surfaces();
void free_bg_surfaces();
void make_view_texture();
void free_view_texture();

// The stream's background picture kept where the back-end blits it from:
// made at stream start from the stream's palette, released at its end.
void make_stream_bg_surface();
void free_stream_bg_surface();
