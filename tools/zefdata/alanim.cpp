/*
 * Serializes alien animation records. Each track is encoded on its own first, because the offset
 * table in front needs every track's size before the tracks themselves are appended. A still pose
 * is built as an ordinary record and takes the same route.
 */
#include "tools/zefdata/alanim.h"

#include <cstdio>
#include <cstdlib>

namespace {

Bytes track_bytes(const AnimTrack& t) {
    Bytes b;
    put_name(b, t.part.c_str(), 16);
    put_f32(b, t.delta_scale);
    // A scale of exactly zero selects the matrix layout, the only one with the two shift bytes.
    if (t.delta_scale == 0.0f) {
        put_u8(b, t.rotation_shift);
        put_u8(b, t.translation_shift);
    }
    for (float v : t.base) put_f32(b, v);
    if (t.delta_scale == 0.0f) {
        for (const auto& m : t.matrices) {
            if (m.size() != 12) {
                fprintf(stderr, "anim_record: a matrix needs 12 values\n");
                exit(2);
            }
            for (int16_t v : m) put_i16(b, v);
        }
        return b;
    }
    for (const AnimDeltaKey& k : t.keys) {
        put_i16(b, k.frame);
        for (int8_t d : k.deltas) put_u8(b, uint8_t(d));
    }
    // Frame -1 ends the key list, so a track without keys is just its header, base and this mark.
    put_i16(b, -1);
    return b;
}

}  // namespace

Bytes anim_record(const AnimRecord& a) {
    Bytes b;
    put_f32(b, a.speed);
    put_i32(b, int32_t(a.tracks.size()));
    put_i32(b, a.frames);
    std::vector<Bytes> tracks;
    for (const AnimTrack& t : a.tracks) tracks.push_back(track_bytes(t));
    // Track offsets count from the record's byte 4.
    size_t at = 12 + 4 * tracks.size() + 12 * size_t(a.frames) + 4;
    for (const auto& r : a.refs) at += 4 * r.size();
    for (const Bytes& t : tracks) {
        // One track, one frame and no reference points give at = 12 + 4 + 12 + 4 = 32, stored as
        // 28.
        put_u32(b, uint32_t(at - 4));
        at += t.size();
    }
    for (int32_t f = 0; f < a.frames; f++)
        for (int k = 0; k < 3; k++) put_f32(b, size_t(3 * f + k) < a.root.size() ? a.root[3 * f + k] : 0.0f);
    put_u32(b, uint32_t(a.refs.size()));
    for (const auto& r : a.refs)
        for (float v : r) put_f32(b, v);
    for (const Bytes& t : tracks) put_bytes(b, t);
    return b;
}

Bytes still_anim_record(const std::vector<ObjectPart>& parts, int32_t frames) {
    AnimRecord r;
    r.frames = frames;
    for (const ObjectPart& part : parts) {
        AnimTrack t;
        t.part = part.name;
        for (const MeshVec& v : part.vertices) t.base.insert(t.base.end(), {v.x, v.y, v.z});
        // Any nonzero scale gives a delta track; zero would select the matrix layout.
        t.delta_scale = 1.0f;
        r.tracks.push_back(t);
    }
    return anim_record(r);
}
