// A writer of execute-buffer batches into a locked buffer, for tests and
// benchmarks: vertices from the start, instructions from `instructions`
// bytes on, each call one instruction. Nothing is checked.
#pragma once
#include <cstring>
#include "platform/d3d.h"

struct D3dBatchWriter {
    uint8_t* base;
    uint32_t instruction_base;
    uint32_t vertices = 0;
    uint32_t at;

    D3dBatchWriter(uint8_t* data, uint32_t instructions) : base(data), instruction_base(instructions), at(instructions) {}

    void vertex(float x, float y, uint32_t colour, float u = 0, float v = 0, float rhw = 1) {
        D3dTlVertex t{x, y, 0.5f, rhw, colour, 0, u, v};
        memcpy(base + size_t(vertices++) * sizeof t, &t, sizeof t);
    }
    void header(uint8_t op, uint8_t size, uint16_t count) {
        D3dInstruction i{op, size, count};
        put(&i, sizeof i);
    }
    void put(const void* p, size_t n) {
        memcpy(base + at, p, n);
        at += uint32_t(n);
    }
    void process(uint16_t start, uint16_t dest, uint32_t count) {
        header(D3D_OP_PROCESS_VERTICES, sizeof(D3dProcessVertices), 1);
        D3dProcessVertices p{D3D_PROCESS_COPY, start, dest, count, 0};
        put(&p, sizeof p);
    }
    // A process-vertices instruction whose count grows as vertices come:
    // process_open, then process_count with the batch's vertex count.
    uint32_t process_open() {
        uint32_t here = at;
        process(0, 0, 0);
        return here;
    }
    void process_count(uint32_t here, uint32_t count) {
        memcpy(base + here + sizeof(D3dInstruction) + offsetof(D3dProcessVertices, count), &count, 4);
    }
    void state(uint32_t type, uint32_t value, uint8_t op = D3D_OP_STATE_RENDER) {
        header(op, sizeof(D3dState), 1);
        D3dState s{type, value};
        put(&s, sizeof s);
    }
    // Triangle data starts on an 8-byte boundary: an empty list pads first.
    void align() {
        if (at % 8 == 0) header(D3D_OP_TRIANGLE, sizeof(D3dTriangle), 0);
    }
    void triangle(uint16_t a, uint16_t b, uint16_t c, uint16_t flags = 0) {
        align();
        header(D3D_OP_TRIANGLE, sizeof(D3dTriangle), 1);
        D3dTriangle t{a, b, c, flags};
        put(&t, sizeof t);
    }
    void line(uint16_t a, uint16_t b) {
        align();
        header(D3D_OP_LINE, sizeof(D3dLine), 1);
        D3dLine l{a, b};
        put(&l, sizeof l);
    }
    void exit() { header(D3D_OP_EXIT, 0, 0); }
    D3dExecuteData data() const {
        D3dExecuteData d{};
        d.size = sizeof d;
        d.vertex_count = vertices;
        d.instruction_offset = instruction_base;
        d.instruction_length = at - instruction_base;
        return d;
    }
};
