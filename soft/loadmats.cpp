// game_soft's forms of the texture store entry points. The rasterizer draws
// straight from the texels, with one exception: a wrapped animated texture
// whose frame its masks read past (material_wants_wrap_copy) is drawn from a
// copy of the frame padded to the masks, the rows repeated from the top as
// the wrap would. The copy is the material's back-end texture.
#include <cstring>

#include "main/app/memheap.h"
#include "platform/space.h"
#include "share/loadmats.h"
#include "soft/fills.h"

namespace {

struct WrapCopy {
    const uint8_t* held;  // the frame the copy was made from
    uint32_t rows;
    uint32_t unused;
};
static_assert(sizeof(WrapCopy) % 8 == 0);

WrapCopy* copy_of(const Material* m) { return m->texture ? ref32<WrapCopy>::raw(m->texture).get() : nullptr; }

uint8_t* copy_texels(WrapCopy* c) { return reinterpret_cast<uint8_t*>(c + 1); }

void fill_copy(const Material* m, WrapCopy* c) {
    const uint32_t pitch = 1u << m->log2_width, w = uint32_t(m->width), h = uint32_t(m->height);
    const uint8_t* frame = m->texels.get();
    uint8_t* out = copy_texels(c);
    for (uint32_t y = 0; y < c->rows; y++, out += pitch) {
        memcpy(out, frame + (y % h) * w, w);
        memset(out + w, 0, pitch - w);
    }
    c->held = frame;
}

}  // namespace

void make_texture(Material* m) {
    if (!m || !m->texels || !material_wants_wrap_copy(m)) return;
    WrapCopy* c = copy_of(m);
    if (!c) {
        uint32_t rows = uint32_t(material_mask_rows(m->width, m->height, m->log2_width));
        if (rows < uint32_t(m->height)) rows = uint32_t(m->height);
        // Without memory for the copy the texture is drawn clamped.
        c = static_cast<WrapCopy*>(MemAlloc(sizeof(WrapCopy) + (size_t(rows) << m->log2_width), "loadmats", __LINE__));
        if (!c) return;
        c->rows = rows;
        m->texture = space_offset_of(c);
    }
    fill_copy(m, c);
}

void free_texture(Material* m) {
    WrapCopy* c = m ? copy_of(m) : nullptr;
    if (!c) return;
    MemFree(c, "loadmats", __LINE__);
    m->texture = 0;
}

const uint8_t* wrap_copy_texels(const Material* m) {
    WrapCopy* c = copy_of(m);
    if (!c) return nullptr;
    // The explosion drawer moves the texels to the frame it draws: the copy
    // follows at the frame change.
    if (c->held != m->texels.get()) fill_copy(m, c);
    return copy_texels(c);
}
