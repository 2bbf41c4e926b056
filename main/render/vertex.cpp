// The vertex pool.
#include "main/render/vertex.h"

#include <cstdio>

#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/winmain.h"
#include "platform/space.h"

constexpr int VERTEX_STACK_DEPTH = 8;

struct SavedPosition {
    ScreenVertex* next_free;
    int in_use;
};

// Between calls next_free equals vertex_pool + in_use; a function below that moves one must move
// the other.
ScreenVertex* vertex_pool;
static ScreenVertex* next_free;
static int in_use;
static SavedPosition stack[VERTEX_STACK_DEPTH];
static int stack_depth;

void init_vertex_pool() {
    if (vertex_pool)
        return;
    size_t bytes = sizeof(ScreenVertex) * VERTEX_POOL_SIZE;
    vertex_pool = static_cast<ScreenVertex*>(space_calloc(bytes));
    if (!vertex_pool) {
        char text[128];
        snprintf(text, sizeof text, "No memory for %s (%ld bytes)(%s:%d)", "vertex pool", long(bytes), "vertex",
                 __LINE__);
        fatal_error(text);
    }
    next_free = vertex_pool;
    in_use = 0;
    stack_depth = 0;
}

ScreenVertex* alloc_vertices(int n) {
    init_vertex_pool();
    // Compares with what is left rather than adding to in_use, so a huge n cannot overflow: with
    // 4000 in use, 96 fits and 97 is refused.
    if (n < 0 || n > VERTEX_POOL_SIZE - in_use) {
        log_debug_errorf("Too many vertices requested: %d req, %d in use", n, in_use);
        if (!draw_this_frame)
            log_debug_error("Guess what?");
        game_state.quit_requested = 1;
        return nullptr;
    }
    ScreenVertex* p = next_free;
    next_free += n;
    in_use += n;
    return p;
}

void free_vertices(ScreenVertex* p, int n) {
    init_vertex_pool();
    // The run given back must end at the first free vertex.
    long run = (p >= vertex_pool && p <= next_free) ? long(next_free - p) : -1;
    // Take 10 vertices, then 4 more: giving back the first 10 now finds a run of 14 and is refused
    // until the 4 are returned. A refused call leaves the pool as it was.
    if (run < 0 || n > run) {
        log_debug_error("Too many vertices released for this pointer");
        return;
    }
    if (n < run) {
        log_debug_error("Vertices released in wrong order or not enough vertices released");
        return;
    }
    next_free = p;
    in_use -= n;
}

void push_vertex_pool() {
    init_vertex_pool();
    // Pushes and pops must pair, and a refused push saves nothing for its pop to restore.
    if (stack_depth >= VERTEX_STACK_DEPTH) {
        log_debug_error("No more vertex stack space");
        return;
    }
    stack[stack_depth++] = {next_free, in_use};
}

void pop_vertex_pool() {
    if (stack_depth <= 0) {
        log_debug_error("cannot pop from vertex stack");
        return;
    }
    // Vertices taken since the push need no free_vertices calls, and pointers to them must not be
    // used afterwards.
    const SavedPosition& s = stack[--stack_depth];
    next_free = s.next_free;
    in_use = s.in_use;
}

int vertices_in_use() {
    return in_use;
}

// Keeps the memory; just the bookkeeping goes back to the start.
void reset_vertex_pool() {
    next_free = vertex_pool;
    in_use = 0;
    stack_depth = 0;
}
