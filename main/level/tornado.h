// The end-of-level tornado: what other modules call.
#pragma once

struct BspNode;

// Puts the tornado's flying pieces of the arena being drawn into the object
// lists of its tree (bsp_node_list); called by the BSP renderer.
void insert_tornado_pieces(BspNode* nodes);

// The tornado's lift of the hero once he has been taken off the ground (the
// hero update runs it in his place).
void end_level_lift();
