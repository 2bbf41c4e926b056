// Delta texture animation. The material loader has checked every patch of
// the control block against the image; the patches are checked again against
// the texture here, so no patch writes outside it whatever the block holds.
#include "main/app/deltaanim.h"

#include <cmath>
#include <cstring>

#include "share/readbin.h"

bool apply_delta_patch(uint8_t* pixels, uint32_t words, const uint8_t* header, const uint8_t* data) {
    uint32_t word = blob_u16(header);
    uint32_t runs = blob_u16(header + 2);
    const uint8_t* run = header + 4;
    for (uint32_t r = 0; r < runs; r++, run += 2) {
        uint32_t copy = run[0];
        if (word > words || copy > words - word) return false;
        memcpy(pixels + 4 * word, data, 4 * copy);
        data += 4 * copy;
        word += copy;
        if (r + 1 < runs) word += run[1];
    }
    return true;
}

float step_delta_anim(Material* m, int relative, float position) {
    int32_t flags = m->flags;
    uint8_t* texels = m->texels;
    uint32_t frames = uint32_t(flags) >> 16;
    if (!(flags & MATERIAL_DELTA_ANIM) || !texels || frames == 0) return position;
    uint32_t bytes = uint32_t(m->width) * uint32_t(m->height);
    uint8_t* block = texels + bytes;
    const uint8_t* table = block + 4;
    float current;
    memcpy(&current, block, 4);
    float n = float(frames);
    // A stored position out of range, or not a number, stands for frame 0.
    if (!(current >= 0.0f && current < n)) current = 0.0f;
    float target = relative ? current + position : position;
    if (!std::isfinite(target)) return current;
    target = std::fmod(target, n);
    if (target < 0.0f) target += n;
    if (!(target < n)) target = 0.0f;  // a tiny negative rounded up to n
    uint32_t shown = uint32_t(current);
    uint32_t want = uint32_t(target);
    bool changed = false;
    while (shown != want) {
        uint32_t head = blob_u32(table + 4 * shown), data = blob_u32(table + 4 * (frames + shown));
        // Offsets point behind the two offset tables.
        if (head < 8 * frames || data < 8 * frames ||
            !apply_delta_patch(texels, bytes / 4, table + head, table + data))
            break;
        changed = true;
        shown = shown + 1 == frames ? 0 : shown + 1;
    }
    if (shown != want) target = float(shown);
    memcpy(block, &target, 4);
    if (changed) {
        free_texture(m);
        make_texture(m);
    }
    return target;
}
