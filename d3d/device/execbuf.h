// The execute buffer the Direct3D programs draw through: pre-transformed,
// pre-lit vertices from the start, instructions after room for 1024 of them;
// the frame's render-state block; the primitives that fill a batch, and the
// tint of a rectangle of the locked screen.
#pragma once
#include <cstdint>
#include "d3d/hw/prims.h"
#include "platform/d3d.h"

constexpr uint32_t EXEC_VERTEX_CAPACITY = 1024;
constexpr uint32_t EXEC_VERTEX_BYTES = EXEC_VERTEX_CAPACITY * sizeof(D3dTlVertex);

// An ordinary record: no file or other record holds it.
struct ExecBuffer {
    D3dExecuteBuffer* buffer;
    uint32_t size;                  // bytes
    D3dExecuteBufferDesc desc;      // the lock's
    uint8_t* vertex_base;
    uint8_t* vertex_at;
    uint8_t* instruction_base;      // vertex_base + EXEC_VERTEX_BYTES
    uint8_t* instruction_at;
    uint8_t* open_triangles;        // the triangle list new triangles join, or null
    uint8_t* process_record;        // the batch's process-vertices record, or null
    uint8_t* state_run;             // the render states of the current selection, or null
    uint32_t vertex_count;
    bool locked;
    bool pending;                   // a batch written since the last execute
};

// The device's buffer, made by the device creation.
extern ExecBuffer exec_buffer;
// The buffer the primitives write into: set by open_exec_buffer, cleared
// when the buffer is unlocked.
extern ExecBuffer* current_exec_buffer;

// A buffer of size bytes on a device buffer (null: none), unlocked and empty.
void init_exec_buffer(ExecBuffer* eb, D3dExecuteBuffer* buffer, uint32_t size);
// Makes it current; when not locked, locks it, clears it and starts an empty
// batch. After a failed lock nothing is written until an open succeeds.
void open_exec_buffer(ExecBuffer* eb);
// Ends and unlocks the batch, then executes it; nothing is executed when no
// batch was written since the last execute.
void flush_exec_buffer(ExecBuffer* eb);
// The frame's render states, blend pair and light state in a batch of their
// own; the polygon-state cache starts again from 0.
void begin_frame_states(ExecBuffer* eb);

// The selection of one primitive's state: render states written after
// begin_state_run go into one instruction (which closes the open triangle
// list).
void begin_state_run();
void write_render_state(uint32_t type, uint32_t value);

