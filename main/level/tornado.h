// The end-of-level tornado: the arena's triangles break off from the top
// down, split into pieces of a set size, wait, then rise spinning about the
// tornado's axis and tumbling until they leave; the hero is carried up with
// them while the palette whitens, and the level is over.
#pragma once
#include <cstdint>

#include "main/render/bsp.h"
#include "main/render/maths.h"

struct Arena;
struct TornadoPiece;

// A piece's phase: 1 when the piece is finished and goes back to the free list.
using TornadoPhase = int (*)(TornadoPiece*);

// No file format: the pieces live in the block start_end_level allocates.
struct TornadoPiece {
    ViewObject view;            // its node-list entry: draw_tornado_piece, sort value, sort flag
    TornadoPiece* next;         // active or free list
    Triangle triangle;          // the arena's, corners 0, 1, 2 the piece's own vertices
    Vector vertices[3];         // world positions
    Vector centre;
    Arena* arena;               // the mesh it came from
    TornadoPhase phase;
    float wait_spin;            // turns to wait, then the spin in degrees a frame
    float risen;
    float lift_speed;
    const Matrix* tumble;       // one of the tumble matrices, or null
};

// A triangle waiting to break off, in the pending list (highest first).
struct TornadoPending {
    TornadoPending* next;
    Triangle* triangle;
    Arena* arena;
    float height;               // the highest z of its corners
    uint32_t order;             // queue order: of equal heights the later goes first
};

constexpr int TORNADO_TILTS = 8;

struct TornadoState {
    uint8_t* block;             // "END_LEVEL": pending entries, then the pieces
    TornadoPending* pending;
    TornadoPending* next_pending;   // the next entry to fill
    TornadoPiece* free_pieces;
    int32_t free_count;
    TornadoPiece* active;
    Vector centre;
    Matrix tilts[TORNADO_TILTS];
    float spin_accel, lift_accel, lift_limit, split_threshold;
    // The hero's part: his spin, his lift and the closing white fade.
    float hero_spin, hero_lift;
    int32_t fade_counter;
    int32_t fade_started;       // the palette is saved, the counter runs
    uint8_t saved_palette[768];
};
extern TornadoState tornado;

// Starts the tornado about the point (the level frame passes the hero's
// position); ignored while one runs.
void start_end_level(const Vector* centre);
// Queues the arena's triangles not yet taken (flag 0x10 clear).
void queue_tornado_triangles(Arena* arena);
// The entry's triangle breaks off: a free piece of its corners joins the
// active list and the arena's triangle is hidden and no longer solid.
void launch_tornado_piece(TornadoPending* e);
// One frame of the pieces; the level frame calls it while the level ends.
void update_end_level();
// The tornado's lift of the hero once he has been taken off the ground (the
// hero update runs it in his place); sets level_finished at the end.
void end_level_lift();
// Puts the flying pieces of the arena being drawn into the object lists of
// its tree (bsp_node_list); called by the BSP renderer.
void insert_tornado_pieces(BspNode* nodes);
// Frees the block and forgets the lists (leave_level); safe when it never started.
void free_end_level();

// The phases and the drawing call-back.
int tornado_piece_split(TornadoPiece* p);
int tornado_piece_wait(TornadoPiece* p);
int tornado_piece_fly(TornadoPiece* p);
void draw_tornado_piece(ViewObject* o);
