// Material lists from arbitrary bytes: the check never reads outside the
// image, and every list it accepts parses into records whose every read
// (rows at the rasterizer's pitch, wrapped offsets, strip frames, the delta
// animation block) stays inside the image or the list's own block, or, for a
// wrapped animated frame its masks read past, inside game_soft's padded copy.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/space.h"
#include "share/loadmats.h"

static uint8_t* block_start;
static uint32_t block_size;

static void* list_alloc(uint32_t n) {
    block_start = static_cast<uint8_t*>(space_alloc(n ? n : 1));
    block_size = n;
    return block_start;
}

static bool inside(const uint8_t* p, uint64_t n, const uint8_t* base, uint64_t size) {
    return p >= base && uint64_t(p - base) <= size && n <= size - uint64_t(p - base);
}

static void expect(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "material list fuzz: %s\n", what);
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    uint8_t* image = static_cast<uint8_t*>(space_alloc(size ? size : 1));
    memcpy(image, data, size);
    if (check_materials(image, uint32_t(size))) {
        int32_t count = 0;
        Material* list = nullptr;
        block_start = nullptr;
        parse_materials(image, uint32_t(size), "FUZZ.MTI", &count, &list, list_alloc);
        for (int32_t i = 0; i < count; i++) {
            const Material& m = list[i];
            if (m.flags == MATERIAL_PLAIN)
                continue;
            const uint8_t* t = m.texels.get();
            uint64_t w = uint64_t(m.width), h = uint64_t(m.height);
            uint64_t pitch = 1ull << m.log2_width;
            uint64_t frames = uint32_t(m.flags) >> 16;
            // Rows of the pitch, the frames of a strip, a delta frame and its
            // block's tables, and every texel a wrapped read reaches.
            uint64_t reach = (h - 1) * pitch + (w < pitch ? w : pitch);
            // A strip's last frame is read in rows of the pitch from its own start.
            if (frames && !(m.flags & MATERIAL_DELTA_ANIM)) reach += (frames - 1) * w * h;
            uint64_t stored = m.flags & MATERIAL_DELTA_ANIM ? w * h + 4 + 8 * frames : frames * w * h;
            if (stored > reach) reach = stored;
            uint64_t wrapped = uint64_t(m.u_mask) + uint64_t(m.v_mask) + 1;
            // A wrapped frame its masks read past is drawn from the back-end's
            // padded copy, which holds every wrapped read.
            bool copied = material_wants_wrap_copy(&m);
            if (copied) {
                uint64_t rows = uint64_t(material_mask_rows(m.width, m.height, m.log2_width));
                expect(m.texture != 0 && wrapped <= (rows > h ? rows : h) * pitch, "no padded copy for the wrap");
            }
            if ((m.flags & MATERIAL_WRAP) && !copied && wrapped > reach) reach = wrapped;
            expect(inside(t, reach, image, size) || inside(t, reach, block_start, block_size),
                   "texel reads leave the image");
        }
        for (int32_t i = 0; i < count; i++) free_texture(&list[i]);
        if (block_start)
            space_free(block_start);
    }
    space_free(image);
    return 0;
}
