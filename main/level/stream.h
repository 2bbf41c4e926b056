// Game mode 5: the stream ride between the levels. The hero is carried down
// a winding translucent tube (streamtube.h) with lights drifting towards him;
// after levels 1 to 4 a health pick-up floats ahead and Bones comes to the
// rescue at the end, after level 5 GUNTA flies ahead and the tube ends at a
// planet. The actors are Alien records of the pool, kept in the lists of the
// tube's segment slots.
#pragma once
#include <cstdint>
#include "main/render/maths.h"

struct Alien;
struct SoundSample;
struct SoundVoice;

constexpr int STREAM_SEGMENTS = 32;      // slots of the segment ring; segment n lives in n & 31
constexpr int STREAM_RING_POINTS = 16;   // points of a segment's ring
constexpr int STREAM_WALLS = 32;         // wall triangles between a ring and the next
constexpr int STREAM_BANKS = 6;          // colour-table banks by distance
constexpr int STREAM_RAMP_COLOURS = 64;  // tables of a bank, one per ramp colour
constexpr uint32_t STREAM_COLOUR_BYTES = STREAM_BANKS * STREAM_RAMP_COLOURS * 256;  // 98,304
constexpr int STREAM_LIVE_SEGMENTS = 31;  // made at the start

constexpr const char* STREAM_MATERIALS = "STREAM\\STREAM.MTI";
constexpr const char* STREAM_BUNDLE = "STREAM\\STREAM.BNI";

// How the stream uses an actor's Alien record (a plain record of the pool):
//   type_index     the segment slot whose list holds it (0..31)
//   type           its model's clone; null for a light or the planet
//   start_position its place in the tube's local frame: across, along
//                  (0..10 within a segment), up
//   velocity       the hero's smoothed direction of travel
//   move_speed     segments a second
//   spin           roll in degrees
//   hover_height   its position along the tube in segments
//   anim           a light's or the planet's picture (sprite actors)
//   settle_turns   the low 16 bits of the frame counter at its last update
//   last_position  the hero's position before the frame's move
// heading, pitch, scale, world_matrix and the animation fields keep their
// own meaning; ALIEN_ANIM_LOOPS is the loop bit.

struct StreamPicture {
    int32_t width, height, count;
    uint8_t* pixels;  // in the bundle
};

struct StreamPlane {
    Vector normal;  // points into the tube
    float d;        // inside: normal . p + d > 0
};

// Cleared by start_stream. No format: nothing else stores it.
struct StreamState {
    // ---- the tube ----
    Matrix segment_matrix[STREAM_SEGMENTS];  // columns across, along, up; origin on the centre line
    Vector ring[STREAM_SEGMENTS][STREAM_RING_POINTS];
    // The walls from a segment's ring to the next segment's, stored with the
    // nearer segment (the one a point inside them lies in).
    StreamPlane wall_planes[STREAM_SEGMENTS][STREAM_WALLS];
    uint8_t wall_colours[STREAM_SEGMENTS][STREAM_WALLS];  // 0..63
    Alien* actors[STREAM_SEGMENTS];                       // list heads, linked through next
    int32_t tail;  // the oldest live segment number
    int32_t head;  // the next segment number to make; live: tail .. head - 1
    float bend_a, bend_b, bend_c;  // degrees a segment
    float radius;
    int32_t colour_from, colour_to;  // ramp positions 0..63
    float colour_blend;              // 0..1

    // ---- the sequence ----
    uint8_t palette[768];
    StreamPicture bg, planet, light;
    SoundSample* wind;
    SoundSample* hitside;
    SoundSample* hurt[7];
    SoundSample* rescue;
    SoundSample* apple;
    SoundVoice* wind_voice;
    uint8_t* anim_bones;
    uint8_t* anim_vosk;
    uint8_t* anim_ahead;  // GUNTANIM in the late stream, else SWHANM
    uint8_t* anim_hover;
    uint8_t* anim_wave;
    Alien* hero;
    Alien* gunta;
    Alien* pickup;
    Alien* bones;
    Alien* planet_actor;
    float palette_factor;  // 0..1, 2 at the start of the death fade
    int32_t finish;
    int32_t late;  // after level 5: GUNTA, the planet, the death fade
    float max_bend, min_radius, max_radius;
};
extern StreamState stream;

// Counts the stream's frames; never reset.
extern int32_t stream_frame_counter;

void start_stream();
// start_stream's steps once the stream's items are taken (load_stream_items):
// the difficulty, the tube, the colour tables, the actors and the wind.
void start_stream_ride();
// 0 while the stream runs, 1 when its closing fade has ended.
int run_stream_frame();
// Safe whether or not the stream ran.
void end_stream();
// The background, the tube with its actors, the messages and the HUD.
void draw_stream_frame();

// Takes the stream's palette, pictures, samples, HUD images, models and
// animations from the current bundle (the late flag chooses GUNTA's or the
// pick-up's). A missing item is "Error finding %s"; a BG other than 600 x
// 360, a PAL or image that runs past the bundle, a model or animation that
// does not fit, or a BONESANIM that ends before Bones' frame 81 is
// "Error in data in %s" with the bundle's name.
void load_stream_items();

struct StreamDifficulty {
    float max_bend, max_radius, min_radius;
};
// By skill (out of 0..2 counts as the nearest end) and level index.
StreamDifficulty stream_difficulty(int skill, int level);

// An actor at the segment position in the list of the segment's slot, its
// position on the centre line; null ("No Aliens available in stream!", the
// quit flag set) when the pool is empty.
Alien* add_stream_actor(float segment_position, int segment);
// Out of its slot's list onto the pool's free list, its clone freed; the
// stream forgets it. Not in its list: logged, nothing else done.
void free_stream_actor(Alien* actor);
// 1 when the actor is now in the list of the segment's slot; 0 when the
// segment is not live or the actor was not in its list.
int move_stream_actor(Alien* actor, int segment);

// The per-actor steps of a frame.
void update_stream_hero(Alien* hero);
void update_stream_bones(Alien* bones);
// GUNTA and the pick-up; both may free the actor.
void update_stream_gunta(Alien* actor);
void update_stream_pickup(Alien* actor);
// Lights and the planet.
void update_stream_light(Alien* actor);
// The shown palette for the factor (step 3 of the frame, without the ends).
void make_stream_palette(float factor, uint8_t* out768);
