/*
 * Builds the tube and answers questions about it. add_stream_segment chains each segment's matrix
 * to the one before with slowly wandering bends, lays a ring of points round it and joins the two
 * rings with wall planes and colours, in a circular store of 32 slots. From the matrices come the
 * centre line, the frame the actors fly in, the camera and the wall test. The rest makes the
 * colour tables for the translucent walls and turns a segment's actor list into view objects for
 * drawing. Everything reads the global stream, and the camera's down axis is carried from frame to
 * frame.
 */
#include "main/level/streamtube.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "main/aliens/alien.h"
#include "main/app/colour.h"
#include "main/app/winmain.h"
#include "main/app/sprite.h"
#include "main/level/camera.h"
#include "main/render/bsp.h"
#include "main/render/maths.h"
#include "main/render/vertex.h"

StreamView stream_view = {{0.0f, 0.0f, -1.0f}, 0, 0, {}};

namespace {

constexpr float SEGMENT_LENGTH = 10.0f;
// The hero is stopped this far short of the wall plane.
constexpr float WALL_MARGIN = 1.5f;
constexpr int LATE_PLANET_AFTER = 186;  // the last segment made in the late stream
// From here the late tube's bends shrink by a degree a segment, so the 14 degrees possible at
// level index 4 are gone before the last segment is made.
constexpr int LATE_STRAIGHT_AFTER = 168;
constexpr float CAMERA_ZOOM = 2.4f;

// The ramp's start colour and its keys, each reached in 8 steps; as RGB.
constexpr uint8_t RAMP_START[3] = {222, 206, 90};
// The last key equals RAMP_START, so the ramp closes on itself and a position may wrap from 63 to
// 0 without a jump in colour.
constexpr uint8_t RAMP_KEYS[8][3] = {{140, 123, 33},  {123, 49, 8},    {198, 165, 132}, {132, 123, 140},
                                     {214, 198, 231}, {198, 165, 132}, {123, 49, 8},    {222, 206, 90}};
constexpr int RAMP_STEPS = 8;

float dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector cross(const Vector& a, const Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector unit(Vector v) {
    normalize_vector(&v);
    return v;
}

Vector origin_of(const Matrix& m) { return {m.m[3], m.m[7], m.m[11]}; }

Matrix frame_of(const Vector& across, const Vector& along, const Vector& up, const Vector& origin) {
    return {{across.x, along.x, up.x, origin.x, across.y, along.y, up.y, origin.y, across.z, along.z, up.z, origin.z}};
}

// (random - 16384) / d: the game's centred random step.
float centred_random(float d) { return float(zef_rand() - 16384) / d; }

float fraction(float s) { return s - float(trunc_i32(s)); }

Matrix segment_at(float s) { return stream.segment_matrix[trunc_i32(s) & (STREAM_SEGMENTS - 1)]; }

// The sprite actor's world matrix: its segment's frame moved to its local offset.
void place_sprite_actor(Alien* a, float s) {
    const Matrix seg = segment_at(s);
    const Vector offset = a->start_position;
    Vector p;
    transform_point(&seg, &offset, &p);
    Matrix w = seg;
    w.m[3] = p.x;
    w.m[7] = p.y;
    w.m[11] = p.z;
    a->world_matrix = w;
    a->position = p;
}

// Rises from 0 to 15 and falls back to 0 over 32 steps: 20 gives 11. A ring has 32 walls, so the
// shades meet without a seam.
int colour_step(int n) {
    int k = n & 31;
    return k < 16 ? k : 31 - k;
}

// The walls between ring V (slot p) and ring W (slot i), stored in slot p.
void make_walls(int p, int i) {
    const Vector* V = stream.ring[p];
    const Vector* W = stream.ring[i];
    // The base colour slides from one ramp position to the other as the blend grows from segment
    // to segment.
    const int base = trunc_i32((1.0f - stream.colour_blend) * float(stream.colour_from) +
                               stream.colour_blend * float(stream.colour_to));
    // Starting from the head number turns the shading by one wall with each segment.
    int counter = stream.head;
    for (int k = 0; k < STREAM_RING_POINTS; k++) {
        const int k1 = (k + 1) & (STREAM_RING_POINTS - 1);
        // The four-sided piece between two ring points is split along the line from V[k] to W[k1].
        // The order of the factors makes both normals point inwards, which stream_wall_hit depends
        // on. V[k] lies in both planes and therefore gives both distances.
        const Vector n0 = unit(cross(sub(W[k1], V[k]), sub(V[k1], W[k1])));
        const Vector n1 = unit(cross(sub(W[k], V[k]), sub(W[k1], W[k])));
        stream.wall_planes[p][2 * k] = {n0, -dot(n0, V[k])};
        stream.wall_planes[p][2 * k + 1] = {n1, -dot(n1, V[k])};
        stream.wall_colours[p][2 * k] = uint8_t((base + colour_step(counter++)) & 63);
        stream.wall_colours[p][2 * k + 1] = uint8_t((base + colour_step(counter++)) & 63);
    }
    stream.colour_blend += 0.1f;
    // The old target becomes the new start, so the colour runs on smoothly while a new target is
    // drawn.
    if (stream.colour_blend > 1.0f) {
        stream.colour_blend = 0.0f;
        stream.colour_from = stream.colour_to;
        stream.colour_to = zef_rand() & 63;
    }
}

// Sixteen points 22.5 degrees apart, with the across and up parts jittered separately: a draw of 0
// gives 0.9 of the radius, one of 16384 the exact radius.
void make_ring(int i) {
    const Matrix& m = stream.segment_matrix[i];
    for (int k = 0; k < STREAM_RING_POINTS; k++) {
        float s, c;
        sin_cos_deg(22.5f * float(k), &s, &c);
        const float j1 = 1.0f + float(zef_rand() - 16384) / 163840.0f;
        const float j2 = 1.0f + float(zef_rand() - 16384) / 163840.0f;
        const Vector local = {stream.radius * j1 * s, 0.0f, stream.radius * j2 * c};
        transform_point(&m, &local, &stream.ring[i][k]);
    }
}

float towards_zero(float v, float step) {
    if (v > 0.0f) return v > step ? v - step : 0.0f;
    return v < -step ? v + step : 0.0f;
}

// Normally a random walk; near the end of the late stream the bend runs down to 0 and stays there.
void bend_once(float* b) {
    if (stream.late && stream.head > LATE_STRAIGHT_AFTER)
        *b = towards_zero(*b, 1.0f);
    else
        *b += centred_random(16384.0f);
}

}  // namespace

// A zero vector stays zero instead of becoming NaN, and set_stream_camera tests for just that.
void normalize_vector(Vector* v) {
    const float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    if (len == 0.0f) return;
    v->x /= len;
    v->y /= len;
    v->z /= len;
}

// Each segment's matrix is a product of the one before, so small errors in length would grow along
// the tube. This puts the axis lengths back to 1.
void normalize_matrix_columns(Matrix* m) {
    for (int c = 0; c < 3; c++) {
        const float len = std::sqrt(m->m[c] * m->m[c] + m->m[4 + c] * m->m[4 + c] + m->m[8 + c] * m->m[8 + c]);
        if (len == 0.0f) continue;
        m->m[c] /= len;
        m->m[4 + c] /= len;
        m->m[8 + c] /= len;
    }
}

// Makes the segment numbered head. Its slot still holds the one from 32 segments back, whose
// remaining actors are freed first. In the late stream no more are made once the head is past 186:
// the planet is set 3 segments back, one time, and the head stands still.
void add_stream_segment() {
    if (stream.late && stream.head > LATE_PLANET_AFTER) {
        if (!stream.planet_actor) add_stream_planet(float(stream.head - 3));
        return;
    }
    const int i = stream.head & (STREAM_SEGMENTS - 1), p = (stream.head - 1) & (STREAM_SEGMENTS - 1);
    // False for the first segment alone, which has nothing to bend from or to be walled to; its
    // matrix must already be in place.
    const bool joined = stream.head != stream.tail;
    if (joined) {
        Matrix bend;
        // The new origin lies 10 units along the previous segment's axis, and the bends turn the
        // axes from there.
        make_matrix_xyz(stream.bend_b, stream.bend_c, stream.bend_a, 1.0f, 0.0f, SEGMENT_LENGTH, 0.0f, &bend);
        compose_matrix(&stream.segment_matrix[p], &bend, &stream.segment_matrix[i]);
        normalize_matrix_columns(&stream.segment_matrix[i]);
        while (stream.actors[i]) free_stream_actor(stream.actors[i]);
        // Three times in four a light starts at the beginning of the previous segment. That place
        // on the centre line needs the matrix just made, so the light cannot be added earlier.
        if (zef_rand() & 3) add_stream_light(float(stream.head - 1), -3.0f);
    }
    make_ring(i);
    if (joined) make_walls(p, i);
    // Raised only after make_walls, which colours by the head number.
    stream.head += 1;
    for (float* b : {&stream.bend_a, &stream.bend_b, &stream.bend_c}) bend_once(b);
    // A bend over the limit is shrunk rather than cut off: with a limit of 6, 6.5 becomes 5.2,
    // which leaves the walk room to go on.
    for (float* b : {&stream.bend_a, &stream.bend_b, &stream.bend_c})
        if (std::fabs(*b) > stream.max_bend) *b *= 0.8f;
    // The new radius applies to the next ring, so the first ring has the radius set by
    // start_stream_ride.
    stream.radius += centred_random(16384.0f);
    if (stream.radius < stream.min_radius) stream.radius = stream.min_radius;
    if (stream.radius > stream.max_radius) stream.radius = stream.max_radius;
    set_projection(0);
}

void add_stream_light(float s, float speed) {
    Alien* a = add_stream_actor(s, trunc_i32(s));
    if (!a) return;
    const float across = centred_random(4096.0f);
    const float up = centred_random(4096.0f);
    a->start_position = {across, SEGMENT_LENGTH * fraction(s), up};
    place_sprite_actor(a, s);
    a->scale = 4.0f + float(zef_rand()) / 8192.0f;
    a->anim = stream.light.pixels;
    // The random part adds to the speed in its own direction: -3 with a draw of 16384 becomes -5.
    // Zero stays zero.
    if (speed > 0.0f)
        a->move_speed = speed + float(zef_rand()) / 8192.0f;
    else if (speed < 0.0f)
        a->move_speed = speed - float(zef_rand()) / 8192.0f;
    else
        a->move_speed = 0.0f;
}

void add_stream_planet(float s) {
    Alien* a = add_stream_actor(s, trunc_i32(s));
    if (!a) return;
    a->start_position = {0.0f, SEGMENT_LENGTH * fraction(s), 0.0f};
    place_sprite_actor(a, s);
    a->scale = 36.0f;
    a->move_speed = 0.0f;
    a->anim = stream.planet.pixels;
    stream.planet_actor = a;
}

// Runs straight between the origins of segment s and the one after it, so both matrices must have
// been made.
Vector stream_centre_point(float s) {
    const int i = trunc_i32(s);
    const Vector a = origin_of(stream.segment_matrix[i & (STREAM_SEGMENTS - 1)]);
    const Vector b = origin_of(stream.segment_matrix[(i + 1) & (STREAM_SEGMENTS - 1)]);
    const float f = fraction(s);
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
}

Matrix stream_frame_at(float s1, float s2) {
    const Vector p = stream_centre_point(s1), q = stream_centre_point(s2);
    const Vector along = unit(sub(q, p));
    // Roll is taken from the camera and not from the segment matrices, which twist with the bends.
    // Across and up therefore stay in line with the screen, and so does the steering.
    const Vector up_of_view = {-camera->axes.m[4], -camera->axes.m[5], -camera->axes.m[6]};
    const Vector across = unit(cross(along, up_of_view));
    const Vector up = cross(across, along);
    return frame_of(across, along, up, p);
}

// Looks from the eye to the centre line at s. The down axis of the last frame is carried over and
// only made square to the new direction, so the view does not jump in roll as the tube winds.
void set_stream_camera(const Vector* eye, float s) {
    Camera* c = camera;
    c->zoom = CAMERA_ZOOM;
    c->projection = CAMERA_ZOOM;
    c->view_width = 600;
    c->view_height = 360;
    c->centre_x = 300;
    c->centre_y = 180;
    c->window_left = 0;
    c->window_top = 0;
    const Vector e = *eye;
    Vector forward = unit(sub(stream_centre_point(s), e));
    Vector across = cross(stream_view.camera_down, forward), down;
    if (across.x == 0.0f && across.y == 0.0f && across.z == 0.0f) {
        // Looking straight along the kept down axis leaves no across axis:
        // the last axes are kept (the down axis would otherwise stay zero for
        // good), only the eye moves.
        across = {c->axes.m[0], c->axes.m[1], c->axes.m[2]};
        down = {c->axes.m[4], c->axes.m[5], c->axes.m[6]};
        forward = {c->axes.m[8], c->axes.m[9], c->axes.m[10]};
    } else {
        normalize_vector(&across);
        down = cross(forward, across);
        stream_view.camera_down = down;
    }
    // 0.5 and 0.3 stand in the ratio of the 600 by 360 view, so that the picture is not stretched.
    const float sx = 1.0f / (0.5f * CAMERA_ZOOM), sy = 1.0f / (0.3f * CAMERA_ZOOM);
    set_camera_axes(c, e, across, down, forward, sx, sy);
    c->scale_x = sx;
    c->scale_y = sy;
}

// Returns how far towards the centre line the point must go, as a share of the way, to stand clear
// of the first wall it is too near to, or -1 when there is none. At 1 unit from a wall e is -0.5;
// with the centre 8 units further in along the normal the share is 0.0625.
float stream_wall_hit(const Vector* p, float s) {
    const int slot = trunc_i32(s) & (STREAM_SEGMENTS - 1);
    const Vector c = stream_centre_point(s);
    const Vector to_centre = sub(c, *p);
    for (const StreamPlane& w : stream.wall_planes[slot]) {
        const float e = dot(w.normal, *p) + w.d - WALL_MARGIN;
        if (e <= 0.0f) return -e / dot(w.normal, to_centre);
    }
    return -1.0f;
}

// Each run of 8 starts on the previous key itself; the new key appears as the first colour of the
// next run. Halfway in the first run red is (222 * 4 + 140 * 4) / 8 = 181.
void stream_ramp_colours(uint8_t out[STREAM_RAMP_COLOURS][3]) {
    uint8_t from[3] = {RAMP_START[0], RAMP_START[1], RAMP_START[2]};
    int n = 0;
    for (const auto& key : RAMP_KEYS) {
        for (int j = 0; j < RAMP_STEPS; j++, n++)
            for (int k = 0; k < 3; k++) out[n][k] = uint8_t((from[k] * (RAMP_STEPS - j) + key[k] * j) / RAMP_STEPS);
        memcpy(from, key, 3);
    }
}

void build_stream_colour_tables(const uint8_t* palette768, uint8_t* tables) {
    static ColourTree tree;
    uint8_t bgr[1024] = {};
    for (int i = 0; i < 256; i++) {
        // The tree takes four bytes an entry with blue first, so the palette's red and blue change
        // places here and the ramp's do so below.
        bgr[4 * i] = palette768[3 * i + 2];
        bgr[4 * i + 1] = palette768[3 * i + 1];
        bgr[4 * i + 2] = palette768[3 * i];
    }
    build_colour_tree(&tree, bgr);
    uint8_t ramp[STREAM_RAMP_COLOURS][3];
    stream_ramp_colours(ramp);
    for (int k = 0; k < STREAM_BANKS; k++)
        for (int t = 0; t < STREAM_RAMP_COLOURS; t++) {
            const uint8_t target[3] = {ramp[t][2], ramp[t][1], ramp[t][0]};
            // A bank is 64 tables of 256 bytes, 16384 in all, so bank 2 with ramp colour 3 starts
            // at byte 33536.
            make_remap_table(&tree, target, STREAM_BANK_WEIGHTS[k], tables + 16384 * k + 256 * t);
        }
}

// Five steps to a bank: 6 to 10 give 1 and 21 to 25 give 4. Everything up to 5 is bank 0 and
// everything past 25 is bank 5.
int stream_bank(int m) {
    if (m <= 5) return 0;
    if (m <= 25) return (m - 1) / 5;
    return 5;
}

// ---- drawing shared by the back-ends ----

namespace {

constexpr float NEAR_DEPTH = 0.05f;
constexpr float SPRITE_SCALE = 600.0f / CAMERA_ZOOM;  // view width over the camera's zoom

ViewObject objects[STREAM_VIEW_OBJECTS];
int object_count;

// The third row of the view matrix alone, as the depth is the one value needed for sorting.
float camera_depth(const Vector& p) {
    const Matrix& v = camera->view_matrix;
    return v.m[8] * p.x + v.m[9] * p.y + v.m[10] * p.z + v.m[11];
}

void draw_sprite_actor(ViewObject* o, const StreamPicture& picture) {
    const Alien* a = static_cast<const Alien*>(o->object);
    const Vector p = a->position;
    ScreenVertex v;
    const Matrix view = camera->view_matrix;
    transform_vertex(&view, &p, &v);
    // The near test also keeps the division by depth below from a zero or negative value.
    if (v.z < NEAR_DEPTH || !screen_reachable(v.sx, v.sy) || !picture.pixels) return;
    ScaledSprite s{};
    s.x = trunc_i32(v.sx);
    s.y = trunc_i32(v.sy);
    // SPRITE_SCALE is 250, so a light of scale 4 at depth 10 gets a scale of 100.
    s.x_scale = s.y_scale = trunc_i32(SPRITE_SCALE * a->scale / v.z);
    s.width = picture.width;
    s.height = picture.height;
    // The actor's own picture comes first, but width and height are those of the shared picture,
    // so the two must be the same size.
    s.pixels = a->anim ? a->anim.get() : picture.pixels;
    s.span = span_copy_transparent;
    draw_scaled_sprite(&s);
}

}  // namespace

void transform_stream_ring(int segment, ScreenVertex* out) {
    const Vector* ring = stream.ring[segment & (STREAM_SEGMENTS - 1)];
    const Matrix view = camera->view_matrix;
    for (int k = 0; k < STREAM_RING_POINTS; k++) transform_vertex(&view, &ring[k], &out[k]);
}

// Call before the first segment of a drawing. The count runs on over the segments, and once the
// store is full further actors are left out.
void begin_stream_actors() { object_count = 0; }

// Makes a view object for each actor in the segment's list, in list order, and hands the chain
// over to be drawn. A record with a model gets its view matrix here; one without is a sprite,
// drawn by the function the back-end passed in.
void draw_stream_actors(int segment, ViewObjectDrawFn light, ViewObjectDrawFn planet) {
    ViewObject* first = nullptr;
    ViewObject** link = &first;
    for (Alien* a = stream.actors[segment & (STREAM_SEGMENTS - 1)]; a; a = a->next) {
        if (object_count >= STREAM_VIEW_OBJECTS) break;
        ViewObject* o = &objects[object_count++];
        *o = ViewObject{};
        o->object = a;
        o->depth = camera_depth(a->position);
        if (a->type) {
            const Matrix view = camera->view_matrix, world = a->world_matrix;
            Matrix m;
            compose_matrix(&view, &world, &m);
            a->view_matrix = m;
            o->draw = draw_alien;
        } else {
            o->draw = a == stream.planet_actor ? planet : light;
            o->flags = VO_SORT_ITEM;
        }
        *link = o;
        link = &o->link;
    }
    if (first) draw_node_objects(first, false);
}

void draw_stream_light(ViewObject* o) { draw_sprite_actor(o, stream.light); }
void draw_stream_planet(ViewObject* o) { draw_sprite_actor(o, stream.planet); }
