// The end-of-level tornado: what other modules call.
#pragma once

struct BspNode;

// Puts the tornado's flying pieces of the arena being drawn into the object
// lists of its tree (bsp_node_list); called by the BSP renderer.
void insert_tornado_pieces(BspNode* nodes);

// The tornado's lift of the hero once he has been taken off the ground (the
// hero update runs it in his place).
void end_level_lift();
struct Damp;

// The level script's end request: the tornado starts and sets
// level_finished when it is done.
void start_end_level(Damp* hero);
// Its step, once a level frame while it runs.
void update_end_level();
// Its buffer freed (leave_level); safe when it never started.
void free_end_level();
