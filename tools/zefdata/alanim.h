// Alien animation records: a speed factor, part tracks (delta tracks of
// 8-bit keys, or matrix tracks of 16-bit 3x4 matrices with two shifts), the
// root motion of every frame and reference-point tracks.
#pragma once
#include <string>
#include <vector>
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/object.h"

struct AnimDeltaKey {
    int16_t frame;
    std::vector<int8_t> deltas;         // 3 per vertex
};

struct AnimTrack {
    std::string part;                   // at most 15 characters
    std::vector<float> base;            // 3 per vertex; V is its size / 3
    float delta_scale = 0;              // 0: a matrix track
    std::vector<AnimDeltaKey> keys;     // delta track; the end mark is written
    uint8_t rotation_shift = 0, translation_shift = 0;
    std::vector<std::vector<int16_t>> matrices;  // matrix track: 12 values a frame
};

struct AnimRecord {
    float speed = 1.0f;
    int32_t frames = 1;
    std::vector<AnimTrack> tracks;
    std::vector<float> root;            // 3 per frame; empty: no motion
    std::vector<std::vector<float>> refs;  // per reference point, 3 per frame
};

Bytes anim_record(const AnimRecord& a);

// A record of that many frames that holds every part of the model in its
// own pose (a delta track without keys for each part).
Bytes still_anim_record(const std::vector<ObjectPart>& parts, int32_t frames);
