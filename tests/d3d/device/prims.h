// A Direct3D world with a scene open and the execute buffer opened, for the
// primitives' tests: the batch's instructions read back from the locked
// buffer, and the stand-in's log of what it executed.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "d3d/device/execbuf.h"
#include "d3d/device/polystate.h"
#include "d3d/hw/prims.h"
#include "tests/d3d/device/d3dworld.h"

struct Instruction {
    uint8_t op;
    uint16_t count;
    uint32_t at;   // bytes from the buffer's start
    std::vector<uint32_t> words;   // the records as 32-bit words (lines: one a record)
};

struct PrimWorld : D3dWorld {
    bool open_batch() {
        if (!open()) return false;
        begin_scene();
        testing_d3d_log_batches(true);
        open_exec_buffer(&exec_buffer);
        return exec_buffer.locked;
    }
    static ScreenVertex vertex(float sx, float sy, float z = 2.0f) { return ScreenVertex{0, 0, z, sx, sy, 0}; }
    // The instructions written so far into the open batch.
    static std::vector<Instruction> batch() {
        std::vector<Instruction> out;
        const ExecBuffer& eb = exec_buffer;
        for (const uint8_t* p = eb.instruction_base; p < eb.instruction_at;) {
            Instruction i{p[0], uint16_t(p[2] | p[3] << 8), uint32_t(p - eb.vertex_base), {}};
            uint32_t words = uint32_t(i.count) * p[1] / 4;
            p += 4;
            for (uint32_t n = 0; n < words; n++, p += 4) {
                uint32_t w;
                memcpy(&w, p, 4);
                i.words.push_back(w);
            }
            out.push_back(i);
        }
        return out;
    }
    // The stand-in's log lines that start with the word.
    static int logged(const char* word) {
        const std::string& s = testing_d3d_batch_log();
        int n = 0;
        for (size_t at = 0; (at = s.find(word, at)) != std::string::npos; at++)
            if (at == 0 || s[at - 1] == '\n') n++;
        return n;
    }
    // Triangles the stand-in drew (its empty lists left out).
    static int triangles() { return logged("TRIANGLE ") - logged("TRIANGLE -"); }
    static const D3dTlVertex& batch_vertex(uint32_t i) {
        return reinterpret_cast<const D3dTlVertex*>(exec_buffer.vertex_base)[i];
    }
    // The opcodes of the batch, as a string of letters: P process, S render
    // states, L light, T triangles (t an empty list), N line, X exit.
    static std::string shape() {
        std::string s;
        for (const Instruction& i : batch()) {
            switch (i.op) {
            case D3D_OP_PROCESS_VERTICES: s += 'P'; break;
            case D3D_OP_STATE_RENDER: s += 'S'; break;
            case D3D_OP_STATE_LIGHT: s += 'L'; break;
            case D3D_OP_TRIANGLE: s += i.count ? 'T' : 't'; break;
            case D3D_OP_LINE: s += 'N'; break;
            default: s += 'X'; break;
            }
        }
        return s;
    }
};
