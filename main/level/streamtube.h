// The stream's tube: a ring of 32 segment slots generated a segment at a time
// ahead of the hero and forgotten behind him, its wall planes (culling and
// the hero's wall test), the centre line and frames along it, the camera,
// the translucent colour tables, and the drawing of walls, actors and the
// scrolling background. The drawing has a form per back-end (game_soft's in
// soft/streamdraw.cpp); what it reads is StreamState and StreamView.
#pragma once
#include <cstdint>
#include "main/level/stream.h"
#include "main/render/maths.h"

struct ScreenVertex;
struct ViewObject;
using ViewObjectDrawFn = void (*)(ViewObject*);

// Kept from frame to frame and from stream to stream.
struct StreamView {
    Vector camera_down;  // (0, 0, -1) at program start
    int32_t bg_u, bg_v;  // background scroll, 0..599 and 0..359
    Matrix previous_axes;  // the listener axes the background last scrolled by
};
extern StreamView stream_view;

// Makes segment number head and advances head.
void add_stream_segment();
// A light at segment position s drifting at about the speed (negative
// towards the hero, 0 still); the planet at s.
void add_stream_light(float s, float speed);
void add_stream_planet(float s);

Vector stream_centre_point(float s);
// The frame at s1 looking towards s2: columns across, along, up; origin the
// centre point at s1.
Matrix stream_frame_at(float s1, float s2);
// The camera at the eye looking at the centre point at s.
void set_stream_camera(const Vector* eye, float s);
// -1 when the point keeps 1.5 units inside every wall plane of segment
// trunc(s); else the fraction of the way towards the centre point at s that
// brings it back to that margin of the first plane it breaks.
float stream_wall_hit(const Vector* p, float s);

// v / |v|; a vector of length 0 stays as it is.
void normalize_vector(Vector* v);
// Each rotation column divided by its length.
void normalize_matrix_columns(Matrix* m);

// The 64 colours of the ramp, RGB.
void stream_ramp_colours(uint8_t out[STREAM_RAMP_COLOURS][3]);
// Bank k, table t at 16,384 k + 256 t: every colour of the stream palette
// blended towards ramp colour t by the bank's weight.
void build_stream_colour_tables(const uint8_t* palette768, uint8_t* tables);
// The blend weight (of 256) of each bank: the alpha of its translucent
// colours in the hardware programs.
constexpr int STREAM_BANK_WEIGHTS[STREAM_BANKS] = {90, 85, 80, 60, 40, 15};
// The colour-table bank of the segment m places beyond the tail.
int stream_bank(int m);
// The translucent colour code of a wall of that bank and colour index.
inline int stream_wall_code(int bank, int colour) { return -1029 - 64 * bank - colour; }

// ---- drawing shared by the back-ends' forms ----
// The segment's ring through the camera's view matrix.
void transform_stream_ring(int segment, ScreenVertex* out);
// Forgets the frame's view objects; draw_stream_tube starts with it.
void begin_stream_actors();
// The segment's actors as entries of the frame's view object list, drawn
// sorted: a model by draw_alien with its view matrix composed, the planet by
// planet and every other sprite actor by light, at their camera depth.
// Entries past STREAM_VIEW_OBJECTS in a frame are not drawn.
void draw_stream_actors(int segment, ViewObjectDrawFn light, ViewObjectDrawFn planet);
// View object call-backs of the sprite actors (the entry's object is the
// actor): the 64 x 64 LIGHT or the PLANET picture scaled by depth through
// draw_scaled_sprite, nothing nearer than 0.05.
void draw_stream_light(ViewObject* o);
void draw_stream_planet(ViewObject* o);

// ---- drawing (a form per back-end) ----
void draw_stream_tube();
// Nothing when the eye is behind the wall's plane.
void draw_stream_wall(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, const StreamPlane* plane,
                      int code);
// View object call-backs of the sprite actors; the entry's object is the actor.
void draw_stream_light(ViewObject* o);
void draw_stream_planet(ViewObject* o);
// Scrolls by the turn of the camera since the last frame and fills the view.
void draw_stream_background();
// The fill alone: the 600 x 360 picture from (u, v) on, wrapped.
void fill_stream_background(const uint8_t* picture, int u, int v);
// Entries a frame in the tube's own view object list.
constexpr int STREAM_VIEW_OBJECTS = 64;
// The hardware programs' part of entering and leaving the stream (the
// stream's textures, translucent colours and background surface); game_soft
// has none.
void enter_stream_display();
void leave_stream_display();
