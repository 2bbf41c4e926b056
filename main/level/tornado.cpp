// The end-of-level tornado. The pieces are view objects of the arena they
// came from: the BSP renderer asks for them (insert_tornado_pieces) while it
// draws that arena, so they are depth-sorted with its triangles.
#include "main/level/tornado.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/display.h"
#include "main/app/memheap.h"
#include "main/app/sound.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/pickups.h"
#include "main/level/traverse.h"
#include "main/render/arena.h"
#include "main/render/clip.h"
#include "main/render/vertex.h"

// Breaks the shown arenas into flying triangles and lifts the hero until the level is finished.
// start_end_level allocates one block, queues the triangles and sorts the queue. Each
// update_end_level then launches a few entries and runs the active pieces through split, wait and
// fly, after which they return to the free list. insert_tornado_pieces files the active pieces
// into the tree being drawn, and end_level_lift raises the hero and runs the fade. All of them
// share the tornado state, and free_end_level must run before its block can be given up.
TornadoState tornado;

namespace {

constexpr float SPIN_ACCEL = 0.15f, LIFT_ACCEL = 0.025f;
constexpr float LIFT_LIMIT = 500.0f, SPLIT_THRESHOLD = 100000.0f;
constexpr float MAX_SPIN = 2.5f;             // degrees a frame
constexpr float MAX_SHAKE = 5.0f;
// A draw of 0 gives -16834 * 0.0008544921875, about -14.4; a draw equal to TILT_OFFSET gives no
// tilt.
constexpr float TILT_SCALE = 0.0008544921875f;
constexpr int32_t TILT_OFFSET = 16834;       // not 16384: the tilts lean one way
// A draw of 10000 makes a piece wait 2 turns.
constexpr float WAIT_SCALE = 0.0002f;        // turns a random step
constexpr float HERO_FAST_LIFT = 3.0f;       // then the camera tilts down and the fade follows
constexpr float PITCH_FALL = 22.5f;          // degrees a second
constexpr int32_t FADE_STEP = 8, FADE_FULL = 256, FADE_END = 300;
constexpr int32_t WHITE_FULL = 255;          // the white level's top

Vector sub(Vector a, Vector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float length2(Vector v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
Vector midpoint(Vector a, Vector b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f}; }

Damp* hero() { return hero_record(); }

void keep_alive(PlayerStats* stats) {
    // Zero or less becomes 1, so damage taken while the level ends cannot leave the hero dead.
    if (stats->health <= 0) stats->health = 1;
}

void play_named(const char* name) {
    if (SoundSample* s = SOUND_Find(name)) SOUND_PlayFlat(s);
}

// The point (x, y) turned about the tornado's axis by the angle.
void spin_about_centre(float* x, float* y, float angle) {
    float s, c;
    sin_cos_deg(angle, &s, &c);
    // Both offsets are taken before either coordinate is written, since each result needs both old
    // values. z is untouched: the axis is vertical.
    const float dx = *x - tornado.centre.x, dy = *y - tornado.centre.y;
    *x = tornado.centre.x + (dx * c - dy * s);
    *y = tornado.centre.y + (dy * c + dx * s);
}

// Must follow every move of the corners: the centre is the pivot of tumble_piece, chooses the tree
// node in insert_tornado_pieces and supplies the sort depth.
void piece_centre(TornadoPiece* p) {
    const Vector* v = p->vertices;
    p->centre = {(v[0].x + v[1].x + v[2].x) * 0.3333333333f, (v[0].y + v[1].y + v[2].y) * 0.3333333333f,
                 (v[0].z + v[1].z + v[2].z) * 0.3333333333f};
    p->view.depth = p->centre.z;
}

void spin_piece(TornadoPiece* p) {
    for (Vector& v : p->vertices) spin_about_centre(&v.x, &v.y, p->wait_spin);
}

// Turns the corners about their own centroid by the 3 x 3 part of the matrix. The mapped offsets
// still sum to zero, so the centroid stays put and p->centre needs no new calculation afterwards.
// Applied on each flying frame, one fixed matrix adds up to a continuous tumble.
void tumble_piece(TornadoPiece* p) {
    const Matrix& m = *p->tumble;
    const Vector c = p->centre;
    for (Vector& v : p->vertices) {
        const Vector d = sub(v, c);
        v = {c.x + m.m[0] * d.x + m.m[1] * d.y + m.m[2] * d.z, c.y + m.m[4] * d.x + m.m[5] * d.y + m.m[6] * d.z,
             c.z + m.m[8] * d.x + m.m[9] * d.y + m.m[10] * d.z};
    }
}

// No check for an empty list: callers test free_count first. The piece comes back with its old
// contents, and its next is stale until push_active sets it.
TornadoPiece* take_free_piece() {
    TornadoPiece* p = tornado.free_pieces;
    tornado.free_pieces = p->next;
    tornado.free_count--;
    return p;
}

void push_active(TornadoPiece* p) {
    p->next = tornado.active;
    tornado.active = p;
}

bool secondary_shown() {
    const Damp* h = hero();
    return h->secondary_arena && h->secondary_active && !h->overlay_streaming;
}

float highest_corner(const Arena* arena, const Triangle& t) {
    const Vector* v = arena->vertices;
    const float z0 = v[t.vertex[0]].z, z1 = v[t.vertex[1]].z, z2 = v[t.vertex[2]].z;
    return std::max(std::max(z0, z1), z2);
}

// The queue in list order: highest first, of equal heights the later
// queued first (as inserting each before the first entry not above it
// would leave them). Heights that are not numbers go last.
void link_pending() {
    // The entries lie packed from the start of the block up to next_pending. Sorting moves them
    // bodily, so their next links mean nothing until they are rebuilt below. This runs once,
    // before the first launch.
    TornadoPending* first = reinterpret_cast<TornadoPending*>(tornado.block);
    TornadoPending* end = tornado.next_pending;
    auto key = [](const TornadoPending& e) { return std::isnan(e.height) ? -INFINITY : e.height; };
    std::sort(first, end, [&](const TornadoPending& a, const TornadoPending& b) {
        const float ka = key(a), kb = key(b);
        return ka != kb ? ka > kb : a.order > b.order;
    });
    tornado.pending = nullptr;
    // Linking from the last entry back leaves the head at the highest triangle; an empty queue
    // leaves it null.
    for (TornadoPending* e = end; e != first;) {
        --e;
        e->next = tornado.pending;
        tornado.pending = e;
    }
}

void launch_some() {
    if (tornado.free_count <= 0 || !tornado.pending) return;
    // 0 to 7 triangles break off a call, fewer when the pool or the queue runs out. Each launch
    // takes one piece from the pool that splitting also draws on.
    const int n = zef_rand() & 7;
    for (int i = 0; i < n && tornado.free_count > 0 && tornado.pending; i++) {
        TornadoPending* e = tornado.pending;
        tornado.pending = e->next;
        launch_tornado_piece(e);
    }
}

void run_piece_phases() {
    // link points at the pointer that leads to the current piece, so a finished one is unhooked
    // without a search, even at the head. Copies made by a split land before the current piece and
    // so first run on the next call.
    for (TornadoPiece** link = &tornado.active; *link;) {
        TornadoPiece* p = *link;
        const int done = p->phase(p);
        // A split pushes its copy in front: find this piece's link again.
        while (*link != p) link = &(*link)->next;
        if (done) {
            *link = p->next;
            p->next = tornado.free_pieces;
            tornado.free_pieces = p;
            tornado.free_count++;
        } else {
            link = &p->next;
        }
    }
}

// game_soft blends its palette towards white; the hardware programs keep
// their palette and raise the display's white level instead.
void whiten_screen(int32_t counter) {
    if (program_kind != PROGRAM_SOFT) {
        raise_white_level(std::min(counter, WHITE_FULL));
        return;
    }
    // The blend always starts from the saved palette, so rounding does not build up. At a counter
    // of 128 a component of 0 becomes 255 * 128 >> 8 = 127; from 256 on every component is 255.
    const int32_t m = std::min(counter, FADE_FULL);
    uint8_t rgb[768];
    for (int i = 0; i < 768; i++) rgb[i] = uint8_t((255 * m + tornado.saved_palette[i] * (FADE_FULL - m)) >> 8);
    set_palette(0, 256, rgb);
}

// The pitch offset comes down to P; the palette is saved the first time it
// is there (come down or already below), and whitens from the next frame.
void tilt_and_fade(Damp* h, float lift_step) {
    // Comes on top of the step end_level_lift has already added, so from here on the hero
    // accelerates three times as fast.
    tornado.hero_lift += 2.0f * lift_step;
    const Arena* arena = h->current_arena;
    // With an arena pitch of 0 the target is -30, which takes about 1.3 seconds from a level view
    // at PITCH_FALL.
    const float target = (-60.0f - (arena ? arena->camera_pitch : 0.0f)) * 0.5f;
    if (!tornado.fade_started) {
        if (h->look_offset > target) h->look_offset -= PITCH_FALL * game_timer.seconds;
        if (h->look_offset <= target) {
            h->look_offset = target;
            tornado.fade_counter = 0;
            get_palette(tornado.saved_palette);
            tornado.fade_started = 1;
        }
        return;
    }
    tornado.fade_counter += FADE_STEP * game_timer.turns;
    whiten_screen(tornado.fade_counter);
    // At 8 a turn the screen is fully white after 32 turns, and the level finishes at 38 turns,
    // when the counter reaches 304.
    if (tornado.fade_counter > FADE_END) game_state.level_finished = 1;
}

void steer_look_point(Damp* h) {
    read_steer_axes();
    const float x = controls.steer_x, y = controls.steer_y;
    // The look point rests at (300, 270). An axis of 1 or -1 moves x to 536 or 64, and y to 376 or
    // 64: the reach upwards and downwards differs.
    const int32_t tx = int32_t(300.0f + 236.0f * x);
    const int32_t ty = y > 0 ? int32_t(270.0f + 106.0f * y) : y < 0 ? int32_t(270.0f + 206.0f * y) : 270;
    // One eighth of the way each turn: from 300 towards 536 the first step gives (536 + 2100) >> 3
    // = 329. The shift rounds down, so an approach from below settles up to 7 short of the target.
    for (int32_t i = 0; i < game_timer.turns; i++) {
        // Taken whole: a save brings the anchor back as any word.
        h->sprite_x = int32_t((tx + 7 * int64_t(h->sprite_x)) >> 3);
        h->sprite_y = int32_t((ty + 7 * int64_t(h->sprite_y)) >> 3);
    }
}

}  // namespace

void launch_tornado_piece(TornadoPending* e) {
    TornadoPiece* p = take_free_piece();
    push_active(p);
    const Arena* arena = e->arena;
    // A copy, because its corner indices are rewritten below to point at the piece's own three
    // vertices; the arena's triangle must keep its own.
    Triangle t = *e->triangle;
    for (int k = 0; k < 3; k++) p->vertices[k] = arena->vertices[t.vertex[k]];
    piece_centre(p);
    p->view.draw = draw_tornado_piece;
    p->view.flags = VO_SORT_ITEM;
    p->view.object = p;
    p->view.part_mask = 0;
    t.vertex[0] = 0, t.vertex[1] = 1, t.vertex[2] = 2;
    p->triangle = t;
    p->arena = e->arena;
    // Only now does the arena's triangle vanish, in the same step that its piece joins the active
    // list. Until then the arena still owns it.
    e->triangle->flags |= TRI_HIDDEN | TRI_NOT_SOLID;
    p->wait_spin = 0;
    // tumble, risen and lift_speed are still unset here. The split phase sets tumble on its way
    // out and the wait phase clears the other two, so a piece must pass through both before it
    // flies.
    p->phase = tornado_piece_split;
}

void start_end_level(const Vector* centre) {
    Damp* h = hero();
    // A second call while the level ends would lose the running block and its lists.
    if (h->level_ending) return;
    PlayerStats* stats = player_stats_record();
    keep_alive(stats);
    h->level_ending = 1;
    stats->level_end_flags = h->global_flags;
    tornado.pending = nullptr;
    tornado.active = nullptr;
    tornado.spin_accel = SPIN_ACCEL;
    tornado.lift_accel = LIFT_ACCEL;
    // Eight random matrices shared by all the pieces, which keep pointers into this array.
    for (Matrix& m : tornado.tilts) {
        const float a = float(zef_rand() - TILT_OFFSET) * TILT_SCALE;
        const float b = float(zef_rand() - TILT_OFFSET) * TILT_SCALE;
        const float c = float(zef_rand() - TILT_OFFSET) * TILT_SCALE;
        make_matrix_xyz(a, b, c, 1.0f, 0, 0, 0, &m);
    }
    Arena* current = h->current_arena;
    Arena* secondary = secondary_shown() ? h->secondary_arena.get() : nullptr;
    // Hidden triangles are counted too though they are not queued, so the pending part of the
    // block is never too small. secondary is settled once, for both the count and the queueing.
    const int32_t triangles = (current ? current->triangle_count : 0) + (secondary ? secondary->triangle_count : 0);
    tornado.lift_limit = LIFT_LIMIT;
    tornado.split_threshold = SPLIT_THRESHOLD;
    tornado.hero_spin = tornado.hero_lift = 0;
    tornado.fade_counter = tornado.fade_started = 0;
    // Room for each triangle and three further splits on average: 100 triangles give 100 pending
    // entries followed by 400 pieces.
    const int32_t pieces = 4 * triangles;
    tornado.centre = *centre;
    play_named("NUKE");
    play_named("TORNADO");
    if (h->player_firing) {
        h->player_firing = 0;
        set_fire_sound(0);
    }
    remove_all_aliens(0);
    const size_t bytes = size_t(pieces) * sizeof(TornadoPiece) + size_t(triangles) * sizeof(TornadoPending);
    tornado.block = static_cast<uint8_t*>(MemAllocFatal(bytes, "END_LEVEL", "tornado", __LINE__));
    TornadoPiece* piece = reinterpret_cast<TornadoPiece*>(tornado.block + size_t(triangles) * sizeof(TornadoPending));
    tornado.free_pieces = nullptr;
    // Built backwards so that the list hands out pieces in address order.
    for (int32_t i = pieces - 1; i >= 0; i--) {
        piece[i].next = tornado.free_pieces;
        tornado.free_pieces = &piece[i];
    }
    tornado.free_count = pieces;
    tornado.next_pending = reinterpret_cast<TornadoPending*>(tornado.block);
    if (current) queue_tornado_triangles(current);
    if (secondary) queue_tornado_triangles(secondary);
    link_pending();
}

void queue_tornado_triangles(Arena* arena) {
    Triangle* tris = arena->triangles;
    if (!tris || !arena->vertices) return;
    for (int32_t i = 0; i < arena->triangle_count; i++) {
        if (tris[i].flags & TRI_HIDDEN) continue;
        // next_pending runs on from one arena to the next, so order numbers the entries of both
        // without a break.
        TornadoPending* e = tornado.next_pending++;
        e->triangle = &tris[i];
        e->arena = arena;
        e->height = highest_corner(arena, tris[i]);
        e->order = uint32_t(e - reinterpret_cast<TornadoPending*>(tornado.block));
    }
}

void update_end_level() {
    keep_alive(player_stats_record());
    Damp* h = hero();
    if (!h->level_ending) return;
    // Grows by the frame's turns and stops once it has reached MAX_SHAKE; the last step may pass
    // it slightly.
    if (h->shake < MAX_SHAKE) h->shake += game_timer.smoothed_factor;
    if (!tornado.block) return;
    // Launching comes first, so a new piece has its first split test in the same call.
    launch_some();
    run_piece_phases();
}

int tornado_piece_split(TornadoPiece* p) {
    Vector& a = p->vertices[0];
    Vector& b = p->vertices[1];
    Vector& c = p->vertices[2];
    const Vector ab = sub(a, b), cb = sub(c, b);
    const Vector n{ab.y * cb.z - ab.z * cb.y, ab.z * cb.x - ab.x * cb.z, ab.x * cb.y - ab.y * cb.x};
    // The squared length of the cross product is four times the squared area. Legs of 20 and 20
    // give 400 squared = 160000, which splits; each half gives 40000, which does not. Written as a
    // negation so that a value that is not a number ends the splitting.
    if (!(length2(n) > tornado.split_threshold)) {
        // The mask 7 must match TORNADO_TILTS. A draw whose two low bits are 0 leaves the piece
        // without a tumble.
        if (zef_rand() & 3) p->tumble = &tornado.tilts[zef_rand() & 7];
        else p->tumble = nullptr;
        p->phase = tornado_piece_wait;
        p->wait_spin = float(zef_rand()) * WAIT_SCALE;
        return 0;
    }
    // With the pool empty the piece stays in this phase, unmoved, and tries again on the next
    // call.
    if (tornado.free_count <= 0) return 0;
    const float bc2 = length2(sub(c, b)), ab2 = length2(ab), ac2 = length2(sub(c, a));
    // The edge split and which corner each half moves to its midpoint.
    int first, second;
    if (bc2 > ab2 && bc2 > ac2) first = 1, second = 2;
    else if (ab2 > bc2 && ab2 > ac2) first = 0, second = 1;
    else first = 0, second = 2;
    TornadoPiece* copy = take_free_piece();
    memcpy(static_cast<void*>(copy), p, sizeof *copy);
    // The copied entry still names the original piece, and draw_tornado_piece finds its piece
    // through this pointer.
    copy->view.object = copy;
    push_active(copy);
    const Vector m = midpoint(p->vertices[first], p->vertices[second]);
    float uv[2];
    for (int k = 0; k < 2; k++) uv[k] = (p->triangle.uv[first][k] + p->triangle.uv[second][k]) * 0.5f;
    // Each half keeps one end of the cut edge and takes the midpoint for the other. Corners keep
    // their places, so both halves keep the winding, and the averaged texture coordinates keep the
    // picture continuous over the cut.
    p->vertices[first] = m;
    copy->vertices[second] = m;
    for (int k = 0; k < 2; k++) p->triangle.uv[first][k] = copy->triangle.uv[second][k] = uv[k];
    piece_centre(p);
    piece_centre(copy);
    return 0;
}

int tornado_piece_wait(TornadoPiece* p) {
    p->wait_spin -= game_timer.smoothed_factor;
    if (p->wait_spin < 0) {
        // The same field now becomes the spin, so it must start from 0 and not from the remainder
        // of the wait.
        p->wait_spin = 0;
        p->lift_speed = 0;
        p->risen = 0;
        p->phase = tornado_piece_fly;
    }
    return 0;
}

int tornado_piece_fly(TornadoPiece* p) {
    const float turns = game_timer.smoothed_factor;
    p->lift_speed += turns * tornado.lift_accel;
    const float h = turns * p->lift_speed;
    p->risen += h;
    for (Vector& v : p->vertices) v.z += h;
    // The limit grows as the hero rises (end_level_lift), so pieces are not dropped too early
    // beneath him. Returning 1 sends the piece to the free list, where launches and splits can use
    // it again.
    if (p->risen > tornado.lift_limit) return 1;
    // Adds 0.15 a turn and stops at the first value not below 2.5, about 17 turns after the start.
    if (p->wait_spin < MAX_SPIN) p->wait_spin += tornado.spin_accel * turns;
    spin_piece(p);
    // The centre has to follow the rise and the spin before tumble_piece turns the corners about
    // it.
    piece_centre(p);
    if (p->tumble) tumble_piece(p);
    return 0;
}

void draw_tornado_piece(ViewObject* o) {
    const TornadoPiece* p = static_cast<const TornadoPiece*>(o->object);
    floor_span_mode = 0;
    const Matrix view = camera->view_matrix;
    ScreenVertex sv[3];
    TexCoord tc[3];
    for (int k = 0; k < 3; k++) {
        transform_vertex(&view, &p->vertices[k], &sv[k]);
        tc[k] = {p->triangle.uv[k][0], p->triangle.uv[k][1]};
    }
    clip_triangle(&sv[0], &sv[1], &sv[2], &tc[0], &tc[1], &tc[2], p->triangle.color_code);
}

void insert_tornado_pieces(BspNode* nodes) {
    if (!hero()->level_ending || !tornado.block || !nodes) return;
    for (TornadoPiece* p = tornado.active; p; p = p->next) {
        // Each arena has its own tree, so a piece is filed only while the arena it came from is
        // drawn.
        if (p->arena != current_draw_arena) continue;
        const Vector c = p->centre;
        int node = 0;
        for (;;) {
            const BspNode n = nodes[node];
            // The whole piece goes by its centre alone, even when its corners straddle the plane;
            // a centre exactly on the plane counts as positive.
            const bool negative = n.plane[0] * c.x + n.plane[1] * c.y + n.plane[2] * c.z + n.plane[3] < 0;
            const int child = negative ? n.negative_child : n.positive_child;
            // A negative child means there is no further node on that side, so the piece joins
            // this node's list for the side it lies on.
            if (child < 0) {
                insert_node_object(&p->view, bsp_node_list(node, !negative));
                break;
            }
            node = child;
        }
    }
}

void end_level_lift() {
    Damp* h = hero();
    steer_look_point(h);
    const float turns = game_timer.smoothed_factor;
    if (tornado.hero_spin < MAX_SPIN) tornado.hero_spin += tornado.spin_accel * turns;
    const float step = turns * tornado.lift_accel;
    tornado.hero_lift += step;
    const float rise = turns * tornado.hero_lift;
    h->position.z += rise;
    tornado.lift_limit += rise;
    // At 0.025 a turn the lift passes 3 after about 120 turns; up to then neither the pitch nor
    // the palette changes.
    if (tornado.hero_lift > HERO_FAST_LIFT) tilt_and_fade(h, step);
    h->heading -= tornado.hero_spin;
    // The heading falls by the spin, so the yaw rises by the same angle the position is turned
    // below: the view turns along with the hero's circling.
    if (camera) camera->yaw = 90.0f - h->heading;
    float x = h->position.x, y = h->position.y;
    spin_about_centre(&x, &y, tornado.hero_spin);
    h->position.x = x, h->position.y = y;
}

void free_end_level() {
    // The pending entries and all the pieces share this block, so every list is dropped with it.
    // The null block then makes update_end_level and insert_tornado_pieces return early, and a
    // second call does nothing.
    if (tornado.block) MemFree(tornado.block, "tornado", __LINE__);
    tornado.block = nullptr;
    tornado.active = nullptr;
    tornado.pending = nullptr;
    tornado.free_pieces = nullptr;
    tornado.free_count = 0;
}
